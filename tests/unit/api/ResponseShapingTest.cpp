// What the page is told after a failed answer, and which answers become the newest result.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "GS/ObjectState.hpp"
#include "api/ErrorText.hpp"
#include "api/LastResult.hpp"
#include "api/Multipart.hpp"
#include "api/ReplyImage.hpp"
#include "JSON/Conversion.hpp"

namespace {

// The message comes from "error" when it is a non-empty string, or from "error"."message" when
// that is one. Every other body gives "HTTP " and the status: empty messages, non-text values,
// "message" at the top, and empty, non-JSON or array bodies. The status prints signed, so -1 gives
// "HTTP -1".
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

// What the host's reader and its record make of a reply's "image": the behaviour the scanner keeps.
MivoReplyImage ByTheReader(const std::string& json) {
    GS::ObjectState record;
    JSON::ConvertToObjectState(GS::UniString(json), record);
    MivoReplyImage seen;
    // "present" only says the name exists, whatever its value, so null, 7, a list and an empty
    // object all count.
    seen.present = record.Contains("image");
    if (!seen.present) return seen;
    GS::UniString data;
    // An image given as plain text, or an object without "mimeType", is taken as PNG.
    GS::UniString mimeType("image/png");
    // For an object, the parts come from its own "data" and "mimeType"; any other kind is read as
    // text from "image" itself.
    if (record.GetType("image") == GS::ObjectState::Type::Object) {
        GS::ObjectState image;
        record.Get("image", image);
        image.Get("data", data);
        image.Get("mimeType", mimeType);
    } else {
        record.Get("image", data);
    }
    seen.data = data.Utf8();
    seen.mimeType = mimeType.Utf8();
    return seen;
}

TEST(ReplyImage, TheScannerFindsWhatTheReaderFindsOrLeavesItToIt) {
    const struct {
        std::string reply;
        bool read; // the scanner judges it itself
    } cases[] = {
        {"{\"image\":\"AAAA\",\"credits\":3}", true},
        {"{\"image\":{\"data\":\"data:image/jpeg;base64,BBBB\",\"mimeType\":\"image/jpeg\"}}", true},
        {" \n{\"image\" : \"A\\/B\\n\\\"x\\t\\b\\f\\r\\\\\" , \"n\":-5, "
         "\"a\":[1,true,false,null,{\"b\":[]}], \"o\":{}}\t",
         true},
        {"{\"image\":\"first\",\"image\":\"second\"}", true},
        {"{\"image\":\"x\",\"image\":5}", true},
        {"{\"image\":{\"data\":\"a\",\"data\":\"b\",\"mimeType\":1,\"more\":{\"data\":\"c\"}}}", true},
        {"{\"image\":{\"mimeType\":\"image/webp\"}}", true},
        {"{\"image\":{}}", true},
        {"{\"image\":7}", true},
        {"{\"image\":null}", true},
        {"{\"image\":[\"A\"]}", true},
        {"{\"x\":{\"image\":\"inner\"},\"data\":\"top\"}", true},
        {"{\"credits\":1}", true},
        {"{}", true},
        {"{\"image\":\"caf\\u00e9\"}", false},
        {"{\"image\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\"}", true},
        {"{\"image\":\"caf\xc3\"}", false},
        {"{\"n\":0.5,\"image\":\"A\"}", false},
        {"{\"n\":-0,\"image\":\"A\"}", false},
        {"{\"\\u0069mage\":\"A\"}", false},
        {"{\"n\":1e400,\"image\":\"A\"}", false},
        {"{\"n\":12345678901234567890,\"image\":\"A\"}", false},
        {"{\"image\":\"a\x01\"}", false},
        {std::string("{\"image\":\"a\"}\0", 14), false},
        {"{\"image\":\"A\"} x", false},
        {"{\"image\":\"A\",}", false},
        {"{\"a\":01,\"image\":\"A\"}", false},
        {"{\"a\":1.,\"image\":\"A\"}", false},
        {"{\"a\":tru,\"image\":\"A\"}", false},
        {"{\"image\":\"A\"", false},
        {"[{\"image\":\"A\"}]", false},
        {"not json", false},
        {std::string(100, '[') + std::string(100, ']'), false},
        {"{\"a\":" + std::string(100, '[') + std::string(100, ']') + ",\"image\":\"A\"}", false},
    };
    for (const auto& c : cases) {
        MivoReplyImage scanned;
        const MivoReplyScan result = ScanReplyImage(c.reply, scanned);
        EXPECT_EQ(result == MivoReplyScan::Read, c.read) << c.reply;
        if (result != MivoReplyScan::Read) continue;
        const MivoReplyImage expected = ByTheReader(c.reply);
        EXPECT_EQ(scanned.present, expected.present) << c.reply;
        EXPECT_EQ(std::string(scanned.Data()), expected.data) << c.reply;
        EXPECT_EQ(scanned.mimeType, expected.mimeType) << c.reply;
    }
}

// The record is one per process, so each step sets what it expects to see changed.
TEST(LastResultRecord, EachImageReplacesThePreviousWhole) {
    // Larger, then smaller into the same room, then much smaller, then escaped: never a stale byte.
    for (const std::string& image :
         {std::string(100000, 'A'), std::string(70000, 'B'), std::string(60, 'C'), std::string("D\\/E")}) {
        // Sizes fall from 100000 to 70000 to 60 bytes. Then "D\/E" arrives with the JSON escape
        // for a slash, so the stored image must be "D/E". Any byte left from a longer image would
        // break the equality.
        RememberResult("/api/generate", GS::UniString("{\"image\":\"" + image + "\"}"));
        const std::string expected = image == "D\\/E" ? "D/E" : image;
        EXPECT_TRUE(ReadLastResult().imageData == expected) << image.size();
    }
}

TEST(LastResultRecord, ImagesAndVideosAreRememberedIndependently) {
    // A string image is taken with the PNG default type, and fields beside it such as "credits" do
    // not stop it being remembered.
    RememberResult("/api/generate", "{\"image\":\"AAAA\",\"credits\":3}");
    MivoLastResult r = ReadLastResult();
    EXPECT_EQ("AAAA", r.imageData);
    EXPECT_EQ("image/png", r.imageMimeType);

    // "/api/edit/v2" still counts as an image endpoint, and an object image keeps its data URL
    // whole with the given type.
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
    // A non-text "videoUrl" keeps the old address, yet the new "generationId" is still taken, so
    // the two are stored apart rather than as one pair.
    RememberResult("/api/video", "{\"videoUrl\":5,\"generationId\":\"vid_3\"}");
    r = ReadLastResult();
    EXPECT_EQ("https://x/v2.mp4", r.videoUrl);
    EXPECT_EQ("vid_3", r.generationId);

    RememberResult("/api/generate", "{\"image\":\"GGGG\"}");
    r = ReadLastResult();
    EXPECT_EQ("GGGG", r.imageData);
    EXPECT_EQ("https://x/v2.mp4", r.videoUrl);
}

// Eight threads each write 50 times a (1000 + i)-byte run of the letter 'A' + i, typed JPEG for
// odd i and WebP for even i. Meanwhile this thread reads 200 times, and no read may mix one
// writer's data with another's type.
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
        // Sizes outside 1000 to 1007 cannot come from these writers, such as an image left by an
        // earlier test before any writer has run.
        if (r.imageData.size() < 1000 || r.imageData.size() >= 1008) continue; // an earlier test's image
        // For example, a 1003-byte image gives i = 3, so it must be all 'D' with type
        // "image/jpeg".
        const int i = static_cast<int>(r.imageData.size()) - 1000;
        EXPECT_EQ(std::string(r.imageData.size(), static_cast<char>('A' + i)), r.imageData);
        EXPECT_EQ(i % 2 ? "image/jpeg" : "image/webp", r.imageMimeType);
    }
    // The threads are joined only after the reads, so the reads overlap the writes.
    for (auto& w : writers)
        w.join();
}

// Matching is on the start of the text and is case-sensitive. "/api/videos/long" gets the video
// value and "/api/upscale?x=1" the generate one. "/API/video" falls to the 60000 that
// "/api/credits" gets.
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
