// Every way a page in the panel can navigate goes through the add-on's filter: to a foreign host it is
// refused, logged, and the panel stays where it was.

#include "DesktopFixture.hpp"

using namespace DesktopTest;

namespace {

class Navigation : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        ASSERT_TRUE(StartService()) << service->Error();
        Serve("/api/plugin/ui", "<!DOCTYPE html><html><body>panel</body></html>", 2);
        OpenPanel();
    }
};

TEST_F(Navigation, ForeignTargetsAreRefusedAndLogged) {
    struct Case {
        const char* name;
        std::string html; // served at /nav/<name>; empty: a redirect
    };
    // The snippet between onLoad and end runs 50 ms after the page's load event.
    const std::string onLoad = "<script>addEventListener('load', () => setTimeout(() => {";
    const std::string end = "}, 50))</script>";
    const Case cases[] = {
        {"link", "<a id='l' href='https://example.com/link'>go</a>" + onLoad +
                     "document.getElementById('l').click();" + end},
        {"form",
         "<form id='f' method='post' action='https://example.com/form'><input name='a' value='1'></form>" +
             onLoad + "document.getElementById('f').submit();" + end},
        {"location", onLoad + "location.href = 'https://example.com/location';" + end},
        {"refresh", "<meta http-equiv='refresh' content='0;url=https://example.com/refresh'>"},
        {"redirect", ""},
        {"frame", "<iframe src='https://example.com/frame'></iframe>"},
        {"framescript",
         "<iframe srcdoc=\"<script>location.href='https://example.com/framescript'</script>\"></iframe>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/nav/") + c.name;
        if (c.html.empty()) {
            // The redirect is queued directly: Serve only sets a body and an HTML content type,
            // while this answer needs status 302 and a Location header.
            MivoTest::StandInAnswer redirect;
            redirect.path = path;
            redirect.status = 302;
            redirect.headers = {{"Location", std::string("https://example.com/") + c.name}};
            ASSERT_TRUE(service->Queue(redirect));
        } else {
            Serve(path, "<!DOCTYPE html><html><head><title>" + std::string(c.name) + "</title></head><body>" +
                            c.html + "</body></html>");
        }
        const std::string before = PanelBrowser()->GetURL().Utf8();
        ASSERT_TRUE(PanelBrowser()->LoadURL(GS::UniString(ServiceUrl(path))));
        const std::string blocked = std::string("nav blocked [S4]: https://example.com/") + c.name;
        ASSERT_TRUE(RunUntil([&] { return Logged(blocked); })) << "not refused";
        // After the log line, 300 ms more lets any late navigation show before the URL is checked.
        Settle(std::chrono::milliseconds(300));
        // Where the panel is now: the page that tried (a redirect never showed its page).
        const std::string expected = c.html.empty() ? before : ServiceUrl(path);
        EXPECT_EQ(PanelBrowser()->GetURL().Utf8(), expected);
        EXPECT_EQ(pages.refused.back(), std::string("https://example.com/") + c.name);
        // The refused navigation must leave the page's `sketchup` object in place.
        EXPECT_EQ(Eval("typeof sketchup"), "\"object\"");
    }
    // Across all cases, no recorded load, failed or not, reached example.com.
    for (const std::string& load : pages.loads)
        EXPECT_EQ(load.find("example.com"), std::string::npos) << load;
}

TEST_F(Navigation, NewWindowsDoNotOpen) {
    const std::size_t windows = DG::Host::GetModelessWindows().size();
    // window.open runs on the initial panel page, before /nav/blank is served or loaded.
    Eval("window.open('https://example.com/popup'); true");
    Serve("/nav/blank", "<!DOCTYPE html><a id='b' target='_blank' href='https://" +
                            std::string(MIVO_TEST_SERVICE_BARE) + "/x'>new</a>");
    ASSERT_TRUE(PanelBrowser()->LoadURL(GS::UniString(ServiceUrl("/nav/blank"))));
    // The click waits until the panel reports the new URL, so the link exists in the page.
    ASSERT_TRUE(RunUntil([&] { return PanelBrowser()->GetURL().Utf8() == ServiceUrl("/nav/blank"); }));
    Settle();
    Eval("document.getElementById('b').click(); true");
    Settle(std::chrono::milliseconds(300));
    // Neither window.open nor the target=_blank link added a modeless window or moved the panel.
    EXPECT_EQ(DG::Host::GetModelessWindows().size(), windows);
    EXPECT_EQ(PanelBrowser()->GetURL().Utf8(), ServiceUrl("/nav/blank"));
}

} // namespace
