/*
 * Builds the service's addresses from ServiceHostBare, in a www form and a bare form, and tests
 * whether a URL lies under either one.
 */
#include "panel/ServiceUrls.hpp"

#include "net/ServiceHost.hpp"

GS::UniString ServiceBaseUrl() {
    return GS::UniString("https://www.") + ServiceHostBare;
}

GS::UniString ServiceBaseUrlBare() {
    return GS::UniString("https://") + ServiceHostBare;
}

GS::UniString PanelUrl() {
    return ServiceBaseUrl() + "/api/plugin/ui?v=" + AddOnVersion;
}

bool IsServicePageUrl(const GS::UniString& url) {
    return url.BeginsWith(ServiceBaseUrl() + "/") || url.BeginsWith(ServiceBaseUrlBare() + "/");
}
