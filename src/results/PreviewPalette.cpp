#include "results/PreviewPalette.hpp"

const GS::Guid& PreviewGuid() {
    static const GS::Guid guid("{B2C3D4E5-F6A7-4B2C-9D3E-4F5A6B7C8D9E}");
    return guid;
}

// Interim: the preview window arrives with the results work; until then it is never open.
AddOn::HostErr PreviewControlCallback(std::int32_t, std::int32_t message, void* param) {
    if (message == AddOn::kPaletteIsOpen && param != nullptr) *static_cast<bool*>(param) = false;
    return AddOn::kNoError;
}
