/*
 * Keeps the single panel palette in PaletteInstance and routes the host's palette messages to it.
 * Opening creates the palette on first use and shows it. Close and hide-begin hide it, hide-end
 * shows it again only when it is not visible, and is-open reports its visibility. Showing and
 * hiding keep the panel menu item's check mark in step. Closing the project empties
 * PaletteInstance, so the next open builds a new palette.
 */
#include "panel/PanelPalette.hpp"

#include <utility>

#include "DG/Dialog.hpp"
#include "panel/MivoPalette.hpp"
#include "shell/HostServices.hpp"
#include "shell/Menu.hpp"

GS::Ref<MivoPalette> PaletteInstance;

const GS::Guid& PaletteGuid() {
    static const GS::Guid guid("{A1B2C3D4-E5F6-4A1B-8C2D-3E4F5A6B7C8D}");
    return guid;
}

void CreatePalette() {
    PaletteInstance = GS::Ref<MivoPalette>(new MivoPalette());
    // Worker threads started from the panel (sign-in, requests) must never outlive the module's code.
    HostKeepInMemory(true);
}

void ShowPalette(MivoPalette& palette) {
    palette.Show(DG::kShowAtRememberedPlace);
    SetMenuItemChecked(kOpenPanelItem, true);
}

void HidePalette(MivoPalette& palette) {
    palette.Hide();
    SetMenuItemChecked(kOpenPanelItem, false);
}

AddOn::HostErr PaletteControlCallback(std::int32_t, std::int32_t message, void* param) {
    MivoPalette* palette = PaletteInstance.Get();
    switch (message) {
    case AddOn::kPaletteClose:
        if (palette != nullptr) HidePalette(*palette);
        break;
    case AddOn::kPaletteHideBegin:
        if (palette != nullptr && palette->IsVisible()) HidePalette(*palette);
        break;
    case AddOn::kPaletteHideEnd:
        if (palette != nullptr && !palette->IsVisible()) ShowPalette(*palette);
        break;
    case AddOn::kPaletteOpen:
        if (PaletteInstance == nullptr) CreatePalette();
        ShowPalette(*PaletteInstance);
        break;
    case AddOn::kPaletteIsOpen:
        // Answers false when no palette exists yet; a null param is left alone.
        if (param != nullptr) *static_cast<bool*>(param) = palette != nullptr && palette->IsVisible();
        break;
    default:
        break;
    }
    return AddOn::kNoError;
}

AddOn::HostErr OnProjectEvent(std::uint32_t event, std::int32_t) {
    if (event == AddOn::kProjectEventClose && PaletteInstance != nullptr) {
        // Moved out first: the palette's destruction must not find itself still published.
        GS::Ref<MivoPalette> last = std::move(PaletteInstance);
        // Reset explicitly so PaletteInstance is empty whatever state the move leaves behind; this
        // reference is released when `last` goes out of scope.
        PaletteInstance = GS::Ref<MivoPalette>();
    }
    return AddOn::kNoError;
}
