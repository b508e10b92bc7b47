#include "api/LastResult.hpp"

#include <mutex>
#include <string_view>
#include <utility>

#include "GS/ObjectState.hpp"
#include "api/ReplyImage.hpp"
#include "JSON/Conversion.hpp"

namespace {

std::mutex& ResultMutex() {
    static std::mutex mutex;
    return mutex;
}

MivoLastResult& Stored() {
    static MivoLastResult result{std::string(), "image/png", std::string(), std::string()};
    return result;
}

bool IsImageEndpoint(const GS::UniString& endpoint) {
    return endpoint.BeginsWith("/api/generate") || endpoint.BeginsWith("/api/upscale") ||
           endpoint.BeginsWith("/api/edit");
}

void StoreImage(std::string data, std::string mimeType) {
    if (data.empty()) return;
    // Only the swap happens under the lock; the old image is freed after it.
    std::lock_guard<std::mutex> lock(ResultMutex());
    Stored().imageData.swap(data);
    Stored().imageMimeType.swap(mimeType);
}

// The same for a text that stands in the reply. It goes into the previous image's buffer when it
// fills at least half of it: an image of many megabytes then touches no new memory, and the copy made
// under the lock is no longer than what readers, who only ever take copies, wait for anyway.
void StoreImage(std::string_view data, std::string mimeType) {
    if (data.empty()) return;
    {
        std::lock_guard<std::mutex> lock(ResultMutex());
        std::string& stored = Stored().imageData;
        if (stored.capacity() >= data.size() && data.size() >= stored.capacity() / 2) {
            stored.assign(data.data(), data.size());
            Stored().imageMimeType.swap(mimeType);
            return;
        }
    }
    StoreImage(std::string(data), std::move(mimeType));
}

void RememberImage(const GS::ObjectState& record) {
    if (!record.Contains("image")) return;
    GS::UniString data;
    GS::UniString mimeType("image/png");
    if (record.GetType("image") == GS::ObjectState::Type::Object) {
        GS::ObjectState image;
        record.Get("image", image);
        image.Get("data", data);
        image.Get("mimeType", mimeType);
    } else {
        record.Get("image", data);
    }
    StoreImage(data.ReleaseUtf8(), mimeType.ReleaseUtf8());
}

void RememberVideo(const GS::ObjectState& record) {
    GS::UniString url;
    GS::UniString id;
    const bool hasUrl = record.Get("videoUrl", url);
    const bool hasId = record.Get("generationId", id);
    std::lock_guard<std::mutex> lock(ResultMutex());
    if (hasUrl) Stored().videoUrl = url.ReleaseUtf8();
    if (hasId) Stored().generationId = id.ReleaseUtf8();
}

} // namespace

void RememberResult(const GS::UniString& endpoint, const GS::UniString& response) {
    if (response.IsEmpty()) return;
    const bool image = IsImageEndpoint(endpoint);
    if (!image && !endpoint.BeginsWith("/api/video")) return;

    if (image) {
        // Read where it stands: no second document of a reply of megabytes, one copy of its image.
        MivoReplyImage found;
        if (ScanReplyImage(response.Utf8(), found) == MivoReplyScan::Read) {
            if (found.present && !found.dataInPlace.empty())
                StoreImage(found.dataInPlace, std::move(found.mimeType));
            else if (found.present)
                StoreImage(std::move(found.data), std::move(found.mimeType));
            return;
        }
    }
    GS::ObjectState record;
    JSON::ConvertToObjectState(response, record);
    if (image)
        RememberImage(record);
    else
        RememberVideo(record);
}

MivoLastResult ReadLastResult() {
    std::lock_guard<std::mutex> lock(ResultMutex());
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
