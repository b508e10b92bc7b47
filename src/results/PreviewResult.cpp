#include <string>

#include "api/LastResult.hpp"
#include "results/ResultActions.hpp"
#include "results/ShowPreview.hpp"

void PreviewResult() {
    std::string imageData, mimeType;
    ReadLastImage(imageData, mimeType); // copied under the record's lock, released before any file work
    if (!imageData.empty()) ShowPreview(imageData, mimeType);
}
