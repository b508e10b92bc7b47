// The HTTP client on WinHTTP against the service stand-in. Runs inside service/in-service-namespace:
// the service host resolves to the stand-in on 127.0.0.1:443 and the system trusts its authority
// (or, with --untrusted, does not: only UntrustedAuthority runs then).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GS/ObjectState.hpp"
#include "ServiceControl.hpp"
#include "WindowsTestSupport.hpp"
#include "net/MivoHttp.hpp"
#include "storage/DebugLog.hpp"

namespace {

using MivoWinTest::HeaderValue;
using MivoWinTest::ReadFile;
using MivoWinTest::ReceivedRequest;
using MivoWinTest::ScopedEnv;
using MivoWinTest::ServiceControl;
using MivoWinTest::TempDir;

// Only the exact value "1" marks the untrusted run; then the fixture's tests skip and
// UntrustedAuthority runs.
bool UntrustedRun() {
    return MivoWinTest::GetEnv("MIVO_SERVICE_UNTRUSTED") == "1";
}

std::string Base64(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Up to three bytes packed into 24 bits, high byte first; bytes past the end count as zero
        // and come out as '=' below.
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

class WinHttpClient : public ::testing::Test {
protected:
    void SetUp() override {
        if (UntrustedRun()) GTEST_SKIP() << "this run has an untrusted stand-in";
        ASSERT_TRUE(ServiceControl::Available()) << "run inside service/in-service-namespace";
        ASSERT_TRUE(service.Reset());
    }

    // Marker defaults: result 1, status -1 and body "untouched" show which outputs a failed call
    // left alone.
    struct Reply {
        std::int32_t result = 1;
        short status = -1;
        std::string body = "untouched";
    };

    // Defaults to no body, no content type, no token and a 30-second timeout.
    Reply Send(const std::string& method, const std::string& path, const std::string& body = "",
               const std::string& contentType = "", const std::string& token = "",
               std::uint32_t timeoutMs = 30000) {
        Reply reply;
        reply.result = MivoHttp::SendRequest(method, path, body, contentType, token, timeoutMs, reply.status,
                                             reply.body);
        return reply;
    }

    // Splits the log on line breaks and drops each line's prefix up to and including the first "]
    // ", keeping a line without one whole. A final line break ends the loop with no empty entry:
    // "[a] x\n[b] y\n" gives "x" and "y".
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        const std::string log = ReadFile(DebugLogPath());
        std::size_t start = 0;
        while (start < log.size()) {
            const std::size_t end = log.find('\n', start);
            // When no line break is left, end is npos and substr takes the rest.
            std::string line = log.substr(start, end - start);
            const std::size_t close = line.find("] ");
            lines.push_back(close == std::string::npos ? line : line.substr(close + 2));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return lines;
    }

    TempDir data;
    ScopedEnv localAppData{"LOCALAPPDATA", data.Path()};
    ServiceControl service;
};

// The target keeps its percent escape and the slash in its query as given. The body {"k":1} is 7
// bytes, which the log shows as body=7.
TEST_F(WinHttpClient, SendsTheHeaderBlockInOrderAndTheTargetUnchanged) {
    ASSERT_TRUE(service.Queue(R"({"path":"*","status":200,"body":"{\"ok\":true}"})"));
    const std::string target = "/api/plugin/auth/poll?id=a&b=c%20d&code=x/y";
    const Reply reply = Send("POST", target, "{\"k\":1}", "application/json", "tok.en-1");
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"ok\":true}");

    const std::vector<ReceivedRequest> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const ReceivedRequest& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, target);
    EXPECT_EQ(r.body, "{\"k\":1}") << HeaderValue(r, "Content-Length");
    EXPECT_EQ(HeaderValue(r, "User-Agent"), "MivoArchicad/0.0.1");
    EXPECT_EQ(HeaderValue(r, "Host"), "www.mivo.test");

    // Ours, in the block's order, each once; the rest are WinHTTP's own (host, agent, length, ...).
    std::vector<std::pair<std::string, std::string>> ours;
    for (const auto& header : r.headers)
        if (header.first == "Accept" || header.first == "Accept-Encoding" || header.first == "Content-Type" ||
            header.first == "Authorization")
            ours.push_back(header);
    const std::vector<std::pair<std::string, std::string>> expected = {{"Accept", "application/json"},
                                                                       {"Accept-Encoding", "identity"},
                                                                       {"Content-Type", "application/json"},
                                                                       {"Authorization", "Bearer tok.en-1"}};
    // Every header, for the failure message.
    std::string all;
    for (const auto& header : r.headers)
        all += header.first + ": " + header.second + "\n";
    EXPECT_EQ(ours, expected) << all;

    // Exactly the request line and the status line, with the body's length but not its content.
    const std::vector<std::string> log = LogLines();
    const std::vector<std::string> expectedLog = {"http: POST " + target + " body=7", "http: status=200"};
    EXPECT_EQ(log, expectedLog) << "neither the body nor the token is logged";
}

// A 204 with no body still overwrites the "untouched" body with an empty one, and Content-Type and
// Authorization are left out.
TEST_F(WinHttpClient, NoBodyNoContentTypeNoTokenSendsOnlyTheFixedHeaders) {
    ASSERT_TRUE(service.Queue(R"({"path":"*","status":204})"));
    const Reply reply = Send("GET", "/api/plugin/ui");
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.status, 204);
    EXPECT_EQ(reply.body, "");

    const std::vector<ReceivedRequest> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(HeaderValue(requests[0], "Accept"), "application/json");
    EXPECT_EQ(HeaderValue(requests[0], "Accept-Encoding"), "identity");
    EXPECT_EQ(HeaderValue(requests[0], "Content-Type"), "");
    EXPECT_EQ(HeaderValue(requests[0], "Authorization"), "");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(LogLines().front(), "http: GET /api/plugin/ui");
}

// The result reports only the transport: 401 and 500 both give 0, with their status and body. The
// queued replies are used in order, one per request.
TEST_F(WinHttpClient, AnyStatusIsAReplyWithItsBody) {
    ASSERT_TRUE(service.Queue(
        R"([{"path":"*","status":401,"body":"{\"error\":\"Unauthorized\"}"},{"path":"*","status":500,"body":"oops"}])"));
    Reply reply = Send("GET", "/api/credits", "", "", "expired");
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.body, "{\"error\":\"Unauthorized\"}");
    reply = Send("GET", "/api/credits");
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "oops");
}

// The 4,500,000 image bytes become 6,000,000 Base64 characters in the JSON, and the multipart
// holds 5 MiB of pattern bytes; both get a 300-second timeout.
TEST_F(WinHttpClient, LargeJsonAndMultipartBodiesArriveByteForByteAndLargeRepliesComeBackWhole) {
    // A JSON body of about 6 MB (a Base64 image inside) and a multipart body of 5 MB of raw bytes.
    const std::string image = MivoWinTest::PatternBytes(4500000, 3);
    const std::string json = "{\"_imageData\":\"" + Base64(image) + "\",\"prompt\":\"x\"}";
    const std::string boundary = "----MivoBoundary0123456789";
    const std::string multipart =
        "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"capture.png\"\r\n"
        "Content-Type: image/png\r\n\r\n" +
        MivoWinTest::PatternBytes(5 * 1024 * 1024, 7) + "\r\n--" + boundary + "--\r\n";
    // The JSON comes back as the stand-in's echo; the multipart is checked as the stand-in received it
    // (it reads multipart bodies into parts, so it cannot echo them).
    ASSERT_TRUE(service.Queue(R"([{"path":"*","echo":true},{"path":"*","status":200,"body":"{}"}])"));

    Reply reply = Send("POST", "/api/generate", json, "application/json", "t", 300000);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.status, 200);
    // EXPECT_TRUE on == keeps megabytes of body out of a failure message, which reports sizes
    // instead.
    EXPECT_TRUE(reply.body == json) << "echoed reply of " << reply.body.size() << " bytes differs";
    reply = Send("POST", "/api/edit", multipart, "multipart/form-data; boundary=" + boundary, "t", 300000);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.body, "{}");

    const std::vector<ReceivedRequest> requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].body == json) << "received " << requests[0].body.size() << " bytes";
    EXPECT_TRUE(requests[1].body == multipart) << "received " << requests[1].body.size() << " bytes";
    EXPECT_EQ(HeaderValue(requests[1], "Content-Type"), "multipart/form-data; boundary=" + boundary);
    // The whole length is announced up front: 5 MiB plus the part headers and boundaries.
    EXPECT_EQ(HeaderValue(requests[1], "Content-Length"), std::to_string(multipart.size()));

    // A large reply that the stand-in sends itself, in pieces.
    const std::string big = MivoWinTest::PatternBytes(9 * 1024 * 1024 + 17, 11);
    ASSERT_TRUE(service.Queue(R"({"path":"*","chunkBytes":1000000,"bodyBase64":")" + Base64(big) + "\"}"));
    reply = Send("GET", "/api/credits");
    EXPECT_EQ(reply.result, 0);
    EXPECT_TRUE(reply.body == big) << "received " << reply.body.size() << " of " << big.size() << " bytes";
}

// A body produced while it is sent goes out through WinHttpWriteData with its announced length; a
// source that runs short ends the call as a transport failure.
TEST_F(WinHttpClient, ABodyProducedWhileSentArrivesWholeAndAShortOneFails) {
    const std::string bytes = MivoWinTest::PatternBytes(3 * 1024 * 1024 + 5, 13);
    ASSERT_TRUE(
        service.Queue(R"([{"path":"*","status":200,"body":"{}"},{"path":"*","status":200,"body":"{}"}])"));
    // The first run supplies all 3,145,733 bytes. The second stops after 1,048,577, a third, while
    // the announced size stays the whole.
    for (const std::size_t supplied : {bytes.size(), bytes.size() / 3}) {
        std::size_t at = 0;
        MivoOs::HttpsBodySource source;
        source.size = bytes.size();
        source.read = [&](char* into, std::size_t room) {
            // At most 70,001 bytes a read, so the client has to call read again and again with
            // whatever room it offers; once supplied is reached, read returns 0.
            const std::size_t n = std::min({room, supplied - at, std::size_t(70001)});
            std::memcpy(into, bytes.data() + at, n);
            at += n;
            return n;
        };
        short status = 0;
        GS::UniString reply;
        const std::int32_t result = MivoHttp::SendTextRequest(
            "POST", "/api/edit", source, "application/octet-stream", "", status, reply, 30000);
        if (supplied == bytes.size()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(status, 200);
        } else {
            EXPECT_EQ(result, HttpTransportFailed);
        }
    }
    // Only the full upload's request is checked.
    const std::vector<ReceivedRequest> requests = service.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests[0].body == bytes) << "received " << requests[0].body.size() << " bytes";
    EXPECT_EQ(HeaderValue(requests[0], "Content-Length"), std::to_string(bytes.size()));
}

// A reply that never comes fails after 1500 ms of silence, with the marker outputs untouched; the
// 20 seconds only bound the check. The log holds the request line and one failure line with the
// system's error number.
TEST_F(WinHttpClient, AStalledReplyEndsAtTheTimeoutButASlowMovingOneDoesNot) {
    ASSERT_TRUE(service.Queue(R"({"path":"*","stall":true})"));
    const auto start = std::chrono::steady_clock::now();
    Reply reply = Send("GET", "/api/credits", "", "", "", 1500);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(reply.result, HttpTransportFailed);
    EXPECT_EQ(reply.status, -1) << "outputs untouched";
    EXPECT_EQ(reply.body, "untouched");
    EXPECT_LT(waited, std::chrono::seconds(20)) << "the stall ended by the timeout, not by the test's limit";
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 2u);
    // ERROR_WINHTTP_TIMEOUT on Windows; Wine passes its socket's WSAETIMEDOUT through.
    EXPECT_TRUE(log[1] == "http: send/receive failed err=12002" ||
                log[1] == "http: send/receive failed err=10060")
        << log[1];

    // A reply whose body stops part-way.
    const std::string stopped = MivoWinTest::PatternBytes(200000, 4);
    // Here 50,000 of 200,000 body bytes arrive before the stall, so the timeout also bounds waits
    // while reading the body.
    ASSERT_TRUE(
        service.Queue(R"({"path":"*","stallAfterBytes":50000,"bodyBase64":")" + Base64(stopped) + "\"}"));
    const auto bodyStart = std::chrono::steady_clock::now();
    reply = Send("GET", "/api/credits", "", "", "", 1500);
    EXPECT_EQ(reply.result, HttpTransportFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - bodyStart, std::chrono::seconds(20));

    // Each piece comes within the timeout though the whole takes longer than it.
    const std::string body = MivoWinTest::PatternBytes(6000, 5);
    // Six 1000-byte chunks 400 ms apart take about two seconds, more than 1500 ms. They still
    // succeed because no single wait reaches the timeout.
    ASSERT_TRUE(service.Queue(R"({"path":"*","chunkBytes":1000,"chunkDelayMs":400,"bodyBase64":")" +
                              Base64(body) + "\"}"));
    reply = Send("GET", "/api/credits", "", "", "", 1500);
    EXPECT_EQ(reply.result, 0);
    EXPECT_TRUE(reply.body == body);
}

// First the connection drops after 100,000 of 300,000 body bytes, then it closes with no reply at
// all. Both are transport failures, the partial body is not handed back, and no status line is
// logged.
TEST_F(WinHttpClient, AReplyCutShortIsATransportFailure) {
    const std::string body = MivoWinTest::PatternBytes(300000, 9);
    ASSERT_TRUE(service.Queue(R"([{"path":"*","dropAfterBytes":100000,"bodyBase64":")" + Base64(body) +
                              R"("},{"path":"*","closeWithoutReply":true}])"));
    Reply reply = Send("GET", "/api/generate");
    EXPECT_EQ(reply.result, HttpTransportFailed) << "got " << reply.body.size() << " bytes as a reply";
    EXPECT_EQ(reply.body, "untouched");
    reply = Send("GET", "/api/generate");
    EXPECT_EQ(reply.result, HttpTransportFailed);
    for (const std::string& line : LogLines())
        EXPECT_EQ(line.find("http: status="), std::string::npos) << line;
}

TEST_F(WinHttpClient, ControlCharactersAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        std::string method, path, contentType, token;
    };
    const Case cases[] = {
        {"line break in the path", "GET", "/api/credits\r\nX-Injected: 1", "", ""},
        {"line break in the token", "GET", "/api/credits", "", "t\r\nX-Injected: 1"},
        {"line break in the content type", "POST", "/api/credits", "text/plain\nX: 1", ""},
        {"blank in the method", "GE T", "/api/credits", "", ""},
    };
    for (const Case& c : cases) {
        const Reply reply = Send(c.method, c.path, "", c.contentType, c.token);
        EXPECT_EQ(reply.result, HttpTransportFailed) << c.what;
        EXPECT_EQ(LogLines().back(), "http: WinHttpOpenRequest failed") << c.what;
    }
    EXPECT_TRUE(service.Requests().empty());
}

// The three queued replies serve the three calls in order. The probe passes on 399 and fails on
// 404. SendJsonRequest with no body returns 0 on a 200 whose body is not JSON, and hands back the
// raw text.
TEST_F(WinHttpClient, ProbeAndJsonWrappers) {
    // (WinHTTP follows a redirect itself; the probe judges the status it ends with.)
    ASSERT_TRUE(service.Queue(R"([{"path":"*","status":399},{"path":"*","status":404},
        {"path":"*","status":200,"body":"not json"}])"));
    EXPECT_TRUE(MivoHttp::ProbeGet(GS::UniString("/api/plugin/ui"), 1500));
    EXPECT_FALSE(MivoHttp::ProbeGet(GS::UniString("/api/plugin/ui"), 1500));

    short status = 0;
    GS::ObjectState record;
    GS::UniString text;
    EXPECT_EQ(MivoHttp::SendJsonRequest(GS::UniString("GET"), GS::UniString("/api/credits"), nullptr,
                                        GS::UniString(), status, record, text, 30000),
              0);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(text.Utf8(), "not json");
}

// Run alone with a stand-in whose authority the system does not trust.
TEST(UntrustedAuthority, TheCertificateIsRefused) {
    // Both SendRequest and ProbeGet fail, and status keeps its -1. The logged error number starts
    // with 12, the range WinHTTP's own error codes use.
    if (!UntrustedRun()) GTEST_SKIP() << "needs in-service-namespace --untrusted";
    TempDir data;
    ScopedEnv localAppData("LOCALAPPDATA", data.Path());
    ServiceControl service;
    ASSERT_TRUE(service.Reset());
    short status = -1;
    std::string body = "untouched";
    EXPECT_EQ(MivoHttp::SendRequest("GET", "/api/plugin/ui", "", "", "", 5000, status, body),
              HttpTransportFailed);
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(MivoHttp::ProbeGet(GS::UniString("/api/plugin/ui"), 1500));
    const std::string log = ReadFile(DebugLogPath());
    EXPECT_NE(log.find("http: send/receive failed err=12"), std::string::npos) << log;
    // The stand-in saw no request: the exchange ended in the handshake.
    EXPECT_TRUE(service.Requests().empty());
}

} // namespace
