#include "os/Module.hpp"

#include <windows.h>

namespace {

HMODULE moduleHandle = nullptr;
// A plain buffer: it must still hold the path while the unload handler runs.
char modulePath[MAX_PATH * 4];

// Linked into a program (tests) there is no DllMain call: the handle is the image holding this code.
HMODULE FindThisModule() {
    HMODULE found = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&FindThisModule), &found);
    return found;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        moduleHandle = instance;
        GetModuleFileNameA(instance, modulePath, sizeof modulePath);
        DisableThreadLibraryCalls(instance);
        OnModuleLoad();
    } else if (reason == DLL_PROCESS_DETACH) {
        // On FreeLibrary only: when the process is ending (reserved set) the host's libraries may
        // already be gone, and nothing is left to tell.
        if (reserved == nullptr) OnModuleUnload();
        moduleHandle = nullptr;
    }
    return TRUE;
}

void* MivoOs::ThisModuleHandle() {
    if (moduleHandle == nullptr) {
        moduleHandle = FindThisModule();
        if (moduleHandle != nullptr) GetModuleFileNameA(moduleHandle, modulePath, sizeof modulePath);
    }
    return moduleHandle;
}

std::string MivoOs::ThisModulePath() {
    return modulePath;
}
