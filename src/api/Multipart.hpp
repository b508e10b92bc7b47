#pragma once
// The multipart/form-data body of an upload: text parts, file parts and the closing line, with one
// fixed boundary.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "GS/UniString.hpp"

struct FormFieldSet;

// The same for every request; it is not compared with the data.
constexpr std::string_view FormBoundary = "----MivoArchicadFormBoundary7c9Xk2Qp";
constexpr std::string_view MultipartContentType =
    "multipart/form-data; boundary=----MivoArchicadFormBoundary7c9Xk2Qp";

// ".png" for "image/png", ".webp" for "image/webp", ".jpg" for anything else (exact comparison).
std::string ExtensionForMimeType(const std::string& mimeType);

void AppendTextPart(std::string& body, std::string_view name, std::string_view value);
void AppendFilePart(std::string& body, std::string_view name, std::string_view fileName,
                    std::string_view mimeType, std::string_view bytes);

// Builds the whole body from the collected fields: the text fields, the captured image as the file
// "image" (only with the capture flag and image data), the file fields that decode to something, and
// the closing line. False, with error set, when the captured image decodes to nothing.
bool BuildMultipartBody(const FormFieldSet& set, std::string& body, GS::UniString& error);

// The same body produced piece by piece while it is sent: the text as it is, each image decoded from
// the request's text a piece at a time, so that no decoded copy of an image of megabytes is built
// beforehand. It reads the set's texts where they stand: the set must outlive the reading.
class MivoMultipartStream {
public:
    enum class Outcome {
        Ready,    // Size() bytes are ready to be read
        NotPlain, // an image's text is not plain Base64: build the body whole instead
        Failed,   // the captured image decodes to nothing ("Image decode failed")
    };

    MivoMultipartStream();
    ~MivoMultipartStream();
    MivoMultipartStream(const MivoMultipartStream&) = delete;
    MivoMultipartStream& operator=(const MivoMultipartStream&) = delete;

    Outcome Prepare(const FormFieldSet& set, GS::UniString& error);
    // The body's exact length, known before the first byte is read.
    std::uint64_t Size() const { return size_; }
    // Up to room bytes of the body at into; 0 once all of it has been read.
    std::size_t Read(char* into, std::size_t room);

private:
    struct Segment;
    struct Planner;
    std::vector<Segment> segments_;
    std::uint64_t size_ = 0;
    std::size_t segment_ = 0;       // the segment being read
    std::size_t offset_ = 0;        // in it: text bytes, then digits consumed
    std::string decoded_;           // the piece of an image decoded last
    std::size_t decodedOffset_ = 0; // how much of it has been read
};

// How long an upload to the endpoint may take, in milliseconds.
std::uint32_t MultipartTimeoutFor(const GS::UniString& endpoint);
