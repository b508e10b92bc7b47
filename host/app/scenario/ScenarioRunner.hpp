#pragma once
// Runs a scenario file against an add-on module in the headless host (or the desktop host, with real
// windows and WebKit pages, under a display): the scenario plays the person
// at the host (menu, palette messages, project events, the front window) and the service's page
// (page functions, calls of the add-on's script object), and checks what happens. See README.md.

#include <string>

namespace MivoScenario {

struct Options {
    std::string module;       // the add-on module to load
    std::string scenario;     // the scenario file (JavaScript)
    int timeoutSeconds = 120; // for the whole scenario
    std::string dataFolder;   // LOCALAPPDATA for the add-on; empty: the environment's, else a fresh one
    bool desktop = false;     // in the desktop host: GTK windows, WebKit pages, the drawn model view
    std::string screenshots;  // desktop: where host.screenshot() writes (default: the current folder)
};

// Exit codes of a scenario run.
constexpr int kScenarioPassed = 0;
constexpr int kScenarioFailed = 1;   // a check failed, the scenario threw, or the module did not load
constexpr int kScenarioUsage = 2;    // bad options, unreadable scenario file
constexpr int kScenarioTimedOut = 3; // the scenario's time ran out

int RunScenario(const Options& options);

} // namespace MivoScenario
