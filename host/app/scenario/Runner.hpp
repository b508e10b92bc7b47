#pragma once
// The scenario runner's state, shared by the host and page bindings.

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "HostApp.hpp"
#include "desktop/DesktopSession.hpp"
#include "scenario/HostViews.hpp"
#include "scenario/ScenarioOutput.hpp"
#include "scenario/ScenarioRunner.hpp"
#include "scenario/ScriptContext.hpp"

namespace MivoScenario {

class Runner {
public:
    using Clock = std::chrono::steady_clock;

    Runner(const Options& options, std::string dataFolder, std::string hostFolder);
    ~Runner();
    int Run();

    // ---- for the bindings ----
    MivoHost::HostApp host;
    ScriptContext script;
    PagePrinter printer{stdout};
    LogFollower log;
    HostViews views;
    const Options options;
    const std::string dataFolder;
    std::unique_ptr<MivoDesktop::DesktopSession> desktop; // in the desktop host
    int screenshotsTaken = 0;

    // Runs the main loop until `done` holds (false after `timeout`). Throws when the scenario's own
    // time is up, or when called inside a page callback.
    bool Wait(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Runs the main loop until the add-on is idle: nothing queued, no worker thread, quiet for 50 ms.
    bool WaitIdle(std::chrono::milliseconds timeout);
    // Host actions may not run inside a page callback (the page is in the middle of a call).
    void RequireOutsideCallback(const char* what) const;
    // The browser control showing the service's page (the one with a registered script object).
    DG::BrowserBase& PageBrowser() const;

    void RecordCheck(bool ok, const std::string& message, const std::string& detail,
                     const std::string& stack);
    // Calls the scenario's page function `name` with the page's arguments (JSON) and answers its JSON.
    std::string CallPageFunction(const std::string& name, const std::string& argumentsJson);
    void SetDispatcher(JSCValue* dispatcher);
    void Action(const std::string& text) const { std::printf("> %s\n", text.c_str()); }

private:
    std::string Location(const std::string& stack) const;

    Clock::time_point deadline;
    bool timedOut = false;
    int checksRun = 0;
    int checksFailed = 0;
    int callbackDepth = 0;
    JSCValue* dispatcher = nullptr;
};

void BindHost(Runner& runner, JSCValue* hostObject);
void BindPage(Runner& runner, JSCValue* pageNatives);
void BindService(Runner& runner, JSCValue* serviceNatives);
const char* ScenarioPreludeSource();

} // namespace MivoScenario
