#pragma once
// The host's views as a headless host has them: a front window of a chosen type ('GWIN'), a host
// folder ('GSPF', folder 7), and saving the front view as a PNG or JPEG picture ('SAVE') drawn by the
// host (a floor-plan grid for 2D windows, a horizon for 3D ones).
//
// 'SAVE' checks what it is given as a host would: a file type code of the loaded module's API
// version, the second field 0, colour depth 6, picture flags of 0 or 1, every further field zero, and
// a destination inside the folder 'GSPF' handed out. Anything else answers kErrBadArgument, so a
// wrong parameter shows as a failed capture. Every call is recorded with what it was given.

#include <array>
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

    enum class PictureFormat { Png, Jpeg };

    // One call of 'SAVE' as the host received it.
    struct SaveAttempt {
        std::int32_t fileTypeCode = 0;
        std::int32_t secondField = 0;
        std::string destination; // the destination's path; empty when there was none
        std::int32_t colourDepth = 0;
        std::array<std::uint8_t, 4> flags{};
        bool restZero = false; // every further field of both records was zero
        AddOn::HostErr answer = AddOn::kNoError;
        std::string written; // the file's bytes as the host wrote them (empty when it wrote none)
    };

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
    // Makes 'SAVE' in one picture format answer `code` once its parameters passed (0: works again).
    void SetSaveFailure(PictureFormat format, std::int32_t code);
    // 'SAVE' answers success but leaves an empty file.
    void SetWriteEmptyPictures(bool empty) { writeEmpty = empty; }
    const std::string& HostFolder() const { return hostFolder; }
    // Paths of the pictures saved so far.
    const std::vector<std::string>& SavedPictures() const { return saved; }
    const std::vector<SaveAttempt>& SaveAttempts() const { return attempts; }

private:
    AddOn::HostErr CurrentWindow(void* record);
    AddOn::HostErr SpecialFolder(void* folderId, void* location);
    AddOn::HostErr SaveView(void* fileParams, void* pictureParams);
    AddOn::HostErr CheckAndSave(const void* fileParams, const void* pictureParams, SaveAttempt& attempt);

    MivoHost::HostApp& host;
    std::string hostFolder;
    std::int32_t frontWindowType = kFloorPlanWindow;
    std::map<std::uint32_t, std::int32_t> failures;
    std::map<PictureFormat, std::int32_t> saveFailures;
    bool writeEmpty = false;
    std::vector<std::string> saved;
    std::vector<SaveAttempt> attempts;
    MivoHost::ModelViews* models = nullptr;
};

} // namespace MivoScenario
