// Requests that go to the service as multipart uploads: the exact bytes the stand-in receives.

#include "ApiTestSupport.hpp"
#include "net/Base64.hpp"

namespace MivoTest {
namespace {

// Every upload test goes through Upload, which also checks what all multipart requests share.
class ProxyMultipart : public ApiTest {
protected:
    // Sends the parameters and gives back the body the stand-in received, checking the request line
    // and headers that every upload shares.
    std::string Upload(const std::string& parameters, const std::string& endpoint = "/api/generate",
                       const std::string& method = "PUT", int expectedStatus = 200) {
        // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
        // returns a value. A failed clear still lets the body checks run.
        EXPECT_TRUE(standIn_->ClearRequests());
        QueueReply();
        const ProxyOutcome out = Execute(endpoint, parameters, method);
        EXPECT_TRUE(out.ok) << out.error;
        EXPECT_EQ(expectedStatus, out.status);
        if (expectedStatus == 200) {
            EXPECT_EQ("{\"ok\":true}", out.response);
        }
        const StandInRequest r = OnlyRequest();
        // The wire method is POST whatever method was passed, and Upload passes PUT by default.
        EXPECT_EQ("POST", r.method);
        EXPECT_EQ(endpoint, r.target);
        EXPECT_EQ("multipart/form-data; boundary=----MivoArchicadFormBoundary7c9Xk2Qp",
                  HeaderValue(r, "Content-Type"));
        EXPECT_EQ("Bearer tok-1", HeaderValue(r, "Authorization"));
        // Content-Length must equal the exact body size, so any byte added to or lost from the
        // multipart text shows up here.
        EXPECT_EQ(std::to_string(r.body.size()), HeaderValue(r, "Content-Length"));
        return r.body;
    }
};

// Every byte value, so that nothing in the path treats the image as text.
std::string AllBytes() {
    // 256 bytes, 0 through 255, including NUL and bytes that are not valid UTF-8 on their own.
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}

// Only the flag's presence matters. With no other fields, the body holds nothing but the closing
// boundary line.
TEST_F(ProxyMultipart, FormDataFlagAloneSendsOnlyTheClosingLine) {
    // The stand-in's form reader refuses a form without parts (400) before any queued reply.
    EXPECT_EQ(ClosingLine(), Upload("{\"_sendAsFormData\":true}", "/api/generate", "PUT", 400));
    // Its value is not read, and image data without the capture marker is not uploaded.
    EXPECT_EQ(ClosingLine(),
              Upload("{\"_sendAsFormData\":false,\"_imageData\":\"QUJD\"}", "/api/generate", "PUT", 400));
}

// Strings go into parts raw, with their quotes and CRLF unescaped. 2.5 becomes "2.500000" with six
// decimals, true becomes "true" and null becomes an empty value. The "_sendAsFormData" key itself
// produces no part, and the remaining fields keep their order.
TEST_F(ProxyMultipart, TextFieldsOfEachKind) {
    EXPECT_EQ(
        TextPart("prompt", "a \"red\"\r\nhouse \xC3\xA9") + TextPart("steps", "30") +
            TextPart("strength", "2.500000") + TextPart("hd", "true") + TextPart("off", "-4") +
            TextPart("none", "") + ClosingLine(),
        Upload("{\"prompt\":\"a \\\"red\\\"\\r\\nhouse \xC3\xA9\",\"_sendAsFormData\":false,\"steps\":30,"
               "\"strength\":2.5,\"hd\":true,\"off\":-4,\"none\":null}"));
}

// The part's type and the extension of its file name come from "_imageMimeType" only when it is
// exactly "image/webp" or "image/png". "image/PNG" keeps its type but gets the jpg name. A
// missing, empty or parameterized value falls back to jpeg for both.
TEST_F(ProxyMultipart, CapturedImageNameAndTypeFollowItsMimeType) {
    const std::string image = AllBytes();
    const std::string base64 = Base64Encode(image);
    const struct {
        const char* mimeField; // nullptr: no "_imageMimeType" field
        const char* fileName;
        const char* type;
    } cases[] = {
        {"image/webp", "capture.webp", "image/webp"},
        {"image/png", "capture.png", "image/png"},
        {"image/PNG", "capture.jpg", "image/PNG"},
        {"image/jpeg", "capture.jpg", "image/jpeg"},
        {nullptr, "capture.jpg", "image/jpeg"},
        {"image/png; q=1", "capture.jpg", "image/jpeg"},
        {"", "capture.jpg", "image/jpeg"},
    };
    for (const auto& c : cases) {
        std::string parameters =
            "{\"prompt\":\"p\",\"_capturedImageBase64\":true,\"_imageData\":\"" + base64 + "\"";
        if (c.mimeField != nullptr) parameters += std::string(",\"_imageMimeType\":\"") + c.mimeField + "\"";
        parameters += "}";
        // The text part comes before the file part, and the captured image's part is always named
        // "image".
        EXPECT_EQ(TextPart("prompt", "p") + FilePart("image", c.fileName, c.type, image) + ClosingLine(),
                  Upload(parameters))
            << (c.mimeField ? c.mimeField : "(none)");
    }
}

// A string marker ("yes") also turns the upload on. The "data:...;base64," prefix is removed, and
// the escaped newline inside the Base64 does not stop the decode.
TEST_F(ProxyMultipart, CapturedImageAsDataUrl) {
    EXPECT_EQ(FilePart("image", "capture.png", "image/png", "ABC") + ClosingLine(),
              Upload("{\"_capturedImageBase64\":\"yes\",\"_imageMimeType\":\"image/png\","
                     "\"_imageData\":\"data:image/png;base64,QU\\nJD\"}"));
}

// On the wire come the text fields first, then the captured image, then the file fields in the
// order they appear. A "_fileType_<name>" key sets that file's type and extension and is not sent
// as text. Its match is case-sensitive, so "_fileType_Mask" leaves "mask" as jpeg. A file field
// that decodes to nothing ("====") is dropped rather than treated as an error.
TEST_F(ProxyMultipart, FileFieldsTakeTheirTypeFieldOrJpeg) {
    EXPECT_EQ(TextPart("mode", "mix") + FilePart("image", "capture.jpg", "image/jpeg", "IMG") +
                  FilePart("style", "style.png", "image/png", "STY") +
                  FilePart("mask", "mask.jpg", "image/jpeg", "MSK") +
                  FilePart("ref", "ref.webp", "image/webp", "REF") + ClosingLine(),
              Upload("{\"_fileType_style\":\"image/png\",\"mode\":\"mix\",\"_fileField_style\":\"U1RZ\","
                     "\"_fileField_mask\":\"TVNL\",\"_fileField_empty\":\"====\",\"_fileField_ref\":\"UkVG\","
                     "\"_fileType_ref\":\"image/webp\",\"_fileType_Mask\":\"image/png\","
                     "\"_capturedImageBase64\":1,\"_imageData\":\"SU1H\"}"));
}

// The form flag turns even a GET to /api/credits into a multipart POST. "_imageData" without the
// capture marker is still left out.
TEST_F(ProxyMultipart, FormDataFlagUploadsFilesButNotTheImageData) {
    EXPECT_EQ(FilePart("ref", "ref.jpg", "image/jpeg", "REF") + ClosingLine(),
              Upload("{\"_sendAsFormData\":true,\"_imageData\":\"SU1H\",\"_fileField_ref\":\"UkVG\"}",
                     "/api/credits", "GET"));
}

// Each case fails with status 0 before anything is sent: a 65-character name, a hyphen or space in
// a name, and capture data that is empty after decoding or is not Base64. Under a file field
// "====" is skipped, but as capture data it is an error.
TEST_F(ProxyMultipart, InvalidNamesAndUndecodableImagesSendNothing) {
    const std::string suffix65(65, 's');
    const struct {
        std::string parameters;
        std::string error;
    } cases[] = {
        {"{\"_sendAsFormData\":true,\"_fileField_" + suffix65 + "\":\"QQ==\"}",
         "Invalid field name: " + suffix65},
        {"{\"_sendAsFormData\":true,\"_fileField_a-b\":\"QQ==\"}", "Invalid field name: a-b"},
        {"{\"_sendAsFormData\":true,\"x y\":1}", "Invalid field name: x y"},
        {"{\"_capturedImageBase64\":true,\"_imageData\":\"====\"}", "Image decode failed"},
        {"{\"_capturedImageBase64\":true,\"_imageData\":\"data:image/png;base64,\"}", "Image decode failed"},
        {"{\"_capturedImageBase64\":true,\"_imageData\":\"***\",\"_sendAsFormData\":true}",
         "Image decode failed"},
    };
    for (const auto& c : cases) {
        const ProxyOutcome out = Execute("/api/generate", c.parameters);
        EXPECT_FALSE(out.ok) << c.parameters;
        EXPECT_EQ(0, out.status);
        EXPECT_EQ(c.error, out.error);
    }
    EXPECT_TRUE(standIn_->Requests().empty());
}

TEST_F(ProxyMultipart, NoReplyIsANetworkError) {
    StandInAnswer answer;
    answer.closeWithoutReply = true;
    ASSERT_TRUE(standIn_->Queue(answer));
    // A form upload to /api/video that gets no reply fails the same way a JSON request does.
    const ProxyOutcome out = Execute("/api/video", "{\"_sendAsFormData\":true,\"a\":1}");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(0, out.status);
    EXPECT_EQ("Network error", out.error);
}

TEST_F(ProxyMultipart, TheRealServiceGeneratesFromACapture) {
    const std::string token = standIn_->IssueToken(3);
    // A 1x1 PNG.
    const std::string png =
        Base64Decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGA"
                     "hKmMIQAAAABJRU5ErkJggg==");
    const ProxyOutcome out = Execute("/api/generate",
                                     "{\"prompt\":\"night\",\"_capturedImageBase64\":true,\"_imageMimeType\":"
                                     "\"image/png\",\"_imageData\":\"" +
                                         Base64Encode(png) + "\"}",
                                     "POST", token);
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_EQ(200, out.status) << out.response;
    EXPECT_NE(std::string::npos, out.response.find("\"prompt\":\"night\"")) << out.response;
    EXPECT_NE(std::string::npos, out.response.find("\"credits\":2")) << out.response;
}

} // namespace
} // namespace MivoTest
