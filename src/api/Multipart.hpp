#pragma once
// The multipart/form-data body of an upload: text parts, file parts and the closing line, with one
// fixed boundary.

#include <cstdint>
#include <string>
#include <string_view>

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

// How long an upload to the endpoint may take, in milliseconds.
std::uint32_t MultipartTimeoutFor(const GS::UniString& endpoint);
