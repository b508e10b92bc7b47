#pragma once
// The add-on module as the dynamic loader sees it.

#include <string>

namespace MivoOs {

// The loader's handle of this module and the file it was loaded from.
void* ThisModuleHandle();
std::string ThisModulePath();

} // namespace MivoOs

// Called once when the module is loaded and once when it is unloaded; the shell supplies them.
void OnModuleLoad();
void OnModuleUnload();
