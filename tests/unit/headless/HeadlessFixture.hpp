#pragma once
// A palette with one browser control, built from this test program's own dialog resource 100, and
// helpers that run the library's main loop until something happened.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DG/Browser.hpp"
#include "DG/Dialog.hpp"
#include "DG/HostControl.hpp"
#include "GS/Guid.hpp"
#include "JS/Values.hpp"

namespace HeadlessTest {

// The resource module of this program (its embedded test resources).
RS::ModuleRef TestResources();

class RecordingBrowser : public DG::Browser {
public:
    using DG::Browser::Browser;

    bool OnBeforeNavigate(const GS::UniString& url) override {
        asked.push_back(url.Utf8());
        for (const std::string& prefix : refused)
            if (url.Utf8().compare(0, prefix.size(), prefix) == 0) return false;
        return true;
    }
    void URLChanged(const GS::UniString& url) override { changes.push_back(url.Utf8()); }
    void OnLoadError(const GS::UniString& url, std::int32_t code) override {
        loadErrors.push_back(url.Utf8() + " " + std::to_string(code));
    }
    void NewTabRequested(const GS::UniString& url) override { newTabs.push_back(url.Utf8()); }

    std::vector<std::string> refused; // prefixes answered false
    std::vector<std::string> asked;
    std::vector<std::string> changes;
    std::vector<std::string> loadErrors;
    std::vector<std::string> newTabs;
};

class TestPalette : public DG::Palette, public DG::PanelObserver {
public:
    TestPalette();
    ~TestPalette() override;

    void OnCloseRequest(const DG::PanelCloseRequestEvent& ev, bool* accepted) override;
    void OnResize(const DG::PanelResizeEvent& ev) override;

    RecordingBrowser browser;
    bool acceptClose = true;
    int closeRequests = 0;
    int resizes = 0;
};

// Records what the pages report.
class PageLog : public DG::Host::PageObserver {
public:
    PageLog() { DG::Host::SetPageObserver(this); }
    ~PageLog() override { DG::Host::SetPageObserver(nullptr); }

    void ScriptRun(DG::BrowserBase&, const std::string& script) override { scripts.push_back(script); }
    void PageLoaded(DG::BrowserBase&, const std::string& url, bool failed) override {
        loads.push_back(url + (failed ? " (failed)" : ""));
    }
    void NavigationRefused(DG::BrowserBase&, const std::string& url) override { refused.push_back(url); }
    void Console(DG::BrowserBase&, const std::string& text) override { console.push_back(text); }
    void PageError(DG::BrowserBase&, const std::string& text) override { errors.push_back(text); }
    void ObjectCallFailed(DG::BrowserBase&, const std::string& fn, const std::string& what) override {
        failedCalls.push_back(fn + ": " + what);
    }

    std::vector<std::string> scripts, loads, refused, console, errors, failedCalls;
};

// Runs the built-in queue until `done` holds or `timeout` passed; answers `done()`.
bool RunUntil(const std::function<bool()>& done,
              std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Runs the queue until nothing has been queued for `quiet`.
void RunQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(50));

// Loads `url` in the browser and runs the loop until the page is there.
bool LoadAndWait(DG::BrowserBase& browser, PageLog& log, const std::string& url);

// A script object with one function that records every argument it receives.
struct Recorder {
    GS::Ref<JS::Object> object;
    std::vector<GS::Ref<JS::Base>> calls;
    explicit Recorder(const char* objectName = "sketchup", const char* functionName = "record");
};

// Writes `html` to a file in `folder` and answers its file URL.
std::string WritePage(const std::string& folder, const std::string& name, const std::string& html);

} // namespace HeadlessTest
