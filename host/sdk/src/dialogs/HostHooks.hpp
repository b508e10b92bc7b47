#pragma once
// State the host lends the dialog library (observer, page functions) and the registry of live
// windows and controls, shared between the dialog classes and the backends.

#include <map>
#include <string>

#include "DG/HostControl.hpp"

namespace DG::Host {

PageObserver* CurrentPageObserver();
// Copy of the page functions defined now.
std::map<std::string, PageFunction> PageFunctions();

// Adds the time from its construction to its destruction to one of the engine's costs.
class CostMeter {
public:
    enum class Kind { Script, Arguments };
    explicit CostMeter(Kind kind);
    ~CostMeter();
    CostMeter(const CostMeter&) = delete;
    CostMeter& operator=(const CostMeter&) = delete;

private:
    Kind kind;
    std::chrono::steady_clock::time_point wallStart;
    std::chrono::nanoseconds cpuStart;
};

void RegisterWindow(ModelessBase* window);
void UnregisterWindow(ModelessBase* window);
void RegisterBrowser(BrowserBase* browser);
void UnregisterBrowser(BrowserBase* browser);

} // namespace DG::Host
