// The timeout is the whole budget of each phase, not of the exchange: a slow connect (a proxy slow to
// open its tunnel) or a slow TLS handshake followed by a server slow to answer still succeeds when
// each phase stays under the timeout, and any one phase longer than the timeout fails.

#include <gtest/gtest.h>

#include <chrono>

#include "ConnectProxy.hpp"
#include "GS/UniString.hpp"
#include "NetTestSupport.hpp"
#include "net/MivoHttp.hpp"
#include "net/ServiceHost.hpp"

namespace MivoTest {
namespace {

using std::chrono::milliseconds;

// The panel's probe: the caller with the shortest timeout, where a shared budget showed most.
constexpr std::uint32_t kTimeoutMs = 1500;
constexpr milliseconds kSlow(kTimeoutMs * 8 / 10);
constexpr milliseconds kTooSlow(kTimeoutMs * 14 / 10);
constexpr milliseconds kQuick(0);
constexpr int kTimedOut = 28; // libcurl's number, which the log line carries

struct Slowness {
    const char* name;
    milliseconds connect;   // the proxy holds the CONNECT before answering it
    milliseconds handshake; // a relay holds the connection before the TLS hello gets through
    milliseconds answer;    // the server waits before answering
    bool succeeds;
};

void PrintTo(const Slowness& s, std::ostream* os) {
    *os << s.name;
}

class PhaseTimeout : public NetTest, public ::testing::WithParamInterface<Slowness> {};

TEST_P(PhaseTimeout, EachPhaseHasTheWholeTimeout) {
    const Slowness s = GetParam();
    // Client -> proxy (slow to connect) -> relay (slow handshake) -> the service stand-in.
    HoldingRelay relay(standIn_->ConnectTo(), s.handshake);
    ASSERT_GT(relay.Port(), 0);
    const std::string relayAddress = "127.0.0.1:" + std::to_string(relay.Port());
    ConnectProxy proxy(std::map<std::string, std::string>{{std::string(ServiceHost) + ":443", relayAddress}},
                       s.connect);
    ASSERT_GT(proxy.Port(), 0);
    EnvGuard direct("MIVO_SERVICE_CONNECT_TO", std::nullopt); // the proxy finds the service itself
    EnvGuard https("https_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port()));
    EnvGuard noProxy("no_proxy", std::nullopt);
    EnvGuard noProxyUpper("NO_PROXY", std::nullopt);
    StandInAnswer answer;
    answer.body = "<html>panel</html>";
    answer.delayMs = static_cast<int>(s.answer.count());
    ASSERT_TRUE(standIn_->Queue(answer));

    EXPECT_EQ(MivoHttp::ProbeGet(GS::UniString("/api/plugin/ui"), kTimeoutMs), s.succeeds);
    EXPECT_EQ(proxy.ConnectLines().size(), 1u) << "went through the proxy";
    if (s.succeeds) {
        EXPECT_EQ(LogLines().back(), "http: status=200");
    } else {
        EXPECT_EQ(LogLines().back(), "http: send/receive failed err=" + std::to_string(kTimedOut));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Phases, PhaseTimeout,
    ::testing::Values(Slowness{"slowConnectThenSlowAnswer", kSlow, kQuick, kSlow, true},
                      Slowness{"slowHandshakeThenSlowAnswer", kQuick, kSlow, kSlow, true},
                      Slowness{"slowConnectHandshakeAndAnswer", kSlow, kSlow, kSlow, true},
                      Slowness{"connectLongerThanTheTimeout", kTooSlow, kQuick, kQuick, false},
                      Slowness{"handshakeLongerThanTheTimeout", kQuick, kTooSlow, kQuick, false},
                      Slowness{"answerLongerThanTheTimeout", kQuick, kQuick, kTooSlow, false}),
    [](const ::testing::TestParamInfo<Slowness>& info) { return info.param.name; });

class DirectPhaseTimeout : public NetTest {
protected:
    // A GET through a relay that stands where the service is dialled; the result code, and the time.
    int Get(std::uint32_t timeoutMs, milliseconds answerDelay, milliseconds& took) {
        StandInAnswer answer;
        answer.delayMs = static_cast<int>(answerDelay.count());
        EXPECT_TRUE(standIn_->Queue(answer));
        short status = 0;
        std::string reply;
        const auto start = std::chrono::steady_clock::now();
        const int result =
            MivoHttp::SendRequest("GET", "/api/plugin/ui", "", "", "", timeoutMs, status, reply);
        took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
        if (result == 0) {
            EXPECT_EQ(status, 200);
        }
        return result;
    }
};

TEST_F(DirectPhaseTimeout, SlowHandshakeThenSlowAnswer) {
    HoldingRelay relay(standIn_->ConnectTo(), kSlow);
    ASSERT_GT(relay.Port(), 0);
    EnvGuard viaRelay("MIVO_SERVICE_CONNECT_TO", "127.0.0.1:" + std::to_string(relay.Port()));
    milliseconds took{};
    EXPECT_EQ(Get(kTimeoutMs, kSlow, took), 0) << LogText();
}

// The TCP connect itself is slow: the first SYN is dropped and the client's TCP retries it after
// about a second, which is under this timeout but leaves too little of one shared budget for the
// server's wait.
TEST_F(DirectPhaseTimeout, SlowTcpConnectThenSlowAnswer) {
    SlowConnectRelay relay(standIn_->ConnectTo());
    ASSERT_GT(relay.Port(), 0);
    EnvGuard viaRelay("MIVO_SERVICE_CONNECT_TO", "127.0.0.1:" + std::to_string(relay.Port()));
    milliseconds took{};
    EXPECT_EQ(Get(kTimeoutMs, kSlow, took), 0) << LogText();
    EXPECT_GE(took.count(), 900 + kSlow.count()) << "the connect was not slowed: the test shows nothing";
}

TEST_F(DirectPhaseTimeout, TcpConnectLongerThanTheTimeoutFails) {
    SlowConnectRelay relay(standIn_->ConnectTo());
    ASSERT_GT(relay.Port(), 0);
    EnvGuard viaRelay("MIVO_SERVICE_CONNECT_TO", "127.0.0.1:" + std::to_string(relay.Port()));
    milliseconds took{};
    EXPECT_EQ(Get(600, kQuick, took), HttpTransportFailed);
    EXPECT_EQ(LogLines().back(), "http: send/receive failed err=" + std::to_string(kTimedOut));
}

} // namespace
} // namespace MivoTest
