/*
 * Fetches the bytes of a URL by scheme: file URLs are read whole from disk, data URLs are decoded
 * in memory, about URLs give an empty successful body, and http and https go through libcurl.
 * libcurl does not follow redirects here. FetchHttp follows them itself, asking FetchHooks before
 * each hop and before retrying a request whose certificate failed verification. Every outcome is a
 * FetchResult carrying the URL it ended at.
 */
#include "headless/PageFetch.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <curl/curl.h>
#include <glib.h>

#include "DG/Browser.hpp"
#include "headless/Urls.hpp"

namespace DG::Headless {

namespace {

// FetchHttp's loop runs hops 0 through 10, so up to 10 redirects are followed and an 11th ends in
// kLoadErrorTooManyRedirects.
constexpr int kMaxRedirects = 10;
constexpr long kConnectTimeoutMs = 10000;
constexpr long kTotalTimeoutMs = 30000;

// Sets only the URL, error code and text, leaving the other FetchResult fields at their defaults.
FetchResult Failure(const std::string& url, std::int32_t error, std::string text) {
    FetchResult r;
    r.finalUrl = url;
    r.error = error;
    r.errorText = std::move(text);
    return r;
}

FetchResult FetchFile(const std::string& url) {
    std::string path;
    if (!FilePathFromUrl(url, &path)) return Failure(url, kLoadErrorFailed, "not a local file URL");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Failure(url, kLoadErrorFailed, "cannot read " + path);
    FetchResult r;
    r.ok = true;
    r.finalUrl = url;
    r.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

// data:[<type>][;base64],<data>
FetchResult FetchData(const std::string& url) {
    const std::size_t comma = url.find(',');
    if (comma == std::string::npos) return Failure(url, kLoadErrorFailed, "malformed data URL");
    // Skips the five characters of "data:". Meta is everything up to the first comma, and the
    // payload after it is percent-decoded before any base64 step, so "data:,a%20b" gives the body
    // "a b".
    const std::string meta = url.substr(5, comma - 5);
    const std::string payload = PercentDecode(url.substr(comma + 1));
    FetchResult r;
    r.ok = true;
    r.finalUrl = url;
    // Base64 applies only when meta ends with ";base64". The decoded buffer is copied into the
    // body and then released with g_free, as GLib requires.
    if (meta.size() >= 7 && meta.compare(meta.size() - 7, 7, ";base64") == 0) {
        gsize length = 0;
        guchar* bytes = g_base64_decode(payload.c_str(), &length);
        r.body.assign(reinterpret_cast<const char*>(bytes), length);
        g_free(bytes);
    } else {
        r.body = payload;
    }
    return r;
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    // Returning the full byte count tells libcurl the data was taken; a smaller value would abort
    // the transfer.
    return size * count;
}

struct HttpReply {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string location;
};

HttpReply HttpGet(const std::string& url, bool verify) {
    HttpReply reply;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        reply.code = CURLE_FAILED_INIT;
        return reply;
    }
    curl_slist* connectTo = nullptr;
    if (const char* target = std::getenv("MIVO_SERVICE_CONNECT_TO"); target != nullptr && *target) {
        // Any host on port 443 is dialled at the stand-in instead; the name still checks the certificate.
        connectTo = curl_slist_append(nullptr, (std::string("::") + target).c_str());
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
    }
    if (const char* ca = std::getenv("MIVO_SERVICE_CA_FILE"); ca != nullptr && *ca)
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters when transfers run
    // off the main thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    // Redirects are left to FetchHttp so each hop can be checked; CURLINFO_REDIRECT_URL below
    // still reports where the server pointed.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "MivoHost-Headless/1.0");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    reply.code = curl_easy_perform(curl);
    // Status stays 0 when no response arrived, for example after a timeout.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    char* location = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
        reply.location = location;
    curl_easy_cleanup(curl);
    // The list is freed only after the handle that refers to it is cleaned up; freeing a null list
    // does nothing.
    curl_slist_free_all(connectTo);
    return reply;
}

bool IsCertificateError(CURLcode code) {
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
           code == CURLE_SSL_CERTPROBLEM;
}

FetchResult FetchHttp(std::string url, const FetchHooks& hooks) {
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        HttpReply reply = HttpGet(url, true);
        // A certificate failure is retried once per hop with verification off, and only if the
        // hook exists and agrees. The retry's reply then goes through the same checks as any other
        // reply.
        if (IsCertificateError(reply.code)) {
            if (!hooks.acceptBadCertificate || !hooks.acceptBadCertificate(url))
                return Failure(url, kLoadErrorCertificate, curl_easy_strerror(reply.code));
            reply = HttpGet(url, false);
        }
        if (reply.code != CURLE_OK) return Failure(url, kLoadErrorFailed, curl_easy_strerror(reply.code));
        // A 3xx without a Location header is treated as a final response, not a redirect.
        if (reply.status >= 300 && reply.status < 400 && !reply.location.empty()) {
            const std::string next = ResolveUrl(url, reply.location);
            if (hooks.allowRedirect && !hooks.allowRedirect(next)) {
                // The result names the refused target, not the page that redirected, and is marked
                // refused in addition to the failure code.
                FetchResult r = Failure(next, kLoadErrorFailed, "redirect refused");
                r.refused = true;
                return r;
            }
            url = next;
            continue;
        }
        FetchResult r;
        r.finalUrl = url;
        // A final status outside 2xx still returns ok with the body, and errorText records the
        // status, e.g. "HTTP status 404".
        if (reply.status < 200 || reply.status >= 300) {
            // The browser shows what the server sent for an error status, as browsers do.
            r.errorText = "HTTP status " + std::to_string(reply.status);
        }
        r.ok = true;
        r.body = std::move(reply.body);
        return r;
    }
    return Failure(url, kLoadErrorTooManyRedirects, "too many redirects");
}

} // namespace

FetchResult Fetch(const std::string& url, const FetchHooks& hooks) {
    const std::string scheme = UrlScheme(url);
    if (scheme == "file") return FetchFile(url);
    if (scheme == "http" || scheme == "https") return FetchHttp(url, hooks);
    if (scheme == "data") return FetchData(url);
    if (scheme == "about") {
        FetchResult r;
        r.ok = true;
        r.finalUrl = url;
        return r;
    }
    return Failure(url, kLoadErrorUnsupported, "unsupported scheme");
}

} // namespace DG::Headless
