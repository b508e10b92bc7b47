#pragma once
// The newest image and video result of the generation endpoints, for saving, previewing and opening
// without the page sending them back. Shared between the request workers and the main thread.

#include <string>

#include "GS/UniString.hpp"

// A copy of the record's fields, UTF-8. The image pair and the video pair change independently.
struct MivoLastResult {
    std::string imageData;     // Base64 text, possibly a data URL, as the reply held it
    std::string imageMimeType; // the type sent with it, "image/png" when none was
    std::string videoUrl;
    std::string generationId;
};

// Remembers what a successful answer of the endpoint carries: "image" of /api/generate, /api/upscale
// and /api/edit; "videoUrl" and "generationId" of /api/video. Other answers change nothing.
void RememberResult(const GS::UniString& endpoint, const GS::UniString& response);

// A copy of the record, taken under its lock.
MivoLastResult ReadLastResult();

// Only the image pair (cheaper when the video is not needed).
void ReadLastImage(std::string& imageData, std::string& imageMimeType);

// Only the video pair.
void ReadLastVideo(std::string& videoUrl, std::string& generationId);
