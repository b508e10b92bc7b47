/*
 * Holds the single preview palette and answers the host's palette messages for it. Close hides the
 * palette, is-open reports whether it exists and is visible, and every other message is accepted
 * and ignored.
 */
#include "results/PreviewPalette.hpp"

#include "results/MivoPreview.hpp"

GS::Ref<MivoPreview> PreviewInstance;

const GS::Guid& PreviewGuid() {
    static const GS::Guid guid("{B2C3D4E5-F6A7-4B2C-9D3E-4F5A6B7C8D9E}");
    return guid;
}

AddOn::HostErr PreviewControlCallback(std::int32_t, std::int32_t message, void* param) {
    MivoPreview* preview = PreviewInstance.Get();
    switch (message) {
    case AddOn::kPaletteClose:
        if (preview != nullptr) preview->Hide();
        break;
    case AddOn::kPaletteIsOpen:
        if (param != nullptr) *static_cast<bool*>(param) = preview != nullptr && preview->IsVisible();
        break;
    default:
        break;
    }
    return AddOn::kNoError;
}
