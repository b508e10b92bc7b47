// The Windows add-on module loaded by the host stand-in through its two exports, with the recording
// browser standing in for the page. Runs inside service/in-service-namespace (WinHTTP reaches the
// stand-in as the service host) with a fake xdg-open first on PATH, which Wine's browser launcher
// runs for the shell's "open" and which writes the address it got to MIVO_BROWSER_LOG.

#include <gtest/gtest.h>

#include <windows.h>

#include <dpapi.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DG/HostControl.hpp"
#include "HostApp.hpp"
#include "ServiceControl.hpp"
#include "WindowsTestSupport.hpp"

namespace {

using namespace std::chrono_literals;
using MivoWinTest::ReadFile;
using MivoWinTest::ScopedEnv;
using MivoWinTest::ServiceControl;
using MivoWinTest::TempDir;

constexpr std::int16_t kMenu = 32500;

// The page's side: every navigation and every script the add-on runs, in order.
class RecordingPage : public DG::Host::PageObserver {
public:
    void ScriptRun(DG::BrowserBase&, const std::string& script) override {
        std::lock_guard<std::mutex> lock(mutex);
        scripts.push_back(script);
    }
    void PageLoaded(DG::BrowserBase&, const std::string& url, bool) override {
        std::lock_guard<std::mutex> lock(mutex);
        loads.push_back(url);
    }
    void NavigationRefused(DG::BrowserBase&, const std::string& url) override {
        std::lock_guard<std::mutex> lock(mutex);
        failures.push_back("navigation refused: " + url);
    }
    void ObjectCallFailed(DG::BrowserBase&, const std::string& function, const std::string& what) override {
        std::lock_guard<std::mutex> lock(mutex);
        failures.push_back(function + ": " + what);
    }

    std::vector<std::string> Scripts() {
        std::lock_guard<std::mutex> lock(mutex);
        return scripts;
    }
    std::vector<std::string> Loads() {
        std::lock_guard<std::mutex> lock(mutex);
        return loads;
    }
    std::vector<std::string> Failures() {
        std::lock_guard<std::mutex> lock(mutex);
        return failures;
    }

private:
    std::mutex mutex;
    std::vector<std::string> scripts, loads, failures;
};

// What the system's data protection opens the blob to, with that entropy; empty when it does not.
std::string Unprotect(const std::string& blob, const std::string& entropy) {
    DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
    DATA_BLOB extra{static_cast<DWORD>(entropy.size()),
                    reinterpret_cast<BYTE*>(const_cast<char*>(entropy.data()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return "";
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return plain;
}

// A Windows path as a forward-slashed file URL, the way the add-on builds one.
std::string FileUrl(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return "file:///" + path;
}

class WindowsAddOn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ServiceControl::Available()) << "run inside service/in-service-namespace";
        ASSERT_FALSE(MivoWinTest::GetEnv("MIVO_TEST_MODULE").empty());
        ASSERT_FALSE(MivoWinTest::GetEnv("MIVO_BROWSER_LOG").empty());
        std::remove(MivoWinTest::GetEnv("MIVO_BROWSER_LOG").c_str()); // what an earlier run was asked
        // Page loads and page calls run on the host's main loop.
        DG::Host::SetTaskPoster([this](DG::Host::Task task) {
            host.PostTask(std::move(task));
            return true;
        });
        DG::Host::SetPageObserver(&page);
        ASSERT_TRUE(host.Load(MivoWinTest::GetEnv("MIVO_TEST_MODULE"))) << host.Error();
    }
    void TearDown() override {
        // The module stays in memory (it asked to): close the project so its palette goes.
        if (host.IsOpen()) host.SendProjectEvent(64);
        host.RunUntilQuiet(50ms, 2s);
        host.Shutdown();
        DG::Host::SetPageObserver(nullptr);
        DG::Host::SetTaskPoster(nullptr);
    }

    std::string Log() { return ReadFile(data.Path() + "\\Mivo\\ArchiCAD\\debug.log"); }
    bool LogHas(const std::string& text) { return Log().find(text) != std::string::npos; }
    std::string BrowserLog() { return ReadFile(MivoWinTest::GetEnv("MIVO_BROWSER_LOG")); }

    // Runs the main loop until `done` holds or the time is up.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        return host.RunUntil(done, limit);
    }

    std::string Failures() {
        std::string text;
        for (const std::string& f : page.Failures())
            text += f + "\n";
        return text;
    }

    DG::BrowserBase* PanelBrowser() {
        const std::vector<DG::BrowserBase*> browsers = DG::Host::GetBrowsers();
        return browsers.empty() ? nullptr : browsers.front();
    }

    TempDir data;
    TempDir temp;
    ScopedEnv localAppData{"LOCALAPPDATA", data.Path()};
    ScopedEnv tmp{"TMP", temp.Path()};
    ScopedEnv tempVar{"TEMP", temp.Path()};
    ServiceControl service;
    RecordingPage page;
    MivoHost::HostApp host;
};

TEST_F(WindowsAddOn, SignInStoresTheTokenUnderDataProtectionAndAnApiAnswerReachesThePageExactly) {
    ASSERT_TRUE(service.Reset());

    // Open the panel: the service answers the probe, so its page loads; nobody is signed in, so the
    // sign-in page opens in the system browser.
    EXPECT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    ASSERT_TRUE(RunUntil([&] { return !page.Loads().empty(); }, 10s)) << Log() << Failures();
    EXPECT_EQ(page.Loads().front(), "https://www.mivo.test/api/plugin/ui?v=1.0.0");
    ASSERT_TRUE(RunUntil([&] { return BrowserLog().find("/device?request=") != std::string::npos; }, 20s))
        << "browser log: " << BrowserLog() << "\ndebug log:\n"
        << Log();
    EXPECT_EQ(BrowserLog().rfind("https://www.mivo.test/device?request=", 0), 0u) << BrowserLog();
    EXPECT_TRUE(LogHas("Palette: open (NOT logged in) -> start login thread"));
    EXPECT_TRUE(LogHas("Login: browser opened"));

    // The user approves at the service; the next poll stores the token.
    const std::string token = service.Approve();
    ASSERT_FALSE(token.empty());
    ASSERT_TRUE(RunUntil([&] { return LogHas("Login: APPROVED, token saved"); }, 30s)) << Log();
    const std::string blob = ReadFile(data.Path() + "\\Mivo\\ArchiCAD\\token.dat");
    ASSERT_FALSE(blob.empty());
    EXPECT_EQ(blob.find(token), std::string::npos) << "the token is not stored in plain text";
    EXPECT_EQ(Unprotect(blob, "VOVizavu.Mivo.token.v1"), token)
        << "the system's blob, with the add-on's entropy";
    EXPECT_EQ(Unprotect(blob, "other"), "");
    EXPECT_EQ(Log().find(token), std::string::npos) << "the token is never logged";

    // The menu now reads signed in.
    EXPECT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    EXPECT_TRUE(LogHas("Palette: open (logged in)")) << Log();

    // The page asks for the credits; the service's answer comes back as the exact page call.
    ASSERT_TRUE(service.Queue(
        R"({"path":"/api/credits","status":200,"body":"{\"credits\":7,\"note\":\"say \\\"hi\\\"\\n\\\\ \u017c\"}"})"));
    DG::BrowserBase* browser = PanelBrowser();
    ASSERT_NE(browser, nullptr);
    auto request = GS::Ref<JS::Array>(new JS::Array());
    for (const char* item : {"/api/credits", "{}", "r-7", "GET"})
        request->AddItem(GS::Ref<JS::Base>(new JS::Value(item)));
    const std::size_t before = page.Scripts().size();
    ASSERT_TRUE(DG::Host::CallObjectFunction(*browser, "sketchup", "apiRequest", request));
    const std::string expected =
        "if(typeof receiveApiResponse==='function')receiveApiResponse(\"r-7\","
        "\"{\\\"credits\\\":7,\\\"note\\\":\\\"say \\\\\\\"hi\\\\\\\"\\\\n\\\\\\\\ \xC5\xBC\\\"}\")";
    ASSERT_TRUE(RunUntil(
        [&] {
            const std::vector<std::string> scripts = page.Scripts();
            for (std::size_t i = before; i < scripts.size(); ++i)
                if (scripts[i].find("receiveApi") != std::string::npos) return true;
            return false;
        },
        20s))
        << Log();
    std::vector<std::string> answers;
    for (const std::string& script : page.Scripts())
        if (script.find("receiveApi") != std::string::npos) answers.push_back(script);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], expected);
    EXPECT_TRUE(page.Failures().empty());

    // The request went out with the stored token.
    bool sawCredits = false;
    for (const MivoWinTest::ReceivedRequest& r : service.Requests()) {
        if (r.target != "/api/credits") continue;
        sawCredits = true;
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(MivoWinTest::HeaderValue(r, "Authorization"), "Bearer " + token);
    }
    EXPECT_TRUE(sawCredits);
}

TEST_F(WindowsAddOn, AnUnreachableServiceShowsTheOfflinePageFromTheTemporaryFolder) {
    ASSERT_TRUE(service.Reset());
    ASSERT_TRUE(service.Queue(R"({"path":"*","status":500,"times":0})"));
    EXPECT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    ASSERT_TRUE(RunUntil([&] { return !page.Loads().empty(); }, 10s)) << Log() << Failures();
    const std::string path = temp.Path() + "\\mivo_panel\\offline.html";
    EXPECT_EQ(page.Loads().front(), FileUrl(path));
    EXPECT_NE(ReadFile(path).find("<h1>No connection</h1>"), std::string::npos);
    EXPECT_TRUE(LogHas("panel: offline -> splash"));

    // The page's retry button, with the service still failing: the page is written and loaded again.
    DG::BrowserBase* browser = PanelBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(DG::Host::CallObjectFunction(*browser, "sketchup", "retryPanel", GS::Ref<JS::Base>()));
    ASSERT_TRUE(RunUntil([&] { return page.Loads().size() >= 2; }, 10s));
    EXPECT_EQ(page.Loads()[1], FileUrl(path));

    // panelReady answers with the language and the version.
    ASSERT_TRUE(DG::Host::CallObjectFunction(*browser, "sketchup", "panelReady", GS::Ref<JS::Base>()));
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const std::string& s : page.Scripts())
                if (s.find("setBridgeInfo(") != std::string::npos) return true;
            return false;
        },
        5s));
    const std::vector<std::string> scripts = page.Scripts();
    ASSERT_GE(scripts.size(), 2u);
    EXPECT_EQ(scripts[scripts.size() - 2], "if(typeof setLanguage==='function')setLanguage(\"en\")");
    EXPECT_EQ(scripts.back(), "if(typeof setBridgeInfo==='function')setBridgeInfo(\"1.0.0\")");
}

} // namespace
