#pragma once
// The host program's side of the dialog library: how it lends the library its main loop, finds the
// windows and browser controls add-ons created, acts as the user on them, and watches and drives the
// pages inside (scenario runners, tests). Add-ons do not use this header.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "DG/Browser.hpp"
#include "DG/Dialog.hpp"

namespace DG::Host {

// ---- the main loop ----------------------------------------------------------------------------

using Task = std::function<void()>;
// Posts a task to run later on the main thread, after the tasks posted before it; any thread may
// call it. Answers false when the loop refuses the task.
using TaskPoster = std::function<bool(Task)>;

// The library posts page calls, navigations and timer callbacks through `poster` from now on; an
// empty poster goes back to the built-in queue. Install it on the main thread before any page loads.
void SetTaskPoster(TaskPoster poster);
bool PostTask(Task task);
// Runs `task` on the main loop after about `delay` (page timers use this).
void PostDelayedTask(std::chrono::milliseconds delay, Task task);

// The built-in queue, for hosts that lend no loop: runs the tasks that are queued, waiting up to
// `maxWait` for the first one; answers how many ran. Main thread only.
std::size_t ProcessEvents(std::chrono::milliseconds maxWait);
// The thread that may use dialogs and pages: the first that calls SetMainThread, SetTaskPoster,
// ProcessEvents or creates a browser control. Before that, every thread counts as the main thread.
void SetMainThread();
bool OnMainThread();

// ---- windows and controls ------------------------------------------------------------------------

// Modeless windows and browser controls that exist now, oldest first.
std::vector<ModelessBase*> GetModelessWindows();
std::vector<BrowserBase*> GetBrowsers();

// ---- pages ------------------------------------------------------------------------------------------

// Told what happens in pages, on the main thread. Texts are UTF-8.
class PageObserver {
public:
    virtual ~PageObserver();
    // The add-on ran a script in the page (ExecuteJS).
    virtual void ScriptRun(BrowserBase& browser, const std::string& script);
    // A page finished loading (its scripts ran); `failed` for the empty page shown after a load error.
    virtual void PageLoaded(BrowserBase& browser, const std::string& url, bool failed);
    virtual void NavigationRefused(BrowserBase& browser, const std::string& url);
    // The page called a function of a registered object; `arguments` is the JSON form of what the
    // function receives (null for no arguments).
    virtual void ObjectCalled(BrowserBase& browser, const std::string& object, const std::string& function,
                              const std::string& arguments);
    // A registered function raised an exception (the call is abandoned, the page is not told).
    virtual void ObjectCallFailed(BrowserBase& browser, const std::string& function, const std::string& what);
    virtual void Console(BrowserBase& browser, const std::string& text);
    // An uncaught exception in the page's script, or a script that failed to load.
    virtual void PageError(BrowserBase& browser, const std::string& text);
};
void SetPageObserver(PageObserver* observer); // null: nobody listens

// A global function present in every page of every browser that has a registered object (the
// service's page), defined before the page's own scripts run. The page's arguments arrive as a JSON
// array; the answer is the JSON of the return value (empty: undefined). Replaces a definition of the
// same name; pages already shown get it at once.
using PageFunction = std::function<std::string(const std::string& argumentsJson)>;
void DefinePageFunction(const std::string& name, PageFunction function);
void RemovePageFunctions();

// Runs `code` in the browser's page now. On success answers true and the JSON of the result (empty
// for undefined or values JSON cannot carry); on an exception answers false and its text.
bool EvaluateInPage(BrowserBase& browser, const std::string& code, std::string* resultJson,
                    std::string* error);
// The page's HTML source as it was loaded (empty for a page that is only script state).
std::string GetPageSource(BrowserBase& browser);
// The script engine the pages run on (a JSCVirtualMachine* in the headless backend; null in the
// recording backend, which has none), for hosts that
// run scripts of their own beside the pages: a context made on it may call into pages and be called
// from them on the main thread.
void* GetScriptEngine();

// Whether a registered object of this name is present in the browser.
bool HasScriptObject(BrowserBase& browser, const std::string& name);

// Calls `function` of the registered object `object` as a page would, with `arguments` as the
// function receives them (empty: none; one value; a JS::Array for several). The call runs later on
// the main loop and is told to the page observer (ObjectCalled, or ObjectCallFailed when the function
// throws). For backends whose pages cannot call for themselves (the recording backend on Windows);
// answers false elsewhere and when there is no such object or function.
bool CallObjectFunction(BrowserBase& browser, const std::string& object, const std::string& function,
                        GS::Ref<HostScript::Base> arguments);

} // namespace DG::Host
