// Navigations of the headless browser: every one passes the before-navigation notification, whether
// the host asked for it or the page started it, and a refused one leaves the page where it was.

#include <sys/stat.h>

#include "HeadlessFixture.hpp"
#include "TestSupport.hpp"

using namespace HeadlessTest;

namespace {

// Each test gets a fresh temporary folder for its pages, a log of page events and a palette whose
// browser is the one under test.
class Navigation : public ::testing::Test {
protected:
    MivoTest::TempFolder folder;
    PageLog log;
    TestPalette palette;

    std::string Evaluate(const std::string& code) {
        std::string json, error;
        // The result comes back as JSON text, so a string arrives with its quotes, as in
        // "\"home\""; a failed evaluation fails the test with the engine's message but still
        // returns whatever json holds.
        EXPECT_TRUE(DG::Host::EvaluateInPage(palette.browser, code, &json, &error)) << error;
        return json;
    }
};

} // namespace

TEST_F(Navigation, RefusedLoadUrlLeavesThePageWhereItWas) {
    const std::string home = WritePage(folder.Path(), "home.html", "<script>var marker = 'home';</script>");
    ASSERT_TRUE(LoadAndWait(palette.browser, log, home));
    // URLs starting with an entry of refused are turned away at the before-navigation
    // notification.
    palette.browser.refused = {"https://elsewhere.example"};
    // LoadURL succeeds even for a navigation that will be refused, because the refusal only comes
    // later through the loop, so the test waits on log.refused instead.
    ASSERT_TRUE(palette.browser.LoadURL(GS::UniString("https://elsewhere.example/x")));
    ASSERT_TRUE(RunUntil([&] { return log.refused.size() == 1; }));
    // After the refusal, the URL, the page's script state and the load count are still those of
    // home, while asked shows that the notification did see the refused address.
    EXPECT_EQ(palette.browser.GetURL().Utf8(), home);
    EXPECT_EQ(Evaluate("marker"), "\"home\"");
    EXPECT_EQ(palette.browser.asked.back(), "https://elsewhere.example/x");
    EXPECT_EQ(log.loads.size(), 1u);
}

TEST_F(Navigation, PageSetLocationIsAskedAndCanBeRefused) {
    const std::string home = WritePage(folder.Path(), "home.html", "<script>var marker = 'home';</script>");
    const std::string next = WritePage(folder.Path(), "next.html", "<script>var marker = 'next';</script>");
    ASSERT_TRUE(LoadAndWait(palette.browser, log, home));

    palette.browser.refused = {"http://"};
    for (const char* assignment :
         {"location.href = 'http://plain.example/'", "window.location = 'http://plain.example/a'",
          "location.assign('http://plain.example/b')"}) {
        // Counting from the size before each assignment lets each refusal be waited for
        // separately.
        const std::size_t before = log.refused.size();
        Evaluate(assignment);
        ASSERT_TRUE(RunUntil([&] { return log.refused.size() > before; })) << assignment;
        EXPECT_EQ(Evaluate("marker"), "\"home\"") << assignment;
    }
    EXPECT_EQ(palette.browser.GetURL().Utf8(), home);

    // The reference resolves against home's file URL to the next.html written beside it; the load
    // count reaching only 2 shows that the refused attempts added no loads.
    Evaluate("location.href = 'next.html'"); // relative to the page
    ASSERT_TRUE(RunUntil([&] { return log.loads.size() == 2; }));
    EXPECT_EQ(palette.browser.GetURL().Utf8(), next);
    EXPECT_EQ(palette.browser.asked.back(), next);
    EXPECT_EQ(Evaluate("marker"), "\"next\"");
    // changes lists only pages actually reached, in order, so no refused address appears in it.
    EXPECT_EQ(palette.browser.changes, (std::vector<std::string>{home, next}));
}

// Expected order: the head's inline script, then the external file, then the body script, which
// already sees the title, then the DOMContentLoaded and load listeners. The commented-out script
// and the JSON block must not run, and nothing may be logged as an error.
TEST_F(Navigation, ScriptsRunInDocumentOrderWithExternalOnesAndLoadEventsLast) {
    MivoTest::WriteFile(folder / "lib.js", "order.push('external');");
    const std::string url =
        WritePage(folder.Path(), "order.html",
                  "<html><head><title>Ordered</title><script>var order = ['first'];"
                  "window.addEventListener('load', () => order.push('load'));"
                  "document.addEventListener('DOMContentLoaded', () => order.push('ready'));</script>"
                  "<script src=\"lib.js\"></script>"
                  "<!-- <script>order.push('commented');</script> -->"
                  "<script type=\"application/json\">{\"not\": \"code\"}</script>"
                  "</head><body><script>order.push(document.title)</script></body></html>");
    ASSERT_TRUE(LoadAndWait(palette.browser, log, url));
    EXPECT_EQ(Evaluate("order"), "[\"first\",\"external\",\"Ordered\",\"ready\",\"load\"]");
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(Navigation, MissingFileIsALoadErrorWithAnEmptyPageThatStillHasTheObjects) {
    Recorder recorder;
    palette.browser.RegisterAsynchJSObject(recorder.object);
    const std::string url = "file://" + folder.Path() + "/missing.html";
    // A missing file still counts as a load, marked "(failed)", reported once with code 1, and
    // leaves an empty page at that URL in which registered objects are still defined.
    ASSERT_TRUE(LoadAndWait(palette.browser, log, url));
    EXPECT_EQ(log.loads.back(), url + " (failed)");
    EXPECT_EQ(palette.browser.loadErrors, (std::vector<std::string>{url + " 1"}));
    EXPECT_EQ(palette.browser.GetURL().Utf8(), url);
    EXPECT_EQ(Evaluate("typeof sketchup.record"), "\"function\"");
}

TEST_F(Navigation, FileUrlsWithEncodedCharactersAndDataUrls) {
    ::mkdir((folder / "with space").c_str(), 0700);
    MivoTest::WriteFile(folder / "with space/p\xC3\xA9.html", "<script>var where = 'encoded';</script>");
    // The file name is written as raw bytes on disk, so the percent-encoded space and UTF-8 bytes
    // of the URL must be decoded to find it.
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "file://" + folder.Path() + "/with%20space/p%C3%A9.html"));
    EXPECT_EQ(Evaluate("where"), "\"encoded\"");

    // Both the percent-encoded and the base64 form of a data URL are decoded and run as pages, and
    // the second load replaces the first page's d.
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "data:text/html,%3Cscript%3Evar d%3D1%3C/script%3E"));
    EXPECT_EQ(Evaluate("d"), "1");
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "data:text/html;base64,PHNjcmlwdD52YXIgZD0yPC9zY3JpcHQ+"));
    EXPECT_EQ(Evaluate("d"), "2");
}

TEST_F(Navigation, UnsupportedSchemeIsALoadError) {
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "ftp://example.com/"));
    // A scheme with no loader is code 2, unlike code 1 for a missing file.
    EXPECT_EQ(palette.browser.loadErrors, (std::vector<std::string>{"ftp://example.com/ 2"}));
}

TEST_F(Navigation, WindowOpenAsksForANewTabAndOpensNothing) {
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "about:blank"));
    Evaluate("window.open('https://www.mivo.test/account')");
    // window.open only reports the address through newTabs; nothing loads, so the count stays at
    // the one about:blank load.
    EXPECT_EQ(palette.browser.newTabs, (std::vector<std::string>{"https://www.mivo.test/account"}));
    EXPECT_EQ(log.loads.size(), 1u);
}

TEST_F(Navigation, PageStubsCoverWhatPagesCommonlyTouch) {
    ASSERT_TRUE(LoadAndWait(palette.browser, log, "about:blank"));
    // localStorage hands the stored number back as the string "1", and location.protocol of
    // about:blank is "about:".
    EXPECT_EQ(Evaluate("const el = document.getElementById('status'); el.textContent = 'Ready';"
                       "el.classList.add('on'); localStorage.setItem('k', 1);"
                       "[window === globalThis, document.getElementById('status').textContent, "
                       "el.classList.contains('on'),"
                       " localStorage.getItem('k'), btoa('Mivo'), atob('TWl2bw=='), location.protocol]"),
              "[true,\"Ready\",true,\"1\",\"TWl2bw==\",\"Mivo\",\"about:\"]");
}
