/*
 * Loads a module through the Windows loader, looks up its exports and unloads it, turning a failed
 * load into a text with the system error code and its message.
 */
#include "ModuleLoader.hpp"

#include <windows.h>

#include <cstdio>

namespace MivoHost {

void* OpenModule(const std::string& path, std::string& error) {
    // The module's own folder is searched for the libraries it needs, as the host does for add-ons.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        const DWORD code = GetLastError();
        char text[512] = {};
        const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                            nullptr, code, 0, text, sizeof text, nullptr);
        // FormatMessageA answers 0 when it has no text for the code, which leaves only "error N";
        // the system's texts end in a line break, trimmed below.
        std::string why(text, length);
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' '))
            why.pop_back();
        error = "error " + std::to_string(code) + (why.empty() ? std::string() : " (" + why + ")");
    }
    return module;
}

void* FindExport(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void CloseModule(void* module) {
    FreeLibrary(static_cast<HMODULE>(module));
}

} // namespace MivoHost
