// The client honours the system's proxy settings: the standard environment variables.

#include <gtest/gtest.h>

#include "ConnectProxy.hpp"
#include "NetTestSupport.hpp"
#include "net/MivoHttp.hpp"
#include "net/ServiceHost.hpp"

namespace MivoTest {
namespace {

class Proxy : public NetTest {};

TEST_F(Proxy, RequestsGoThroughTheProxyTheEnvironmentNames) {
    // Maps host:443, the name the client sends in CONNECT, to standIn_'s address.
    ConnectProxy proxy(
        std::map<std::string, std::string>{{std::string(ServiceHost) + ":443", standIn_->ConnectTo()}});
    ASSERT_GT(proxy.Port(), 0);
    EnvGuard direct("MIVO_SERVICE_CONNECT_TO", std::nullopt); // the proxy finds the service itself
    EnvGuard https("https_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port()));
    // Both spellings are cleared so no exemption already in the environment sends the request
    // around the proxy.
    EnvGuard noProxy("no_proxy", std::nullopt);
    EnvGuard noProxyUpper("NO_PROXY", std::nullopt);
    ASSERT_TRUE(standIn_->Queue({}));
    short status = 0;
    std::string reply;
    EXPECT_EQ(0, MivoHttp::SendRequest("GET", "/api/credits", "", "", "t", 5000, status, reply));
    EXPECT_EQ(200, status);
    const auto lines = proxy.ConnectLines();
    ASSERT_EQ(1u, lines.size());
    // The client tunnels to the service's own name and port, leaving the name's resolution to the
    // proxy.
    EXPECT_EQ("CONNECT " + std::string(ServiceHost) + ":443 HTTP/1.1", lines[0]);
    ASSERT_EQ(1u, standIn_->Requests().size());
    EXPECT_EQ("Bearer t", HeaderValue(standIn_->Requests()[0], "Authorization"));

    // Exempting the host makes the client dial it directly; with the connect override cleared,
    // that call fails and the proxy gets no new CONNECT.
    EnvGuard exempt("no_proxy", ServiceHost);
    EXPECT_EQ(HttpTransportFailed,
              MivoHttp::SendRequest("GET", "/api/credits", "", "", "", 2000, status, reply));
    EXPECT_EQ(1u, proxy.ConnectLines().size());
}

} // namespace
} // namespace MivoTest
