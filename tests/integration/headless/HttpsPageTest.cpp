// Pages fetched over HTTPS from the service stand-in: the page's scripts run with the registered
// object present, script files come from the same server, redirects pass the before-navigation
// notification, and an untrusted certificate is a load error unless the browser accepts it.

#include "HeadlessFixture.hpp"
#include "ServiceStandIn.hpp"
#include "TestSupport.hpp"

using namespace HeadlessTest;

namespace {

class HttpsPages : public ::testing::Test {
protected:
    MivoTest::ServiceStandIn service;
    PageLog log;
    TestPalette palette;

    void SetUp() override { ASSERT_TRUE(service.Started()) << service.Error(); }

    // Wraps a body as a UTF-8 HTML answer for one path. Only path, headers and body are set; every
    // other field keeps the StandInAnswer default.
    MivoTest::StandInAnswer Html(const std::string& path, const std::string& body) {
        MivoTest::StandInAnswer answer;
        answer.path = path;
        answer.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        answer.body = body;
        return answer;
    }

    // The result comes back as JSON text, so a string is quoted: document.title yields
    // "\"Service\"". A failed evaluation fails the test with the host's error, but whatever json
    // holds is still returned.
    std::string Evaluate(const std::string& code) {
        std::string json, error;
        EXPECT_TRUE(DG::Host::EvaluateInPage(palette.browser, code, &json, &error)) << error;
        return json;
    }
};

} // namespace

TEST_F(HttpsPages, PageAndItsScriptFileRunWithTheObjectPresent) {
    Recorder recorder;
    palette.browser.RegisterAsynchJSObject(recorder.object);
    // The inline script runs after app.js. So typeof started is "string" only if the script file
    // was fetched from the same server and ran first. location.host adds the page's own host to
    // the recorded text.
    ASSERT_TRUE(service.Queue(
        Html("/ui/page", "<title>Service</title><script src=\"app.js\"></script>"
                         "<script>sketchup.record(typeof started + ' ' + location.host)</script>")));
    MivoTest::StandInAnswer script;
    script.path = "/ui/app.js";
    script.headers = {{"Content-Type", "text/javascript"}};
    script.body = "var started = 'yes';";
    ASSERT_TRUE(service.Queue(script));

    ASSERT_TRUE(LoadAndWait(palette.browser, log, "https://www.mivo.test/ui/page"));
    EXPECT_EQ(palette.browser.GetURL().Utf8(), "https://www.mivo.test/ui/page");
    // Calls to the registered object arrive asynchronously, so the test waits for exactly one
    // before reading it.
    ASSERT_TRUE(RunUntil([&] { return recorder.calls.size() == 1; }));
    EXPECT_EQ(GS::DynamicCast<JS::Value>(recorder.calls[0])->GetString(), "string www.mivo.test");
    EXPECT_EQ(Evaluate("document.title"), "\"Service\"");
    // The streamed message is only built when the check fails, so front() is read only when errors
    // is non-empty.
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

// The first load answers /old with a 302 to the bare host's /new. Both the original URL and the
// redirect target must go through the before-navigation check.
TEST_F(HttpsPages, RedirectTargetsPassTheNavigationFilter) {
    MivoTest::StandInAnswer redirect;
    redirect.path = "/old";
    redirect.status = 302;
    redirect.headers = {{"Location", "https://mivo.test/new"}};
    ASSERT_TRUE(service.Queue(redirect));
    ASSERT_TRUE(service.Queue(Html("/new", "<script>var arrived = true</script>")));
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "https://www.mivo.test/old"));
    EXPECT_EQ(palette.browser.GetURL().Utf8(), "https://mivo.test/new");
    // asked holds each URL the browser offered to the filter, in order: the original request, then
    // the redirect target.
    EXPECT_EQ(palette.browser.asked,
              (std::vector<std::string>{"https://www.mivo.test/old", "https://mivo.test/new"}));
    EXPECT_EQ(Evaluate("arrived"), "true");

    // A refused redirect leaves the page where it was.
    redirect.headers = {{"Location", "https://elsewhere.example/"}};
    ASSERT_TRUE(service.Queue(redirect));
    // The browser's refused list is set before the reload. The 302 to the other host is then
    // stopped at the filter, and the log records the refused target with its trailing slash.
    palette.browser.refused = {"https://elsewhere.example"};
    ASSERT_TRUE(palette.browser.LoadURL(GS::UniString("https://www.mivo.test/old")));
    ASSERT_TRUE(RunUntil([&] { return log.refused.size() == 1; }));
    EXPECT_EQ(log.refused[0], "https://elsewhere.example/");
    EXPECT_EQ(palette.browser.GetURL().Utf8(), "https://mivo.test/new");
    EXPECT_EQ(Evaluate("arrived"), "true");
}

TEST_F(HttpsPages, UntrustedCertificateIsALoadErrorUnlessAccepted) {
    MivoTest::EnvGuard noTrust("MIVO_SERVICE_CA_FILE", std::nullopt);
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "https://www.mivo.test/api/plugin/ui"));
    // A load error is recorded as the URL, a space and the numeric error code.
    EXPECT_EQ(palette.browser.loadErrors,
              (std::vector<std::string>{"https://www.mivo.test/api/plugin/ui " +
                                        std::to_string(DG::kLoadErrorCertificate)}));

    // Returning true from OnCertificateError is what makes this browser accept the certificate and
    // load the page.
    struct Trusting : RecordingBrowser {
        using RecordingBrowser::RecordingBrowser;
        bool OnCertificateError(const GS::UniString&) override { return true; }
    };
    TestPalette other; // a second palette whose browser accepts the certificate
    Trusting trusting(other, 2);
    ASSERT_TRUE(service.Queue(Html("/accepted", "<script>var accepted = 1</script>")));
    // The trusting browser loads into the shared log. Only its own loadErrors list is checked.
    ASSERT_TRUE(LoadAndWait(trusting, log, "https://www.mivo.test/accepted"));
    EXPECT_TRUE(trusting.loadErrors.empty());
    std::string json, error;
    EXPECT_TRUE(DG::Host::EvaluateInPage(trusting, "accepted", &json, &error)) << error;
    EXPECT_EQ(json, "1");
}

TEST_F(HttpsPages, ServerUnreachableIsALoadError) {
    // The guard sends the connection to loopback port 1, so no server answers. The error is the
    // generic failure code, and the recorded URL keeps its query string.
    MivoTest::EnvGuard nowhere("MIVO_SERVICE_CONNECT_TO", std::string("127.0.0.1:1"));
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "https://www.mivo.test/api/plugin/ui?v=1.0.0"));
    EXPECT_EQ(palette.browser.loadErrors,
              (std::vector<std::string>{"https://www.mivo.test/api/plugin/ui?v=1.0.0 " +
                                        std::to_string(DG::kLoadErrorFailed)}));
}
