#pragma once
// The front view as a picture for the page: the host saves the view into one of its folders, the
// add-on reads the file back as Base64 and deletes it. Main thread only (the host's view operations
// must be called there).
//
// The Base64 text is appended to a text the caller gives, so that a capture of several megabytes can
// be written straight into the script that carries it to the page.

#include <cstdint>
#include <string>

#include "IO/Location.hpp"

// Has the host save the front view as `fileName` in `folder` with its file type code (the picture
// parameters mark a drawing when is2D), then reads the file back and deletes it. Appends the Base64
// text of the file to `text`; false, with `text` unchanged, when the save fails or the file cannot be
// read or is empty.
bool SaveViewAsBase64(const IO::Location& folder, bool is2D, std::int32_t fileTypeCode, const char* fileName,
                      std::string& text);

// Appends the Base64 text of the whole file to `text`; false, with `text` unchanged, when the file
// cannot be opened or is empty.
bool ReadFileAsBase64(const std::string& path, std::string& text);
