#pragma once
// The browser control: an item that shows a web page and lets the add-on run script in it and
// register script objects the page can call. From API 27 on the script members come through the
// JavascriptEngine interface; in API 26 they are members of BrowserBase itself.

#include <cstdint>
#include <memory>

#include "DG/Item.hpp"
#include "GS/Ref.hpp"
#include "GS/UniString.hpp"
#include "JS/Values.hpp"

namespace DG {

class WebView;

#if MIVO_HOST_API_VERSION >= 27 || defined(MIVO_HOST_SDK_BUILD)
// The script interface of a browser control (API 27 and later).
class JavascriptEngine {
public:
    // Starts loading `url`; the page changes later, on the main loop, if the browser's
    // before-navigation notification allows it. False when the control cannot load at all.
    bool LoadURL(const GS::UniString& url);
    // Runs `script` in the current page now; false when there is no page or the script threw.
    bool ExecuteJS(const GS::UniString& script);
    // Makes `object` a global of the current page and of every later page of this control, present
    // before the page's own scripts run. Its functions run later on the main loop, one at a time.
    bool RegisterAsynchJSObject(GS::Ref<HostScript::Object> object);

protected:
    JavascriptEngine() = default;
    ~JavascriptEngine() = default;
};
#endif

class BrowserBase : public Item
#if MIVO_HOST_API_VERSION >= 27 || defined(MIVO_HOST_SDK_BUILD)
    ,
                    public JavascriptEngine
#endif
{
public:
    ~BrowserBase() override;

#if MIVO_HOST_API_VERSION == 26 || defined(MIVO_HOST_SDK_BUILD)
    // API 26: the script members (see JavascriptEngine).
    bool LoadURL(const GS::UniString& url);
    bool ExecuteJS(const GS::UniString& script);
    bool RegisterAsynchJSObject(GS::Ref<HostScript::Object> object);
#endif

    // The address of the page shown now (empty before the first load).
    GS::UniString GetURL() const;

    // ---- notifications (main thread) ----
    // The page now shown has this address.
    virtual void URLChanged(const GS::UniString& url);
    // Before any navigation, whether asked for with LoadURL or started by the page: answer whether
    // it may proceed. A refused navigation leaves the current page where it is.
    virtual bool OnBeforeNavigate(const GS::UniString& url);
    // The page asked for a new window (window.open, target=_blank); nothing opens by itself.
    virtual void NewTabRequested(const GS::UniString& url);
    virtual void LoadingStateChanged(bool isLoading);
    // The page at `url` could not be loaded; the control shows an empty page for it.
    virtual void OnLoadError(const GS::UniString& url, std::int32_t errorCode);
    // The server's certificate for `url` is not trusted: answer true to load the page regardless.
    virtual bool OnCertificateError(const GS::UniString& url);
    // The page wants to download `url`: answer true to allow it.
    virtual bool BeforeDownload(const GS::UniString& url);

    // Host side: the engine behind the control.
    WebView& GetWebView() const {
        return *view;
    }

protected:
    BrowserBase(const Panel& panel, std::int16_t itemId);

private:
    std::unique_ptr<WebView> view;
};

class Browser : public BrowserBase {
public:
    Browser(const Panel& panel, std::int16_t itemId);
    ~Browser() override;
};

// Load errors passed to OnLoadError.
enum BrowserLoadError : std::int32_t {
    kLoadErrorFailed = 1,      // file missing, connection failed, bad reply
    kLoadErrorUnsupported = 2, // scheme the control cannot load
    kLoadErrorCertificate = 3, // untrusted certificate, not accepted
    kLoadErrorTooManyRedirects = 4,
};

} // namespace DG
