#pragma once
// The add-on module as the dynamic loader sees it.

#include <string>

namespace MivoOs {

// The loader's handle of this module and the file it was loaded from.
void* ThisModuleHandle();
std::string ThisModulePath();

} // namespace MivoOs

// Marks the module's exported functions (C names). Everything else stays inside the module.
#if defined(_WIN32)
#define MIVO_EXPORT extern "C" __declspec(dllexport)
#else
#define MIVO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Called once when the module is loaded and once when it is unloaded; the shell supplies them.
void OnModuleLoad();
void OnModuleUnload();
