// The stand-in's own answers, reached through the add-on's client: sign-in, sign-out, generation
// (multipart and JSON), credits, video, version check and the panel page.

#include <gtest/gtest.h>
#include <zlib.h>

#include "Base64Text.hpp"
#include "GS/ObjectState.hpp"
#include "NetTestSupport.hpp"
#include "net/MivoHttp.hpp"
#include "net/ServiceHost.hpp"
#include "JSON/Conversion.hpp"

namespace MivoTest {
namespace {

// Fixture whose helpers send every request through the add-on's own HTTP client, so each answer
// below passes through the same code the add-on uses.
class StandInService : public NetTest {
protected:
    // Sends one JSON request with a 5000 ms timeout and returns the parsed reply. A transport
    // failure gives a non-zero result, which fails the test without stopping it. The status is
    // left for the caller to check, and the raw reply text is dropped.
    GS::ObjectState Json(const std::string& method, const std::string& path, const GS::ObjectState* body,
                         const std::string& token, short& status) {
        GS::ObjectState record;
        GS::UniString text;
        EXPECT_EQ(0, MivoHttp::SendJsonRequest(method.c_str(), path.c_str(), body, token.c_str(), status,
                                               record, text, 5000));
        return record;
    }
    // The value starts empty, so a field that Get does not fill gives an empty string, which the
    // callers' emptiness checks catch.
    static std::string Text(const GS::ObjectState& record, const char* name) {
        GS::UniString value;
        record.Get(name, value);
        return value.Utf8();
    }
};

// Reads four bytes at `at` as a big-endian unsigned number, the byte order PNG uses for lengths
// and sizes; bytes 00 00 00 02 give 2. Each byte is cast to unsigned char first so that bytes of
// 0x80 and above are not sign-extended before the shift. The caller must keep at + 3 inside the
// string.
std::uint32_t Be32(const std::string& s, size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
           static_cast<unsigned char>(s[at + 3]);
}

// Appends one PNG chunk: a four-byte big-endian length counting the data alone, then type and
// data, then a zlib CRC-32 taken over type and data but not the length. Empty data, as for the end
// chunk, gives length zero and a CRC over the type only.
void Chunk(std::string& png, const std::string& type, const std::string& data) {
    for (int shift = 24; shift >= 0; shift -= 8)
        png += static_cast<char>(data.size() >> shift);
    const std::string typed = type + data;
    png += typed;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        png += static_cast<char>(crc >> shift);
}

// A 2x2 RGB PNG whose rows use the Sub and Up filters, so decoding has to undo them.
std::string SmallPng() {
    const unsigned char rows[] = {1, 10, 20, 30, 5, 5, 5,  // Sub: (10,20,30) (15,25,35)
                                  2, 1,  1,  1,  2, 2, 2}; // Up:  (11,21,31) (17,27,37)
    // Each raw scanline is a filter byte followed by three bytes per pixel, so two rows of 1 + 6
    // bytes give 14 bytes in all.
    std::string raw(reinterpret_cast<const char*>(rows), sizeof rows);
    // compressBound leaves room for the worst case, so compress cannot run out of space.
    // Afterwards size holds the real compressed length, and the resize drops the unused tail.
    std::string packed(compressBound(static_cast<uLong>(raw.size())), '\0');
    uLongf size = static_cast<uLongf>(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(size);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // The length 13 is passed because the header bytes contain zeros, and construction from a
    // plain C string would stop at the first of them.
    Chunk(png, "IHDR", std::string("\0\0\0\2\0\0\0\2\x08\x02\0\0\0", 13));
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", "");
    return png;
}

// Width, height and unfiltered pixel rows of a PNG written with filter type 0, as the stand-in writes.
bool ReadPng(const std::string& png, std::uint32_t& width, std::uint32_t& height, std::string& pixels) {
    // Anything without the eight-byte signature is refused before any chunk is read.
    if (png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return false;
    std::string packed;
    // Every chunk carries 12 bytes besides its data (length, type, CRC), so the loop stops once
    // fewer than 12 remain. CRCs are skipped unchecked, and all image-data chunks are joined into
    // one compressed stream.
    for (size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = Be32(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (type == "IHDR") {
            width = Be32(png, at + 8);
            height = Be32(png, at + 12);
        }
        if (type == "IDAT") packed += png.substr(at + 8, length);
        at += 12 + length;
    }
    // The inflated size is known in advance: per row, one filter byte plus three bytes per pixel.
    // That gives 2 * (2 * 3 + 1) = 14 for 2x2 and 4 * (4 * 3 + 1) = 52 for 4x4. A stream that
    // inflates to more than this does not fit, and uncompress fails.
    std::string raw(height * (width * 3 + 1), '\0');
    uLongf size = static_cast<uLongf>(raw.size());
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK)
        return false;
    pixels.clear();
    // Keeps only the pixel bytes of each row by skipping its leading filter byte. Filters are not
    // undone, so only filter type 0 rows read back as true pixels.
    for (std::uint32_t y = 0; y < height; ++y)
        pixels += raw.substr(y * (width * 3 + 1) + 1, width * 3);
    return true;
}

// Builds a two-part form body, prompt first and image second. The boundary must equal the one in
// the Content-Type header sent with it, and the closing delimiter ends with "--".
std::string Multipart(const std::string& png, const std::string& prompt) {
    const std::string b = "----MivoArchicadFormBoundary7c9Xk2Qp";
    return "--" + b + "\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\n" + prompt + "\r\n--" + b +
           "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"capture.png\"\r\nContent-Type: "
           "image/png\r\n\r\n" +
           png + "\r\n--" + b + "--\r\n";
}

TEST_F(StandInService, SignInFromInitToApprovalAndSignOut) {
    GS::ObjectState init;
    init.Add("deviceName", "ARCHICAD (Mivo)");
    short status = 0;
    // An empty token sends the request unauthenticated. Init answers with the request id, the
    // verifier code and the sign-in URL built from the id.
    const GS::ObjectState started = Json("POST", "/api/plugin/auth/init", &init, "", status);
    EXPECT_EQ(200, status);
    const std::string id = Text(started, "requestId"), code = Text(started, "codeVerifier");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ("https://" + std::string(ServiceHost) + "/device?request=" + id, Text(started, "authUrl"));

    const std::string poll = "/api/plugin/auth/poll?id=" + id + "&code=" + code;
    // With the right code the poll reports pending before approval; a wrong code gets 403 rather
    // than pending.
    EXPECT_EQ("pending", Text(Json("GET", poll, nullptr, "", status), "status"));
    Json("GET", "/api/plugin/auth/poll?id=" + id + "&code=wrong", nullptr, "", status);
    EXPECT_EQ(403, status);

    // Approve plays the user confirming in the browser and returns the token that the next poll
    // must hand out.
    const std::string token = standIn_->Approve(id);
    ASSERT_FALSE(token.empty());
    const GS::ObjectState approved = Json("GET", poll, nullptr, "", status);
    EXPECT_EQ("approved", Text(approved, "status"));
    EXPECT_EQ(token, Text(approved, "token"));

    // The sign-in page's Approve button approves a second request the same way.
    const GS::ObjectState second = Json("POST", "/api/plugin/auth/init", &init, "", status);
    GS::UniString page;
    ASSERT_EQ(0, MivoHttp::SendTextRequest("GET", ("/device?request=" + Text(second, "requestId")).c_str(),
                                           "", "", "", status, page, 5000));
    // The sign-in page must link to the approve route for its own request id; posting to that
    // route is what approves it.
    EXPECT_NE(std::string::npos, page.Utf8().find("/device/approve?request=" + Text(second, "requestId")));
    ASSERT_EQ(0, MivoHttp::SendTextRequest("POST",
                                           ("/device/approve?request=" + Text(second, "requestId")).c_str(),
                                           "", "", "", status, page, 5000));
    const GS::ObjectState secondPoll = Json("GET",
                                            "/api/plugin/auth/poll?id=" + Text(second, "requestId") +
                                                "&code=" + Text(second, "codeVerifier"),
                                            nullptr, "", status);
    EXPECT_EQ("approved", Text(secondPoll, "status"));
    EXPECT_FALSE(Text(secondPoll, "token").empty());

    // Revoking invalidates the token, so the same revoke sent a second time is rejected with 401.
    GS::ObjectState empty;
    Json("POST", "/api/plugin/auth/revoke", &empty, token, status);
    EXPECT_EQ(200, status);
    Json("POST", "/api/plugin/auth/revoke", &empty, token, status);
    EXPECT_EQ(401, status);
}

TEST_F(StandInService, GenerationTransformsTheUploadedPicture) {
    // Ten starting credits let the balance at the end show what the two calls charged.
    const std::string token = standIn_->IssueToken(10);
    struct Case {
        const char* endpoint;
        std::uint32_t size;
        std::string pixels;
    };
    // The twelve pixel bytes SmallPng's filtered rows decode to, row by row. Generation inverts
    // each byte, so 0x0a becomes 255 - 10 = 245.
    const std::string original("\x0a\x14\x1e\x0f\x19\x23\x0b\x15\x1f\x11\x1b\x25", 12);
    std::string inverted;
    for (char c : original)
        inverted += static_cast<char>(255 - static_cast<unsigned char>(c));
    // Upscale doubles each side from 2 to 4. Its pixels are not compared, which is why its
    // expected pixel string is empty.
    for (const Case& c : {Case{"/api/generate", 2, inverted}, Case{"/api/upscale", 4, ""}}) {
        SCOPED_TRACE(c.endpoint);
        short status = 0;
        GS::UniString text;
        ASSERT_EQ(
            0, MivoHttp::SendTextRequest("POST", c.endpoint, Multipart(SmallPng(), "a brick villa"),
                                         "multipart/form-data; boundary=----MivoArchicadFormBoundary7c9Xk2Qp",
                                         token.c_str(), status, text, 5000));
        // On failure the reply text is streamed into the message, so the service's error shows.
        ASSERT_EQ(200, status) << text.Utf8();
        GS::ObjectState reply;
        std::string image;
        ASSERT_EQ(0, JSON::ConvertToObjectState(text, reply));
        ASSERT_TRUE(StandIn::DecodeBase64(Text(reply, "image"), image));
        std::uint32_t width = 0, height = 0;
        std::string pixels;
        ASSERT_TRUE(ReadPng(image, width, height, pixels));
        EXPECT_EQ(c.size, width);
        EXPECT_EQ(c.size, height);
        if (!c.pixels.empty()) {
            EXPECT_EQ(c.pixels, pixels);
        }
        EXPECT_EQ("a brick villa", Text(reply, "prompt"));
    }
    short status = 0;
    std::int64_t credits = 0;
    EXPECT_TRUE(Json("GET", "/api/credits", nullptr, token, status).Get("credits", credits));
    // The two calls together take 1 + 2 credits, leaving 10 - 1 - 2 = 7.
    EXPECT_EQ(10 - 1 - 2, credits);
}

TEST_F(StandInService, JsonRouteJpegComesBackAsTypedImageWithScaledTables) {
    const std::string token = standIn_->IssueToken();
    // A minimal JPEG: start marker, one quantization table segment whose 64 entries are all 10, a
    // tiny scan segment, and the end marker.
    std::string jpeg("\xFF\xD8\xFF\xDB\x00\x43\x00", 7);
    for (int i = 0; i < 64; ++i)
        jpeg += static_cast<char>(10);
    jpeg += std::string("\xFF\xDA\x00\x02\x12\x34\xFF\xD9", 8);
    GS::ObjectState body;
    body.Add("prompt", "dusk");
    // Here the image travels as a data URL inside the JSON body; elsewhere it goes as bare base64
    // or a multipart file.
    body.Add("_imageData", ("data:image/jpeg;base64," + StandIn::EncodeBase64(jpeg)).c_str());
    short status = 0;
    const GS::ObjectState reply = Json("POST", "/api/generate", &body, token, status);
    ASSERT_EQ(200, status);
    GS::ObjectState image;
    // On this route "image" is an object with mimeType and data, not a bare base64 string as on
    // the multipart route.
    ASSERT_TRUE(reply.Get("image", image));
    EXPECT_EQ("image/jpeg", Text(image, "mimeType"));
    std::string bytes;
    ASSERT_TRUE(StandIn::DecodeBase64(Text(image, "data"), bytes));
    ASSERT_EQ(jpeg.size(), bytes.size());
    EXPECT_EQ(13, bytes[7]); // 10 * 1.3
    // The 7 marker and header bytes plus 64 entries end at offset 70. Everything from 71 on, the
    // scan and end marker, must come back unchanged.
    EXPECT_EQ(jpeg.substr(71), bytes.substr(71));
}

TEST_F(StandInService, ErrorForms) {
    short status = 0;
    GS::ObjectState body;
    body.Add("prompt", "x");
    GS::UniString text;
    GS::ObjectState record;
    ASSERT_EQ(0, MivoHttp::SendJsonRequest("POST", "/api/generate", &body, "", status, record, text, 5000));
    EXPECT_EQ(401, status);
    // With no token, "error" is a plain string.
    EXPECT_EQ("Unauthorized", Text(record, "error"));

    ASSERT_EQ(
        0, MivoHttp::SendJsonRequest("POST", "/api/generate", &body, "unknown", status, record, text, 5000));
    EXPECT_EQ(401, status);
    GS::ObjectState error;
    // With an unknown token the status is still 401, but "error" is an object carrying a message,
    // a second shape the client must read.
    EXPECT_TRUE(record.Get("error", error));
    EXPECT_FALSE(Text(error, "message").empty());

    const std::string token = standIn_->IssueToken(0);
    ASSERT_EQ(0, MivoHttp::SendJsonRequest("POST", "/api/generate", &body, token.c_str(), status, record,
                                           text, 5000));
    EXPECT_EQ(400, status); // no image
    // Bare base64 with no data URL prefix. With the image present the request now gets past the
    // image check to the credit check, which fails with zero credits.
    body.Add("_imageData", StandIn::EncodeBase64(SmallPng()).c_str());
    ASSERT_EQ(0, MivoHttp::SendJsonRequest("POST", "/api/generate", &body, token.c_str(), status, record,
                                           text, 5000));
    EXPECT_EQ(402, status);
    EXPECT_EQ("Not enough credits", Text(record, "error"));
}

TEST_F(StandInService, VideoAnswersWithUrlAndGenerationId) {
    const std::string token = standIn_->IssueToken();
    GS::ObjectState body;
    body.Add("_imageData", StandIn::EncodeBase64(SmallPng()).c_str());
    short status = 0;
    const GS::ObjectState reply = Json("POST", "/api/video", &body, token, status);
    EXPECT_EQ(200, status);
    // rfind at position 0 is a prefix test: it returns 0 only when the URL starts with the service
    // origin.
    EXPECT_EQ(0u, Text(reply, "videoUrl").rfind("https://" + std::string(ServiceHost) + "/", 0));
    // A generation id in the service's form, which the add-on turns into an account page link.
    const std::string id = Text(reply, "generationId");
    // 36 characters of lowercase hex digits and hyphens, the length of a hyphenated UUID.
    EXPECT_EQ(36u, id.size());
    EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789abcdef-"));
    GS::UniString page;
    ASSERT_EQ(0, MivoHttp::SendTextRequest("GET", ("/pl/konto?generation=" + id).c_str(), "", "", "", status,
                                           page, 5000));
    EXPECT_EQ(200, status);
    // The account page must echo the generation id it was opened with.
    EXPECT_NE(std::string::npos, page.Utf8().find(id));
}

TEST_F(StandInService, VersionCheckAndPanelPage) {
    short status = 0;
    GS::ObjectState reply =
        Json("GET", "/api/plugin/version?host=archicad&current=1.0.0", nullptr, "", status);
    EXPECT_EQ(200, status);
    // Starting at true means the test proves that Get wrote false.
    bool available = true;
    EXPECT_TRUE(reply.Get("update_available", available));
    EXPECT_FALSE(available);

    ASSERT_TRUE(
        standIn_->SetVersion("1.2.0", "Faster renders", "https://" + std::string(ServiceHost) + "/dl"));
    reply = Json("GET", "/api/plugin/version?host=archicad&current=1.0.0", nullptr, "", status);
    EXPECT_TRUE(reply.Get("update_available", available));
    EXPECT_TRUE(available);
    EXPECT_EQ("1.2.0", Text(reply, "version"));
    EXPECT_EQ("Faster renders", Text(reply, "release_notes"));
    EXPECT_EQ("https://" + std::string(ServiceHost) + "/dl", Text(reply, "download_url"));

    // A short probe first, then the full page for version 1.0.0, which must contain the bridge
    // object name the page calls into.
    EXPECT_TRUE(MivoHttp::ProbeGet("/api/plugin/ui", 1500));
    GS::UniString page;
    ASSERT_EQ(0, MivoHttp::SendTextRequest("GET", "/api/plugin/ui?v=1.0.0", "", "", "", status, page, 5000));
    EXPECT_EQ(200, status);
    EXPECT_NE(std::string::npos, page.Utf8().find("sketchup"));
}

} // namespace
} // namespace MivoTest
