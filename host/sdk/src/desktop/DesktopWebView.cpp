/*
 * Puts one WebKitGTK web view behind the host's WebView interface for a single browser control.
 * The constructor wires a user content manager whose message handler receives everything the
 * injected scripts post. Receive checks a per-view random key, then routes calls to registered
 * objects (posted to the host's main loop), page-function calls, console lines and page errors.
 * RebuildScripts keeps the console, object and page-function scripts injected at document start
 * for every later page, while Register and RefreshPageFunctions also run them in the page already
 * committed. Navigation, load and TLS signals update the url, committed, shown and source state
 * and pass decisions to the owning BrowserBase.
 */
#include "desktop/DesktopWebView.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "desktop/RapidJson.hpp"

#include "desktop/ArgumentDecoding.hpp"
#include "desktop/GtkWindows.hpp"
#include "desktop/PageScripts.hpp"
#include "desktop/ServiceRoute.hpp"
#include "desktop/WebContext.hpp"
#include "dialogs/HostHooks.hpp"
#include "headless/ScriptConversion.hpp"

namespace DG::Desktop {

namespace {

using HostScript::Base;
using HostScript::Function;
using HostScript::Object;
using namespace std::chrono_literals;

// Name of the script message handler the injected scripts post to; the signal detail and the
// registration both use it.
constexpr const char* kHandler = "mivoHost";
// How long PageSource and Evaluate keep iterating the main loop for an answer.
constexpr auto kAnswerTimeout = 30s;

// Only its lifetime matters. The view holds the sole shared pointer, and asynchronous callbacks
// hold weak ones that expire in the destructor.
struct Alive {};

// Sixteen random bytes become 32 lowercase hex digits; byte 0x0a becomes "0a". If getrandom
// returns fewer bytes, GLib's generator fills all sixteen.
std::string NewKey() {
    unsigned char bytes[16] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(g_random_int());
    }
    std::string key;
    for (unsigned char b : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        key += hex;
    }
    return key;
}

// Takes the string through its byte length, so embedded NULs survive. A failed conversion gives an
// empty string.
std::string TextOf(JSCValue* value) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (bytes == nullptr) return std::string();
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data != nullptr ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

// May be null when no observer is set; every caller checks.
Host::PageObserver* Observer() {
    return Host::CurrentPageObserver();
}

class DesktopWebView;

// What an asynchronous WebKit answer needs to find its view, if the view still exists.
struct Pending {
    // Only dereferenced after alive is checked and found unexpired.
    DesktopWebView* view;
    std::weak_ptr<Alive> alive;
};

class DesktopWebView : public WebView {
public:
    // The message signal is connected before the handler is registered, so no message can be
    // missed. The view shares the process-wide context. The cancellable exists before any script
    // can run, and the view is attached to its window last.
    DesktopWebView(BrowserBase& browser, GtkWindows& gtkWindows)
        : owner(browser), windows(gtkWindows), alive(std::make_shared<Alive>()), key(NewKey()) {
        content = webkit_user_content_manager_new();
        g_signal_connect(content, (std::string("script-message-received::") + kHandler).c_str(),
                         G_CALLBACK(OnMessage), this);
        webkit_user_content_manager_register_script_message_handler(content, kHandler);
        WebKitSettings* settings = NewViewSettings();
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedWebContext(),
                                            "user-content-manager", content, "settings", settings, nullptr));
        g_object_unref(settings);
        g_object_ref_sink(view);
        g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
        g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
        g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), this);
        g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(OnTlsErrors), this);
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnProcessTerminated), this);
        cancellable = g_cancellable_new();
        RebuildScripts();
        windows.AttachItem(owner, GTK_WIDGET(view));
    }

    ~DesktopWebView() override {
        // Expiring the token first makes any callback still queued skip the view; cancelling then
        // ends the requests that are still running.
        alive.reset();
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        // Disconnecting before the view is destroyed keeps signals emitted during destruction from
        // reaching a half-destroyed object.
        g_signal_handlers_disconnect_by_data(view, this);
        g_signal_handlers_disconnect_by_data(content, this);
        webkit_web_view_stop_loading(view);
        windows.DetachItem(owner);
        gtk_widget_destroy(GTK_WIDGET(view));
        g_object_unref(view);
        webkit_user_content_manager_unregister_script_message_handler(content, kHandler);
        g_object_unref(content);
    }

    WebKitWebView* Native() const { return view; }

    // ---- the WebView interface ----

    bool Load(const std::string& target) override {
        // The before-navigation notification decides in decide-policy, as for the page's own
        // navigations.
        webkit_web_view_load_uri(view, target.c_str());
        // Starting a load never fails here; failures arrive later through load-failed or the TLS
        // handler.
        return true;
    }

    bool Execute(const std::string& script) override {
        // WebKit calls must come from the main thread, so a script from any other thread is
        // reported and dropped.
        if (!Host::OnMainThread()) {
            ReportError("ExecuteJS called outside the main thread; the script was not run");
            return false;
        }
        if (Host::PageObserver* observer = Observer()) observer->ScriptRun(owner, script);
        // The observer has already been told of the script; without a committed page it is not
        // run, and false is returned.
        if (!committed) return false;
        webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                            "ExecuteJS", cancellable, OnScriptDone, new Pending{this, alive});
        return true;
    }

    bool Register(GS::Ref<Object> object) override {
        // Objects without a name cannot be addressed from the page, so they are refused.
        if (object == nullptr || object->GetName().IsEmpty()) return false;
        bool replaced = false;
        // Every entry with the same name is replaced, so a name stays unique.
        for (GS::Ref<Object>& existing : objects) {
            if (existing->GetName() == object->GetName()) {
                existing = object;
                replaced = true;
            }
        }
        if (!replaced) objects.push_back(object);
        RebuildScripts();
        if (committed) {
            // The page shown now gets it at once, and the host's page functions with the first object.
            RunQuietly(ObjectsScript(kHandler, key, {object}));
            // Page functions are injected only while at least one object exists, so the first
            // registration is when the committed page first needs them.
            if (!replaced && objects.size() == 1) RunQuietly(PageFunctionsNow());
        }
        return true;
    }

    std::string CurrentUrl() const override { return url; }

    std::string PageSource() const override {
        auto* self = const_cast<DesktopWebView*>(this);
        // Waits until FetchSource's callback clears the flag, or until the timeout. After a
        // timeout it answers whatever text is held, which may be empty.
        IterateUntil([self] { return !self->sourcePending; }, kAnswerTimeout);
        return source;
    }

    // Present once a page is there to have it (the first load has ended).
    bool HasObject(const std::string& name) const override {
        // Registered objects count only after a load has finished, because the page gets them from
        // the injected scripts.
        if (!shown) return false;
        for (const GS::Ref<Object>& object : objects)
            if (object->GetName().Utf8() == name) return true;
        return false;
    }

    // Runs the code in the committed page and blocks by iterating the main loop until the answer
    // arrives or kAnswerTimeout passes. On success resultJson gets the page's JSON; for code "1+1"
    // that is "2".
    bool Evaluate(const std::string& code, std::string* resultJson, std::string* error) override {
        if (!committed) {
            if (error != nullptr) *error = "no page is loaded";
            return false;
        }
        struct Answer {
            bool done = false;
            bool ok = false;
            std::string json;
            std::string error;
        };
        auto answer = std::make_shared<Answer>();
        // The callback owns and deletes this heap copy, so the answer it writes into stays alive
        // even after a timeout here.
        auto* holder = new std::shared_ptr<Answer>(answer);
        // The page makes the JSON itself: WebKit's conversion of a result would lose its key order.
        const std::string script = "JSON.stringify((0, eval)(" + ScriptString(code) + "))";
        webkit_web_view_evaluate_javascript(
            view, script.data(), static_cast<gssize>(script.size()), nullptr, "host", nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::shared_ptr<Answer> a = *static_cast<std::shared_ptr<Answer>*>(data);
                delete static_cast<std::shared_ptr<Answer>*>(data);
                GError* failure = nullptr;
                JSCValue* value =
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &failure);
                if (value == nullptr) {
                    a->error = failure != nullptr ? failure->message : "the script failed";
                    if (failure != nullptr) g_error_free(failure);
                } else {
                    a->ok = true;
                    if (jsc_value_is_string(value)) a->json = TextOf(value); // undefined: no JSON form
                    g_object_unref(value);
                }
                a->done = true;
            },
            holder);
        if (!IterateUntil([answer] { return answer->done; }, kAnswerTimeout)) {
            if (error != nullptr) *error = "the page did not answer in time";
            return false;
        }
        // A script that throws comes back as a failed evaluation, with WebKit's message as the
        // error.
        if (!answer->ok) {
            if (error != nullptr) *error = answer->error;
            return false;
        }
        if (resultJson != nullptr) *resultJson = answer->json;
        return true;
    }

    // Later pages get the new set from the rebuilt scripts; the committed page is updated now only
    // if it has page functions at all.
    void RefreshPageFunctions() override {
        RebuildScripts();
        if (committed && !objects.empty()) RunQuietly(PageFunctionsNow());
    }

private:
    // ---- scripts put into pages ----

    std::vector<std::string> PageFunctionNames() const {
        std::vector<std::string> names;
        for (const auto& entry : Host::PageFunctions())
            names.push_back(entry.first);
        return names;
    }

    // Defines the current page functions in the page shown now, and removes those that went away.
    std::string PageFunctionsNow() {
        // Example: with a, b installed and b, c now defined, removed is {a}, and installedNames
        // becomes {b, c}.
        const std::vector<std::string> names = PageFunctionNames();
        std::vector<std::string> removed;
        for (const std::string& name : installedNames)
            if (std::find(names.begin(), names.end(), name) == names.end()) removed.push_back(name);
        installedNames.assign(names.begin(), names.end());
        return PageFunctionsScript(kHandler, key, names, removed);
    }

    // Injected into the top frame only, before any of the page's own scripts run.
    void AddUserScript(const std::string& source) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }

    // What every later page gets, in order: the console, the registered objects, the page functions.
    void RebuildScripts() {
        // Starts from nothing, so rebuilding never injects a script twice.
        webkit_user_content_manager_remove_all_scripts(content);
        AddUserScript(ConsoleScript(kHandler, key));
        // Without registered objects, a page gets only the console script.
        if (objects.empty()) return;
        AddUserScript(ObjectsScript(kHandler, key, objects));
        // The removal list is empty because a fresh page has defined no page functions yet.
        AddUserScript(PageFunctionsScript(kHandler, key, PageFunctionNames(), {}));
    }

    // A script of the host's own, not the add-on's: not reported as ExecuteJS.
    void RunQuietly(const std::string& script) {
        // Runs under its own source name and does not go through the observer's ScriptRun, so
        // ExecuteJS reports stay the add-on's own.
        webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                            "mivo:host", cancellable, OnScriptDone, new Pending{this, alive});
    }

    static void OnScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
        // Owns the Pending from here, so it is freed on every path out.
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* failure = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &failure);
        if (value != nullptr) g_object_unref(value);
        if (failure == nullptr) return;
        const bool cancelled = g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        const std::string message = failure->message;
        g_error_free(failure);
        // A cancellation comes from the destructor, and an expired token means the view is gone;
        // neither is reported.
        if (cancelled || pending->alive.expired()) return;
        pending->view->ReportError(message);
    }

    void ReportError(const std::string& text) {
        if (Host::PageObserver* observer = Observer()) observer->PageError(owner, text);
    }

    // ---- messages from the page ----

    static void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* self = static_cast<DesktopWebView*>(data);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (value == nullptr || !jsc_value_is_string(value)) return;
        self->Receive(TextOf(value));
    }

    // A message is a JSON header line, [kind, key, ...], then the payload. For example ["console",
    // key, "warn"] followed by the payload boom reaches the observer as "warn: boom".
    void Receive(std::string text) {
        const std::size_t lineEnd = text.find('\n');
        if (lineEnd == std::string::npos) return;
        std::string headerText = text.substr(0, lineEnd);
        rapidjson::Document header;
        header.Parse(headerText.c_str());
        if (header.HasParseError() || !header.IsArray() || header.Size() < 2 || !header[0].IsString() ||
            !header[1].IsString())
            return;
        // Only the scripts the host put into the top frame know the key.
        if (std::string(header[1].GetString(), header[1].GetStringLength()) != key) return;
        // Unknown kinds fall through every branch below and are ignored.
        const std::string kind = header[0].GetString();
        // Missing or non-string header items read as empty.
        const auto item = [&](rapidjson::SizeType i) {
            return i < header.Size() && header[i].IsString()
                       ? std::string(header[i].GetString(), header[i].GetStringLength())
                       : std::string();
        };
        text.erase(0, lineEnd + 1); // the payload
        if (kind == "call") {
            // A missing or non-integer count means no arguments, so the function receives an empty
            // reference.
            const long count =
                header.Size() > 4 && header[4].IsInt64() ? static_cast<long>(header[4].GetInt64()) : 0;
            ReceiveCall(item(2), item(3), DecodeArguments(text, count));
        } else if (kind == "page") {
            ReceivePageFunctionCall(item(2), text);
        } else if (kind == "console") {
            const std::string level = item(2);
            if (Host::PageObserver* observer = Observer())
                observer->Console(owner, level == "log" ? text : level + ": " + text);
        } else if (kind == "error") {
            ReportError(text);
        }
    }

    // Finds the object by name, then walks the dotted path: "a.b" takes member a of the object and
    // expects a function named b in it. Any missing or non-object step gives an empty reference.
    GS::Ref<Function> FindFunction(const std::string& objectName, const std::string& path) const {
        GS::Ref<Object> object;
        for (const GS::Ref<Object>& candidate : objects)
            if (candidate->GetName().Utf8() == objectName) object = candidate;
        std::size_t start = 0;
        while (object != nullptr) {
            const std::size_t dot = path.find('.', start);
            const std::string name =
                path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            GS::Ref<Base> member = object->GetItem(GS::UniString(name));
            if (dot == std::string::npos) return GS::DynamicCast<Function>(member);
            object = GS::DynamicCast<Object>(member);
            start = dot + 1;
        }
        return GS::Ref<Function>();
    }

    // The function runs later on the host's main loop, one call at a time, as with every backend.
    void ReceiveCall(const std::string& objectName, const std::string& path, GS::Ref<Base> arguments) {
        // Calls to unknown objects or paths are dropped silently.
        GS::Ref<Function> function = FindFunction(objectName, path);
        if (function == nullptr) return;
        // The task captures this; the weak token is what shows whether this is still valid when
        // the task runs.
        std::weak_ptr<Alive> token = alive;
        const bool posted = Host::PostTask([this, token, function, arguments, objectName] {
            if (token.expired()) return; // the control is gone, and with it the add-on's object
            if (Host::PageObserver* observer = Observer())
                observer->ObjectCalled(owner, objectName, function->GetName().Utf8(),
                                       Headless::ToJson(arguments));
            try {
                function->Call(arguments);
            } catch (const std::exception& e) {
                if (Host::PageObserver* observer = Observer())
                    observer->ObjectCallFailed(owner, function->GetName().Utf8(), e.what());
            } catch (...) {
                if (Host::PageObserver* observer = Observer())
                    observer->ObjectCallFailed(owner, function->GetName().Utf8(), "unknown exception");
            }
        });
        // A refused post is told to the page observer as an error.
        if (!posted) ReportError("the host refused the call of " + objectName + "." + path);
    }

    // The payload goes to the function as raw JSON text. Only standard exceptions are caught and
    // reported.
    void ReceivePageFunctionCall(const std::string& name, const std::string& argumentsJson) {
        const auto functions = Host::PageFunctions();
        const auto found = functions.find(name);
        if (found == functions.end()) return;
        try {
            found->second(argumentsJson);
        } catch (const std::exception& e) {
            ReportError(name + ": " + e.what());
        }
    }

    // ---- navigation ----

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
        // Handles three kinds of decision: a response, a new-window request and an ordinary
        // navigation. Returning TRUE tells WebKit the decision has been made.
        auto* self = static_cast<DesktopWebView*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // A type WebKit can show is displayed; anything else is treated as a download and
            // reported to the owner.
            if (webkit_response_policy_decision_is_mime_type_supported(response)) {
                webkit_policy_decision_use(decision);
            } else {
                // A download: the control keeps nothing the add-on did not ask for.
                WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
                self->owner.BeforeDownload(GS::UniString(webkit_uri_request_get_uri(request)));
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const std::string target = webkit_uri_request_get_uri(request);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // Nothing opens by itself; the host is told.
            self->owner.NewTabRequested(GS::UniString(target));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // The owner's answer decides whether the page's own navigations and Load calls proceed; a
        // refusal is also told to the observer.
        if (self->owner.OnBeforeNavigate(GS::UniString(target))) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
            if (Host::PageObserver* observer = Observer()) observer->NavigationRefused(self->owner, target);
        }
        return TRUE;
    }

    static void OnLoadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<DesktopWebView*>(data);
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            // Each new load starts without a failure; load-failed may set it again before the load
            // finishes.
            self->loadFailed = false;
            self->owner.LoadingStateChanged(true);
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
        case WEBKIT_LOAD_COMMITTED: {
            const gchar* uri = webkit_web_view_get_uri(webView);
            self->url = uri != nullptr ? uri : "";
            // From here on scripts may run in the page: Execute, Evaluate and Register depend on
            // this flag.
            self->committed = true;
            self->source.clear();
            // Stays set until FINISHED fetches the source or a failure clears it, so PageSource
            // waits for the new page's text.
            self->sourcePending = true;
            // The page got the page functions from the user scripts (with a registered object only).
            self->installedNames.clear();
            // Records what the injected script has already defined, so a later PageFunctionsNow
            // knows which names to remove.
            if (!self->objects.empty()) self->installedNames = self->PageFunctionNames();
            self->owner.URLChanged(GS::UniString(self->url));
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            // A load that finished without committing leaves shown false.
            self->shown = self->committed;
            self->owner.LoadingStateChanged(false);
            // A failed or interrupted load has no source to fetch, and its failure was already
            // reported.
            if (self->loadFailed) {
                self->sourcePending = false;
                break; // told in load-failed
            }
            self->FetchSource();
            if (Host::PageObserver* observer = Observer())
                observer->PageLoaded(self->owner, self->url, false);
            break;
        }
    }

    // Fetches the main resource asynchronously. Without a resource the source stays empty and
    // nothing is waited for.
    void FetchSource() {
        WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
        if (resource == nullptr) {
            sourcePending = false;
            return;
        }
        auto* pending = new Pending{this, alive};
        webkit_web_resource_get_data(
            resource, cancellable,
            [](GObject* object, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                gsize size = 0;
                guchar* bytes =
                    webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(object), result, &size, nullptr);
                // Writes only while the view still exists; the buffer is freed either way.
                if (!p->alive.expired()) {
                    p->view->source.clear();
                    if (bytes != nullptr) p->view->source.assign(reinterpret_cast<const char*>(bytes), size);
                    p->view->sourcePending = false;
                }
                g_free(bytes);
            },
            pending);
    }

    // Setting loadFailed keeps the FINISHED step from reporting the same load again as loaded.
    void ReportLoadFailure(const std::string& failingUrl, std::int32_t error) {
        loadFailed = true;
        owner.OnLoadError(GS::UniString(failingUrl), error);
        if (Host::PageObserver* observer = Observer()) observer->PageLoaded(owner, failingUrl, true);
    }

    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error,
                                 gpointer data) {
        auto* self = static_cast<DesktopWebView*>(data);
        // A navigation the filter refused, or one replaced by a newer one, is not a failure.
        if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                            WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
            g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
            // Marked failed so FINISHED neither fetches a source nor reports a load, but nothing
            // is told to the owner.
            self->loadFailed = true;
            return TRUE;
        }
        // An unknown scheme or a URI WebKit cannot show is reported as unsupported; every other
        // error is a plain failure.
        const bool unsupported =
            g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) ||
            g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI);
        self->ReportError(std::string("cannot load ") + failingUri + ": " + error->message);
        self->ReportLoadFailure(failingUri, unsupported ? kLoadErrorUnsupported : kLoadErrorFailed);
        return TRUE;
    }

    static gboolean OnTlsErrors(WebKitWebView* webView, gchar* failingUri, GTlsCertificate* certificate,
                                GTlsCertificateFlags, gpointer data) {
        auto* self = static_cast<DesktopWebView*>(data);
        const std::string target = failingUri;
        // A development certificate is accepted first; only otherwise does the owner decide, and
        // its consent is stored for the URI's host.
        bool trusted = TrustDevelopmentCertificate(SharedWebContext(), certificate, target);
        if (!trusted && self->owner.OnCertificateError(GS::UniString(target))) {
            GUri* uri = g_uri_parse(failingUri, G_URI_FLAGS_NONE, nullptr);
            if (uri != nullptr && g_uri_get_host(uri) != nullptr) {
                webkit_web_context_allow_tls_certificate_for_host(SharedWebContext(), certificate,
                                                                  g_uri_get_host(uri));
                trusted = true;
            }
            if (uri != nullptr) g_uri_unref(uri);
        }
        if (trusted) {
            // Loaded again once WebKit has finished with the failed attempt, which is not reported.
            self->loadFailed = true;
            // Carries the view's token, so the later reload is skipped when the view is gone.
            struct Retry {
                Pending pending;
                std::string url;
            };
            // The reload runs from the main loop after this handler returns, not inside WebKit's
            // failure handling.
            g_idle_add(
                [](gpointer data) -> gboolean {
                    std::unique_ptr<Retry> retry(static_cast<Retry*>(data));
                    if (!retry->pending.alive.expired())
                        webkit_web_view_load_uri(retry->pending.view->Native(), retry->url.c_str());
                    return G_SOURCE_REMOVE;
                },
                new Retry{{self, self->alive}, target});
            (void)webView;
            return TRUE;
        }
        self->ReportError("cannot load " + target + ": the server's certificate is not trusted");
        self->ReportLoadFailure(target, kLoadErrorCertificate);
        return TRUE;
    }

    static gboolean OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer data) {
        auto* self = static_cast<DesktopWebView*>(data);
        // Until the next commit, Execute and Evaluate refuse, because no page process is running.
        self->committed = false;
        self->ReportError(reason == WEBKIT_WEB_PROCESS_CRASHED ? "the page's process crashed"
                                                               : "the page's process ended");
        // FALSE lets other handlers of the signal run too.
        return FALSE;
    }

    BrowserBase& owner;
    GtkWindows& windows;
    // The only owner of the token; its weak copies tell callbacks whether this view still exists.
    std::shared_ptr<Alive> alive;
    // Sent by the injected scripts in every message header; messages without it are ignored.
    const std::string key;
    WebKitUserContentManager* content = nullptr;
    WebKitWebView* view = nullptr;
    GCancellable* cancellable = nullptr;
    // Registered objects in registration order, with unique names; the object script is built from
    // all of them.
    std::vector<GS::Ref<Object>> objects;
    std::vector<std::string> installedNames; // page functions the page shown now has
    std::string url;
    std::string source;
    bool sourcePending = false;
    bool committed = false;
    bool loadFailed = false;
    bool shown = false; // a page has finished loading
};

} // namespace

std::unique_ptr<WebView> CreateDesktopWebView(BrowserBase& owner, GtkWindows& windows) {
    // The caller owns the view, and the view must not outlive the browser and windows it refers
    // to.
    return std::make_unique<DesktopWebView>(owner, windows);
}

WebKitWebView* NativeView(BrowserBase& browser) {
    // Answers null for a browser whose WebView is not a desktop view.
    auto* view = dynamic_cast<DesktopWebView*>(&browser.GetWebView());
    return view != nullptr ? view->Native() : nullptr;
}

} // namespace DG::Desktop
