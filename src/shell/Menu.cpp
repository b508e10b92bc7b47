/*
 * Handles the host's calls for the add-on's menu. Item kOpenPanelItem opens or reloads the panel.
 * Items 2 to 5 pick a language, store it through the panel or the language file, and move the
 * check mark to the chosen item. Calls for any other menu are answered kNoError without doing
 * anything.
 */
#include "shell/Menu.hpp"

#include "account/DeviceLogin.hpp"
#include "account/TokenStore.hpp"
#include "bridge/MivoBridge.hpp"
#include "panel/MivoPalette.hpp"
#include "panel/PanelPage.hpp"
#include "panel/PanelPalette.hpp"
#include "shell/HostServices.hpp"
#include "shell/ModuleResources.hpp"
#include "storage/DebugLog.hpp"
#include "storage/LanguageFile.hpp"
#include "update/UpdateCheck.hpp"

#include "GS/Root.hpp"

namespace {

struct LanguageItem {
    std::int32_t item;
    const char* code;
};
// Pairs each menu item index with the language code it selects; UpdateLanguageCheckMarks and
// MenuCommandHandler both walk this table.
const LanguageItem kLanguageItems[] = {{2, "en"}, {3, "pl"}, {4, "es"}, {5, "it"}};

void OpenPanel() {
    if (PaletteInstance != nullptr)
        LoadPanelPage(PaletteInstance->Bridge()); // every use of the command reloads the page
    else
        CreatePalette();
    ShowPalette(*PaletteInstance);

    const bool loggedIn = IsLoggedIn();
    DebugLog(loggedIn ? "Palette: open (logged in)" : "Palette: open (NOT logged in) -> start login thread");
    if (!loggedIn) StartDeviceLogin();

    // Runs on every open, but only the process's first StartUpdateCheck actually starts a check.
    StartUpdateCheck(ReadLanguage());
}

} // namespace

AddOn::MenuItemRef MakeMenuItemRef(std::int32_t itemIndex) {
    AddOn::MenuItemRef ref;
    BNFillMemory(&ref, sizeof ref, 0);
    ref.menuResId = kMenuResId;
    ref.itemIndex = itemIndex;
    return ref;
}

void SetMenuItemChecked(std::int32_t itemIndex, bool checked) {
    const AddOn::MenuItemRef ref = MakeMenuItemRef(itemIndex);
    // If the read fails, flags stays 0, so the write sets only the check bit or nothing at all.
    std::int32_t flags = 0;
    HostGetMenuItemFlags(ref, &flags);
    // Read-modify-write, so any other flag bits the host reported are kept.
    if (checked)
        flags |= AddOn::kMenuItemChecked;
    else
        flags &= ~static_cast<std::int32_t>(AddOn::kMenuItemChecked);
    HostSetMenuItemFlags(ref, &flags);
}

void UpdateLanguageCheckMarks(const GS::UniString& language) {
    for (const LanguageItem& entry : kLanguageItems)
        SetMenuItemChecked(entry.item, language == entry.code);
}

void ApplyLanguageChoice(const GS::UniString& language) {
    if (PaletteInstance != nullptr)
        ChangeLanguage(PaletteInstance->Bridge(), language);
    else
        WriteLanguage(language);
}

AddOn::HostErr MenuCommandHandler(const AddOn::MenuParams* params) {
    if (params == nullptr || params->menuItemRef.menuResId != kMenuResId) return AddOn::kNoError;
    const std::int32_t item = params->menuItemRef.itemIndex;
    if (item == kOpenPanelItem) {
        OpenPanel();
        return AddOn::kNoError;
    }
    for (const LanguageItem& entry : kLanguageItems) {
        if (entry.item != item) continue;
        const GS::UniString code(entry.code);
        ApplyLanguageChoice(code);
        // Example: item 3 applies "pl", then checks item 3 and clears items 2, 4 and 5.
        UpdateLanguageCheckMarks(code);
    }
    return AddOn::kNoError;
}
