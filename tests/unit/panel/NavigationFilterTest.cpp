// The panel browser's navigation filter and the openUrl address test, as tables.

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.hpp"
#include "net/ServiceHost.hpp"
#include "panel/NavigationFilter.hpp"
#include "panel/ServiceUrls.hpp"
#include "storage/DebugLog.hpp"

namespace {

const std::string kBare = ServiceHostBare;
const std::string kLong = "https://www." + kBare;
const std::string kShort = "https://" + kBare;

struct UrlCase {
    std::string url;
    bool allowed;
};

TEST(NavigationFilter, AllowsTheServiceAndLocalContentOnly) {
    // An https address is allowed only with the exact host in either form, followed by its end or
    // "/"; a port, a query directly after the host, another scheme, or other letter case is
    // refused. Lowercase file:, about:, data: and blob: are allowed whatever follows, and a
    // leading space is refused.
    const UrlCase cases[] = {
        {"", true},
        {kLong, true},
        {kLong + "/", true},
        {kLong + "/api/plugin/ui?v=1.0.0", true},
        {kShort, true},
        {kShort + "/", true},
        {kShort + "/account#x", true},
        {kLong + ".evil.example/", false}, // a longer host that begins with the service host
        {kShort + "x/", false},
        {kLong + ":8443/", false},
        {kLong + "?q", false},
        {"http://www." + kBare + "/", false},
        {"http://" + kBare, false},
        {"HTTPS://www." + kBare + "/", false},
        {"https://WWW." + kBare, false},
        {"https://example.com/", false},
        {"file:///tmp/mivo_panel/offline.html", true},
        {"file:", true},
        {"about:blank", true},
        {"about:", true},
        {"data:text/html,<b>x</b>", true},
        {"blob:" + kLong + "/1234", true},
        {"blob:anything at all", true},
        {"File:///tmp/x", false},
        {"javascript:alert(1)", false},
        {" " + kLong, false},
    };
    for (const UrlCase& c : cases)
        EXPECT_EQ(IsAllowedPanelTarget(GS::UniString(c.url)), c.allowed) << "'" << c.url << "'";
}

TEST(NavigationFilter, RefusalIsLoggedWithTheUrl) {
    MivoTest::TempFolder data;
    // LOCALAPPDATA points at a fresh folder before DebugLogPath is read back below.
    MivoTest::EnvGuard localAppData("LOCALAPPDATA", data.Path());
    EXPECT_TRUE(IsNavigationAllowed(GS::UniString(kLong + "/ok")));
    EXPECT_FALSE(IsNavigationAllowed(GS::UniString("http://" + kBare + "/x")));
    const std::string log = MivoTest::ReadFile(DebugLogPath());
    // Each refusal is logged as a line ending "] nav blocked [S4]: " and the address.
    EXPECT_NE(log.find("] nav blocked [S4]: http://" + kBare + "/x\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(kLong + "/ok"), std::string::npos) << log; // allowed targets are not logged
}

TEST(ServiceUrls, PanelAddressAndPageUrlTest) {
    EXPECT_EQ(PanelUrl().Utf8(), kLong + "/api/plugin/ui?v=1.0.0");
    // Stricter than the navigation filter: only https service addresses with a path starting "/"
    // pass, so a bare base, a relative path and an empty string are refused.
    const UrlCase cases[] = {
        {kLong + "/", true},
        {kShort + "/pricing", true},
        {kLong, false}, // the bare base without "/"
        {kShort, false},
        {"http://" + kBare + "/pricing", false},
        {"https://example.com/", false},
        {kShort + ".example.com/", false},
        {"/relative", false},
        {"", false},
    };
    for (const UrlCase& c : cases)
        EXPECT_EQ(IsServicePageUrl(GS::UniString(c.url)), c.allowed) << "'" << c.url << "'";
}

} // namespace
