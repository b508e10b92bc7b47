/*
 * Maps an image MIME type to the extension the result is saved and previewed under.
 */
#include "results/ResultFileExtension.hpp"

const char* ResultFileExtension(const std::string& mimeType) {
    return mimeType == "image/jpeg" || mimeType == "image/jpg" ? "jpg" : "png";
}
