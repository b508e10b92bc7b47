/*
 * Serves three add-on services for a headless host: reporting the front window's type, handing out
 * a temporary folder, and saving the front view as a PNG or JPEG file. Install registers lambdas
 * on the HostApp that forward to the private handlers. Each handler first looks in the failures
 * map, so a scenario can force an answer. SaveView records every call as a SaveAttempt.
 * CheckAndSave copies the raw parameter records, validates them against the API version and the
 * normalized host folder, and writes the file one of three ways: empty, through the attached
 * ModelViews window, or from a picture drawn here. It then reads the file back into the attempt.
 */
#include "scenario/HostViews.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <jpeglib.h>
#include <png.h>

#include "IO/Location.hpp"

namespace MivoScenario {

namespace {

// DrawView, WritePng and WriteJpeg all use these two constants, so the RGB buffer always holds
// kWidth * kHeight * 3 bytes.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The picture of the front view: RGB rows, top first.
std::vector<unsigned char> DrawView(bool is3D) {
    // The buffer is 320 * 240 * 3 = 230400 zeroed bytes, packed row after row with no padding.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Each pixel starts at (row * width + column) * 3; for example x = 10, y = 2 gives (2
            // * 320 + 10) * 3 = 1950.
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            if (is3D) {
                // The upper half (y < 120) is sky that brightens downward; at y = 100 it is red
                // 170, green 203, blue 230. At y = 200 the ground's green is 140 - 80 / 3 = 114.
                const bool sky = y < kHeight / 2;
                p[0] = static_cast<unsigned char>(sky ? 120 + y / 2 : 90);
                p[1] = static_cast<unsigned char>(sky ? 170 + y / 3 : 140 - (y - kHeight / 2) / 3);
                p[2] = static_cast<unsigned char>(sky ? 230 : 70);
                // A box standing on the ground.
                if (x > 120 && x < 200 && y > 80 && y < 150)
                    p[0] = p[1] = p[2] = static_cast<unsigned char>(200 - x / 4);
            } else {
                // There are three kinds of wall line: the outline's horizontal edges at y = 40 and
                // y = 200, its vertical edges at x = 40 and x = 280, and an inner partition at x =
                // 160 that stops at y = 150.
                const bool wall = (x > 40 && x < 280 && (y == 40 || y == 200)) ||
                                  (y > 40 && y < 200 && (x == 40 || x == 280)) ||
                                  (x == 160 && y > 40 && y < 150);
                const bool grid = x % 20 == 0 || y % 20 == 0;
                // A wall takes precedence over a grid line, and grid lines fall every 20 pixels in
                // both directions.
                const unsigned char v = wall ? 20 : grid ? 225 : 250;
                p[0] = p[1] = p[2] = v;
            }
        }
    }
    return rgb;
}

// The libpng simplified API needs the struct zeroed and its version set before writing. A row
// stride of 0 means packed rows derived from the width and format. The function returns true only
// when libpng reports a nonzero result.
bool WritePng(const std::string& path, const std::vector<unsigned char>& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool WriteJpeg(const std::string& path, const std::vector<unsigned char>& rgb) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // With libjpeg's standard error manager, a fatal compression error exits the process instead
    // of returning here.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so it has to follow the colour space assignment.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // JSAMPROW is a non-const pointer, but libjpeg only reads the row. next_scanline selects
        // which row of the packed buffer is passed.
        JSAMPROW row =
            const_cast<unsigned char*>(&rgb[static_cast<std::size_t>(cinfo.next_scanline) * kWidth * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The result comes from fclose, so an error flushing buffered data still reports failure.
    return std::fclose(file) == 0;
}

} // namespace

// The folder is normalized once here, so the prefix test in CheckAndSave compares against the same
// form that SpecialFolder hands out. If ToPath fails, the given string is kept as it is.
HostViews::HostViews(MivoHost::HostApp& h, std::string folder) : host(h), hostFolder(std::move(folder)) {
    // The folder as a location gives it back: trailing separators dropped.
    GS::UniString normalized;
    if (IO::Location(GS::UniString(hostFolder)).ToPath(&normalized) == IO::kNoError)
        hostFolder = normalized.Utf8();
}

void HostViews::Install() {
    // The lambdas capture this, so the object has to outlive every call the host makes through
    // these handlers.
    host.SetInvokeHandler(AddOn::kGetCurrentWindow,
                          [this](void* a, void*, void*) { return CurrentWindow(a); });
    host.SetInvokeHandler(AddOn::kGetSpecialFolder,
                          [this](void* a, void* b, void*) { return SpecialFolder(a, b); });
    host.SetInvokeHandler(AddOn::kSaveView, [this](void* a, void* b, void*) { return SaveView(a, b); });
}

void HostViews::SetFrontWindowType(std::int32_t type) {
    // The type is stored even while model views are attached; FrontWindowType() returns the model
    // window's type in that case.
    frontWindowType = type;
    if (models != nullptr) models->ShowWindowType(type);
}

void HostViews::SetFailure(std::uint32_t service, std::int32_t code) {
    // Code 0 removes the override; any other value makes the service answer that code before
    // checking its arguments.
    if (code == 0)
        failures.erase(service);
    else
        failures[service] = code;
}

void HostViews::SetSaveFailure(PictureFormat format, std::int32_t code) {
    if (code == 0)
        saveFailures.erase(format);
    else
        saveFailures[format] = code;
}

AddOn::HostErr HostViews::CurrentWindow(void* record) {
    // A forced code is returned even when the record pointer is null.
    if (auto f = failures.find(AddOn::kGetCurrentWindow); f != failures.end()) return f->second;
    if (record == nullptr) return MivoHost::kErrBadArgument;
    static_cast<AddOn::WindowInfo*>(record)->typeId = FrontWindowType();
    return AddOn::kNoError;
}

AddOn::HostErr HostViews::SpecialFolder(void* folderId, void* location) {
    if (auto f = failures.find(AddOn::kGetSpecialFolder); f != failures.end()) return f->second;
    if (folderId == nullptr || location == nullptr) return MivoHost::kErrBadArgument;
    std::int32_t id = 0;
    // The id is copied with memcpy, so no alignment is assumed for folderId. Only the temporary
    // folder id is accepted.
    std::memcpy(&id, folderId, sizeof id);
    if (id != AddOn::kSpecialFolderTemporary) return MivoHost::kErrBadArgument;
    *static_cast<IO::Location*>(location) = IO::Location(GS::UniString(hostFolder));
    return AddOn::kNoError;
}

// The attempt is recorded in every case. When an answer is forced, its fields keep their defaults:
// zeros and empty strings.
AddOn::HostErr HostViews::SaveView(void* fileParams, void* pictureParams) {
    SaveAttempt attempt;
    if (auto f = failures.find(AddOn::kSaveView); f != failures.end())
        attempt.answer = f->second;
    else
        attempt.answer = CheckAndSave(fileParams, pictureParams, attempt);
    attempts.push_back(attempt);
    return attempt.answer;
}

AddOn::HostErr HostViews::CheckAndSave(const void* fileParams, const void* pictureParams,
                                       SaveAttempt& attempt) {
    if (fileParams == nullptr || pictureParams == nullptr) return MivoHost::kErrBadArgument;
    AddOn::SaveFileParams file;
    AddOn::SavePictureParams picture;
    // The records are copied by value; the size of the local structs decides how many bytes are
    // read.
    std::memcpy(&file, fileParams, sizeof file);
    std::memcpy(&picture, pictureParams, sizeof picture);
    attempt.fileTypeCode = file.fileTypeCode;
    attempt.secondField = file.reserved0;
    attempt.colourDepth = picture.colourDepth;
    std::memcpy(attempt.flags.data(), picture.flags, sizeof picture.flags);
    const auto allZero = [](const std::uint8_t* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            if (bytes[i] != 0) return false;
        return true;
    };
    attempt.restZero =
        allZero(file.reserved, sizeof file.reserved) && allZero(picture.reserved, sizeof picture.reserved);

    GS::UniString path;
    // A null destination, or one that cannot be converted to a path, leaves the destination empty,
    // which later fails the folder test.
    if (file.destination != nullptr && file.destination->ToPath(&path) == IO::kNoError)
        attempt.destination = path.Utf8();

    // The accepted file type codes depend on the API version of the loaded module.
    const int api = host.ApiVersion();
    const bool png = file.fileTypeCode == AddOn::FileTypePng(api);
    const bool jpeg = file.fileTypeCode == AddOn::FileTypeJpeg(api);
    bool flagsValid = true;
    for (std::uint8_t flag : attempt.flags)
        flagsValid = flagsValid && flag <= 1;
    // The destination's parent must equal hostFolder exactly, and a file name must follow it. With
    // hostFolder "/r/host-folder-7", "/r/host-folder-7/v.png" passes, while
    // "/r/host-folder-7/sub/v.png" and "/r/host-folder-7/" both fail.
    const std::size_t slash = attempt.destination.rfind('/');
    const bool inFolder = slash != std::string::npos && slash + 1 < attempt.destination.size() &&
                          attempt.destination.compare(0, slash, hostFolder) == 0 &&
                          slash == hostFolder.size();
    if (!(png || jpeg) || file.reserved0 != 0 || picture.colourDepth != AddOn::kColourDepthTrueColour ||
        !flagsValid || !attempt.restZero || !inFolder)
        return MivoHost::kErrBadArgument;

    const PictureFormat format = png ? PictureFormat::Png : PictureFormat::Jpeg;
    // A per-format failure only applies once the parameters have passed validation.
    if (auto f = saveFailures.find(format); f != saveFailures.end()) return f->second;

    bool written = false;
    // Writing an empty file takes precedence over the model window, and the model window over the
    // drawn picture.
    if (writeEmpty) {
        std::FILE* out = std::fopen(attempt.destination.c_str(), "wb");
        written = out != nullptr && std::fclose(out) == 0;
    } else if (models != nullptr) {
        written = models->WritePicture(attempt.destination, png);
    } else {
        // The member is read directly here because models is null in this branch.
        const bool is3D =
            frontWindowType == AddOn::kWindowModel3D || frontWindowType == AddOn::kWindowDocument3D;
        const std::vector<unsigned char> view = DrawView(is3D);
        written = png ? WritePng(attempt.destination, view) : WriteJpeg(attempt.destination, view);
    }
    // A failed write answers kErrGeneral and the path is not added to saved.
    if (!written) return AddOn::kErrGeneral;
    // The file is read back in 64 KiB chunks. If it cannot be reopened, written stays empty but
    // the save still succeeds.
    if (std::FILE* in = std::fopen(attempt.destination.c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            attempt.written.append(buffer, n);
        std::fclose(in);
    }
    saved.push_back(attempt.destination);
    return AddOn::kNoError;
}

} // namespace MivoScenario
