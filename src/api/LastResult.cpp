/*
 * Keeps the newest image and video results in one function-local record guarded by one mutex.
 * RememberResult filters by endpoint prefix, converts the reply into a host record, then
 * RememberImage or RememberVideo copies the wanted fields out as UTF-8. The readers copy fields
 * out under the same lock, so workers writing and the main thread reading never see a
 * half-replaced pair.
 */
#include "api/LastResult.hpp"

#include <mutex>
#include <utility>

#include "GS/ObjectState.hpp"
#include "JSON/Conversion.hpp"

namespace {

std::mutex& ResultMutex() {
    static std::mutex mutex;
    return mutex;
}

MivoLastResult& Stored() {
    // Built on first use, with "image/png" as the type before any image arrives.
    static MivoLastResult result{std::string(), "image/png", std::string(), std::string()};
    return result;
}

bool IsImageEndpoint(const GS::UniString& endpoint) {
    return endpoint.BeginsWith("/api/generate") || endpoint.BeginsWith("/api/upscale") ||
           endpoint.BeginsWith("/api/edit");
}

void RememberImage(const GS::ObjectState& record) {
    if (!record.Contains("image")) return;
    GS::UniString data;
    // The type left in place when the object has no "mimeType", as the header promises.
    GS::UniString mimeType("image/png");
    if (record.GetType("image") == GS::ObjectState::Type::Object) {
        GS::ObjectState image;
        record.Get("image", image);
        image.Get("data", data);
        image.Get("mimeType", mimeType);
    } else {
        record.Get("image", data);
    }
    // A reply without image text keeps the previous image rather than erasing it.
    if (data.IsEmpty()) return;
    // Converted before locking, so the copy of a large image does not hold up readers.
    std::string dataBytes = data.ReleaseUtf8();
    std::string typeBytes = mimeType.ReleaseUtf8();
    // Only the swap happens under the lock; the old image is freed after it.
    {
        std::lock_guard<std::mutex> lock(ResultMutex());
        Stored().imageData.swap(dataBytes);
        Stored().imageMimeType.swap(typeBytes);
    }
}

void RememberVideo(const GS::ObjectState& record) {
    GS::UniString url;
    GS::UniString id;
    const bool hasUrl = record.Get("videoUrl", url);
    const bool hasId = record.Get("generationId", id);
    // Each field changes only when Get reports it was found, so a reply with only a generationId
    // keeps the earlier videoUrl.
    std::lock_guard<std::mutex> lock(ResultMutex());
    if (hasUrl) Stored().videoUrl = url.ReleaseUtf8();
    if (hasId) Stored().generationId = id.ReleaseUtf8();
}

} // namespace

void RememberResult(const GS::UniString& endpoint, const GS::UniString& response) {
    if (response.IsEmpty()) return;
    const bool image = IsImageEndpoint(endpoint);
    // Any other endpoint, such as "/api/account", returns here before any parsing.
    if (!image && !endpoint.BeginsWith("/api/video")) return;

    GS::ObjectState record;
    JSON::ConvertToObjectState(response, record);
    if (image)
        RememberImage(record);
    else
        RememberVideo(record);
}

MivoLastResult ReadLastResult() {
    std::lock_guard<std::mutex> lock(ResultMutex());
    // Copies the image too; ReadLastVideo avoids that when only the video is needed.
    return Stored();
}

void ReadLastImage(std::string& imageData, std::string& imageMimeType) {
    std::lock_guard<std::mutex> lock(ResultMutex());
    imageData = Stored().imageData;
    imageMimeType = Stored().imageMimeType;
}

void ReadLastVideo(std::string& videoUrl, std::string& generationId) {
    std::lock_guard<std::mutex> lock(ResultMutex());
    videoUrl = Stored().videoUrl;
    generationId = Stored().generationId;
}
