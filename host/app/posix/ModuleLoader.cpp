/*
 * Wraps dlopen, dlsym and dlclose. OpenModule binds every symbol at load, keeps them out of the
 * global namespace, and on failure puts the loader's reason in error.
 */
#include "ModuleLoader.hpp"

#include <dlfcn.h>

namespace MivoHost {

void* OpenModule(const std::string& path, std::string& error) {
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : "unknown reason";
    }
    return handle;
}

void* FindExport(void* module, const char* name) {
    return dlsym(module, name);
}

void CloseModule(void* module) {
    dlclose(module);
}

} // namespace MivoHost
