// The worker of one request: the one answer it queues for the page, the token after a 401, the
// remembered result and the log lines. The host is not running here, so answers stay queued and the
// test takes them itself.

#include "ApiTestSupport.hpp"
#include "account/TokenStore.hpp"
#include "api/ApiWorker.hpp"
#include "api/LastResult.hpp"
#include "bridge/MainThreadDispatch.hpp"
#include "net/Base64.hpp"

namespace MivoTest {
namespace {

// The one delivery a job queues for the page, copied out of the host's string types.
struct Answer {
    std::string requestId;
    std::string payload;
    bool isError = false;
};

class Worker : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        // Emptied first so that answers queued by earlier tests are not mistaken for this test's.
        TakePendingDeliveries(nullptr); // answers left by other tests
    }

    // Runs one job on this thread and gives back the one answer it queued.
    Answer Run(const std::string& endpoint, const std::string& body, const std::string& method = "POST",
               const std::string& token = "tok-1", const std::string& requestId = "req-1") {
        // The job runs on the test thread and has queued its delivery by the time it returns.
        RunApiRequestJob(ApiRequestJob{endpoint, body, method, requestId, token});
        const std::vector<PendingDelivery> queued = TakePendingDeliveries(nullptr);
        // Each job queues exactly one delivery, whether it succeeded or failed.
        EXPECT_EQ(1u, queued.size());
        // Avoids indexing an empty vector; the EXPECT above has already recorded the failure.
        if (queued.empty()) return Answer();
        EXPECT_EQ(requestId, queued[0].requestId.Utf8());
        return Answer{queued[0].requestId.Utf8(), queued[0].payload.Utf8(), queued[0].isError};
    }

    // The log lines that the request pipeline wrote (the client's and the dispatch's are left out).
    std::vector<std::string> PipelineLines() const {
        std::vector<std::string> lines;
        // rfind at position 0 is a prefix test, so only lines starting with "apiRequest" are kept.
        for (const std::string& line : LogLines())
            if (line.rfind("apiRequest", 0) == 0) lines.push_back(line);
        return lines;
    }
};

// 2xx statuses other than 200 count as success too. The payload is the reply text unchanged,
// spaces and UTF-8 included, and a 204 with no body gives "{}".
TEST_F(Worker, ReplyOf2xxGoesToThePageUnchanged) {
    QueueReply("{\"credits\": 5, \"note\": \"caf\xC3\xA9\"}", 201);
    const Answer a = Run("/api/credits", "", "GET");
    EXPECT_FALSE(a.isError);
    EXPECT_EQ("{\"credits\": 5, \"note\": \"caf\xC3\xA9\"}", a.payload);
    QueueReply("", 204);
    EXPECT_EQ("{}", Run("/api/credits", "", "GET").payload);
    // One summary line per request, and no http-error line for a success.
    EXPECT_EQ((std::vector<std::string>{"apiRequest(worker): ok=1 status=201 err=[]",
                                        "apiRequest(worker): ok=1 status=204 err=[]"}),
              PipelineLines());
}

// A 401 gives the fixed expiry message and removes both token files. This holds whether the
// request went as a JSON GET, a multipart upload or a JSON POST, and whatever the reply body said.
TEST_F(Worker, A401ClearsTheTokenOnEveryRoute) {
    const struct {
        const char* endpoint;
        const char* body;
        const char* reply;
    } cases[] = {
        {"/api/credits", "", "{\"credits\":3}"},
        {"/api/generate", "{\"_sendAsFormData\":true,\"a\":1}", "{\"error\":\"Whatever\"}"},
        {"/api/video", "{\"prompt\":\"p\"}", ""},
    };
    for (const auto& c : cases) {
        // Saved again on each pass, since the previous pass's 401 deleted it.
        SaveToken("tok-1", 90);
        ASSERT_EQ("tok-1", LoadToken().Utf8());
        QueueReply(c.reply, 401);
        const Answer a = Run(c.endpoint, c.body);
        EXPECT_TRUE(a.isError);
        EXPECT_EQ("Token expired. Please log in again.", a.payload) << c.endpoint;
        EXPECT_TRUE(LoadToken().IsEmpty()) << c.endpoint;
        EXPECT_FALSE(FileExists(TokenDataPath()));
        EXPECT_FALSE(FileExists(TokenExpiryPath()));
    }
    // Three requests give three lines. A 401 logs only its summary line, with ok=1 because the
    // request itself completed.
    EXPECT_EQ("apiRequest(worker): ok=1 status=401 err=[]", PipelineLines().at(0));
    EXPECT_EQ(3u, PipelineLines().size()); // no http-error line for a 401
}

// A JSON error body with "error.message" yields that message. Any other non-2xx status, 304
// included, yields "HTTP <status>". Failures before sending pass the proxy's own error through.
TEST_F(Worker, OtherFailuresBecomeShortMessages) {
    SaveToken("tok-1", 90);
    QueueReply("{\"error\":{\"message\":\"An image is required\",\"code\":\"missing_image\"}}", 400);
    Answer a = Run("/api/edit", "{}");
    EXPECT_TRUE(a.isError);
    EXPECT_EQ("An image is required", a.payload);

    QueueReply("Internal Server Error", 500);
    EXPECT_EQ("HTTP 500", Run("/api/upscale", "{}").payload);
    QueueReply("", 404);
    EXPECT_EQ("HTTP 404", Run("/api/credits", "", "GET").payload);
    QueueReply("", 304);
    EXPECT_EQ("HTTP 304", Run("/api/credits", "", "GET").payload);

    a = Run("/api/plugin/auth/init", "{}");
    EXPECT_TRUE(a.isError);
    EXPECT_EQ("Invalid endpoint", a.payload);
    EXPECT_EQ("Invalid field name: bad-name", Run("/api/generate", "{\"bad-name\":1}").payload);
    EXPECT_EQ("Image decode failed",
              Run("/api/generate", "{\"_capturedImageBase64\":1,\"_imageData\":\"!!\"}").payload);

    StandInAnswer drop;
    drop.closeWithoutReply = true;
    ASSERT_TRUE(standIn_->Queue(drop));
    EXPECT_EQ("Network error", Run("/api/credits", "", "GET").payload);

    // None of these failures cleared the token saved at the start.
    EXPECT_EQ("tok-1", LoadToken().Utf8()); // only a 401 signs the user out
    // Each non-2xx, non-401 reply adds an http-error line with the body, shown as "{}" when it was
    // empty. Failures before sending log ok=0 status=0 with their error.
    EXPECT_EQ(
        (std::vector<std::string>{
            "apiRequest(worker): ok=1 status=400 err=[]",
            "apiRequest(worker): http-error body={\"error\":{\"message\":\"An image is required\",\"code\":"
            "\"missing_image\"}}",
            "apiRequest(worker): ok=1 status=500 err=[]",
            "apiRequest(worker): http-error body=Internal Server Error",
            "apiRequest(worker): ok=1 status=404 err=[]",
            "apiRequest(worker): http-error body={}",
            "apiRequest(worker): ok=1 status=304 err=[]",
            "apiRequest(worker): http-error body={}",
            "apiRequest(worker): ok=0 status=0 err=[Invalid endpoint]",
            "apiRequest(worker): ok=0 status=0 err=[Invalid field name: bad-name]",
            "apiRequest(worker): ok=0 status=0 err=[Image decode failed]",
            "apiRequest(worker): ok=0 status=0 err=[Network error]",
        }),
        PipelineLines());
}

TEST_F(Worker, SuccessfulAnswersOfTheServiceBecomeTheLastResult) {
    const std::string token = standIn_->IssueToken(50);
    const std::string png =
        Base64Decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGA"
                     "hKmMIQAAAABJRU5ErkJggg==");
    // A PNG comes back as a plain Base64 string.
    Answer a = Run("/api/generate",
                   "{\"prompt\":\"dusk\",\"_capturedImageBase64\":true,\"_imageMimeType\":\"image/png\","
                   "\"_imageData\":\"data:image/png;base64," +
                       Base64Encode(png) + "\"}",
                   "POST", token);
    ASSERT_FALSE(a.isError) << a.payload;
    // A PNG result is remembered with its type and its Base64 text, and that text is also the
    // payload's "image" string.
    MivoLastResult last = ReadLastResult();
    EXPECT_EQ("image/png", last.imageMimeType);
    EXPECT_NE(std::string::npos, a.payload.find("\"image\":\"" + last.imageData + "\""));
    // The decoded data must begin with the PNG signature bytes.
    EXPECT_EQ(std::string("\x89PNG", 4), Base64Decode(last.imageData).substr(0, 4));

    // Anything else comes back as an object with its type.
    const std::string jpeg =
        Base64Decode("/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP/////////////////////////////////////////////////////"
                     "/////////////////"
                     "////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=");
    a = Run("/api/edit",
            "{\"_capturedImageBase64\":true,\"_imageData\":\"" + Base64Encode(jpeg) + "\",\"prompt\":\"x\"}",
            "POST", token);
    ASSERT_FALSE(a.isError) << a.payload;
    last = ReadLastResult();
    // For a JPEG result the payload carries the Base64 under "data", and the remembered type is
    // image/jpeg.
    EXPECT_EQ("image/jpeg", last.imageMimeType);
    EXPECT_NE(std::string::npos, a.payload.find("\"data\":\"" + last.imageData + "\""));
    const std::string image = last.imageData;

    // A video answer sets the video pair; credits change nothing.
    a = Run("/api/video", "{\"_capturedImageBase64\":true,\"_imageData\":\"" + Base64Encode(png) + "\"}",
            "POST", token);
    ASSERT_FALSE(a.isError) << a.payload;
    last = ReadLastResult();
    // A video answer leaves the remembered image as it was and fills videoUrl and generationId
    // from the payload.
    EXPECT_EQ(image, last.imageData);
    EXPECT_NE(std::string::npos, a.payload.find("\"videoUrl\":\"" + last.videoUrl + "\""));
    EXPECT_NE(std::string::npos, a.payload.find("\"generationId\":\"" + last.generationId + "\""));
    EXPECT_FALSE(last.generationId.empty());
    const std::string generationId = last.generationId;

    a = Run("/api/credits", "", "GET", token);
    EXPECT_FALSE(a.isError);
    last = ReadLastResult();
    // A credits answer leaves the remembered image unchanged.
    EXPECT_EQ(image, last.imageData);

    // A video answer without an id keeps the previous one beside the new address.
    QueueReply("{\"videoUrl\":\"https://www.mivo.test/media/next.mp4\"}");
    // The queued reply has a videoUrl only, so the address is replaced while the earlier
    // generationId stays.
    Run("/api/video", "{}", "POST", token);
    last = ReadLastResult();
    EXPECT_EQ("https://www.mivo.test/media/next.mp4", last.videoUrl);
    EXPECT_EQ(generationId, last.generationId);
}

// The normal case for pictures: a 10 MB Base64 capture goes out as its bytes, a 15 MB Base64 result
// comes back to the page unchanged and becomes the newest image.
TEST_F(Worker, LargeCaptureAndLargeResult) {
    // 7,864,320 bytes, whose Base64 is 10,485,760 characters, exactly 10 MiB. The
    // multiply-and-shift gives varied but repeatable bytes.
    std::string capture(10 * 1024 * 1024 / 4 * 3, '\0');
    for (std::size_t i = 0; i < capture.size(); ++i)
        capture[i] = static_cast<char>((i * 7919) >> 3);
    // 11,796,480 bytes, which is 15,728,640 Base64 characters.
    std::string result(15 * 1024 * 1024 / 4 * 3, '\0');
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<char>((i * 104729) >> 5);
    const std::string reply = "{\"image\":\"" + Base64Encode(result) + "\",\"credits\":1}";
    QueueReply(reply);

    const Answer a =
        Run("/api/upscale", "{\"_capturedImageBase64\":true,\"_imageData\":\"data:image/jpeg;base64," +
                                Base64Encode(capture) + "\",\"scale\":2}");
    ASSERT_FALSE(a.isError) << a.payload.substr(0, 200);
    // Compared with == inside EXPECT_TRUE so that a failure prints sizes rather than megabytes of
    // text.
    EXPECT_TRUE(a.payload == reply) << "the page's answer differs from the reply (" << a.payload.size()
                                    << " bytes)";
    EXPECT_TRUE(ReadLastResult().imageData == Base64Encode(result));

    const StandInRequest r = OnlyRequest();
    // The upload must hold the decoded capture bytes exactly, after the "scale" text part. It is
    // named and typed as jpeg because no "_imageMimeType" is given.
    EXPECT_TRUE(r.body == TextPart("scale", "2") + FilePart("image", "capture.jpg", "image/jpeg", capture) +
                              ClosingLine())
        << "the upload's bytes differ (" << r.body.size() << " bytes)";
}

} // namespace
} // namespace MivoTest
