#pragma once
// The file extension an image result is saved and previewed under.

#include <string>

// "jpg" for exactly "image/jpeg" or "image/jpg", "png" for every other type (compared as given, so
// "image/JPEG" and "image/webp" give "png").
const char* ResultFileExtension(const std::string& mimeType);
