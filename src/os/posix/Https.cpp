// HTTPS transport on libcurl (OpenSSL). The only file of the add-on that talks to libcurl.
//
// libcurl's own timeouts are a cap on everything up to the connection (name lookup, connect, proxy
// tunnel and TLS handshake together) or on the whole transfer; the service's contract is the whole
// timeout for each phase: name lookup, connect, TLS handshake, sending, and each wait for reply
// bytes. A long reply that keeps moving must not be cut off, and a slow handshake must not eat the
// time the server then takes to answer. The transfer is therefore driven through a private multi
// handle and watched here: the timer restarts whenever a phase ends or a byte moves either way.

#include "os/Https.hpp"
#include "os/HttpsRequestChecks.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace MivoOs {
namespace {

using Clock = std::chrono::steady_clock;

// Reserving from a Content-Length only up to this much; a larger reply still arrives, growing as
// it comes, so a false length cannot make the client ask for an absurd block up front.
constexpr curl_off_t kMaxReserve = 256 * 1024 * 1024;
// Room beyond the reply (a sixteenth and a little): an answer for the page becomes a script around
// its own text, escapes included, in the buffer it arrived in. Untouched room costs no memory.
constexpr curl_off_t kReplySlack = 4096;
constexpr long kReceiveBufferBytes = 256 * 1024;
// The TLS 1.3 suites in the order browsers offer them: AES-128-GCM first (the suite every TLS 1.3
// peer has, and a third cheaper per byte than AES-256-GCM, which OpenSSL would offer first).
constexpr const char* kTls13Ciphers =
    "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384";
constexpr long kUploadBufferBytes = 1024 * 1024;

struct CurlHandles {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    curl_slist* connectTo = nullptr;
    ~CurlHandles() {
        if (multi != nullptr && easy != nullptr) curl_multi_remove_handle(multi, easy);
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
        curl_slist_free_all(connectTo);
    }
};

struct ReplySink {
    CURL* easy = nullptr;
    std::string* body = nullptr;
    bool reserved = false;
};

size_t AppendReply(char* data, size_t size, size_t count, void* userData) {
    auto* sink = static_cast<ReplySink*>(userData);
    const size_t bytes = size * count;
    try {
        if (!sink->reserved) {
            sink->reserved = true;
            curl_off_t length = -1;
            if (curl_easy_getinfo(sink->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
                length > 0)
                sink->body->reserve(
                    static_cast<size_t>(std::min(length, kMaxReserve) * 17 / 16 + kReplySlack));
        }
        sink->body->append(data, bytes);
    } catch (const std::bad_alloc&) {
        return 0; // libcurl ends the transfer with a write error
    }
    return bytes;
}

struct BodyReading {
    const HttpsBodySource* source = nullptr;
    std::uint64_t read = 0;
};

// A source that ends short of its announced length (or fails) aborts the exchange at once: libcurl
// would otherwise wait for a reply the server cannot give before it has the rest.
size_t ReadBodySource(char* buffer, size_t size, size_t count, void* userData) {
    auto* reading = static_cast<BodyReading*>(userData);
    const std::uint64_t left = reading->source->size - reading->read;
    if (left == 0) return 0;
    try {
        const std::size_t got = reading->source->read(
            buffer, static_cast<std::size_t>(std::min<std::uint64_t>(left, size * count)));
        if (got == 0) return CURL_READFUNC_ABORT;
        reading->read += got;
        return got;
    } catch (...) {
        return CURL_READFUNC_ABORT;
    }
}

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpsOutcome Failure(HttpsFailure failure, long systemError = 0) {
    HttpsOutcome outcome;
    outcome.failure = failure;
    outcome.systemError = systemError;
    return outcome;
}

#if defined(MIVO_DEV_OVERRIDES)
// Development builds only: dial another address for the service host (the Host header and the
// certificate check still name the service host) and trust the local stand-in's authority.
bool ApplyDevelopmentRouting(CurlHandles& handles, const std::string& host) {
    const char* connectTo = std::getenv("MIVO_SERVICE_CONNECT_TO");
    if (connectTo != nullptr && *connectTo != '\0') {
        const std::string entry = host + ":443:" + connectTo;
        handles.connectTo = curl_slist_append(nullptr, entry.c_str());
        if (handles.connectTo == nullptr ||
            curl_easy_setopt(handles.easy, CURLOPT_CONNECT_TO, handles.connectTo) != CURLE_OK)
            return false;
    }
    const char* caFile = std::getenv("MIVO_SERVICE_CA_FILE");
    if (caFile != nullptr && *caFile != '\0' &&
        curl_easy_setopt(handles.easy, CURLOPT_CAINFO, caFile) != CURLE_OK)
        return false;
    return true;
}
#endif

bool AppendHeader(curl_slist*& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) return false;
    list = grown;
    return true;
}

// The header block in its fixed order; the entries with nothing after the colon only stop libcurl
// from adding headers of its own (a form content type for bodies, "Expect: 100-continue").
bool BuildHeaders(curl_slist*& list, const HttpsRequest& request) {
    bool ok =
        AppendHeader(list, "Accept: application/json") && AppendHeader(list, "Accept-Encoding: identity");
    if (!request.contentType.empty())
        ok = ok && AppendHeader(list, "Content-Type: " + std::string(request.contentType));
    if (!request.token.empty())
        ok = ok && AppendHeader(list, "Authorization: Bearer " + std::string(request.token));
    if (request.contentType.empty()) ok = ok && AppendHeader(list, "Content-Type:");
    return ok && AppendHeader(list, "Expect:");
}

bool SetRequestOptions(CurlHandles& handles, const HttpsRequest& request, const std::string& host,
                       const std::string& method, const std::string& target, BodyReading& reading) {
    CURL* easy = handles.easy;
    const std::string url = "https://" + host + "/";
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, target.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HTTPHEADER, handles.headers) == CURLE_OK;
    if (method == "HEAD") ok = ok && curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
    if (request.bodySource != nullptr) {
        reading.source = request.bodySource;
        // Read while it is sent; libcurl announces the length given.
        return ok && curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadBodySource) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_READDATA, &reading) == CURLE_OK &&
               curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                static_cast<curl_off_t>(request.bodySource->size)) == CURLE_OK;
    }
    const bool sendsBody = !request.body.empty() || (method != "GET" && method != "HEAD");
    if (sendsBody) {
        // The caller's bytes are sent from where they are; no copy is made.
        ok = ok && curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                    static_cast<curl_off_t>(request.body.size())) == CURLE_OK;
        ok = ok && curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                                    request.body.empty() ? "" : request.body.data()) == CURLE_OK;
    }
    return ok;
}

bool SetSessionOptions(CURL* easy, const HttpsRequest& request, const std::string& userAgent) {
    // libcurl's connect timeout covers name lookup, connect, a proxy's tunnel and the TLS handshake
    // together; each of those has the whole timeout (see RunTransfer), so this is only a backstop.
    const long long phasesToConnect = 4LL * std::max<std::uint32_t>(request.timeoutMs, 1);
    const long connectMs = static_cast<long>(std::min<long long>(phasesToConnect, 0x7FFFFFFF));
    // A preference only: a TLS library that takes no such list (or knows another suite) keeps its own.
    curl_easy_setopt(easy, CURLOPT_TLS13_CIPHERS, kTls13Ciphers);
    return curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs) == CURLE_OK;
}

// What the exchange has reached so far: the end of each phase (name resolved, connected, a proxy's
// tunnel answered, TLS established, the request under way) and every byte that moved. libcurl reports
// a phase's time as 0 until the phase has ended, and byte counts only grow, so any change means the
// exchange moved on and the next phase starts with the whole timeout.
using Progress = std::array<curl_off_t, 8>;

Progress ProgressOf(CURL* easy) {
    Progress p{};
    long tunnelStatus = 0, headerBytes = 0, requestBytes = 0;
    curl_easy_getinfo(easy, CURLINFO_NAMELOOKUP_TIME_T, &p[0]);
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &p[1]);
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
    curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &p[3]);
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &p[4]);
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestBytes);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &p[5]);
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &p[6]);
    curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headerBytes);
    p[2] = tunnelStatus;
    p[7] = static_cast<curl_off_t>(headerBytes) + requestBytes;
    return p;
}

// Runs the transfer; gives libcurl's result, or a timeout when a phase went on for the timeout
// without ending and without a byte moving.
CURLcode RunTransfer(CURLM* multi, CURL* easy, std::uint32_t timeoutMs) {
    const auto limit = std::chrono::milliseconds(std::max<std::uint32_t>(timeoutMs, 1));
    auto lastMove = Clock::now();
    Progress reached{};
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
        if (running == 0) break;
        const auto now = Clock::now();
        const Progress nowReached = ProgressOf(easy);
        if (nowReached != reached) {
            reached = nowReached;
            lastMove = now;
        }
        const auto idle = now - lastMove;
        if (idle >= limit) return CURLE_OPERATION_TIMEDOUT;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - idle).count() + 1;
        const int waitMs = static_cast<int>(std::min<long long>(left, 1000));
        if (curl_multi_poll(multi, nullptr, 0, waitMs, nullptr) != CURLM_OK) return CURLE_FAILED_INIT;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return message->data.result;
    }
    return CURLE_FAILED_INIT;
}

} // namespace

HttpsOutcome SendHttps(const HttpsRequest& request, std::string replyBuffer) {
    InitCurlOnce();
    CurlHandles handles;
    handles.easy = curl_easy_init();
    handles.multi = handles.easy != nullptr ? curl_multi_init() : nullptr;
    const std::string userAgent(request.userAgent);
    if (handles.multi == nullptr || !SetSessionOptions(handles.easy, request, userAgent))
        return Failure(HttpsFailure::OpenSession);

    const std::string host(request.host);
    if (host.empty() || HasControlChar(host, false)) return Failure(HttpsFailure::Connect);
#if defined(MIVO_DEV_OVERRIDES)
    if (!ApplyDevelopmentRouting(handles, host)) return Failure(HttpsFailure::Connect);
#endif

    const std::string method(request.method.empty() ? std::string_view("GET") : request.method);
    const std::string target(request.target.empty() ? std::string_view("/") : request.target);
    BodyReading reading;
    if (!IsHttpMethod(method) || HasControlChar(target, false) || HasControlChar(request.contentType, true) ||
        HasControlChar(request.token, true) || !BuildHeaders(handles.headers, request) ||
        !SetRequestOptions(handles, request, host, method, target, reading))
        return Failure(HttpsFailure::OpenRequest);

    HttpsOutcome outcome;
    outcome.body = std::move(replyBuffer);
    outcome.body.clear();
    ReplySink sink{handles.easy, &outcome.body, false};
    if (curl_easy_setopt(handles.easy, CURLOPT_WRITEFUNCTION, &AppendReply) != CURLE_OK ||
        curl_easy_setopt(handles.easy, CURLOPT_WRITEDATA, &sink) != CURLE_OK ||
        curl_multi_add_handle(handles.multi, handles.easy) != CURLM_OK)
        return Failure(HttpsFailure::OpenRequest);

    // A reply cut short (a dropped connection, a stall part-way) is a failure, never a short success.
    const CURLcode code = RunTransfer(handles.multi, handles.easy, request.timeoutMs);
    if (code != CURLE_OK) return Failure(HttpsFailure::SendReceive, static_cast<long>(code));

    long status = 0;
    curl_easy_getinfo(handles.easy, CURLINFO_RESPONSE_CODE, &status);
    outcome.status = static_cast<std::uint32_t>(status);
    return outcome;
}

} // namespace MivoOs
