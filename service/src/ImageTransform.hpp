#pragma once
// "Generation" in the stand-in: a visible change to the uploaded picture, so that a person sees
// their view come back altered. PNG (8-bit grey, grey+alpha, RGB, RGBA, not interlaced) is decoded
// and really changed: generate inverts the colours, edit turns it grey, upscale doubles its size.
// JPEG is changed without decoding, through its quantisation tables: every coefficient of a table
// scales with the table, so generate raises contrast and saturation, edit flattens the colour
// tables (a grey picture) and upscale raises contrast a little. Other data comes back unchanged.

#include <string>

namespace StandIn {

enum class ImageJob { Generate, Edit, Upscale };

struct ImageResult {
    std::string bytes;
    std::string mimeType; // from the bytes themselves: image/png, image/jpeg, or the given type
    bool changed = false;
};

ImageResult TransformImage(const std::string& bytes, const std::string& declaredType, ImageJob job);

} // namespace StandIn
