#pragma once
// What a browser control needs from the engine behind it: the headless backend (JavaScriptCore, no
// display) on POSIX, the recording backend (no script engine) on Windows.

#include <memory>
#include <string>

#include "DG/Browser.hpp"

namespace DG {

class WebView {
public:
    virtual ~WebView();

    // Schedules a navigation on the main loop (the owner's OnBeforeNavigate decides when it runs).
    virtual bool Load(const std::string& url) = 0;
    virtual bool Execute(const std::string& script) = 0;
    virtual bool Register(GS::Ref<HostScript::Object> object) = 0;

    virtual std::string CurrentUrl() const = 0;
    virtual std::string PageSource() const = 0;
    virtual bool HasObject(const std::string& name) const = 0;
    virtual bool Evaluate(const std::string& code, std::string* resultJson, std::string* error) = 0;
    // Page functions were defined or removed: bring the current page up to date.
    virtual void RefreshPageFunctions() = 0;
    // A page's call of a function of a registered object, made on the host's behalf: runs later on
    // the main loop. False when the backend cannot (its pages call for themselves) or there is no
    // such function.
    virtual bool CallObjectFunction(const std::string& object, const std::string& function,
                                    GS::Ref<HostScript::Base> arguments);
};

std::unique_ptr<WebView> CreateWebView(BrowserBase& owner);

} // namespace DG
