// The headless browser control: every page is a fresh JavaScriptCore context in which the page's
// classic scripts run in order, after the prelude, the registered objects and the host's page
// functions. Navigations, page calls of registered functions and timers run as tasks of the host's
// main loop, one at a time.

#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <jsc/jsc.h>

#include "core/Utf8Text.hpp"
#include "dialogs/HostHooks.hpp"
#include "dialogs/WebView.hpp"
#include "headless/GuardedCall.hpp"
#include "headless/HtmlScripts.hpp"
#include "headless/PageFetch.hpp"
#include "headless/PagePrelude.hpp"
#include "headless/ScriptConversion.hpp"
#include "headless/Urls.hpp"

// JavaScriptCore's GLib library exports this (WebKit calls it under memory pressure: a full collection
// now) without declaring it. Weak: where it is missing, collection is left to the engine.
void jscContextGarbageCollect(JSCContext* context, bool sanitizeStack) __attribute__((weak));

namespace DG {

namespace {

using HostScript::Base;
using HostScript::Function;
using HostScript::Object;
using HostScript::Value;

// Every page context made in BuildPage, and the pointer handed out by GetScriptEngine, use this
// single machine. Nothing here ever releases it.
JSCVirtualMachine* SharedVirtualMachine() {
    // One engine instance for every page; contexts are cheap on it. Created on the main thread.
    static JSCVirtualMachine* vm = jsc_virtual_machine_new();
    return vm;
}

// Lets GLib sources the engine schedules for itself (garbage collection timers) run now and then.
void PumpEngineSources() {
    // At most 16 non-blocking iterations, stopping early once no source was ready, so a busy
    // engine cannot hold the main loop here.
    for (int i = 0; i < 16 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

// An empty type whose shared_ptr marks the view as alive. Tasks and natives hold weak_ptrs and do
// nothing once the destructor has reset it.
struct Alive {};

// Guarded calls whose literal texts total at least this many bytes (1 MiB) are followed by a full
// collection.
constexpr std::size_t kCollectAfterBytes = 1024 * 1024;
// A decoded literal buffer with more capacity than this is freed, not kept for the next Execute.
constexpr std::size_t kMaxKeptLiteral = 256 * 1024 * 1024;

class HeadlessWebView;

// What a native function of a page needs; owned by the engine (freed with the function).
struct NativeData {
    HeadlessWebView* view;
    std::weak_ptr<Alive> alive;
    // The page the function was made for. LiveView ignores calls once BuildPage has moved the
    // view's pageId on.
    std::uint64_t pageId;
    // Kept so the native can still return undefined after the view is gone.
    JSCContext* context;
    // For page functions, the name looked up in Host::PageFunctions at each call; for registered
    // functions, the member name used in error text.
    std::string name;
    GS::Ref<Function> function; // for registered functions
    // Name of the object that holds the registered function, for the observer and for error text.
    std::string objectName;
};

// The destroy callback given to the engine with each native, run when the function value is
// finalized.
void FreeNativeData(gpointer data) {
    delete static_cast<NativeData*>(data);
}

class HeadlessWebView : public WebView {
public:
    explicit HeadlessWebView(BrowserBase& browser) : owner(browser), alive(std::make_shared<Alive>()) {}

    // Resetting alive first makes every queued navigation, timer and registered-function task see
    // an expired token. DropPage then releases the hooks and the context.
    ~HeadlessWebView() override {
        alive.reset();
        DropPage();
    }

    // Returns whether the host accepted the task. A navigation asked for while a page script runs
    // (NativeNavigate) therefore never re-enters BuildPage in the middle of that script.
    bool Load(const std::string& target) override {
        std::weak_ptr<Alive> token = alive;
        return Host::PostTask([this, token, target] {
            if (token.expired()) return;
            Navigate(target);
            PumpEngineSources();
        });
    }

    bool Execute(const std::string& script) override {
        if (!Host::OnMainThread()) {
            ReportError("ExecuteJS called outside the main thread; the script was not run");
            return false;
        }
        // The observer sees every script, even one that is then not run because no page is loaded.
        if (Host::PageObserver* observer = Host::CurrentPageObserver()) observer->ScriptRun(owner, script);
        if (context == nullptr) return false;
        Host::CostMeter meter(Host::CostMeter::Kind::Script);
        Headless::GuardedCall call;
        // The buffer kept from an earlier call is lent to the parser. KeepLiteralBuffer takes back
        // the largest buffer whether or not the fast path ran.
        call.reusable = std::move(literalBuffer);
        bool succeeded = false;
        const bool parsed = Headless::ParseGuardedCall(script, call);
        // The guarded call is tried only after a successful parse. When it could not be made, the
        // function was not called, so sending the whole script to the engine below cannot call it
        // twice.
        const bool ran = parsed && RunGuardedCall(call, succeeded);
        KeepLiteralBuffer(call);
        // On the fast path the answer is whether the call threw, not a value.
        if (ran) return succeeded;
        std::string error;
        JSCValue* result = Run(script, "ExecuteJS", 1, &error);
        if (result == nullptr) return false;
        g_object_unref(result);
        return true;
    }

    bool Register(GS::Ref<Object> object) override {
        // An object without a name cannot become a global, so it is refused.
        if (object == nullptr || object->GetName().IsEmpty()) return false;
        // A replaced object keeps its place in the list and is reinstalled on the current page.
        // Page functions already exist, because the list was not empty.
        for (GS::Ref<Object>& existing : objects) {
            if (existing->GetName() == object->GetName()) {
                existing = object;
                if (context != nullptr) InstallObject(object);
                return true;
            }
        }
        objects.push_back(object);
        // With the first object registered, RefreshPageFunctions can now install the page
        // functions, which it skips while no object exists.
        if (context != nullptr) {
            InstallObject(object);
            RefreshPageFunctions();
        }
        return true;
    }

    std::string CurrentUrl() const override { return url; }
    std::string PageSource() const override { return source; }

    bool HasObject(const std::string& name) const override {
        for (const GS::Ref<Object>& object : objects)
            if (object->GetName().Utf8() == name) return true;
        return false;
    }

    bool Evaluate(const std::string& code, std::string* resultJson, std::string* error) override {
        if (context == nullptr) {
            if (error != nullptr) *error = "no page is loaded";
            return false;
        }
        std::string message;
        JSCValue* result = Run(code, "host", 1, &message);
        if (result == nullptr) {
            if (error != nullptr) *error = message;
            return false;
        }
        if (resultJson != nullptr) {
            resultJson->clear();
            // Undefined and functions leave resultJson empty. Other values are serialized without
            // indentation (0).
            if (!jsc_value_is_undefined(result) && !jsc_value_is_function(result)) {
                if (char* json = jsc_value_to_json(result, 0)) {
                    *resultJson = json;
                    g_free(json);
                }
            }
        }
        g_object_unref(result);
        return true;
    }

    void RefreshPageFunctions() override {
        if (context == nullptr) return;
        const auto functions = Host::PageFunctions();
        JSCValue* global = jsc_context_get_global_object(context);
        // Only names installed by an earlier refresh and no longer listed by the host are deleted.
        // Names still listed are overwritten below.
        for (const std::string& name : installedPageFunctions)
            if (functions.count(name) == 0) jsc_value_object_delete_property(global, name.c_str());
        installedPageFunctions.clear();
        if (!objects.empty()) {
            for (const auto& entry : functions) {
                // The native carries no Function. CallPageFunction looks the name up again at each
                // call, so later changes to the host's table take effect.
                JSCValue* fn = NewNative(entry.first, G_CALLBACK(CallPageFunction), nullptr, "");
                jsc_context_set_value(context, entry.first.c_str(), fn);
                g_object_unref(fn);
                installedPageFunctions.insert(entry.first);
            }
        }
        g_object_unref(global);
    }

private:
    // ---- navigation ----

    void Navigate(const std::string& target) {
        // A refused navigation leaves the page, the URL and the loading state untouched.
        if (!owner.OnBeforeNavigate(GS::UniString(target))) {
            if (Host::PageObserver* observer = Host::CurrentPageObserver())
                observer->NavigationRefused(owner, target);
            return;
        }
        owner.LoadingStateChanged(true);
        Headless::FetchHooks hooks;
        // Each redirect asks the owner again, and a refusal shows up as fetched.refused.
        hooks.allowRedirect = [this](const std::string& next) {
            return owner.OnBeforeNavigate(GS::UniString(next));
        };
        hooks.acceptBadCertificate = [this](const std::string& u) {
            return owner.OnCertificateError(GS::UniString(u));
        };
        Headless::FetchResult fetched = Headless::Fetch(target, hooks);
        if (fetched.refused) {
            // A refused redirect leaves the page where it was, as a refused navigation does.
            if (Host::PageObserver* observer = Host::CurrentPageObserver())
                observer->NavigationRefused(owner, fetched.finalUrl);
            owner.LoadingStateChanged(false);
            return;
        }
        // A failed load still replaces the page with an empty one, with no scripts, at the target
        // address. The error report and OnLoadError then come after URLChanged.
        if (!fetched.ok) {
            BuildPage(target, std::string(), true);
            ReportError("cannot load " + target + ": " + fetched.errorText);
            owner.OnLoadError(GS::UniString(target), fetched.error);
        } else {
            BuildPage(fetched.finalUrl, fetched.body, false);
        }
        // Reported only after BuildPage has run the page's scripts, which it does synchronously.
        owner.LoadingStateChanged(false);
        if (Host::PageObserver* observer = Host::CurrentPageObserver())
            observer->PageLoaded(owner, url, !fetched.ok);
    }

    void BuildPage(const std::string& pageUrl, const std::string& html, bool failed) {
        // Steps run in this order: drop the old page, then move pageId on, which disables every
        // native of the old page. Next come the prelude, the registered objects and the page
        // functions. URLChanged follows, and the page scripts run last.
        DropPage();
        ++pageId;
        url = pageUrl;
        source = html;
        context = jsc_context_new_with_virtual_machine(SharedVirtualMachine());
        InstallPrelude(Headless::ExtractTitle(html));
        for (const GS::Ref<Object>& object : objects)
            InstallObject(object);
        RefreshPageFunctions();
        owner.URLChanged(GS::UniString(url));
        // Checked after each script, so the loop stops as soon as pageId or context shows that the
        // page was replaced or dropped.
        const std::uint64_t thisPage = pageId;
        if (!failed) {
            for (const Headless::PageScript& script : Headless::ExtractScripts(html)) {
                RunPageScript(script);
                if (pageId != thisPage || context == nullptr) return; // replaced meanwhile
            }
        }
        // fireLoad goes out only when the prelude produced a hooks object.
        if (hooks != nullptr) CallHook("fireLoad", nullptr);
    }

    void RunPageScript(const Headless::PageScript& script) {
        std::string error;
        JSCValue* result = nullptr;
        if (!script.src.empty()) {
            const std::string scriptUrl = Headless::ResolveUrl(url, script.src);
            // External scripts are fetched with default-constructed hooks, so the owner's
            // OnBeforeNavigate and OnCertificateError are not consulted for them.
            Headless::FetchResult fetched = Headless::Fetch(scriptUrl, Headless::FetchHooks());
            if (!fetched.ok) {
                // A script that cannot be fetched is skipped, and the later scripts still run.
                ReportError("cannot load script " + scriptUrl + ": " + fetched.errorText);
                return;
            }
            result = Run(fetched.body, scriptUrl, 1, &error);
        } else {
            // Inline scripts keep their line in the page, so exception reports point into the page
            // source.
            result = Run(script.source, url, script.line, &error);
        }
        if (result != nullptr) g_object_unref(result);
    }

    // Releases hooks before context. The installed page-function names are forgotten because the
    // next context has none.
    void DropPage() {
        if (hooks != nullptr) g_object_unref(hooks);
        hooks = nullptr;
        if (context != nullptr) g_object_unref(context);
        context = nullptr;
        installedPageFunctions.clear();
    }

    // ---- running script ----

    // The result (to unref), or null with the exception's text (reported to the observer).
    JSCValue* Run(const std::string& code, const std::string& uri, int line, std::string* error) {
        // The engine takes UTF-8 only and crashes on anything else: a script that is not UTF-8 (a page
        // in another encoding, bytes from a host program) runs with each invalid part read as U+FFFD,
        // and the observer is told.
        std::string repaired;
        const std::string& text = EngineText(code, repaired, uri + ": the script");
        JSCContext* ctx = context;
        g_object_ref(ctx); // the script may navigate or otherwise drop this page
        jsc_context_clear_exception(ctx);
        JSCValue* result = jsc_context_evaluate_with_source_uri(
            ctx, text.data(), static_cast<gssize>(text.size()), uri.c_str(), static_cast<guint>(line));
        // TakeException has already cleared and reported any exception. A result that came with an
        // exception is released, and the caller gets null.
        const bool failed = TakeException(ctx, error);
        g_object_unref(ctx);
        if (failed) {
            if (result != nullptr) g_object_unref(result);
            return nullptr;
        }
        return result;
    }

    // The guarded call made without parsing its literals: a small function does the check and the call
    // exactly as the script would, and receives the literals as ready string values. False when that
    // function cannot be made (the script then goes to the engine as it is); `succeeded` tells whether
    // the call ran without an exception.
    bool RunGuardedCall(const Headless::GuardedCall& call, bool& succeeded) {
        // Parameters are this prefix plus an index. With two literals and function f, the source
        // becomes (function(P0,P1){if(typeof f==='function')f(P0,P1)}), where P is the prefix. A
        // function name starting with the prefix could clash with them, so such calls go to the
        // engine as text.
        constexpr const char* kParameter = "mivo$";
        if (call.function.rfind(kParameter, 0) == 0) return false;
        std::string parameters;
        for (std::size_t i = 0; i < call.arguments.size(); ++i)
            parameters += (i == 0 ? "" : ",") + std::string(kParameter) + std::to_string(i);
        const std::string source = "(function(" + parameters + "){if(typeof " + call.function +
                                   "==='function')" + call.function + "(" + parameters + ")})";
        JSCContext* ctx = context;
        g_object_ref(ctx); // the call may navigate or otherwise drop this page
        jsc_context_clear_exception(ctx);
        JSCValue* caller = jsc_context_evaluate_with_source_uri(
            ctx, source.data(), static_cast<gssize>(source.size()), "ExecuteJS", 1);
        // The source evaluates to the function value itself. Any exception or non-function result
        // sends the script back to the whole-script path.
        if (jsc_context_get_exception(ctx) != nullptr || caller == nullptr ||
            !jsc_value_is_function(caller)) {
            jsc_context_clear_exception(ctx); // e.g. a name that is a reserved word: the engine says so
            if (caller != nullptr) g_object_unref(caller);
            g_object_unref(ctx);
            return false;
        }
        std::vector<JSCValue*> arguments;
        arguments.reserve(call.arguments.size());
        for (std::string_view text : call.arguments) {
            // Static GBytes wrap the argument text without copying. An empty view may have no data
            // pointer, hence the literal.
            GBytes* bytes = g_bytes_new_static(text.empty() ? "" : text.data(), text.size());
            arguments.push_back(jsc_value_new_string_from_bytes(ctx, bytes));
            g_bytes_unref(bytes);
        }
        JSCValue* result =
            jsc_value_function_callv(caller, static_cast<guint>(arguments.size()), arguments.data());
        // Only tells whether an exception was pending after the call. TakeException also reports
        // it to the observer.
        succeeded = !TakeException(ctx, nullptr);
        if (result != nullptr) g_object_unref(result);
        for (JSCValue* argument : arguments)
            g_object_unref(argument);
        g_object_unref(caller);
        // Megabytes handed to the page are garbage as soon as the page lets go of them (the previous
        // answer, typically). The engine's own schedule may let several such answers pile up before
        // it collects; a full collection now costs about a millisecond and keeps memory flat.
        std::size_t bytes = 0;
        for (std::string_view text : call.arguments)
            bytes += text.size();
        // The weak symbol is null where the library lacks it. Example: two literals of 600 KiB
        // total 1.2 MiB ≥ 1 MiB, so a full collection runs.
        if (bytes >= kCollectAfterBytes && jscContextGarbageCollect != nullptr)
            jscContextGarbageCollect(ctx, false);
        g_object_unref(ctx);
        return true;
    }

    // Keeps the largest buffer a call decoded literals into (within kMaxKeptLiteral): answers of many
    // megabytes then decode into memory already in hand.
    void KeepLiteralBuffer(Headless::GuardedCall& call) {
        // Starts from reusable, which still holds the lent buffer when no literal had escapes, and
        // picks the decoded entry with the most capacity.
        std::string* largest = &call.reusable;
        for (std::string& decoded : call.decoded)
            if (decoded.capacity() > largest->capacity()) largest = &decoded;
        // A buffer over the limit is not kept. It is freed with call, and literalBuffer keeps
        // whatever it was left holding.
        if (largest->capacity() <= kMaxKeptLiteral) literalBuffer = std::move(*largest);
    }

    bool TakeException(JSCContext* ctx, std::string* error) {
        JSCException* exception = jsc_context_get_exception(ctx);
        // Returns true only when an exception was pending. That exception is then cleared and
        // reported, even when error is null.
        if (exception == nullptr) return false;
        char* report = jsc_exception_report(exception);
        const std::string text = report != nullptr ? report : "exception";
        g_free(report);
        jsc_context_clear_exception(ctx);
        if (error != nullptr) *error = text;
        ReportError(text);
        return true;
    }

    void CallHook(const char* method, JSCValue* argument) {
        if (hooks == nullptr) return;
        JSCContext* ctx = context;
        // Both the context and hooks are held, because the hook may lead to DropPage, which
        // releases them.
        g_object_ref(ctx);
        JSCValue* target = hooks;
        g_object_ref(target);
        jsc_context_clear_exception(ctx);
        JSCValue* args[1] = {argument};
        // A null argument means the method is called with no arguments, not with null.
        JSCValue* result = jsc_value_object_invoke_methodv(target, method, argument != nullptr ? 1 : 0, args);
        if (result != nullptr) g_object_unref(result);
        TakeException(ctx, nullptr);
        g_object_unref(target);
        g_object_unref(ctx);
    }

    void ReportError(const std::string& text) {
        // With no observer installed, the text is dropped.
        if (Host::PageObserver* observer = Host::CurrentPageObserver()) observer->PageError(owner, text);
    }

    // Text for the engine: the text itself when it is UTF-8, else a repaired copy in `repaired`, with
    // a line for the observer saying what was repaired.
    const std::string& EngineText(const std::string& text, std::string& repaired, const std::string& what) {
        // Valid text is returned by reference, without a copy.
        if (GS::Utf8::IsValid(text.data(), text.size())) return text;
        repaired = text;
        const std::size_t replaced = GS::Utf8::Repair(repaired);
        // Gives lines such as "the address is not valid UTF-8; 1 invalid part was replaced with
        // U+FFFD".
        ReportError(what + " is not valid UTF-8; " + std::to_string(replaced) +
                    (replaced == 1 ? " invalid part was" : " invalid parts were") + " replaced with U+FFFD");
        return repaired;
    }

    // ---- what a page gets ----

    JSCValue* NewNative(const std::string& name, GCallback callback, GS::Ref<Function> function,
                        const std::string& objectName) {
        // Captures the current pageId and context, so a native made for one page does nothing on a
        // later one. The engine frees the data through FreeNativeData.
        auto* data = new NativeData{this, alive, pageId, context, name, std::move(function), objectName};
        return jsc_value_new_function_variadic(context, name.c_str(), callback, data, FreeNativeData,
                                               JSC_TYPE_VALUE);
    }

    void InstallPrelude(const std::string& title) {
        std::string error;
        // The prelude evaluates to a factory function. If it fails, hooks stays null and the page
        // gets no console, navigation, timer or window natives.
        JSCValue* factory = Run(Headless::PagePreludeSource(), "mivo:prelude", 1, &error);
        if (factory == nullptr) return;
        JSCValue* natives = jsc_value_new_object(context, nullptr, nullptr);
        const struct {
            const char* name;
            GCallback callback;
        } table[] = {{"console", G_CALLBACK(NativeConsole)},
                     {"navigate", G_CALLBACK(NativeNavigate)},
                     {"armTimer", G_CALLBACK(NativeArmTimer)},
                     {"openWindow", G_CALLBACK(NativeOpenWindow)}};
        for (const auto& entry : table) {
            JSCValue* fn = NewNative(entry.name, entry.callback, nullptr, "");
            jsc_value_object_set_property(natives, entry.name, fn);
            g_object_unref(fn);
        }
        std::string urlText, titleText;
        JSCValue* urlValue = jsc_value_new_string(context, EngineText(url, urlText, "the address").c_str());
        JSCValue* titleValue =
            jsc_value_new_string(context, EngineText(title, titleText, "the page title").c_str());
        JSCValue* args[3] = {natives, urlValue, titleValue};
        jsc_context_clear_exception(context);
        // The factory receives the natives, the address and the title. What it returns is the
        // hooks object that receives fireLoad and fireTimer.
        hooks = jsc_value_function_callv(factory, 3, args);
        // If the factory threw, whatever it returned is discarded, and later hook calls are
        // skipped.
        if (TakeException(context, nullptr) && hooks != nullptr) {
            g_object_unref(hooks);
            hooks = nullptr;
        }
        g_object_unref(urlValue);
        g_object_unref(titleValue);
        g_object_unref(natives);
        g_object_unref(factory);
    }

    JSCValue* ObjectValue(const GS::Ref<Object>& object) {
        JSCValue* value = jsc_value_new_object(context, nullptr, nullptr);
        for (const Object::Item& item : object->GetItemTable()) {
            JSCValue* member = nullptr;
            // Functions are checked before objects. Each function is tagged with the name of the
            // object that directly holds it, which may be a nested object.
            if (auto function = GS::DynamicCast<Function>(item.second))
                member = NewNative(item.first.Utf8(), G_CALLBACK(CallRegisteredFunction), function,
                                   object->GetName().Utf8());
            else if (auto nested = GS::DynamicCast<Object>(item.second))
                member = ObjectValue(nested);
            else
                member = Headless::ToEngine(context, item.second);
            jsc_value_object_set_property(value, item.first.Utf8().c_str(), member);
            g_object_unref(member);
        }
        return value;
    }

    void InstallObject(const GS::Ref<Object>& object) {
        JSCValue* value = ObjectValue(object);
        // Setting the global under the object's name replaces any earlier value of that name on
        // this page.
        jsc_context_set_value(context, object->GetName().Utf8().c_str(), value);
        g_object_unref(value);
    }

    // ---- natives (called by the engine, on the main thread) ----

    static HeadlessWebView* LiveView(NativeData* data) {
        // alive is checked first, because data->view points at freed memory once the view is
        // destroyed.
        if (data->alive.expired() || data->view->pageId != data->pageId) return nullptr;
        return data->view;
    }

    static std::string ArgumentText(GPtrArray* args, guint index) {
        // A missing argument reads as an empty string.
        if (args == nullptr || index >= args->len) return std::string();
        return Headless::EngineString(static_cast<JSCValue*>(g_ptr_array_index(args, index)));
    }

    static JSCValue* NativeConsole(GPtrArray* args, gpointer user) {
        auto* data = static_cast<NativeData*>(user);
        if (HeadlessWebView* view = LiveView(data)) {
            const std::string level = ArgumentText(args, 0);
            const std::string text = ArgumentText(args, 1);
            if (Host::PageObserver* observer = Host::CurrentPageObserver())
                observer->Console(view->owner, level == "log" ? text : level + ": " + text);
        }
        return jsc_value_new_undefined(data->context);
    }

    static JSCValue* NativeNavigate(GPtrArray* args, gpointer user) {
        auto* data = static_cast<NativeData*>(user);
        if (HeadlessWebView* view = LiveView(data))
            view->Load(Headless::ResolveUrl(view->url, ArgumentText(args, 0)));
        return jsc_value_new_undefined(data->context);
    }

    static JSCValue* NativeOpenWindow(GPtrArray* args, gpointer user) {
        auto* data = static_cast<NativeData*>(user);
        if (HeadlessWebView* view = LiveView(data))
            view->owner.NewTabRequested(
                GS::UniString(Headless::ResolveUrl(view->url, ArgumentText(args, 0))));
        return jsc_value_new_undefined(data->context);
    }

    static JSCValue* NativeArmTimer(GPtrArray* args, gpointer user) {
        auto* data = static_cast<NativeData*>(user);
        if (LiveView(data) != nullptr && args != nullptr && args->len >= 2) {
            const double id = jsc_value_to_double(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
            const double ms = jsc_value_to_double(static_cast<JSCValue*>(g_ptr_array_index(args, 1)));
            std::weak_ptr<Alive> token = data->alive;
            HeadlessWebView* view = data->view;
            const std::uint64_t page = data->pageId;
            // A NaN or negative delay becomes 0, and fractions are cut: 12.7 gives 12 ms. A delay
            // of 0 is posted at once by PostDelayedTask.
            Host::PostDelayedTask(std::chrono::milliseconds(static_cast<long long>(ms > 0 ? ms : 0)),
                                  [token, view, page, id] {
                                      // The timer fires only if the view, the same page and its
                                      // context still exist.
                                      if (token.expired() || view->pageId != page || view->context == nullptr)
                                          return;
                                      JSCValue* idValue = jsc_value_new_number(view->context, id);
                                      view->CallHook("fireTimer", idValue);
                                      g_object_unref(idValue);
                                      PumpEngineSources();
                                  });
        }
        return jsc_value_new_undefined(data->context);
    }

    // A page call of a registered function: the arguments are converted now, the function runs later
    // on the main loop (the page gets undefined at once).
    static JSCValue* CallRegisteredFunction(GPtrArray* args, gpointer user) {
        auto* data = static_cast<NativeData*>(user);
        HeadlessWebView* view = LiveView(data);
        if (view == nullptr) return jsc_value_new_undefined(data->context);
        GS::Ref<Base> arguments;
        {
            Host::CostMeter meter(Host::CostMeter::Kind::Arguments);
            // Converted now, while the engine's argument values are still valid.
            arguments = Headless::ArgumentsFromEngine(args);
        }
        std::weak_ptr<Alive> token = data->alive;
        GS::Ref<Function> function = data->function;
        // The function and the object name are copied into the task, because the engine may free
        // NativeData before the task runs.
        const std::string objectName = data->objectName;
        const bool posted = Host::PostTask([view, token, function, arguments, objectName] {
            if (token.expired()) return; // the browser control is gone, and with it the add-on's object
            if (Host::PageObserver* observer = Host::CurrentPageObserver()) {
                std::string json;
                {
                    Host::CostMeter meter(Host::CostMeter::Kind::Arguments);
                    json = Headless::ToJson(arguments);
                }
                // The observer sees the arguments as JSON before the add-on's function runs.
                observer->ObjectCalled(view->owner, objectName, function->GetName().Utf8(), json);
            }
            // Exceptions from the add-on's function are reported, not let out into the host's main
            // loop.
            try {
                function->Call(arguments);
            } catch (const std::exception& e) {
                if (Host::PageObserver* observer = Host::CurrentPageObserver())
                    observer->ObjectCallFailed(view->owner, function->GetName().Utf8(), e.what());
            } catch (...) {
                if (Host::PageObserver* observer = Host::CurrentPageObserver())
                    observer->ObjectCallFailed(view->owner, function->GetName().Utf8(), "unknown exception");
            }
            PumpEngineSources();
        });
        // When the host refuses the task, the page still gets undefined, and only the observer
        // learns of it.
        if (!posted) view->ReportError("the host refused the call of " + objectName + "." + data->name);
        return jsc_value_new_undefined(data->context);
    }

    // Unlike registered functions, page functions run synchronously, and their answer is returned
    // to the page.
    static JSCValue* CallPageFunction(GPtrArray* args, gpointer user) {
        auto* data = static_cast<NativeData*>(user);
        if (LiveView(data) == nullptr) return jsc_value_new_undefined(data->context);
        const auto functions = Host::PageFunctions();
        const auto found = functions.find(data->name);
        if (found == functions.end()) return jsc_value_new_undefined(data->context);
        JSCValue* array = jsc_value_new_array_from_garray(data->context, args);
        char* json = jsc_value_to_json(array, 0);
        // If the arguments cannot be serialized, the host function receives an empty array.
        const std::string argumentsJson = json != nullptr ? json : "[]";
        g_free(json);
        g_object_unref(array);
        std::string answer;
        try {
            answer = found->second(argumentsJson);
        } catch (const std::exception& e) {
            // A std::exception from the host becomes a script exception in the page.
            jsc_context_throw(data->context, e.what());
            return jsc_value_new_undefined(data->context);
        }
        if (answer.empty()) return jsc_value_new_undefined(data->context);
        // The answer is made valid UTF-8 first. Text that still does not parse as JSON gives
        // undefined.
        GS::Utf8::Repair(answer);
        JSCValue* result = jsc_value_new_from_json(data->context, answer.c_str());
        return result != nullptr ? result : jsc_value_new_undefined(data->context);
    }

    BrowserBase& owner;
    std::shared_ptr<Alive> alive;
    std::string url;
    std::string source;
    // Null until the first page is built, and again after DropPage.
    JSCContext* context = nullptr;
    // The object returned by the prelude's factory. Null when the prelude failed or threw.
    JSCValue* hooks = nullptr;
    // Incremented by each BuildPage, so the first page is 1. Natives and timers compare against it
    // to detect a replaced page.
    std::uint64_t pageId = 0;
    std::vector<GS::Ref<Object>> objects;
    // Names set on the current global by RefreshPageFunctions, so that a later refresh can delete
    // the ones the host dropped.
    std::set<std::string> installedPageFunctions;
    std::string literalBuffer; // the largest decoded literal's buffer, for the next call's
};

} // namespace

std::unique_ptr<WebView> CreateWebView(BrowserBase& owner) {
    // This build always makes the headless view.
    return std::make_unique<HeadlessWebView>(owner);
}

void* Host::GetScriptEngine() {
    // Hands out the shared machine as an untyped pointer, creating it on the first call.
    return SharedVirtualMachine();
}

} // namespace DG
