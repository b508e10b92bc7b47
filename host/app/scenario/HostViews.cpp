#include "scenario/HostViews.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "IO/Location.hpp"

namespace MivoScenario {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The picture of the front view: RGB rows, top first.
std::vector<unsigned char> DrawView(bool is3D) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            if (is3D) {
                const bool sky = y < kHeight / 2;
                p[0] = static_cast<unsigned char>(sky ? 120 + y / 2 : 90);
                p[1] = static_cast<unsigned char>(sky ? 170 + y / 3 : 140 - (y - kHeight / 2) / 3);
                p[2] = static_cast<unsigned char>(sky ? 230 : 70);
                // A box standing on the ground.
                if (x > 120 && x < 200 && y > 80 && y < 150)
                    p[0] = p[1] = p[2] = static_cast<unsigned char>(200 - x / 4);
            } else {
                const bool wall = (x > 40 && x < 280 && (y == 40 || y == 200)) ||
                                  (y > 40 && y < 200 && (x == 40 || x == 280)) ||
                                  (x == 160 && y > 40 && y < 150);
                const bool grid = x % 20 == 0 || y % 20 == 0;
                const unsigned char v = wall ? 20 : grid ? 225 : 250;
                p[0] = p[1] = p[2] = v;
            }
        }
    }
    return rgb;
}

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
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<unsigned char*>(&rgb[static_cast<std::size_t>(cinfo.next_scanline) * kWidth * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

} // namespace

HostViews::HostViews(MivoHost::HostApp& h, std::string folder) : host(h), hostFolder(std::move(folder)) {}

void HostViews::Install() {
    host.SetInvokeHandler(AddOn::kGetCurrentWindow,
                          [this](void* a, void*, void*) { return CurrentWindow(a); });
    host.SetInvokeHandler(AddOn::kGetSpecialFolder,
                          [this](void* a, void* b, void*) { return SpecialFolder(a, b); });
    host.SetInvokeHandler(AddOn::kSaveView, [this](void* a, void* b, void*) { return SaveView(a, b); });
}

void HostViews::SetFrontWindowType(std::int32_t type) {
    frontWindowType = type;
    if (models != nullptr) models->ShowWindowType(type);
}

void HostViews::SetFailure(std::uint32_t service, std::int32_t code) {
    if (code == 0)
        failures.erase(service);
    else
        failures[service] = code;
}

AddOn::HostErr HostViews::CurrentWindow(void* record) {
    if (auto f = failures.find(AddOn::kGetCurrentWindow); f != failures.end()) return f->second;
    if (record == nullptr) return MivoHost::kErrBadArgument;
    const std::int32_t type = FrontWindowType();
    std::memcpy(record, &type, sizeof type); // the type identifier is the first field
    return AddOn::kNoError;
}

AddOn::HostErr HostViews::SpecialFolder(void* folderId, void* location) {
    if (auto f = failures.find(AddOn::kGetSpecialFolder); f != failures.end()) return f->second;
    if (folderId == nullptr || location == nullptr) return MivoHost::kErrBadArgument;
    std::int32_t id = 0;
    std::memcpy(&id, folderId, sizeof id);
    if (id != 7) return MivoHost::kErrBadArgument;
    *static_cast<IO::Location*>(location) = IO::Location(GS::UniString(hostFolder));
    return AddOn::kNoError;
}

AddOn::HostErr HostViews::SaveView(void* fileParams, void* /*pictureParams*/) {
    if (auto f = failures.find(AddOn::kSaveView); f != failures.end()) return f->second;
    if (fileParams == nullptr) return MivoHost::kErrBadArgument;
    // File-save parameters: file type code (32-bit), a zero word, then the destination location.
    std::int32_t fileType = 0;
    IO::Location* destination = nullptr;
    std::memcpy(&fileType, fileParams, sizeof fileType);
    std::memcpy(&destination, static_cast<const char*>(fileParams) + 8, sizeof destination);
    GS::UniString path;
    if (destination == nullptr || destination->ToPath(&path) != IO::kNoError)
        return MivoHost::kErrBadArgument;
    const bool api26 = host.ApiVersion() == 26;
    const std::int32_t pngType = api26 ? 22 : 16;
    const std::int32_t jpegType = api26 ? 25 : 19;
    if (fileType != pngType && fileType != jpegType) return MivoHost::kErrBadArgument;
    bool written = false;
    if (models != nullptr) {
        written = models->WritePicture(path.Utf8(), fileType == pngType);
    } else {
        const bool is3D = frontWindowType == 4 || frontWindowType == 15;
        const std::vector<unsigned char> picture = DrawView(is3D);
        written = fileType == pngType ? WritePng(path.Utf8(), picture) : WriteJpeg(path.Utf8(), picture);
    }
    if (!written) return AddOn::kErrGeneral;
    saved.push_back(path.Utf8());
    return AddOn::kNoError;
}

} // namespace MivoScenario
