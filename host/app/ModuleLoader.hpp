#pragma once
// The platform's dynamic loader, as the host program uses it for add-on modules.

#include <string>

namespace MivoHost {

// Loads the module with all its references resolved now; null with the loader's reason in `error`.
void* OpenModule(const std::string& path, std::string& error);
// The address of an exported function, or null.
void* FindExport(void* module, const char* name);
void CloseModule(void* module);

} // namespace MivoHost
