#pragma once
// Showing an image result in the preview palette: the image and its page are written into the
// temporary folder's "mivo_preview" folder and the palette's browser loads the page from there.

#include <cstdint>
#include <string>

// Incremented before each preview; its value names that preview's two files (the first is 1).
extern std::int32_t PreviewCounter;
// The previous preview's files, deleted when the next preview starts; empty at first.
extern std::string LastPreviewImagePath;
extern std::string LastPreviewPagePath;

// `imageData` is bare Base64 or a data URL. Data that decodes to nothing changes nothing; a file that
// cannot be written ends the preview silently (the counter and the remembered paths have moved on).
void ShowPreview(const std::string& imageData, const std::string& mimeType);
