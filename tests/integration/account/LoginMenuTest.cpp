// The sign-in as a person meets it: the real module loaded by the host stand-in, the menu command,
// the browser asked to open the service's sign-in page, approval there, the real 5-second polls.

#include <regex>
#include <sstream>

#include "AccountFixture.hpp"
#include "HostApp.hpp"
#include "account/TokenStore.hpp"
#include "net/MivoHttp.hpp"
#include "net/ServiceHost.hpp"

namespace AccountTest {
namespace {

using namespace std::chrono_literals;
constexpr std::int16_t kMenu = 32500;
const char kSignedOut[] = "Palette: open (NOT logged in) -> start login thread";
const char kSignedIn[] = "Palette: open (logged in)";

std::string NewestModule() {
    return MivoTest::ModuleFiles(MIVO_TEST_MODULES).rbegin()->second;
}

std::size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

std::string RequestIdOf(const std::string& url) {
    std::smatch match;
    if (!std::regex_match(url, match,
                          std::regex("https://" + std::string(ServiceHost) + "/device\\?request=(.+)")))
        return std::string();
    return match[1];
}

class LoginMenuTest : public AccountFixture {
protected:
    // Seconds between the log lines that begin with the two texts, by their time stamps.
    long long SecondsBetween(const std::string& first, const std::string& second) const {
        return StampOf(second) - StampOf(first);
    }
    long long StampOf(const std::string& start) const {
        std::istringstream in(LogText());
        for (std::string line; std::getline(in, line);) {
            const auto close = line.find("] ");
            if (close != std::string::npos && line.compare(close + 2, start.size(), start) == 0)
                return std::atoll(line.c_str() + 1);
        }
        ADD_FAILURE() << "no line " << start;
        return 0;
    }
};

TEST_F(LoginMenuTest, FromTheMenuCommandToAStoredToken) {
    MivoHost::HostApp host;
    ASSERT_TRUE(host.Load(NewestModule())) << host.Error();
    ASSERT_FALSE(IsLoggedIn());
    EXPECT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    EXPECT_EQ(Count(LogLines(), kSignedOut), 1u) << LogText();

    const std::vector<std::string> calls = browser.WaitForCalls(1, 15s);
    ASSERT_EQ(calls.size(), 1u) << LogText();
    const std::string url = OpenedUrl(calls[0]);
    const std::string requestId = RequestIdOf(url);
    ASSERT_FALSE(requestId.empty()) << url;

    // The page the browser was sent to is the service's real sign-in page for this device.
    short status = 0;
    GS::UniString page;
    ASSERT_EQ(MivoHttp::SendTextRequest(GS::UniString("GET"), GS::UniString(url.substr(url.find("/device"))),
                                        std::string(), std::string(), GS::UniString(), status, page, 8000),
              0);
    EXPECT_EQ(status, 200);
    EXPECT_NE(page.Utf8().find("ARCHICAD (Mivo)"), std::string::npos);
    EXPECT_NE(page.Utf8().find(">pending<"), std::string::npos);

    // The person approves after the first poll has seen the request pending.
    ASSERT_TRUE(WaitFor([&] { return !RequestsTo("/api/plugin/auth/poll").empty(); }, 15s));
    const std::string token = standIn.Approve(requestId);
    ASSERT_FALSE(token.empty());

    const std::string approved = "Login: APPROVED, token saved (len=" + std::to_string(token.size()) + ")";
    ASSERT_TRUE(WaitFor([&] { return Count(LogLines(), approved) == 1; }, 20s)) << LogText();
    EXPECT_EQ(LoadToken().Utf8(), token);

    // Polls came one wait of 5 seconds apart.
    const std::vector<std::string> lines = LogLines("Login: ");
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Login: start");
    EXPECT_EQ(lines[2], "Login: authUrl=" + url);
    EXPECT_EQ(lines[3], "Login: browser opened");
    EXPECT_EQ(lines[4], "Login: poll t=0 err=0 status=200 st=pending");
    EXPECT_GE(SecondsBetween("Login: browser opened", "Login: poll t=0 "), 4);
    EXPECT_GE(SecondsBetween("Login: poll t=0 ", "Login: poll t=5 "), 4);

    // Signed in now: the next command starts no flow.
    EXPECT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    EXPECT_EQ(Count(LogLines(), kSignedIn), 1u);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Count(LogLines(), "Login: start"), 1u);
    EXPECT_EQ(RequestsTo("/api/plugin/auth/init").size(), 1u);
    host.Shutdown();
}

TEST_F(LoginMenuTest, OneFlowAtATimeAndANewOneAfterItEnded) {
    MivoHost::HostApp host;
    ASSERT_TRUE(host.Load(NewestModule())) << host.Error();
    EXPECT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    EXPECT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    EXPECT_EQ(Count(LogLines(), kSignedOut), 2u);

    std::vector<std::string> calls = browser.WaitForCalls(1, 15s);
    ASSERT_EQ(calls.size(), 1u);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Count(LogLines(), "Login: start"), 1u);
    EXPECT_EQ(RequestsTo("/api/plugin/auth/init").size(), 1u);
    EXPECT_EQ(browser.Calls().size(), 1u);

    // The request expires at the service; the flow learns it at its next poll and ends.
    const std::string firstId = RequestIdOf(OpenedUrl(calls[0]));
    ASSERT_TRUE(standIn.Expire(firstId));
    ASSERT_TRUE(WaitFor([&] { return Count(LogLines(), "Login: expired") == 1; }, 15s)) << LogText();
    std::this_thread::sleep_for(1s); // the thread clears its flag right after its last line

    EXPECT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    calls = browser.WaitForCalls(2, 15s);
    ASSERT_EQ(calls.size(), 2u) << LogText();
    EXPECT_EQ(Count(LogLines(), "Login: start"), 2u);
    EXPECT_EQ(RequestsTo("/api/plugin/auth/init").size(), 2u);

    // End the second flow too, so nothing runs past the test.
    std::string secondId;
    for (const std::string& call : calls)
        if (RequestIdOf(OpenedUrl(call)) != firstId) secondId = RequestIdOf(OpenedUrl(call));
    ASSERT_TRUE(standIn.Expire(secondId));
    ASSERT_TRUE(WaitFor([&] { return Count(LogLines(), "Login: expired") == 2; }, 15s)) << LogText();
    EXPECT_FALSE(IsLoggedIn());
    host.Shutdown();
}

} // namespace
} // namespace AccountTest
