// Windows modules carry their resource document as a resource of type "HOSTRSRC", id 1, compiled
// into the image from a resource script (see cmake/AddOnModule.cmake).

#include "resources/ModuleImage.hpp"

#include <windows.h>

std::string ReadModuleResourceDocument(void* moduleHandle) {
    const auto module = static_cast<HMODULE>(moduleHandle);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), "HOSTRSRC");
    if (found == nullptr) return std::string();
    const DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr || size == 0) return std::string();
    return std::string(static_cast<const char*>(bytes), size);
}
