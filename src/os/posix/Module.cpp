#include "os/Module.hpp"

#include <dlfcn.h>

#include <cstdio>

namespace {

void* moduleHandle = nullptr;
// A plain buffer: it must still hold the path while the unload handler runs, after the module's
// C++ objects have been destroyed.
char modulePath[4096];

void FindThisModule() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&FindThisModule), &info) == 0 || info.dli_fname == nullptr) return;
    std::snprintf(modulePath, sizeof modulePath, "%s", info.dli_fname);
    // The module is already loaded: look its handle up and give the extra reference back at once, so
    // the host's own unload still unloads it. Linked into a program (tests), this is the program itself.
    moduleHandle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (moduleHandle == nullptr) moduleHandle = dlopen(nullptr, RTLD_NOW);
    if (moduleHandle != nullptr) dlclose(moduleHandle);
}

__attribute__((constructor)) void LoadModule() {
    FindThisModule();
    OnModuleLoad();
}

__attribute__((destructor)) void UnloadModule() {
    OnModuleUnload();
    moduleHandle = nullptr;
}

} // namespace

void* MivoOs::ThisModuleHandle() {
    return moduleHandle;
}
std::string MivoOs::ThisModulePath() {
    return modulePath;
}
