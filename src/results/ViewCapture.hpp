#pragma once
// The front view as a picture for the page: the host saves the view into one of its folders, the
// add-on reads the file back as Base64 and deletes it. Main thread only (the host's view operations
// must be called there).

#include <cstdint>
#include <string>

#include "IO/Location.hpp"

// Has the host save the front view as `fileName` in `folder` with its file type code (the picture
// parameters mark a drawing when is2D), then reads the file back and deletes it. The Base64 text of
// the file, or empty when the save fails or the file cannot be read or is empty.
std::string SaveViewAsBase64(const IO::Location& folder, bool is2D, std::int32_t fileTypeCode,
                             const char* fileName);

// The Base64 text of the whole file; empty when it cannot be opened or is empty.
std::string ReadFileAsBase64(const std::string& path);
