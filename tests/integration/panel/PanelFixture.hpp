#pragma once
// The real add-on module in the host stand-in with the headless browser, a private service stand-in
// and fresh data and temporary folders. Pages and scripts are watched through the browser library.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DG/Browser.hpp"
#include "DG/Dialog.hpp"
#include "DG/HostControl.hpp"
#include "FakeXdgOpen.hpp"
#include "HostApp.hpp"
#include "ServiceStandIn.hpp"
#include "TestSupport.hpp"

namespace PanelTest {

constexpr std::int16_t kMenu = 32500;

// What the pages of the module's browser did, on the main thread.
class PageRecorder : public DG::Host::PageObserver {
public:
    PageRecorder() { DG::Host::SetPageObserver(this); }
    ~PageRecorder() override { DG::Host::SetPageObserver(nullptr); }

    void ScriptRun(DG::BrowserBase&, const std::string& script) override { scripts.push_back(script); }
    void PageLoaded(DG::BrowserBase&, const std::string& url, bool failed) override {
        loads.push_back(url + (failed ? " (failed)" : ""));
    }
    void NavigationRefused(DG::BrowserBase&, const std::string& url) override { refused.push_back(url); }
    void ObjectCalled(DG::BrowserBase&, const std::string& object, const std::string& function,
                      const std::string&) override {
        calls.push_back(object + "." + function);
    }
    void ObjectCallFailed(DG::BrowserBase&, const std::string& function, const std::string& what) override {
        failedCalls.push_back(function + ": " + what);
    }
    void Console(DG::BrowserBase&, const std::string& text) override { console.push_back(text); }
    void PageError(DG::BrowserBase&, const std::string& text) override { errors.push_back(text); }

    std::vector<std::string> scripts, loads, refused, calls, failedCalls, console, errors;
};

// The module built for the newest host API version.
std::string NewestModule();

// A service page stand-in that records in the console every call the add-on makes into it.
std::string RecordingPage(const std::string& marker = "page");

class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the service stand-in (routed to); false when it did not start.
    bool StartService();
    // Loads the newest module with the stand-in serving the panel page and opens the panel, as the
    // host does, until the page has loaded; signed in first when asked (a token the module will find).
    void OpenServedPanel(bool signedIn);
    // Points the add-on at a loopback port where nothing listens.
    void MakeServiceUnreachable();
    // The next `count` requests for the panel page (probe and page load alike) get this answer.
    void Answer(int status, const std::string& body = std::string(), int times = 1,
                std::vector<std::pair<std::string, std::string>> headers = {});
    // The probe answers 200 and the page load gets RecordingPage(marker).
    void ServeOnline(const std::string& marker = "page");

    std::string DataFile(const char* name) const { return data / (std::string("Mivo/ArchiCAD/") + name); }
    void MakeDataFolder() const;
    std::string Log() const { return MivoTest::ReadFile(DataFile("debug.log")); }
    std::string OfflinePath() const {
        return temp.Path() + "/mivo-" + std::to_string(::geteuid()) + "/mivo_panel/offline.html";
    }
    std::string PanelUrl() const;

    std::int32_t PaletteRef() const;
    bool IsOpen(); // palette message 7
    DG::BrowserBase* Browser() const;
    DG::ModelessBase* PaletteWindow() const;

    // Runs the host's loop until `done` holds (10 s at most).
    bool RunUntil(const std::function<bool()>& done);
    // Runs until `count` pages have loaded.
    bool WaitForLoads(std::size_t count);
    bool WaitForConsole(const std::string& line);
    // Runs the host's loop until nothing happened for a moment.
    void Settle();
    // Evaluates script in the current page; the JSON of the result.
    std::string Eval(const std::string& script);

    MivoTest::TempFolder data;
    MivoTest::EnvGuard localAppData{"LOCALAPPDATA", data.Path()};
    // Tokens are sealed under a per-user key; keep this test's key away from the real one.
    MivoTest::EnvGuard configHome{"XDG_CONFIG_HOME", data / "config"};
    MivoTest::TempFolder temp;
    MivoTest::EnvGuard tmpdir{"TMPDIR", temp.Path()};
    MivoTest::EnvGuard noRuntimeDir{"XDG_RUNTIME_DIR", std::nullopt}; // else the temporary folder is there
    // The sign-in the open command starts, and openUrl, hand addresses to it.
    MivoTest::FakeXdgOpen browserOpener;
    // No Save dialog may appear on a person's screen (downloadResult shows none without a display).
    MivoTest::EnvGuard noX11{"DISPLAY", std::nullopt};
    MivoTest::EnvGuard noWayland{"WAYLAND_DISPLAY", std::nullopt};
    std::optional<MivoTest::EnvGuard> unreachable;
    std::unique_ptr<MivoTest::ServiceStandIn> service;
    MivoHost::HostApp host;
    PageRecorder pages;
};

} // namespace PanelTest
