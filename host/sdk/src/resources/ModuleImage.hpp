#pragma once
// Where a loaded module keeps its resource document; one reader per executable format.

#include <string>

// The module's resource document (JSON text) as the loaded image carries it; empty when the module
// has none.
std::string ReadModuleResourceDocument(void* moduleHandle);
