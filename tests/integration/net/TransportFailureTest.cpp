// Every way a call can get no reply ends in HttpTransportFailed with one log line naming the
// platform client's error, the outputs untouched, and the call back after about its timeout.

#include <gtest/gtest.h>

#include <chrono>

#include "NetTestSupport.hpp"
#include "net/MivoHttp.hpp"

namespace MivoTest {
namespace {

// Each test drives one failure through SendRequest and checks that it ends the same way.
class TransportFailure : public NetTest {
protected:
    struct Outcome {
        int result;
        short status;
        std::string reply;
        long long elapsedMs;
    };

    Outcome Send(std::uint32_t timeoutMs, const std::string& path = "/api/generate") {
        // The sentinels 77 and "untouched" let ExpectFailure prove that a failed call writes
        // neither output.
        Outcome o{0, 77, "untouched", 0};
        const auto start = std::chrono::steady_clock::now();
        o.result = MivoHttp::SendRequest("POST", path, "{}", "application/json", "tok", timeoutMs, o.status,
                                         o.reply);
        // steady_clock is used so that wall-clock changes during the call cannot skew the measured
        // time.
        o.elapsedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        return o;
    }

    // Expects exactly two log lines: the request line, where body=2 is the length of "{}", then
    // the failure line.
    void ExpectFailure(const Outcome& o, const std::string& logLine) {
        EXPECT_EQ(HttpTransportFailed, o.result);
        EXPECT_EQ(77, o.status);
        EXPECT_EQ("untouched", o.reply);
        const auto lines = LogLines();
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ("http: POST " + std::string("/api/generate") + " body=2", lines[0]);
        EXPECT_EQ(logLine, lines[1]);
    }
};

// libcurl's error numbers, which the log line carries on this platform.
constexpr int kCouldNotConnect = 7;
constexpr int kTimedOut = 28;
constexpr int kPeerFailedVerification = 60;
constexpr int kPartialFile = 18;

TEST_F(TransportFailure, RefusedConnection) {
    // Points the service at a local port with no listener, so the connection is refused.
    EnvGuard nowhere("MIVO_SERVICE_CONNECT_TO", "127.0.0.1:" + std::to_string(ClosedPort()));
    ExpectFailure(Send(5000), "http: send/receive failed err=" + std::to_string(kCouldNotConnect));
}

TEST_F(TransportFailure, CertificateFromAnUntrustedAuthority) {
    // Only the system's authorities: the stand-in's own is not among them.
    EnvGuard systemTrust("MIVO_SERVICE_CA_FILE", std::nullopt);
    ExpectFailure(Send(5000), "http: send/receive failed err=" + std::to_string(kPeerFailedVerification));
    EXPECT_TRUE(standIn_->Requests().empty());
}

TEST_F(TransportFailure, CertificateForAnotherHostName) {
    // A trusted authority, but a certificate issued for another name.
    ServiceStandIn other(true, "www.other-host.test");
    ASSERT_TRUE(other.Started()) << other.Error();
    ExpectFailure(Send(5000), "http: send/receive failed err=" + std::to_string(kPeerFailedVerification));
    EXPECT_TRUE(other.Requests().empty());
}

TEST_F(TransportFailure, StalledServerFailsAfterAboutTheTimeout) {
    StandInAnswer stall;
    stall.stall = true;
    ASSERT_TRUE(standIn_->Queue(stall));
    const Outcome o = Send(1500);
    ExpectFailure(o, "http: send/receive failed err=" + std::to_string(kTimedOut));
    // The window runs from just under the 1500 ms timeout to 1000 ms past it, leaving room for
    // scheduling delays.
    EXPECT_GE(o.elapsedMs, 1400);
    EXPECT_LT(o.elapsedMs, 2500);
}

TEST_F(TransportFailure, ReplyThatStallsPartWayFailsAfterAboutTheTimeout) {
    StandInAnswer answer;
    answer.body = std::string(1000, 'x');
    // 300 of the 1000 bytes arrive, then nothing more; the call must still end after about its
    // timeout.
    answer.stallAfterBytes = 300;
    ASSERT_TRUE(standIn_->Queue(answer));
    const Outcome o = Send(1000);
    ExpectFailure(o, "http: send/receive failed err=" + std::to_string(kTimedOut));
    EXPECT_GE(o.elapsedMs, 900);
    EXPECT_LT(o.elapsedMs, 2000);
}

TEST_F(TransportFailure, ConnectionDroppedMidReplyIsNotAShortSuccess) {
    StandInAnswer answer;
    answer.body = std::string(5000, 'x');
    // Only 1200 of 5000 bytes arrive before the close, and that must be a failure rather than a
    // 200 with a short body.
    answer.dropAfterBytes = 1200;
    ASSERT_TRUE(standIn_->Queue(answer));
    ExpectFailure(Send(5000), "http: send/receive failed err=" + std::to_string(kPartialFile));
}

TEST_F(TransportFailure, ConnectionClosedWithoutReply) {
    StandInAnswer answer;
    answer.closeWithoutReply = true;
    ASSERT_TRUE(standIn_->Queue(answer));
    const Outcome o = Send(5000);
    EXPECT_EQ(HttpTransportFailed, o.result);
    // Only the message prefix is checked; the error number is not pinned here.
    EXPECT_EQ(0u, LogLines().back().rfind("http: send/receive failed err=", 0));
}

TEST_F(TransportFailure, RequestThatWouldSmuggleHeadersIsRefusedBeforeSending) {
    short status = 77;
    std::string reply = "untouched";
    // A CR LF in the path or in the token, or a space in the method, must be refused before
    // sending. The status, shared by all three calls, must still read 77 after them.
    EXPECT_EQ(HttpTransportFailed,
              MivoHttp::SendRequest("GET", "/api/credits\r\nX-Evil: 1", "", "", "", 2000, status, reply));
    EXPECT_EQ(HttpTransportFailed,
              MivoHttp::SendRequest("GET", "/api/credits", "", "", "tok\r\nX-Evil: 1", 2000, status, reply));
    EXPECT_EQ(HttpTransportFailed,
              MivoHttp::SendRequest("GE T", "/api/credits", "", "", "", 2000, status, reply));
    EXPECT_EQ(77, status);
    EXPECT_EQ("http: WinHttpOpenRequest failed", LogLines().back());
    EXPECT_TRUE(standIn_->Requests().empty());
}

} // namespace
} // namespace MivoTest
