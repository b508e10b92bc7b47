#pragma once
// A host's model window, as the view services ('GWIN', 'SAVE') see it: which kind of window is in
// front, and the picture of the view shown. The desktop host's main window is one; a host without one
// draws a stand-in picture instead.

#include <cstdint>
#include <string>

namespace MivoHost {

class ModelViews {
public:
    virtual ~ModelViews() = default;

    // The host's window type identifier of the front window (4 or 15: a 3D window).
    virtual std::int32_t FrontWindowType() const = 0;
    // Brings a window of this type to the front (the 3D view for 4 and 15, the floor plan otherwise).
    virtual void ShowWindowType(std::int32_t type) = 0;
    // Writes the picture of the view shown, as PNG or JPEG; false when it could not be written.
    virtual bool WritePicture(const std::string& path, bool png) = 0;
};

} // namespace MivoHost
