#pragma once
// Fetching a page or script for the headless browser: file URLs from disk, http(s) with libcurl,
// data: URLs, about:blank.

#include <functional>
#include <string>

namespace DG::Headless {

struct FetchResult {
    bool ok = false;
    std::string body;
    std::string finalUrl;   // after redirects
    std::int32_t error = 0; // one of DG::BrowserLoadError when !ok
    std::string errorText;
    bool refused = false; // a redirect target was refused by `allowRedirect`
};

struct FetchHooks {
    // Asked before following each redirect; false stops the fetch (refused).
    std::function<bool(const std::string& url)> allowRedirect;
    // Asked when an https server's certificate is not trusted; true loads regardless.
    std::function<bool(const std::string& url)> acceptBadCertificate;
};

// Blocking. For https the trust anchor and the address to dial may come from the development
// settings MIVO_SERVICE_CA_FILE and MIVO_SERVICE_CONNECT_TO (host:port dialled instead of port 443).
FetchResult Fetch(const std::string& url, const FetchHooks& hooks);

} // namespace DG::Headless
