#include "panel/PanelPalette.hpp"

#include "shell/HostServices.hpp"
#include "shell/Menu.hpp"
#include "storage/LanguageFile.hpp"

// Interim palette: the host's palette and browser classes arrive with the panel work. Until then there
// is no palette object; showing and hiding only move the check mark of the menu's open command.

const GS::Guid& PaletteGuid() {
    static const GS::Guid guid("{A1B2C3D4-E5F6-4A1B-8C2D-3E4F5A6B7C8D}");
    return guid;
}

bool PanelPaletteExists() {
    return false;
}
void CreatePalette() {
    // Worker threads started from the panel (sign-in, requests) must never outlive the module's code.
    HostKeepInMemory(true);
}
void ShowPanelPalette() {
    SetMenuItemChecked(kOpenPanelItem, true);
}
void HidePanelPalette() {
    SetMenuItemChecked(kOpenPanelItem, false);
}
void ReloadPanelPage() {}
void ChangePanelLanguage(const GS::UniString& language) {
    WriteLanguage(language);
}

AddOn::HostErr PaletteControlCallback(std::int32_t, std::int32_t message, void* param) {
    if (message == AddOn::kPaletteIsOpen && param != nullptr)
        *static_cast<bool*>(param) = PanelPaletteExists();
    return AddOn::kNoError;
}
