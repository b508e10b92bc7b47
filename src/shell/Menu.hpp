#pragma once
// The add-on's menu: one command that opens the panel and four language items with check marks.

#include <cstdint>

#include "AddOn/HostInterface.hpp"
#include "GS/UniString.hpp"

constexpr std::int32_t kOpenPanelItem = 1;

// The host's reference to item `itemIndex` of the add-on's menu, the rest of the record zeroed.
AddOn::MenuItemRef MakeMenuItemRef(std::int32_t itemIndex);

// Sets or clears the check mark of one menu item; the host's answers are ignored.
void SetMenuItemChecked(std::int32_t itemIndex, bool checked);

// Checks exactly the language item whose code equals `language` (none for any other text).
void UpdateLanguageCheckMarks(const GS::UniString& language);

// Switches the language: through the open panel (which also tells the page), else straight to the file.
void ApplyLanguageChoice(const GS::UniString& language);

// The host's menu handler.
AddOn::HostErr MenuCommandHandler(const AddOn::MenuParams* params);
