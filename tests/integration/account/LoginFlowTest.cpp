// The sign-in flow against the stand-in, with a short wait between polls: the whole exchange with a
// real approval, then each way the flow can end, steered by queued answers.

#include <future>
#include <regex>

#include "AccountFixture.hpp"
#include "account/DeviceLogin.hpp"
#include "account/Logout.hpp"
#include "account/TokenStore.hpp"
#include "net/MivoHttp.hpp"
#include "net/ServiceHost.hpp"
#include "os/Files.hpp"

namespace AccountTest {
namespace {

using namespace std::chrono_literals;
// Wait handed to RunDeviceLogin between polls. The logged t= value still grows by 5 per poll with
// this wait and with the 50ms one, so cases run in milliseconds and keep the same log lines.
constexpr std::chrono::milliseconds kShortWait = 5ms;

// Copied into a std::string so it can be joined with + when URLs and regex patterns are built.
std::string Host() {
    return ServiceHost;
}

// A queued JSON reply for the init path; Poll reuses it and only swaps the path and the repeat
// count.
MivoTest::StandInAnswer Init(int status, const std::string& body) {
    MivoTest::StandInAnswer answer;
    answer.path = "/api/plugin/auth/init";
    answer.status = status;
    answer.headers = {{"Content-Type", "application/json"}};
    answer.body = body;
    return answer;
}

// The three values are pasted in raw with no JSON escaping, so they must hold no quote or
// backslash; "&", "=" and spaces pass, as the poll-target test uses.
std::string InitBody(const std::string& requestId, const std::string& code, const std::string& authUrl) {
    return "{\"requestId\":\"" + requestId + "\",\"codeVerifier\":\"" + code + "\",\"authUrl\":\"" + authUrl +
           "\"}";
}

// times defaults to one answer; SixtyPollsWithoutAnEndingGiveUp queues it with 0 and that single
// answer then serves all 60 polls.
MivoTest::StandInAnswer Poll(const std::string& body, int status = 200, int times = 1) {
    MivoTest::StandInAnswer answer = Init(status, body);
    answer.path = "/api/plugin/auth/poll";
    answer.times = times;
    return answer;
}

// The service closes the connection without a reply; the cases below expect the client to log this
// as err=-7003 status=0.
MivoTest::StandInAnswer Dropped(const std::string& path) {
    MivoTest::StandInAnswer answer;
    answer.path = path;
    answer.closeWithoutReply = true;
    return answer;
}

using LoginFlowTest = AccountFixture;

// Runs the whole flow against the service's own approval, with a 50ms wait between polls.
TEST_F(LoginFlowTest, ApprovalOnTheSignInPageStoresTheTokenForNinetyDays) {
    // Runs on its own thread so this thread can watch the opener, approve the request and then
    // wait for the result.
    auto flow = std::async(std::launch::async, [] { return RunDeviceLogin(50ms); });

    const std::vector<std::string> calls = browser.WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    const std::string url = OpenedUrl(calls[0]);
    std::smatch match;
    // The captured request id is what Approve needs to find the pending request.
    ASSERT_TRUE(
        std::regex_match(url, match, std::regex("https://" + Host() + "/device\\?request=(req_\\w+)")))
        << url;
    const std::string requestId = match[1];

    // A few polls see the request still pending before the person approves it.
    ASSERT_TRUE(WaitFor([&] { return RequestsTo("/api/plugin/auth/poll").size() >= 2; }, 10s));
    // Approve returns the token the service hands over on the next poll, so the flow can be
    // checked to store exactly this text.
    const std::string token = standIn.Approve(requestId);
    ASSERT_FALSE(token.empty());
    ASSERT_EQ(flow.wait_for(20s), std::future_status::ready);
    // Taken after the flow has finished but before get(); the token was saved no later than this,
    // which bounds its expiry stamp from above.
    const std::int64_t savedBy = MivoOs::NowSeconds();
    EXPECT_TRUE(flow.get());

    EXPECT_EQ(LoadToken().Utf8(), token);
    EXPECT_TRUE(IsLoggedIn());
    // 7776000 is 90 × 86400, so expiry − 90 days is the save time; the two checks allow it up to
    // 30 seconds before savedBy.
    const std::int64_t expiry = std::stoll(MivoTest::ReadFile(DataFile("token.exp")));
    EXPECT_LE(expiry - 7776000, savedBy);
    EXPECT_GE(expiry - 7776000, savedBy - 30);

    const std::vector<std::string> lines = LogLines("Login: ");
    ASSERT_GE(lines.size(), 7u) << LogText();
    // Fixed opening: start, init, the URL as opened, the browser line; then pending polls, the
    // approving poll and the saved line.
    const std::vector<std::string> opening(lines.begin(), lines.begin() + 4);
    EXPECT_EQ(opening, (std::vector<std::string>{"Login: start", "Login: init err=0 status=200",
                                                 "Login: authUrl=" + url, "Login: browser opened"}));
    // Line i holds poll number i−4. Example with 7 lines: only index 4 runs here (t=0 pending),
    // index 5 is t=5*(7−6)=5 approved, index 6 the saved line.
    for (std::size_t i = 4; i + 2 < lines.size(); ++i)
        EXPECT_EQ(lines[i], "Login: poll t=" + std::to_string(5 * (i - 4)) + " err=0 status=200 st=pending");
    EXPECT_EQ(lines[lines.size() - 2],
              "Login: poll t=" + std::to_string(5 * (lines.size() - 6)) + " err=0 status=200 st=approved");
    EXPECT_EQ(lines.back(), "Login: APPROVED, token saved (len=" + std::to_string(token.size()) + ")");
    EXPECT_EQ(LogText().find(token), std::string::npos) << "the token is never logged";

    const auto inits = RequestsTo("/api/plugin/auth/init");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0].method, "POST");
    EXPECT_EQ(inits[0].body, "{\"deviceName\":\"ARCHICAD (Mivo)\"}");
    EXPECT_EQ(HeaderValue(inits[0], "Content-Type"), "application/json");
    EXPECT_EQ(HeaderValue(inits[0], "Authorization"), "<none>");
    const auto polls = RequestsTo("/api/plugin/auth/poll");
    // Every line except the four opening ones and the final saved line is a poll; 7 lines mean 2
    // poll requests.
    ASSERT_EQ(polls.size(), lines.size() - 5);
    for (const auto& poll : polls) {
        EXPECT_EQ(poll.method, "GET");
        // Request id and code go into the query as given, and the code issued by the service is
        // lowercase hex.
        EXPECT_TRUE(std::regex_match(
            poll.target, std::regex("/api/plugin/auth/poll\\?id=" + requestId + "&code=[0-9a-f]+")))
            << poll.target;
        EXPECT_EQ(poll.body, "");
        EXPECT_EQ(HeaderValue(poll, "Authorization"), "<none>");
    }
}

// The same flow, but approved through the page's own POST rather than Approve, and then ended by a
// logout.
TEST_F(LoginFlowTest, ApprovingOnThePageSignsInAndLogoutRevokesThatToken) {
    auto flow = std::async(std::launch::async, [] { return RunDeviceLogin(50ms); });
    const std::vector<std::string> calls = browser.WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    const std::string url = OpenedUrl(calls[0]);
    ASSERT_TRUE(WaitFor([&] { return !RequestsTo("/api/plugin/auth/poll").empty(); }, 10s));

    // What the page's Approve button sends.
    const std::string approveTarget = "/device/approve?request=" + url.substr(url.find("request=") + 8);
    short status = 0;
    GS::UniString html;
    // No body, no content type and no token, as the page sends it; 0 from the call and status 200
    // show the request went through.
    ASSERT_EQ(MivoHttp::SendTextRequest(GS::UniString("POST"), GS::UniString(approveTarget), std::string(),
                                        std::string(), GS::UniString(), status, html, 8000),
              0);
    EXPECT_EQ(status, 200);
    EXPECT_NE(html.Utf8().find(">approved<"), std::string::npos) << html.Utf8();

    ASSERT_EQ(flow.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(flow.get());
    ASSERT_TRUE(IsLoggedIn());

    // A revoke status of 200 proves the stored token is the very one the page's approval issued.
    PerformLogout();
    EXPECT_EQ(LogLines("Logout: "), std::vector<std::string>{"Logout: revoke status=200"})
        << "the service knew the token the page approved";
    EXPECT_FALSE(IsLoggedIn());
    EXPECT_FALSE(MivoTest::FileExists(DataFile("token.dat")));
}

// Table-driven endings: each case queues its replies, runs the flow and checks the result, the
// log, the stored token and the opener.
TEST_F(LoginFlowTest, Endings) {
    const std::string okUrl = "https://" + Host() + "/device?request=r1";
    const std::string okInit = InitBody("r1", "c1", okUrl);
    const std::string start = "Login: start";
    const std::string authLine = "Login: authUrl=" + okUrl;
    const std::string opened = "Login: browser opened";
    struct Case {
        const char* name;
        std::vector<MivoTest::StandInAnswer> answers;
        bool result;
        std::vector<std::string> lines;
        std::string storedToken;
    };
    // Shows that 201 is taken like 200 while 300 and 404 end after the init line, that a missing
    // or empty token counts as no token, and that "APPROVED" in upper case, an empty status,
    // non-JSON, a dropped reply or a 503 all keep polling. In the non-ASCII case "tók€n" is 8
    // UTF-8 bytes, yet the log says len=5, one per character.
    const Case cases[] = {
        {"init 201 continues",
         {Init(201, okInit), Poll("{\"status\":\"approved\",\"token\":\"tok-201\"}")},
         true,
         {start, "Login: init err=0 status=201", authLine, opened,
          "Login: poll t=0 err=0 status=200 st=approved", "Login: APPROVED, token saved (len=7)"},
         "tok-201"},
        {"init 300 ends", {Init(300, okInit)}, false, {start, "Login: init err=0 status=300"}, ""},
        {"init 404 ends", {Init(404, okInit)}, false, {start, "Login: init err=0 status=404"}, ""},
        {"init without a reply ends",
         {Dropped("/api/plugin/auth/init")},
         false,
         {start, "Login: init err=-7003 status=0"},
         ""},
        {"init without authUrl ends",
         {Init(200, "{\"requestId\":\"r1\",\"codeVerifier\":\"c1\"}")},
         false,
         {start, "Login: init err=0 status=200", "Login: authUrl="},
         ""},
        {"approved without token",
         {Init(200, okInit), Poll("{\"status\":\"approved\"}")},
         false,
         {start, "Login: init err=0 status=200", authLine, opened,
          "Login: poll t=0 err=0 status=200 st=approved", "Login: approved but no token"},
         ""},
        {"approved with an empty token",
         {Init(200, okInit), Poll("{\"status\":\"approved\",\"token\":\"\"}")},
         false,
         {start, "Login: init err=0 status=200", authLine, opened,
          "Login: poll t=0 err=0 status=200 st=approved", "Login: approved but no token"},
         ""},
        {"expired",
         {Init(200, okInit), Poll("{\"status\":\"expired\"}")},
         false,
         {start, "Login: init err=0 status=200", authLine, opened,
          "Login: poll t=0 err=0 status=200 st=expired", "Login: expired"},
         ""},
        {"other answers keep it polling; the HTTP status of a poll is not tested",
         {Init(200, okInit), Poll("{\"status\":\"weird\"}"), Poll("{}"), Poll("{\"status\":\"APPROVED\"}"),
          Poll("not json", 503), Dropped("/api/plugin/auth/poll"),
          Poll("{\"status\":\"approved\",\"token\":\"t\"}", 500)},
         true,
         {start, "Login: init err=0 status=200", authLine, opened,
          "Login: poll t=0 err=0 status=200 st=weird",
          "Login: poll t=5 err=0 status=200 st=", "Login: poll t=10 err=0 status=200 st=APPROVED",
          "Login: poll t=15 err=0 status=503 st=", "Login: poll t=20 err=-7003 status=0 st=",
          "Login: poll t=25 err=0 status=500 st=approved", "Login: APPROVED, token saved (len=1)"},
         "t"},
        {"a non-ASCII token is saved as received",
         {Init(200, okInit), Poll("{\"status\":\"approved\",\"token\":\"tók€n\"}")},
         true,
         {start, "Login: init err=0 status=200", authLine, opened,
          "Login: poll t=0 err=0 status=200 st=approved", "Login: APPROVED, token saved (len=5)"},
         "tók€n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the log, queued replies, recorded requests and the token from the case before.
        Restart();
        for (const auto& answer : c.answers)
            ASSERT_TRUE(standIn.Queue(answer));
        // Opener calls are counted from before this case because Restart does not forget them.
        const std::size_t callsBefore = browser.Calls().size();
        EXPECT_EQ(RunDeviceLogin(kShortWait), c.result);
        EXPECT_EQ(LogLines("Login: "), c.lines) << LogText();
        EXPECT_EQ(LoadToken().Utf8(), c.storedToken);
        // Cases that end at init have two or three expected lines; only the ones that reach
        // polling have more.
        const bool polled = c.lines.size() > 3;
        EXPECT_EQ(RequestsTo("/api/plugin/auth/poll").empty(), !polled);
        if (polled) {
            // The first poll carries requestId and codeVerifier from the init reply, here r1 and
            // c1.
            EXPECT_EQ(RequestsTo("/api/plugin/auth/poll")[0].target, "/api/plugin/auth/poll?id=r1&code=c1");
            EXPECT_EQ(browser.WaitForCalls(callsBefore + 1).size(), callsBefore + 1);
        } else {
            // Gives a late opener call time to be recorded before asserting that none came.
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(browser.Calls().size(), callsBefore);
        }
        EXPECT_EQ(MivoTest::FileExists(DataFile("token.dat")), !c.storedToken.empty());
    }
}

// Checks which sign-in URLs from the init reply reach the opener; refused URLs are only logged,
// and polling goes on until the queued expired reply.
TEST_F(LoginFlowTest, ASignInPageOutsideTheServiceIsNotOpenedButTheFlowStillPolls) {
    struct Case {
        std::string url;
        bool opens;
    };
    // Only the first two open: https with the Host() form or the ServiceHostBare form, followed by
    // a path. Plain http, other hosts, a longer host name, user info, a port, no path, an
    // upper-case scheme, a leading blank and a javascript: prefix all stay closed.
    const Case cases[] = {
        {"https://" + Host() + "/device?request=r1", true},
        {"https://" + std::string(ServiceHostBare) + "/device", true},
        {"http://" + Host() + "/device?request=r1", false},
        {"https://evil.example/device", false},
        {"https://" + Host() + ".evil.example/device", false},
        {"https://" + Host() + "@evil.example/device", false},
        {"https://" + Host() + ":8443/device", false},
        {"https://" + Host(), false},
        {"HTTPS://" + Host() + "/device", false},
        {" https://" + Host() + "/device", false},
        {"javascript:alert(1)//https://" + Host() + "/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Restart();
        ASSERT_TRUE(standIn.Queue(Init(200, InitBody("r1", "c1", c.url))));
        ASSERT_TRUE(standIn.Queue(Poll("{\"status\":\"pending\"}")));
        ASSERT_TRUE(standIn.Queue(Poll("{\"status\":\"expired\"}")));
        const std::size_t callsBefore = browser.Calls().size();
        EXPECT_FALSE(RunDeviceLogin(kShortWait));
        // The authUrl line is logged even for a refused URL; only the browser line depends on it.
        std::vector<std::string> expected = {"Login: start", "Login: init err=0 status=200",
                                             "Login: authUrl=" + c.url};
        if (c.opens) expected.push_back("Login: browser opened");
        expected.push_back("Login: poll t=0 err=0 status=200 st=pending");
        expected.push_back("Login: poll t=5 err=0 status=200 st=expired");
        expected.push_back("Login: expired");
        EXPECT_EQ(LogLines("Login: "), expected);
        if (c.opens) {
            const auto calls = browser.WaitForCalls(callsBefore + 1);
            ASSERT_EQ(calls.size(), callsBefore + 1);
        } else {
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(browser.Calls().size(), callsBefore);
        }
    }
    // Every URL that was opened is one of the allowed ones.
    std::vector<std::string> opened;
    for (const std::string& call : browser.Calls())
        opened.push_back(OpenedUrl(call));
    // Sorted on both sides so the order of the calls does not matter; each allowed case opened
    // exactly once.
    std::sort(opened.begin(), opened.end());
    std::vector<std::string> allowed = {cases[0].url, cases[1].url};
    std::sort(allowed.begin(), allowed.end());
    EXPECT_EQ(opened, allowed);
}

// Shows that the poll target is built by plain joining, with no percent-encoding of the request id
// or the code.
TEST_F(LoginFlowTest, RequestIdAndCodeGoIntoThePollTargetUnchanged) {
    ASSERT_TRUE(standIn.Queue(Init(200, InitBody("a&b c", "x y&z=1", "https://" + Host() + "/device"))));
    ASSERT_TRUE(standIn.Queue(Poll("{\"status\":\"expired\"}")));
    EXPECT_FALSE(RunDeviceLogin(kShortWait));
    const auto polls = RequestsTo("/api/plugin/auth/poll");
    ASSERT_EQ(polls.size(), 1u);
    // "&", "=" and blanks from the values go into the query unchanged.
    EXPECT_EQ(polls[0].target, "/api/plugin/auth/poll?id=a&b c&code=x y&z=1");

    // Missing values leave their places empty.
    Restart();
    // An init reply with only authUrl still leads to polling, with nothing after id= and code=.
    ASSERT_TRUE(standIn.Queue(Init(200, "{\"authUrl\":\"https://" + Host() + "/device\"}")));
    ASSERT_TRUE(standIn.Queue(Poll("{\"status\":\"expired\"}")));
    EXPECT_FALSE(RunDeviceLogin(kShortWait));
    const auto bare = RequestsTo("/api/plugin/auth/poll");
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].target, "/api/plugin/auth/poll?id=&code=");
}

// Checks that the flow gives up on its own after 60 unanswered polls.
TEST_F(LoginFlowTest, SixtyPollsWithoutAnEndingGiveUp) {
    ASSERT_TRUE(standIn.Queue(Init(200, InitBody("r1", "c1", "https://" + Host() + "/device"))));
    // times 0 keeps this one pending reply answering every poll.
    ASSERT_TRUE(standIn.Queue(Poll("{\"status\":\"pending\"}", 200, 0)));
    EXPECT_FALSE(RunDeviceLogin(kShortWait));
    const std::vector<std::string> lines = LogLines("Login: ");
    // 4 opening lines, 60 poll lines and the timeout line: 65 in all.
    ASSERT_EQ(lines.size(), 4u + 60u + 1u) << LogText();
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(lines[4 + i], "Login: poll t=" + std::to_string(5 * i) + " err=0 status=200 st=pending");
    EXPECT_EQ(lines.back(), "Login: timeout");
    // Exactly 60 requests: no further poll is sent after the timeout.
    EXPECT_EQ(RequestsTo("/api/plugin/auth/poll").size(), 60u);
    EXPECT_FALSE(IsLoggedIn());
}

} // namespace
} // namespace AccountTest
