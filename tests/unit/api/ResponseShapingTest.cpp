// What the page is told after a failed answer, and which answers become the newest result.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "api/ErrorText.hpp"
#include "api/LastResult.hpp"
#include "api/Multipart.hpp"

namespace {

TEST(ErrorText, ServiceErrorFormsAndFallback) {
    const struct {
        const char* body;
        short status;
        const char* message;
    } cases[] = {
        {"{\"error\":\"Not enough credits\"}", 402, "Not enough credits"},
        {"{\"error\":{\"message\":\"An image is required\",\"code\":\"missing_image\"}}", 400,
         "An image is required"},
        {"{\"error\":\"\"}", 400, "HTTP 400"},
        {"{\"error\":{\"message\":\"\"}}", 400, "HTTP 400"},
        {"{\"error\":{\"code\":\"x\"}}", 400, "HTTP 400"},
        {"{\"error\":{\"message\":5}}", 400, "HTTP 400"},
        {"{\"error\":42}", 400, "HTTP 400"},
        {"{\"error\":null}", 400, "HTTP 400"},
        {"{\"message\":\"elsewhere\"}", 422, "HTTP 422"},
        {"{}", 404, "HTTP 404"},
        {"", 304, "HTTP 304"},
        {"Internal Server Error", 500, "HTTP 500"},
        {"[\"error\"]", 500, "HTTP 500"},
        {"{\"error\":\"Zu wenig Guthaben \xE2\x82\xAC\"}", 402, "Zu wenig Guthaben \xE2\x82\xAC"},
        {"{\"error\":\"x\"}", -1, "x"},
        {"{}", -1, "HTTP -1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.message, ErrorTextFromResponse(c.body, c.status).Utf8()) << c.body;
}

// The record is one per process, so each step sets what it expects to see changed.
TEST(LastResultRecord, ImagesAndVideosAreRememberedIndependently) {
    RememberResult("/api/generate", "{\"image\":\"AAAA\",\"credits\":3}");
    MivoLastResult r = ReadLastResult();
    EXPECT_EQ("AAAA", r.imageData);
    EXPECT_EQ("image/png", r.imageMimeType);

    RememberResult("/api/edit/v2",
                   "{\"image\":{\"data\":\"data:image/jpeg;base64,BBBB\",\"mimeType\":\"image/jpeg\"}}");
    r = ReadLastResult();
    EXPECT_EQ("data:image/jpeg;base64,BBBB", r.imageData);
    EXPECT_EQ("image/jpeg", r.imageMimeType);

    // An object image without "data", an empty image, a non-text image and no image keep the old one.
    for (const char* body : {"{\"image\":{\"mimeType\":\"image/webp\"}}", "{\"image\":\"\"}", "{\"image\":7}",
                             "{\"credits\":1}", "not json", ""})
        RememberResult("/api/upscale", body);
    r = ReadLastResult();
    EXPECT_EQ("data:image/jpeg;base64,BBBB", r.imageData);
    EXPECT_EQ("image/jpeg", r.imageMimeType);

    // An object image with data but no type is taken as PNG; the type is not normalised.
    RememberResult("/api/upscale", "{\"image\":{\"data\":\"CCCC\"}}");
    EXPECT_EQ("image/png", ReadLastResult().imageMimeType);
    RememberResult("/api/upscale", "{\"image\":{\"data\":\"DDDD\",\"mimeType\":\"Image/Weird; x\"}}");
    EXPECT_EQ("Image/Weird; x", ReadLastResult().imageMimeType);

    // Credits and video answers never touch the image; images never touch the video.
    RememberResult("/api/credits", "{\"image\":\"EEEE\",\"videoUrl\":\"https://x/v0.mp4\"}");
    RememberResult("/api/video",
                   "{\"image\":\"FFFF\",\"videoUrl\":\"https://x/v1.mp4\",\"generationId\":\"vid_1\"}");
    r = ReadLastResult();
    EXPECT_EQ("DDDD", r.imageData);
    EXPECT_EQ("https://x/v1.mp4", r.videoUrl);
    EXPECT_EQ("vid_1", r.generationId);

    // Without "generationId" the previous id stays beside the new address.
    RememberResult("/api/video", "{\"videoUrl\":\"https://x/v2.mp4\"}");
    r = ReadLastResult();
    EXPECT_EQ("https://x/v2.mp4", r.videoUrl);
    EXPECT_EQ("vid_1", r.generationId);
    RememberResult("/api/video", "{\"videoUrl\":5,\"generationId\":\"vid_3\"}");
    r = ReadLastResult();
    EXPECT_EQ("https://x/v2.mp4", r.videoUrl);
    EXPECT_EQ("vid_3", r.generationId);

    RememberResult("/api/generate", "{\"image\":\"GGGG\"}");
    r = ReadLastResult();
    EXPECT_EQ("GGGG", r.imageData);
    EXPECT_EQ("https://x/v2.mp4", r.videoUrl);
}

TEST(LastResultRecord, ConcurrentWritersLeaveAMatchingPair) {
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
        writers.emplace_back([i] {
            const std::string data(1000 + i, static_cast<char>('A' + i));
            const std::string type = i % 2 ? "image/jpeg" : "image/webp";
            for (int k = 0; k < 50; ++k)
                RememberResult("/api/generate", GS::UniString("{\"image\":{\"data\":\"" + data +
                                                              "\",\"mimeType\":\"" + type + "\"}}"));
        });
    }
    for (int k = 0; k < 200; ++k) {
        const MivoLastResult r = ReadLastResult();
        if (r.imageData.size() < 1000 || r.imageData.size() >= 1008) continue; // an earlier test's image
        const int i = static_cast<int>(r.imageData.size()) - 1000;
        EXPECT_EQ(std::string(r.imageData.size(), static_cast<char>('A' + i)), r.imageData);
        EXPECT_EQ(i % 2 ? "image/jpeg" : "image/webp", r.imageMimeType);
    }
    for (auto& w : writers)
        w.join();
}

TEST(MultipartTimeout, ByEndpointPrefix) {
    EXPECT_EQ(420000u, MultipartTimeoutFor("/api/video"));
    EXPECT_EQ(420000u, MultipartTimeoutFor("/api/videos/long"));
    EXPECT_EQ(300000u, MultipartTimeoutFor("/api/generate"));
    EXPECT_EQ(300000u, MultipartTimeoutFor("/api/upscale?x=1"));
    EXPECT_EQ(300000u, MultipartTimeoutFor("/api/edit"));
    EXPECT_EQ(60000u, MultipartTimeoutFor("/api/credits"));
    EXPECT_EQ(60000u, MultipartTimeoutFor("/API/video"));
}

} // namespace
