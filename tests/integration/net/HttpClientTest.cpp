// What goes over the wire and what comes back, seen from both ends: the client's call and the
// request exactly as the stand-in received it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "NetTestSupport.hpp"
#include "net/MivoHttp.hpp"
#include "net/ServiceHost.hpp"

namespace MivoTest {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Each test gets a new data folder and its own standIn_ from NetTest::SetUp, released again by
// TearDown, so queued answers and log lines do not carry over between tests.
class HttpClient : public NetTest {};

// One row of the header table: the inputs of one call and the exact header list, in order, that
// the request must arrive with; an empty body, content type or token is passed as an empty string.
struct HeaderCase {
    const char* name;
    std::string method, path, body, contentType, token;
    Headers expected;
};

TEST_F(HttpClient, SendsTheHeaderBlockInOrderAndNothingElse) {
    const std::string host = ServiceHost;
    // Host, User-Agent, Accept and Accept-Encoding head every request in this order, ahead of any
    // Content-Type, Authorization and Content-Length.
    const std::pair<std::string, std::string> hostLine{"Host", host},
        agent{"User-Agent", "MivoArchicad/0.0.1"}, accept{"Accept", "application/json"},
        identity{"Accept-Encoding", "identity"};
    // The rows fix the order Content-Type, Authorization, Content-Length and show that
    // Content-Length appears on every POST, even without a body ("0"), but never on a GET; {"a":1}
    // is 7 bytes and x=1 is 3.
    const std::vector<HeaderCase> cases = {
        {"bare GET", "GET", "/api/plugin/ui", "", "", "", {hostLine, agent, accept, identity}},
        {"GET with token",
         "GET",
         "/api/credits",
         "",
         "",
         "tok-1",
         {hostLine, agent, accept, identity, {"Authorization", "Bearer tok-1"}}},
        {"POST with JSON body",
         "POST",
         "/api/generate",
         "{\"a\":1}",
         "application/json",
         "",
         {hostLine, agent, accept, identity, {"Content-Type", "application/json"}, {"Content-Length", "7"}}},
        {"POST with body, type and token",
         "POST",
         "/api/edit",
         "x=1",
         "text/plain; charset=utf-8",
         "t2",
         {hostLine,
          agent,
          accept,
          identity,
          {"Content-Type", "text/plain; charset=utf-8"},
          {"Authorization", "Bearer t2"},
          {"Content-Length", "3"}}},
        {"POST without body",
         "POST",
         "/api/plugin/auth/revoke",
         "",
         "",
         "t3",
         {hostLine, agent, accept, identity, {"Authorization", "Bearer t3"}, {"Content-Length", "0"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared and queued again for each row, so requests[0] is this row's request and the row
        // gets exactly one answer.
        ASSERT_TRUE(standIn_->ClearRequests());
        ASSERT_TRUE(standIn_->Queue({}));
        short status = 0;
        std::string reply;
        // Arguments: method, path, body, content type, token, timeout in milliseconds, then status
        // and reply as outputs; 0 means a reply arrived, whatever its status.
        ASSERT_EQ(
            0, MivoHttp::SendRequest(c.method, c.path, c.body, c.contentType, c.token, 5000, status, reply));
        EXPECT_EQ(200, status);
        const auto requests = standIn_->Requests();
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ(c.method, requests[0].method);
        EXPECT_EQ(c.path, requests[0].target);
        // The whole list is compared, so an extra header, a missing one, or a change of order or
        // case fails the row.
        EXPECT_EQ(c.expected, requests[0].headers);
        EXPECT_EQ(c.body, requests[0].body);
    }
}

TEST_F(HttpClient, SendsTheTargetExactlyAsGiven) {
    // Spaces, bare '&', '%41' and '+' must reach the server byte for byte, so the client neither
    // escapes nor decodes the target.
    const std::vector<std::string> targets = {
        "/api/plugin/auth/poll?id=req 1&x&code=a&b",
        "/api/plugin/version?host=archicad&current=1.0.0",
        "/api/credits/%41?q=%20+plain space",
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(standIn_->ClearRequests());
        ASSERT_TRUE(standIn_->Queue({}));
        short status = 0;
        std::string reply;
        ASSERT_EQ(0, MivoHttp::SendRequest("GET", target, "", "", "", 5000, status, reply));
        EXPECT_EQ(200, status);
        const auto requests = standIn_->Requests();
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ(target, requests[0].target);
    }
}

TEST_F(HttpClient, ErrorStatusesAreRepliesWithTheirBodies) {
    struct Case {
        int status;
        std::string body;
    };
    // 401, 404 and 500 carry bodies and 503 an empty one; all count as replies, so each call must
    // return 0.
    for (const Case& c : {Case{401, "{\"error\":\"Unauthorized\"}"}, Case{404, "no such page"},
                          Case{500, "{\"error\":{\"message\":\"boom\"}}"}, Case{503, ""}}) {
        SCOPED_TRACE(c.status);
        StandInAnswer answer;
        answer.status = c.status;
        answer.body = c.body;
        ASSERT_TRUE(standIn_->Queue(answer));
        short status = 0;
        // Seeded with "stale" so the 503 case shows the reply is replaced by the empty body, not
        // left as it was.
        std::string reply = "stale";
        EXPECT_EQ(0, MivoHttp::SendRequest("POST", "/api/generate", "{}", "application/json", "t", 5000,
                                           status, reply));
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.body, reply);
        // Only the status goes into the last log line, never the error body.
        EXPECT_EQ("http: status=" + std::to_string(c.status), LogLines().back());
    }
}

TEST_F(HttpClient, ProbeGetIsTrueExactlyFor200To399) {
    for (int code : {200, 204, 301, 302, 399, 400, 404, 500}) {
        SCOPED_TRACE(code);
        StandInAnswer answer;
        answer.path = "/api/plugin/ui";
        answer.status = code;
        // The redirects point elsewhere, so following one would either add a request or change the
        // probe's result; the count below checks that neither happened.
        if (code == 301 || code == 302) answer.headers = {{"Location", "https://elsewhere.test/"}};
        ASSERT_TRUE(standIn_->Queue(answer));
        // ProbeGet takes a path and a timeout; the boundary codes 399 and 400 pin the range
        // exactly.
        EXPECT_EQ(code >= 200 && code <= 399, MivoHttp::ProbeGet("/api/plugin/ui", 1500));
    }
    // Redirects are not followed: one request per probe.
    EXPECT_EQ(8u, standIn_->Requests().size());

    // The service connection is sent to ClosedPort() on loopback, so the probe must come back
    // false rather than throw or hang.
    EnvGuard nowhere("MIVO_SERVICE_CONNECT_TO", "127.0.0.1:" + std::to_string(ClosedPort()));
    EXPECT_FALSE(MivoHttp::ProbeGet("/api/plugin/ui", 1500));
}

TEST_F(HttpClient, LogsMethodPathAndBodySizeButNeverBodyOrToken) {
    ASSERT_TRUE(standIn_->Queue({}));
    ASSERT_TRUE(standIn_->Queue({}));
    short status = 0;
    std::string reply;
    ASSERT_EQ(0, MivoHttp::SendRequest("POST", "/api/generate", "secret-body-bytes", "application/json",
                                       "secret-token", 5000, status, reply));
    ASSERT_EQ(0, MivoHttp::SendRequest("GET", "/api/credits", "", "", "secret-token", 5000, status, reply));
    // body=17 is the length of "secret-body-bytes"; a GET logs no body size, and each call logs
    // two lines, the request and then its status.
    const std::vector<std::string> expected = {"http: POST /api/generate body=17", "http: status=200",
                                               "http: GET /api/credits", "http: status=200"};
    EXPECT_EQ(expected, LogLines());
    // Searched in the raw, time-stamped text too, so neither the body nor the token may appear
    // anywhere in the log.
    EXPECT_EQ(std::string::npos, LogText().find("secret"));
}

TEST_F(HttpClient, CarriesLargeBinaryBodiesBothWaysIntact) {
    // 3 MiB plus 7 bytes, so the size is not a round number; the formula varies each byte with its
    // position and starts with a zero byte, so a truncation, shift or stop at a NUL shows.
    std::string body(3 * 1024 * 1024 + 7, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>((i * 131) ^ (i >> 9));
    StandInAnswer echo;
    // echo sends the request body back as the reply body.
    echo.echo = true;
    echo.headers = {{"Content-Type", "application/octet-stream"}};
    ASSERT_TRUE(standIn_->Queue(echo));
    short status = 0;
    std::string reply;
    ASSERT_EQ(0, MivoHttp::SendRequest("POST", "/echo", body, "application/octet-stream", "", 10000, status,
                                       reply));
    EXPECT_EQ(200, status);
    // EXPECT_TRUE rather than EXPECT_EQ keeps a failure from printing two 3 MiB strings.
    EXPECT_TRUE(reply == body);
}

TEST_F(HttpClient, AReplyThatKeepsMovingIsNotCutOffByTheTimeout) {
    // 24 pieces 100 ms apart: 2.3 s in all, far beyond the 800 ms timeout, but never idle that long.
    StandInAnswer trickle;
    trickle.body = std::string(24 * 10, 'x');
    trickle.chunkBytes = 10;
    trickle.chunkDelayMs = 100;
    ASSERT_TRUE(standIn_->Queue(trickle));
    short status = 0;
    std::string reply;
    EXPECT_EQ(0, MivoHttp::SendRequest("GET", "/slow", "", "", "", 800, status, reply));
    EXPECT_EQ(trickle.body, reply);
}

TEST_F(HttpClient, TextRequestClearsOutputsAndDeliversTheReplyText) {
    StandInAnswer answer;
    answer.status = 201;
    answer.body = "{\"ok\":\"zażółć\"}";
    ASSERT_TRUE(standIn_->Queue(answer));
    // Outputs start as 99 and "stale" so the test shows the call overwrites both.
    short status = 99;
    GS::UniString text("stale");
    // The timeout comes last here; the non-ASCII letters check that the UTF-8 body survives the
    // conversion to GS::UniString.
    EXPECT_EQ(0, MivoHttp::SendTextRequest("POST", "/api/video", "{}", "application/json", "tok", status,
                                           text, 5000));
    EXPECT_EQ(201, status);
    EXPECT_EQ(answer.body, text.Utf8());

    StandInAnswer empty;
    empty.status = 204;
    ASSERT_TRUE(standIn_->Queue(empty));
    EXPECT_EQ(0, MivoHttp::SendTextRequest("GET", "/api/credits", "", "", "", status, text, 5000));
    EXPECT_EQ(204, status);
    // A 204 with no body must empty the text left from the previous call.
    EXPECT_TRUE(text.IsEmpty());

    EnvGuard nowhere("MIVO_SERVICE_CONNECT_TO", "127.0.0.1:" + std::to_string(ClosedPort()));
    text = GS::UniString("stale");
    status = 99;
    // A transport failure returns HttpTransportFailed and still resets status to 0 and the text to
    // empty.
    EXPECT_EQ(HttpTransportFailed, MivoHttp::SendTextRequest("GET", "/x", "", "", "", status, text, 2000));
    EXPECT_EQ(0, status);
    EXPECT_TRUE(text.IsEmpty());
}

// A body produced while it is sent arrives whole with its announced length; a source that runs short
// of that length ends the call as a transport failure, never as a reply to half a body.
TEST_F(HttpClient, BodyProducedWhileSentArrivesWholeAndAShortOneFails) {
    // 2 MiB plus 3 bytes, each ' ' plus a value in 0..94, so all printable ASCII and the echo can
    // come back as text equal to the bytes.
    std::string bytes(2 * 1024 * 1024 + 3, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(' ' + (i * 7 ^ i >> 11) % 95); // text: the reply comes back as text
    StandInAnswer echo;
    echo.echo = true;
    // times = 0 lets this one answer serve more than one request, as the two rounds need.
    echo.times = 0;
    ASSERT_TRUE(standIn_->Queue(echo));
    // The first round supplies every byte; the second stops at half of the announced size.
    for (const std::size_t supplied : {bytes.size(), bytes.size() / 2}) {
        std::size_t at = 0;
        MivoOs::HttpsBodySource source;
        // size announces the full length in both rounds, and it becomes Content-Length.
        source.size = bytes.size();
        source.read = [&](char* into, std::size_t room) {
            // At most 70001 bytes per read, so the body is split across many reads, and never past
            // supplied, so in the short round read returns 0 once at reaches half.
            const std::size_t n = std::min({room, supplied - at, std::size_t(70001)});
            std::memcpy(into, bytes.data() + at, n);
            at += n;
            return n;
        };
        short status = 0;
        GS::UniString reply;
        const auto start = std::chrono::steady_clock::now();
        const std::int32_t result = MivoHttp::SendTextRequest(
            "POST", "/echo", source, "application/octet-stream", "", status, reply, 20000);
        // At once, not after the timeout that waits for a reply the server cannot give.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        if (supplied == bytes.size()) {
            EXPECT_EQ(0, result);
            EXPECT_EQ(200, status);
            EXPECT_TRUE(reply.Utf8() == bytes);
        } else {
            EXPECT_EQ(HttpTransportFailed, result);
            EXPECT_EQ(0, status);
        }
    }
    const auto requests = standIn_->Requests();
    // Only requests[0], the full round, is checked; the test does not require the short round to
    // be recorded.
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests[0].body == bytes);
    EXPECT_EQ(std::to_string(bytes.size()), HeaderValue(requests[0], "Content-Length"));
}

// Nothing outlives a call: every call makes its own connection with a full TLS handshake.
TEST_F(HttpClient, EveryCallMakesAFullTlsHandshake) {
    StandInAnswer ok;
    ok.body = "ok";
    ok.times = 0;
    ASSERT_TRUE(standIn_->Queue(ok));
    for (int i = 0; i < 3; ++i) {
        short status = 0;
        std::string reply;
        ASSERT_EQ(0, MivoHttp::SendRequest("GET", "/api/credits", "", "", "tok", 5000, status, reply));
        EXPECT_EQ("ok", reply);
    }
    const auto requests = standIn_->Requests();
    ASSERT_EQ(3u, requests.size());
    for (const StandInRequest& request : requests)
        EXPECT_FALSE(request.tlsResumed);
}

TEST_F(HttpClient, CallsFromSeveralThreadsAtOnceStayApart) {
    StandInAnswer echo;
    echo.echo = true;
    echo.times = 0;
    ASSERT_TRUE(standIn_->Queue(echo));
    std::vector<std::thread> threads;
    std::vector<std::string> replies(6);
    // Stays -1 until a thread stores its result, so a thread that never ran fails the check.
    std::vector<int> results(6, -1);
    for (int i = 0; i < 6; ++i) {
        // Each thread writes only its own slots of replies and results, and join makes them
        // visible to the checks below.
        threads.emplace_back([i, &replies, &results] {
            short status = 0;
            // Bodies differ in length (50000 + i) and letter ('a' + i), so a reply delivered to
            // the wrong thread or mixed with another one fails.
            results[i] =
                MivoHttp::SendRequest("POST", "/echo/" + std::to_string(i), std::string(50000 + i, 'a' + i),
                                      "text/plain", "", 10000, status, replies[i]);
        });
    }
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(0, results[i]);
        EXPECT_EQ(std::string(50000 + i, 'a' + i), replies[i]);
    }
}

} // namespace
} // namespace MivoTest
