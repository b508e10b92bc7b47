#include "api/Multipart.hpp"

#include "api/FormFields.hpp"
#include "net/Base64.hpp"

namespace {

constexpr std::string_view kCrlf = "\r\n";

// The exact upper bound of what Base64Decode can give for a text, so that one reservation holds it.
std::size_t DecodedSizeBound(std::string_view text) {
    return text.size() / 4 * 3 + 3;
}

void AppendDelimiter(std::string& body) {
    body.append("--").append(FormBoundary).append(kCrlf);
}

// Room for one file part's headers around its bytes.
std::size_t FilePartOverhead(std::string_view name, std::string_view fileName, std::string_view mimeType) {
    return FormBoundary.size() + name.size() + fileName.size() + mimeType.size() + 128;
}

const std::string& FileTypeFor(const FormFieldSet& set, const std::string& suffix) {
    static const std::string jpeg = "image/jpeg";
    for (const auto& type : set.fileTypes)
        if (type.first == suffix) return type.second;
    return jpeg;
}

} // namespace

std::string ExtensionForMimeType(const std::string& mimeType) {
    if (mimeType == "image/png") return ".png";
    if (mimeType == "image/webp") return ".webp";
    return ".jpg";
}

void AppendTextPart(std::string& body, std::string_view name, std::string_view value) {
    AppendDelimiter(body);
    body.append("Content-Disposition: form-data; name=\"").append(name).append("\"").append(kCrlf);
    body.append(kCrlf);
    body.append(value).append(kCrlf);
}

void AppendFilePart(std::string& body, std::string_view name, std::string_view fileName,
                    std::string_view mimeType, std::string_view bytes) {
    AppendDelimiter(body);
    body.append("Content-Disposition: form-data; name=\"").append(name);
    body.append("\"; filename=\"").append(fileName).append("\"").append(kCrlf);
    body.append("Content-Type: ").append(mimeType).append(kCrlf);
    body.append(kCrlf);
    body.append(bytes).append(kCrlf);
}

bool BuildMultipartBody(const FormFieldSet& set, std::string& body, GS::UniString& error) {
    body.clear();
    const bool withImage = set.captureFlag && !set.imageData.empty();

    // One reservation for everything, images at their largest decoded size, so that no part moves
    // the megabytes already written.
    std::size_t size = FormBoundary.size() + 8;
    for (const auto& field : set.textFields)
        size += FormBoundary.size() + field.first.size() + field.second.size() + 64;
    if (withImage)
        size +=
            FilePartOverhead("image", "capture.webp", set.imageMimeType) + DecodedSizeBound(set.imageData);
    for (const auto& field : set.fileFields)
        size += FilePartOverhead(field.first, field.first + ".webp", "image/jpeg") +
                DecodedSizeBound(field.second);
    body.reserve(size);

    for (const auto& field : set.textFields)
        AppendTextPart(body, field.first, field.second);

    if (withImage) {
        const std::string bytes = Base64Decode(set.imageData);
        if (bytes.empty()) {
            error = "Image decode failed";
            body.clear();
            return false;
        }
        AppendFilePart(body, "image", "capture" + ExtensionForMimeType(set.imageMimeType), set.imageMimeType,
                       bytes);
    }

    for (const auto& field : set.fileFields) {
        const std::string& mimeType = FileTypeFor(set, field.first);
        const std::string bytes = Base64Decode(field.second);
        if (bytes.empty()) continue; // a file that decodes to nothing is left out
        AppendFilePart(body, field.first, field.first + ExtensionForMimeType(mimeType), mimeType, bytes);
    }

    body.append("--").append(FormBoundary).append("--").append(kCrlf);
    return true;
}

std::uint32_t MultipartTimeoutFor(const GS::UniString& endpoint) {
    if (endpoint.BeginsWith("/api/video")) return 420000;
    if (endpoint.BeginsWith("/api/generate") || endpoint.BeginsWith("/api/upscale") ||
        endpoint.BeginsWith("/api/edit"))
        return 300000;
    return 60000;
}
