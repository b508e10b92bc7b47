#include "api/Multipart.hpp"

#include "api/FormFields.hpp"
#include "net/Base64.hpp"

namespace {

constexpr std::string_view kCrlf = "\r\n";

// What the decoder asks room for (its most bytes and the slack of its wide stores), so that one
// reservation holds every image.
std::size_t DecodedSizeBound(std::string_view text) {
    return text.size() / 4 * 3 + 3 + 8;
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

namespace {

void AppendFilePartHeaders(std::string& body, std::string_view name, std::string_view fileName,
                           std::string_view mimeType) {
    AppendDelimiter(body);
    body.append("Content-Disposition: form-data; name=\"").append(name);
    body.append("\"; filename=\"").append(fileName).append("\"").append(kCrlf);
    body.append("Content-Type: ").append(mimeType).append(kCrlf);
    body.append(kCrlf);
}

// A file part whose bytes are decoded from Base64 straight into the body. A text that decodes to
// nothing leaves the body as it was and answers false.
bool AppendDecodedFilePart(std::string& body, std::string_view name, std::string_view fileName,
                           std::string_view mimeType, std::string_view base64) {
    const std::size_t mark = body.size();
    AppendFilePartHeaders(body, name, fileName, mimeType);
    if (Base64DecodeAppend(base64, body) == 0) {
        body.resize(mark);
        return false;
    }
    body.append(kCrlf);
    return true;
}

} // namespace

void AppendFilePart(std::string& body, std::string_view name, std::string_view fileName,
                    std::string_view mimeType, std::string_view bytes) {
    AppendFilePartHeaders(body, name, fileName, mimeType);
    body.append(bytes).append(kCrlf);
}

bool BuildMultipartBody(const FormFieldSet& set, std::string& body, GS::UniString& error) {
    body.clear();
    const bool withImage = set.captureFlag && !set.Image().empty();

    // One reservation for everything, images at their largest decoded size, so that no part moves
    // the megabytes already written.
    std::size_t size = FormBoundary.size() + 8;
    for (const auto& field : set.textFields)
        size += FormBoundary.size() + field.first.size() + field.second.size() + 64;
    if (withImage)
        size += FilePartOverhead("image", "capture.webp", set.imageMimeType) + DecodedSizeBound(set.Image());
    for (const auto& field : set.fileFields)
        size += FilePartOverhead(field.first, field.first + ".webp", "image/jpeg") +
                DecodedSizeBound(field.second);
    body.reserve(size);

    for (const auto& field : set.textFields)
        AppendTextPart(body, field.first, field.second);

    if (withImage &&
        !AppendDecodedFilePart(body, "image", "capture" + ExtensionForMimeType(set.imageMimeType),
                               set.imageMimeType, set.Image())) {
        error = "Image decode failed";
        body.clear();
        return false;
    }

    for (const auto& field : set.fileFields) {
        // A file that decodes to nothing is left out.
        const std::string& mimeType = FileTypeFor(set, field.first);
        AppendDecodedFilePart(body, field.first, field.first + ExtensionForMimeType(mimeType), mimeType,
                              field.second);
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
