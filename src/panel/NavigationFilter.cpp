/*
 * Two URL checks: a plain test for allowed panel targets, and a logging wrapper around it for the
 * browser.
 */
#include "panel/NavigationFilter.hpp"

#include "panel/ServiceUrls.hpp"
#include "storage/DebugLog.hpp"

namespace {

bool IsBaseOrBelow(const GS::UniString& url, const GS::UniString& base) {
    // The required "/" stops a longer host sharing the base's prefix, such as base + ".example",
    // while base + "/page" passes.
    return url == base || url.BeginsWith(base + "/");
}

} // namespace

bool IsAllowedPanelTarget(const GS::UniString& url) {
    // An empty URL passes.
    if (url.IsEmpty()) return true;
    if (IsBaseOrBelow(url, ServiceBaseUrl()) || IsBaseOrBelow(url, ServiceBaseUrlBare())) return true;
    for (const char* scheme : {"file:", "about:", "data:", "blob:"})
        if (url.BeginsWith(scheme)) return true;
    return false;
}

bool IsNavigationAllowed(const GS::UniString& url) {
    if (IsAllowedPanelTarget(url)) return true;
    DebugLog(GS::UniString("nav blocked [S4]: ") + url);
    return false;
}
