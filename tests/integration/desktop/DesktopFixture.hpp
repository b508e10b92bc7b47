#pragma once
// The desktop host in a test: GTK windows and WebKit pages on the test's own virtual display (the
// tests run under host/app/desktop/with-xvfb), the host's loop running GTK's, a private service
// stand-in reached through the development routes, fresh data and temporary folders, and a fake
// system browser. The real add-on module is loaded by the tests that need it.

#include <chrono>
#include <functional>
#include <memory>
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
#include "desktop/DesktopSession.hpp"
#include "scenario/HostViews.hpp"

namespace DesktopTest {

constexpr std::int16_t kMenu = 32500;

// What the pages did, on the main thread.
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
                      const std::string& arguments) override {
        calls.push_back(object + "." + function);
        callArguments.push_back(arguments);
    }
    void ObjectCallFailed(DG::BrowserBase&, const std::string& function, const std::string& what) override {
        failedCalls.push_back(function + ": " + what);
    }
    void Console(DG::BrowserBase&, const std::string& text) override { console.push_back(text); }
    void PageError(DG::BrowserBase&, const std::string& text) override { errors.push_back(text); }

    std::vector<std::string> scripts, loads, refused, calls, callArguments, failedCalls, console, errors;
};

// The module built for the newest host API version.
std::string NewestModule();

class DesktopFixture : public ::testing::Test {
protected:
    // The display opens once per test program, before anything makes a JavaScript engine.
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Starts the service stand-in (routed to); false when it did not start.
    bool StartService();
    // Loads the module and opens the panel with the host's palette message (no sign-in starts).
    void OpenPanel();
    // A page for `path` at the stand-in, served `times` times (0: until cleared).
    void Serve(const std::string& path, const std::string& html, int times = 1);
    std::string ServiceUrl(const std::string& path) const;

    std::string DataFile(const char* name) const { return data / (std::string("Mivo/ArchiCAD/") + name); }
    std::string Log() const { return MivoTest::ReadFile(DataFile("debug.log")); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

    std::int32_t PaletteRef() const;
    DG::BrowserBase* PanelBrowser() const; // the browser with the sketchup object

    // Runs the host's loop until `done` holds (15 s at most).
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(15));
    void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
    bool WaitForConsole(const std::string& line);
    // Evaluates script in the panel's page; the JSON of the result (fails the test on an error).
    std::string Eval(const std::string& script);

    MivoTest::TempFolder data;
    MivoTest::EnvGuard localAppData{"LOCALAPPDATA", data.Path()};
    MivoTest::EnvGuard configHome{"XDG_CONFIG_HOME", data / "config"};
    MivoTest::TempFolder temp;
    MivoTest::EnvGuard tmpdir{"TMPDIR", temp.Path()};
    MivoTest::FakeXdgOpen browserOpener;
    std::unique_ptr<MivoTest::ServiceStandIn> service;
    MivoHost::HostApp host;
    std::unique_ptr<MivoDesktop::DesktopSession> desktop;
    std::unique_ptr<MivoScenario::HostViews> views;
    PageRecorder pages;
};

} // namespace DesktopTest
