// The page's `sketchup` functions in the real module: what the page and the add-on's files see.

#include <algorithm>

#include "PanelFixture.hpp"

using namespace PanelTest;

namespace {

class BridgeFunctions : public PanelFixture {
protected:
    // After a fatal failure while opening the panel, the rest is skipped. Clearing console and
    // scripts leaves each test only what its own calls produce.
    void SetUp() override {
        PanelFixture::SetUp();
        OpenServedPanel(false);
        if (HasFatalFailure()) return;
        pages.console.clear();
        pages.scripts.clear();
    }

    // Runs `call` in the page and waits until the add-on has handled it.
    void PageCalls(const std::string& call) {
        // Counts the add-on's calls before running the script and waits until one more appears, so
        // the handler has run before the test looks.
        const std::size_t before = pages.calls.size();
        Eval(call);
        ASSERT_TRUE(RunUntil([&] { return pages.calls.size() > before; })) << call;
        Settle();
    }

    // Keeps only lines starting with "set" or "receive", the page functions the add-on calls.
    std::vector<std::string> PageHeard() const {
        std::vector<std::string> heard;
        for (const std::string& line : pages.console)
            if (line.rfind("set", 0) == 0 || line.rfind("receive", 0) == 0) heard.push_back(line);
        return heard;
    }
};

TEST_F(BridgeFunctions, PanelReadyTellsLanguageThenVersion) {
    PageCalls("sketchup.panelReady()");
    // Language comes first, then version. Each script checks with typeof first, so a page without
    // the function does not throw.
    EXPECT_EQ(PageHeard(), (std::vector<std::string>{"setLanguage \"en\"", "setBridgeInfo \"1.0.0\""}));
    EXPECT_EQ(pages.scripts,
              (std::vector<std::string>{"if(typeof setLanguage==='function')setLanguage(\"en\")",
                                        "if(typeof setBridgeInfo==='function')setBridgeInfo(\"1.0.0\")"}));
    // Extra arguments are ignored and the call is answered again, adding two lines for four in
    // all.
    PageCalls("sketchup.panelReady('ignored', 3)");
    EXPECT_EQ(PageHeard().size(), 4u);
}

TEST_F(BridgeFunctions, ChangeLanguageAcceptsOnlyTheFourCodes) {
    const std::string logBefore = Log();
    // Eight refused forms: another code, empty, a number, null, no argument, an array, an object,
    // and a trailing space.
    for (const char* call :
         {"sketchup.changeLanguage('de')", "sketchup.changeLanguage('')", "sketchup.changeLanguage(5)",
          "sketchup.changeLanguage(null)", "sketchup.changeLanguage()", "sketchup.changeLanguage(['pl'])",
          "sketchup.changeLanguage({code: 'pl'})", "sketchup.changeLanguage('pl ')"})
        PageCalls(call);
    // A refused code leaves no trace: no page call, no language file, no log line.
    EXPECT_TRUE(PageHeard().empty()) << PageHeard().front();
    EXPECT_FALSE(MivoTest::FileExists(DataFile("lang.txt")));
    EXPECT_EQ(Log(), logBefore);
    EXPECT_TRUE(pages.failedCalls.empty())
        << pages.failedCalls.front(); // wrong kinds end inside the function

    // Case is ignored: "PL" is stored and sent as lowercase "pl".
    PageCalls("sketchup.changeLanguage('PL')");
    EXPECT_EQ(PageHeard(), std::vector<std::string>{"setLanguage \"pl\""});
    EXPECT_EQ(MivoTest::ReadFile(DataFile("lang.txt")), "pl");
    PageCalls("sketchup.panelReady()");
    // at(1), because at(0) is the setLanguage from the change just above.
    EXPECT_EQ(PageHeard().at(1), "setLanguage \"pl\"");
    Settle();
    EXPECT_EQ(pages.loads.size(), 1u); // the page is not reloaded
}

TEST_F(BridgeFunctions, LanguageMenuGoesThroughThePage) {
    // Choosing the menu item reaches the page as setLanguage and is saved the same way, and the
    // check mark moves to item 4.
    ASSERT_EQ(host.ChooseMenuItem(kMenu, 4), 0);
    EXPECT_EQ(PageHeard(), std::vector<std::string>{"setLanguage \"es\""});
    EXPECT_EQ(MivoTest::ReadFile(DataFile("lang.txt")), "es");
    EXPECT_TRUE(host.IsMenuItemChecked(kMenu, 4));
    EXPECT_FALSE(host.IsMenuItemChecked(kMenu, 2));
}

TEST_F(BridgeFunctions, OpenUrlHandsOnlyServicePagesToTheBrowser) {
    const std::string bare = MIVO_TEST_SERVICE_BARE;
    const std::string accepted[] = {"https://www." + bare + "/pricing?plan=pro", "https://" + bare + "/"};
    // Refused URLs: plain http, another host, the origin with no path, a lookalike host ending
    // elsewhere, a relative path, empty, and an uppercase scheme. An array and a number follow.
    const std::string refused[] = {"http://www." + bare + "/pricing",
                                   "https://example.com/",
                                   "https://" + bare,
                                   "https://www." + bare + ".example.com/",
                                   "/relative",
                                   "",
                                   "HTTPS://www." + bare + "/"};
    for (const std::string& url : refused)
        PageCalls("sketchup.openUrl(" + std::string("'") + url + "')");
    PageCalls("sketchup.openUrl(['https://" + bare + "/'])");
    PageCalls("sketchup.openUrl(42)");
    for (const std::string& url : accepted)
        PageCalls("sketchup.openUrl('" + url + "')");

    // Waits for the two accepted URLs, then pauses and reads again so that a late refused URL
    // would show. Both lists are sorted because order is not asserted.
    std::vector<std::string> calls = browserOpener.WaitForCalls(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // anything more would show by now
    calls = browserOpener.Calls();
    std::sort(calls.begin(), calls.end());
    std::vector<std::string> expected = {"[" + accepted[0] + "]\n", "[" + accepted[1] + "]\n"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(pages.failedCalls.empty()) << pages.failedCalls.front();
}

TEST_F(BridgeFunctions, LogoutSignsOutThenReloads) {
    ServeOnline("after logout");
    PageCalls("sketchup.logout()");
    ASSERT_TRUE(WaitForConsole("loaded after logout"));
    // Logout reloads the same panel URL as a second load, and the bridge is defined again
    // afterwards.
    EXPECT_EQ(pages.loads.size(), 2u);
    EXPECT_EQ(pages.loads.back(), PanelUrl());
    EXPECT_EQ(Eval("typeof sketchup.logout"), "\"function\"");
}

TEST_F(BridgeFunctions, FunctionsOfLaterWorkAcceptAnyArgument) {
    // Functions for later work must take any argument without a failed call or a page error.
    for (const char* call : {"sketchup.captureView()", "sketchup.downloadResult({a: 1})",
                             "sketchup.previewResult(1, 2)", "sketchup.openVideoExternal(null)",
                             "sketchup.apiRequest('not an array')", "sketchup.apiRequest([1, 2])"})
        PageCalls(call);
    EXPECT_TRUE(pages.failedCalls.empty()) << pages.failedCalls.front();
    EXPECT_TRUE(pages.errors.empty()) << pages.errors.front();
}

} // namespace
