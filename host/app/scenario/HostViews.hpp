#pragma once
// The host's views as a headless host has them: a front window of a chosen type ('GWIN'), a host
// folder ('GSPF', folder 7), and saving the front view as a PNG or JPEG picture ('SAVE') drawn by the
// host (a floor-plan grid for 2D windows, a horizon for 3D ones).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "HostApp.hpp"
#include "ModelViews.hpp"

namespace MivoScenario {

class HostViews {
public:
    // Window type identifiers as the host reports them.
    static constexpr std::int32_t kFloorPlanWindow = 1;
    static constexpr std::int32_t k3DWindow = 4;

    HostViews(MivoHost::HostApp& host, std::string hostFolder);
    void Install();

    // A host with a model window (the desktop host): the front window and the saved pictures are
    // that window's. Without one, a chosen type and a stand-in picture.
    void SetModelViews(MivoHost::ModelViews* views) { models = views; }
    void SetFrontWindowType(std::int32_t type);
    std::int32_t FrontWindowType() const {
        return models != nullptr ? models->FrontWindowType() : frontWindowType;
    }
    // Makes the service with this four-letter code answer `code` (0: work normally again).
    void SetFailure(std::uint32_t service, std::int32_t code);
    const std::string& HostFolder() const { return hostFolder; }
    // Paths of the pictures saved so far.
    const std::vector<std::string>& SavedPictures() const { return saved; }

private:
    AddOn::HostErr CurrentWindow(void* record);
    AddOn::HostErr SpecialFolder(void* folderId, void* location);
    AddOn::HostErr SaveView(void* fileParams, void* pictureParams);

    MivoHost::HostApp& host;
    std::string hostFolder;
    std::int32_t frontWindowType = kFloorPlanWindow;
    std::map<std::uint32_t, std::int32_t> failures;
    std::vector<std::string> saved;
    MivoHost::ModelViews* models = nullptr;
};

} // namespace MivoScenario
