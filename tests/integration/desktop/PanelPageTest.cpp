// The panel in the desktop host: the service stand-in's page over HTTPS in WebKit with the add-on's
// `sketchup` object, frames and other pages without it, and a 20 MB answer reaching the page intact.

#include <glib.h>

#include "DG/Desktop.hpp"
#include "DesktopFixture.hpp"
#include "GS/UniString.hpp"
#include "account/TokenStore.hpp"

using namespace DesktopTest;

namespace {

class PanelPage : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        ASSERT_TRUE(StartService()) << service->Error();
    }

    bool ConsoleHas(const std::string& prefix) const {
        for (const std::string& line : pages.console)
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::string ConsoleLine(const std::string& prefix) const {
        for (const std::string& line : pages.console)
            if (line.rfind(prefix, 0) == 0) return line;
        return std::string();
    }
};

TEST_F(PanelPage, ServicePageOverHttpsFindsTheTenFunctions) {
    OpenPanel();
    EXPECT_EQ(PanelBrowser()->GetURL().Utf8(), ServiceUrl("/api/plugin/ui?v=1.0.0"));
    EXPECT_EQ(Eval("location.protocol"), "\"https:\"");
    EXPECT_EQ(Eval("Object.keys(sketchup)"),
              R"(["panelReady","changeLanguage","openUrl","apiRequest","captureView","logout",)"
              R"("downloadResult","previewResult","openVideoExternal","retryPanel"])");
    EXPECT_EQ(Eval("Object.values(sketchup).filter((f) => typeof f === 'function').length"), "10");
    // The stand-in's page started as it does in any host: it asked the add-on who it talks to.
    ASSERT_TRUE(RunUntil([&] {
        for (const std::string& s : pages.scripts)
            if (s == "if(typeof setBridgeInfo==='function')setBridgeInfo(\"1.0.0\")") return true;
        return false;
    }));
    EXPECT_EQ(pages.calls.front(), "sketchup.panelReady");
    EXPECT_EQ(Eval("document.getElementById('status').textContent"), "\"Add-on 1.0.0 connected.\"");
    EXPECT_TRUE(pages.errors.empty()) << pages.errors.front();
}

TEST_F(PanelPage, CertificateOfAnotherAuthorityIsNotTrusted) {
    OpenPanel();
    // A second stand-in answers for the service now, with a certificate of another authority than the
    // one the development setting names.
    MivoTest::ServiceStandIn other(false);
    ASSERT_TRUE(other.Started()) << other.Error();
    MivoTest::EnvGuard elsewhere("MIVO_SERVICE_CONNECT_TO", other.ConnectTo());
    const std::size_t before = pages.loads.size();
    ASSERT_TRUE(
        PanelBrowser()->LoadURL(GS::UniString("https://" + std::string(MIVO_TEST_SERVICE_BARE) + "/x")));
    ASSERT_TRUE(RunUntil([&] { return pages.loads.size() > before; }));
    EXPECT_EQ(pages.loads.back(), "https://" + std::string(MIVO_TEST_SERVICE_BARE) + "/x (failed)");
    ASSERT_FALSE(pages.errors.empty());
    EXPECT_NE(pages.errors.back().find("certificate"), std::string::npos) << pages.errors.back();
}

TEST_F(PanelPage, FramesAndRefusedPagesGetNothing) {
    const std::string bare = MIVO_TEST_SERVICE_BARE;
    // Each frame tells the top page what it sees; the one of another origin also tries to reach the
    // host's message handler directly, as a hostile frame would.
    const std::string probe =
        "<script>"
        "const h = window.webkit && webkit.messageHandlers && webkit.messageHandlers.mivoHost;"
        "if (h) "
        "h.postMessage('[\"call\",\"0123456789abcdef0123456789abcdef\",\"sketchup\",\"logout\",0]\\n');"
        "parent.postMessage(location.protocol + ' ' + typeof sketchup + ' ' + typeof receiveCapture, '*');"
        "</script>";
    Serve("/frame-other", "<!DOCTYPE html><html><body>" + probe + "</body></html>");
    Serve("/frame-same", "<!DOCTYPE html><html><body>" + probe + "</body></html>");
    std::string quoted; // for an attribute
    for (char c : probe)
        quoted += c == '"' ? std::string("&quot;") : std::string(1, c);
    const std::string top = "<!DOCTYPE html><html><head><title>frames</title><script>"
                            "addEventListener('message', (e) => console.log('frame: ' + e.data));"
                            "</script></head><body>"
                            "<a id='away' href='https://example.com/away'>Elsewhere</a>"
                            "<iframe src='https://" +
                            bare +
                            "/frame-other'></iframe>"
                            "<iframe src='/frame-same'></iframe>"
                            "<iframe srcdoc=\"" +
                            quoted + "\"></iframe></body></html>";
    Serve("/api/plugin/ui", top, 2); // the add-on's probe, then the page
    DG::Host::DefinePageFunction("receiveCapture", [](const std::string&) { return std::string(); });
    OpenPanel();

    ASSERT_TRUE(RunUntil([&] {
        int frames = 0;
        for (const std::string& line : pages.console)
            frames += line.rfind("frame: ", 0) == 0;
        return frames == 3;
    })) << "not every frame reported: "
        << testing::PrintToString(pages.console);
    Settle();
    std::vector<std::string> frames;
    for (const std::string& line : pages.console)
        if (line.rfind("frame: ", 0) == 0) frames.push_back(line);
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(frames, (std::vector<std::string>{"frame: about: undefined undefined",
                                                "frame: https: undefined undefined",
                                                "frame: https: undefined undefined"}));
    EXPECT_EQ(Eval("typeof sketchup + ' ' + typeof receiveCapture"), "\"object function\"");
    // A message without the top page's key reached nothing.
    EXPECT_TRUE(pages.calls.empty()) << pages.calls.front();

    // A link to another site: the click is refused and logged, the page and its object stay.
    std::string clicked, error;
    ASSERT_TRUE(DG::Desktop::ClickInPage(*PanelBrowser(), "away", &clicked, &error)) << error;
    EXPECT_EQ(clicked, "Elsewhere");
    ASSERT_TRUE(RunUntil([&] { return Logged("nav blocked [S4]: https://example.com/away"); }));
    Settle();
    EXPECT_EQ(pages.refused, std::vector<std::string>{"https://example.com/away"});
    EXPECT_EQ(PanelBrowser()->GetURL().Utf8(), ServiceUrl("/api/plugin/ui?v=1.0.0"));
    EXPECT_EQ(Eval("typeof sketchup"), "\"object\"");
    EXPECT_TRUE(pages.calls.empty());
}

TEST_F(PanelPage, TwentyMegabyteAnswerArrivesByteIdentical) {
    const std::string token = service->IssueToken();
    ASSERT_FALSE(token.empty());
    SaveToken(GS::UniString(token), 30); // the module reads the same files
    // The page hashes what it received.
    Serve("/api/plugin/ui",
          "<!DOCTYPE html><html><head><script>"
          "async function receiveApiResponse(id, body) {"
          "  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(body));"
          "  const hex = Array.from(new Uint8Array(digest)).map((b) => b.toString(16).padStart(2, "
          "'0')).join('');"
          "  console.log('received ' + id + ' ' + body.length + ' ' + hex);"
          "}"
          "function receiveApiError(id, message) { console.log('error ' + id + ' ' + message); }"
          "</script></head><body></body></html>",
          2);
    OpenPanel();
    // Every kind of character a JSON text can carry raw, quotes and backslashes, repeated to 20 MB.
    const std::string unit =
        "{\"k\":\"ABCxyz019+/=\\\"\\\\ \xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80 \xE2\x80\xA8\xE2\x80\xA9\"} ";
    std::string body;
    body.reserve(20u << 20);
    while (body.size() < (20u << 20))
        body += unit;
    MivoTest::StandInAnswer answer;
    answer.path = "/api/credits";
    answer.body = body;
    answer.headers = {{"Content-Type", "application/json"}};
    ASSERT_TRUE(service->Queue(answer));
    Eval("sketchup.apiRequest(['/api/credits', '', 'big', 'GET'])");
    ASSERT_TRUE(RunUntil([&] { return ConsoleHas("received big") || ConsoleHas("error big"); },
                         std::chrono::seconds(60)));
    gchar* expected = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                                  reinterpret_cast<const guchar*>(body.data()), body.size());
    glong units = 0; // the page's length counts UTF-16 code units
    g_free(g_utf8_to_utf16(body.c_str(), static_cast<glong>(body.size()), nullptr, &units, nullptr));
    EXPECT_EQ(ConsoleLine("received big"), "received big " + std::to_string(units) + " " + expected);
    g_free(expected);
}

} // namespace
