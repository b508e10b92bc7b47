/*
 * Implements the browser control by forwarding to the WebView it picks at construction: the window
 * backend's when one is installed, otherwise the one from CreateWebView. The public members
 * convert their strings to UTF-8 and delegate, and the JavascriptEngine members reach the same
 * code through a cast. Each control stays in the host registry for its whole life, so changes to
 * page functions reach its view. By default the notification hooks do nothing, allow navigation,
 * and refuse certificate errors and downloads.
 */
#include "DG/Browser.hpp"

#include "dialogs/HostHooks.hpp"
#include "dialogs/WebView.hpp"
#include "dialogs/WindowBackend.hpp"

namespace DG {

WebView::~WebView() = default;
// The base view cannot call page object functions and always answers false.
bool WebView::CallObjectFunction(const std::string&, const std::string&, GS::Ref<HostScript::Base>) {
    return false;
}

BrowserBase::BrowserBase(const Panel& panel, std::int16_t itemId) : Item(panel, itemId) {
    Host::SetMainThread();
    Host::WindowBackend* backend = Host::CurrentWindowBackend();
    // The backend is looked up at construction, so a backend installed later does not change the
    // view of a browser that already exists.
    view = backend != nullptr ? backend->CreateWebView(*this) : CreateWebView(*this);
    Host::RegisterBrowser(this);
}

BrowserBase::~BrowserBase() {
    // Leaving the registry first takes the browser out of the shared list while its view still
    // exists.
    Host::UnregisterBrowser(this);
    view.reset();
}

// The API 26 members and the JavascriptEngine interface share one implementation.
bool BrowserBase::LoadURL(const GS::UniString& url) {
    return view->Load(url.Utf8());
}
bool BrowserBase::ExecuteJS(const GS::UniString& script) {
    return view->Execute(script.Utf8());
}
bool BrowserBase::RegisterAsynchJSObject(GS::Ref<HostScript::Object> object) {
    return view->Register(std::move(object));
}

// The cast holds only when this engine is the base of a BrowserBase; the call then runs the same
// code as the BrowserBase member.
bool JavascriptEngine::LoadURL(const GS::UniString& url) {
    return static_cast<BrowserBase*>(this)->LoadURL(url);
}
bool JavascriptEngine::ExecuteJS(const GS::UniString& script) {
    return static_cast<BrowserBase*>(this)->ExecuteJS(script);
}
bool JavascriptEngine::RegisterAsynchJSObject(GS::Ref<HostScript::Object> object) {
    return static_cast<BrowserBase*>(this)->RegisterAsynchJSObject(std::move(object));
}

GS::UniString BrowserBase::GetURL() const {
    return GS::UniString(view->CurrentUrl());
}

void BrowserBase::URLChanged(const GS::UniString&) {}
bool BrowserBase::OnBeforeNavigate(const GS::UniString&) {
    return true;
}
void BrowserBase::NewTabRequested(const GS::UniString&) {}
void BrowserBase::LoadingStateChanged(bool) {}
void BrowserBase::OnLoadError(const GS::UniString&, std::int32_t) {}
// By default a certificate error is not overridden.
bool BrowserBase::OnCertificateError(const GS::UniString&) {
    return false;
}
bool BrowserBase::BeforeDownload(const GS::UniString&) {
    return false;
}

Browser::Browser(const Panel& panel, std::int16_t itemId) : BrowserBase(panel, itemId) {}
Browser::~Browser() = default;

} // namespace DG
