#pragma once
// The module's own resources (menu strings, dialogs, module identifier), opened when the module loads.

#include <cstdint>

#include "AddOn/HostInterface.hpp"
#include "GS/UniString.hpp"
#include "RS/Resources.hpp"

constexpr std::int16_t kMenuResId = 32500;        // menu string list and the menu's resource id
constexpr std::int32_t kNameStringsResId = 32000; // add-on name and description
constexpr std::int32_t kModuleIdResId = 32500;

RS::ModuleRef OwnResourceModule();
void OpenOwnResources();
void CloseOwnResources();

// Item `index` of string list `resId` of the own resources; empty when missing.
GS::UniString OwnResourceString(std::int32_t resId, std::int32_t index);

// The add-on's module identifier as its resources give it (zeros when missing).
AddOn::ModuleId OwnModuleId();
