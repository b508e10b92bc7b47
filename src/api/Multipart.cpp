#include "api/Multipart.hpp"

#include <algorithm>
#include <cstring>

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

// The body's parts in order, written to a sink: Text() is where text goes, Decode() puts an image's
// bytes in their place (false when the text decodes to nothing), Mark()/Rollback() undo a file
// part's headers. A file part that decodes to nothing is left out; the captured image decoding to
// nothing ends the walk with false.
template <typename Sink>
bool AppendDecodedFilePart(Sink& sink, std::string_view name, std::string_view fileName,
                           std::string_view mimeType, std::string_view base64) {
    const std::size_t mark = sink.Mark();
    AppendFilePartHeaders(sink.Text(), name, fileName, mimeType);
    if (!sink.Decode(base64)) {
        sink.Rollback(mark);
        return false;
    }
    sink.Text().append(kCrlf);
    return true;
}

template <typename Sink> bool WriteParts(const FormFieldSet& set, Sink& sink) {
    for (const auto& field : set.textFields)
        AppendTextPart(sink.Text(), field.first, field.second);

    const bool withImage = set.captureFlag && !set.Image().empty();
    if (withImage &&
        !AppendDecodedFilePart(sink, "image", "capture" + ExtensionForMimeType(set.imageMimeType),
                               set.imageMimeType, set.Image()))
        return false;

    for (const auto& field : set.fileFields) {
        const std::string& mimeType = FileTypeFor(set, field.first);
        AppendDecodedFilePart(sink, field.first, field.first + ExtensionForMimeType(mimeType), mimeType,
                              field.second);
    }

    sink.Text().append("--").append(FormBoundary).append("--").append(kCrlf);
    return true;
}

// The whole body in one string, images decoded straight into it.
struct WholeBody {
    std::string& body;
    std::string& Text() { return body; }
    std::size_t Mark() const { return body.size(); }
    void Rollback(std::size_t mark) { body.resize(mark); }
    bool Decode(std::string_view base64) { return Base64DecodeAppend(base64, body) != 0; }
};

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

    WholeBody sink{body};
    if (!WriteParts(set, sink)) {
        error = "Image decode failed";
        body.clear();
        return false;
    }
    return true;
}

// ---- the same body, produced while it is sent ----

namespace {
// Base64 characters decoded at a time: a piece that stays in the cache until it is sent.
constexpr std::size_t kDecodePiece = 256 * 1024;
} // namespace

// Text, then the digits of an image decoded in its place (none for the last segment).
struct MivoMultipartStream::Segment {
    std::string text;
    std::string_view digits;
};

// Collects the segments; an image that is not plain Base64 makes the body unfit for streaming.
struct MivoMultipartStream::Planner {
    std::vector<Segment>& segments;
    bool plain = true;
    std::string& Text() { return segments.back().text; }
    std::size_t Mark() const { return segments.back().text.size(); }
    void Rollback(std::size_t mark) { segments.back().text.resize(mark); }
    bool Decode(std::string_view base64) {
        std::string_view digits;
        if (!FindPlainBase64(base64, digits)) {
            plain = false;
            return true; // the walk goes on; its result is not used
        }
        if (digits.size() * 3 / 4 == 0) return false;
        segments.back().digits = digits;
        segments.emplace_back();
        return true;
    }
};

MivoMultipartStream::MivoMultipartStream() = default;
MivoMultipartStream::~MivoMultipartStream() = default;

MivoMultipartStream::Outcome MivoMultipartStream::Prepare(const FormFieldSet& set, GS::UniString& error) {
    segments_.assign(1, Segment());
    Planner planner{segments_};
    const bool written = WriteParts(set, planner);
    if (!planner.plain) {
        segments_.clear();
        return Outcome::NotPlain;
    }
    if (!written) {
        segments_.clear();
        error = "Image decode failed";
        return Outcome::Failed;
    }
    size_ = 0;
    for (const Segment& segment : segments_)
        size_ += segment.text.size() + segment.digits.size() * 3 / 4;
    segment_ = 0;
    offset_ = 0;
    decoded_.clear();
    decodedOffset_ = 0;
    return Outcome::Ready;
}

std::size_t MivoMultipartStream::Read(char* into, std::size_t room) {
    std::size_t written = 0;
    while (written < room && segment_ < segments_.size()) {
        Segment& segment = segments_[segment_];
        if (offset_ < segment.text.size()) {
            const std::size_t n = std::min(room - written, segment.text.size() - offset_);
            std::memcpy(into + written, segment.text.data() + offset_, n);
            written += n;
            offset_ += n;
            continue;
        }
        if (decodedOffset_ == decoded_.size()) {
            const std::size_t done = offset_ - segment.text.size(); // digits decoded so far
            if (done == segment.digits.size()) {
                ++segment_;
                offset_ = 0;
                continue;
            }
            // Whole quads, except for the last piece, so that every piece decodes as the whole would.
            const std::size_t piece = std::min(kDecodePiece, segment.digits.size() - done);
            decoded_.clear();
            decodedOffset_ = 0;
            Base64DecodeAppend(segment.digits.substr(done, piece), decoded_);
            offset_ += piece;
        }
        const std::size_t n = std::min(room - written, decoded_.size() - decodedOffset_);
        std::memcpy(into + written, decoded_.data() + decodedOffset_, n);
        written += n;
        decodedOffset_ += n;
    }
    return written;
}

std::uint32_t MultipartTimeoutFor(const GS::UniString& endpoint) {
    if (endpoint.BeginsWith("/api/video")) return 420000;
    if (endpoint.BeginsWith("/api/generate") || endpoint.BeginsWith("/api/upscale") ||
        endpoint.BeginsWith("/api/edit"))
        return 300000;
    return 60000;
}
