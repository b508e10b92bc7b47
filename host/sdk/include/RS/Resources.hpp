#pragma once
// The host's resource library: an add-on's resources (string lists, dialogs, its module identifier)
// travel inside its module file and are read from the loaded image.

#include <cstdint>
#include <string>
#include <vector>

#include "GS/UniString.hpp"

namespace RS {

using ModuleRef = std::int32_t; // handle of an opened resource module
constexpr ModuleRef kNoModule = -1;

// Marks a resource module as closed for good (hosts from API 29 on expect it after removal).
void ResModuleClosed(ModuleRef module);

struct DialogItem {
    std::int32_t index = 0;
    std::string type; // "browser", ...
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

struct Dialog {
    std::string kind; // "palette", ...
    GS::UniString title;
    std::int32_t width = 0, height = 0;
    std::vector<DialogItem> items;
};

struct DialogNames {
    std::string dialog;
    GS::UniString title;
    std::vector<std::string> items;
};

// Reads a dialog resource and its name resource; false when the module has no such dialog.
bool GetDialog(ModuleRef module, std::int32_t resId, Dialog* out);
bool GetDialogNames(ModuleRef module, std::int32_t resId, DialogNames* out);

// Reads a module identifier resource (developer id, local id); false when there is none.
bool GetModuleIdentifier(ModuleRef module, std::int32_t resId, std::uint32_t* developerId,
                         std::uint32_t* localId);

// Number of strings in a string list resource (0 when there is none).
std::int32_t GetStringCount(ModuleRef module, std::int32_t resId);

} // namespace RS

// Opens the resources of a loaded module (a handle as the dynamic loader gives it).
// Answers RS::kNoModule when the module carries no resources.
RS::ModuleRef RSInitModuleImageCache(void* moduleHandle);

// Releases what RSInitModuleImageCache opened.
void RSRemoveModuleImageCache(RS::ModuleRef module);

// Item `index` (counted from 1) of string list `resId`; false (and `out` untouched) when missing.
bool RSGetIndString_ParamAdapter(GS::UniString* out, std::int32_t resId, std::int32_t index,
                                 RS::ModuleRef module);
