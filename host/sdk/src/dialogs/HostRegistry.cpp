// Live windows and controls, the page observer and the page functions the host defined.

#include <algorithm>
#include <mutex>
#include <vector>

#include "dialogs/HostHooks.hpp"
#include "dialogs/WebView.hpp"

namespace DG::Host {

namespace {

// One mutex guards every field: both lists, the observer and the page-function table.
struct Registry {
    std::mutex mutex;
    std::vector<ModelessBase*> windows;
    std::vector<BrowserBase*> browsers;
    PageObserver* observer = nullptr;
    std::map<std::string, PageFunction> pageFunctions;
};

Registry& TheRegistry() {
    // Allocated and never deleted, so the registry is still there for code that runs during static
    // destruction.
    static Registry* registry = new Registry();
    return *registry;
}

// Removes every copy of the pointer; removing one that is not in the list does nothing.
template <typename T> void Remove(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

void RefreshAllPages() {
    // GetBrowsers returns a copy, so the mutex is not held while each view refreshes.
    for (BrowserBase* browser : GetBrowsers())
        browser->GetWebView().RefreshPageFunctions();
}

} // namespace

// The default observer ignores every event, so a subclass overrides only what it needs.
PageObserver::~PageObserver() = default;
void PageObserver::ScriptRun(BrowserBase&, const std::string&) {}
void PageObserver::PageLoaded(BrowserBase&, const std::string&, bool) {}
void PageObserver::NavigationRefused(BrowserBase&, const std::string&) {}
void PageObserver::ObjectCalled(BrowserBase&, const std::string&, const std::string&, const std::string&) {}
void PageObserver::ObjectCallFailed(BrowserBase&, const std::string&, const std::string&) {}
void PageObserver::Console(BrowserBase&, const std::string&) {}
void PageObserver::PageError(BrowserBase&, const std::string&) {}

void RegisterWindow(ModelessBase* window) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.windows.push_back(window);
}

void UnregisterWindow(ModelessBase* window) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Remove(r.windows, window);
}

void RegisterBrowser(BrowserBase* browser) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.browsers.push_back(browser);
}

void UnregisterBrowser(BrowserBase* browser) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Remove(r.browsers, browser);
}

// These getters return copies, so callers can iterate while other threads register or unregister.
std::vector<ModelessBase*> GetModelessWindows() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.windows;
}

std::vector<BrowserBase*> GetBrowsers() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.browsers;
}

void SetPageObserver(PageObserver* observer) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.observer = observer;
}

PageObserver* CurrentPageObserver() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.observer;
}

// A name that already exists is replaced. The lock is released before refreshing, so each view can
// read the new table.
void DefinePageFunction(const std::string& name, PageFunction function) {
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.pageFunctions[name] = std::move(function);
    }
    RefreshAllPages();
}

// After the table is cleared, the refresh removes the functions from every open page.
void RemovePageFunctions() {
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.pageFunctions.clear();
    }
    RefreshAllPages();
}

// A copy lets callers invoke functions without holding the registry lock.
std::map<std::string, PageFunction> PageFunctions() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.pageFunctions;
}

// These helpers only pass on to the browser's current view; their results are whatever that view
// answers.
bool EvaluateInPage(BrowserBase& browser, const std::string& code, std::string* resultJson,
                    std::string* error) {
    return browser.GetWebView().Evaluate(code, resultJson, error);
}

std::string GetPageSource(BrowserBase& browser) {
    return browser.GetWebView().PageSource();
}

bool HasScriptObject(BrowserBase& browser, const std::string& name) {
    return browser.GetWebView().HasObject(name);
}

bool CallObjectFunction(BrowserBase& browser, const std::string& object, const std::string& function,
                        GS::Ref<HostScript::Base> arguments) {
    return browser.GetWebView().CallObjectFunction(object, function, std::move(arguments));
}

} // namespace DG::Host
