#include "results/ViewCapture.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "AddOn/HostInterface.hpp"
#include "GS/Root.hpp"
#include "bridge/PageCalls.hpp"
#include "bridge/PageScripts.hpp"
#include "net/Base64.hpp"
#include "os/Files.hpp"
#include "results/ResultActions.hpp"
#include "shell/HostServices.hpp"
#include "storage/DebugLog.hpp"

namespace {

constexpr const char* kPngName = "mivo_capture.png";
constexpr const char* kJpegName = "mivo_capture.jpg";

// Room after the text for the end of the script that carries it (the MIME type and the closing).
constexpr std::size_t kScriptEndRoom = 64;

// Read in pieces that stay in cache while they are encoded, instead of copying a whole
// multi-megabyte file into memory first. A multiple of 3, so no padding lands mid-text.
constexpr std::size_t kReadPiece = 3 * 64 * 1024;

bool Is3DWindow(std::int32_t typeId) {
    return typeId == AddOn::kWindowModel3D || typeId == AddOn::kWindowDocument3D;
}

} // namespace

void CaptureView(MivoBridge& bridge) {
    AddOn::WindowInfo window;
    BNFillMemory(&window, sizeof window, 0);
    // A host that cannot say which window is in front gets the one format every view can be saved in.
    const bool is3D = HostGetCurrentWindow(&window) != AddOn::kNoError || Is3DWindow(window.typeId);
    DebugLog(GS::UniString("capture: window typeID=" + std::to_string(window.typeId) +
                           (is3D ? " -> 3D" : " -> 2D")));

    // Not checked: a folder the host did not fill makes the save below fail.
    std::int32_t folderId = AddOn::kSpecialFolderTemporary;
    IO::Location folder;
    HostGetSpecialFolder(&folderId, &folder);

    // The Base64 text is written straight into the script for the page: several megabytes, copied once.
    std::string script = ReceiveCaptureScriptStart();
    const std::size_t imageStart = script.size();
    const char* mimeType = nullptr;
    if (!is3D && SaveViewAsBase64(folder, true, AddOn::kFileTypePng, kPngName, script))
        mimeType = "image/png";
    if (mimeType == nullptr && SaveViewAsBase64(folder, !is3D, AddOn::kFileTypeJpeg, kJpegName, script))
        mimeType = "image/jpeg";
    DebugLog(GS::UniString("capture: base64 len=" + std::to_string(script.size() - imageStart) +
                           " mime=" + (mimeType != nullptr ? mimeType : "FAIL")));

    if (mimeType != nullptr)
        CallReceiveCaptureInPlace(bridge, std::move(script), GS::UniString(mimeType));
    else
        CallReceiveCapture(bridge, GS::UniString(), GS::UniString());
}

bool SaveViewAsBase64(const IO::Location& folder, bool is2D, std::int32_t fileTypeCode, const char* fileName,
                      std::string& text) {
    IO::Location destination(folder, IO::Name(fileName));

    AddOn::SaveFileParams file;
    BNFillMemory(&file, sizeof file, 0);
    file.fileTypeCode = fileTypeCode;
    file.reserved0 = 0;
    file.destination = &destination;

    AddOn::SavePictureParams picture;
    BNFillMemory(&picture, sizeof picture, 0);
    picture.colourDepth = AddOn::kColourDepthTrueColour;
    picture.flags[0] = 0;
    picture.flags[1] = is2D ? 1 : 0;
    picture.flags[2] = 0;
    picture.flags[3] = 0;

    if (HostSaveView(&file, &picture) != AddOn::kNoError) return false;

    GS::UniString path;
    if (destination.ToPath(&path) != IO::kNoError || path.IsEmpty()) return false;
    const std::string narrowPath = path.Utf8();
    const bool read = ReadFileAsBase64(narrowPath, text);
    // Whether or not it could be read: no capture is left behind in the host's folder.
    MivoOs::RemoveFile(narrowPath);
    return read;
}

bool ReadFileAsBase64(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    long size = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);

    const std::size_t before = text.size();
    if (size > 0) {
        std::size_t left = static_cast<std::size_t>(size);
        text.reserve(before + (left + 2) / 3 * 4 + kScriptEndRoom);
        const std::unique_ptr<unsigned char[]> piece(new unsigned char[std::min(kReadPiece, left)]);
        while (left > 0) {
            const std::size_t want = std::min(kReadPiece, left);
            const std::size_t got = std::fread(piece.get(), 1, want, file);
            Base64EncodeAppend(piece.get(), got, text);
            left -= got;
            if (got != want) break; // the file ended early or could not be read further
        }
    }
    std::fclose(file);
    return text.size() > before;
}
