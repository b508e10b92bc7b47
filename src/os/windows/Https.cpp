// HTTPS transport on WinHTTP. The only file of the add-on that talks to WinHTTP.
//
// One synchronous session per call: open, connect to the host on 443, a secure request with the
// header block, one timeout for every phase, the whole reply read into memory, everything closed.
// A reply that ends before its announced length, or a read that fails part-way, is a transport
// failure: a cut-off image must never pass for a complete answer.

#include "os/Https.hpp"
#include "os/HttpsRequestChecks.hpp"

#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

namespace MivoOs {
namespace {

// Reserving from a Content-Length only up to this much; a larger reply still arrives, growing as
// it comes, so a false length cannot make the client ask for an absurd block up front.
constexpr std::uint64_t kMaxReserve = 256u * 1024 * 1024;
// Reads go straight into the reply in steps of this size (at most; WinHTTP hands what it has).
constexpr std::size_t kReadStep = 256 * 1024;
// Room reserved beyond an announced reply (with a sixteenth of it) for the page's script around it.
constexpr std::uint64_t kReplySlack = 4096;
// What one write hands the system when a body is produced while it is sent.
constexpr std::size_t kWriteStep = 1024 * 1024;

// Closes what was opened, request first, whichever way the call ends.
struct Handles {
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    ~Handles() {
        if (request != nullptr) WinHttpCloseHandle(request);
        if (connection != nullptr) WinHttpCloseHandle(connection);
        if (session != nullptr) WinHttpCloseHandle(session);
    }
};

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return std::wstring();
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], count);
    return wide;
}

HttpsOutcome Failure(HttpsFailure failure, long systemError = 0) {
    HttpsOutcome outcome;
    outcome.failure = failure;
    outcome.systemError = systemError;
    return outcome;
}

// The header block in its fixed order, as one text.
std::wstring HeaderBlock(const HttpsRequest& request) {
    std::string block = "Accept: application/json\r\nAccept-Encoding: identity\r\n";
    if (!request.contentType.empty()) block += "Content-Type: " + std::string(request.contentType) + "\r\n";
    if (!request.token.empty()) block += "Authorization: Bearer " + std::string(request.token) + "\r\n";
    return Wide(block);
}

DWORD QueryNumber(HINTERNET request, DWORD query, bool* present) {
    DWORD value = 0;
    DWORD size = sizeof value;
    const BOOL ok = WinHttpQueryHeaders(request, query | WINHTTP_QUERY_FLAG_NUMBER,
                                        WINHTTP_HEADER_NAME_BY_INDEX, &value, &size, WINHTTP_NO_HEADER_INDEX);
    if (present != nullptr) *present = ok != FALSE;
    return ok ? value : 0;
}

// The announced body length, when the reply names one (64-bit: images can be large).
bool ContentLength(HINTERNET request, std::uint64_t& length) {
    wchar_t text[32] = {};
    DWORD size = sizeof text;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return false;
    std::uint64_t value = 0;
    bool digits = false;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        if (*p < L'0' || *p > L'9') return false;
        value = value * 10 + static_cast<std::uint64_t>(*p - L'0');
        digits = true;
    }
    length = value;
    return digits;
}

// Sends a body produced while it goes out: pieces of at most kWriteStep bytes. False with the
// system's error when a write fails, or when the source runs short of the length it announced.
bool WriteBodySource(HINTERNET request, const HttpsBodySource& source, DWORD& error) {
    try {
        std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(source.size, kWriteStep)), '\0');
        std::uint64_t left = source.size;
        while (left > 0) {
            const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
            const std::size_t got = source.read(&piece[0], room);
            if (got == 0 || got > room) {
                error = ERROR_INVALID_DATA;
                return false;
            }
            for (std::size_t sent = 0; sent < got;) {
                DWORD wrote = 0;
                if (!WinHttpWriteData(request, piece.data() + sent, static_cast<DWORD>(got - sent), &wrote) ||
                    wrote == 0) {
                    error = GetLastError();
                    return false;
                }
                sent += wrote;
            }
            left -= got;
        }
    } catch (...) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    return true;
}

// Reads the whole body; false with the system's error when a read fails or the reply runs short.
bool ReadBody(HINTERNET request, std::string& body, DWORD& error) {
    std::uint64_t announced = 0;
    const bool hasLength = ContentLength(request, announced);
    try {
        // Room beyond the reply, as on POSIX: an answer for the page becomes a script around its own
        // text, escapes included, in the buffer it arrived in.
        if (hasLength)
            body.reserve(static_cast<std::size_t>(std::min(announced, kMaxReserve) / 16 * 17 + kReplySlack));
        for (;;) {
            const std::size_t used = body.size();
            // Reads stay inside the reserved room while there is any (a step past it would move the
            // whole reply): up to the announced length, then the room left for the read that finds the end.
            std::size_t step = kReadStep;
            if (hasLength && announced > used)
                step = static_cast<std::size_t>(std::min<std::uint64_t>(announced - used, kReadStep));
            else if (body.capacity() > used)
                step = std::min(body.capacity() - used, kReadStep);
            body.resize(used + step);
            DWORD got = 0;
            const BOOL ok = WinHttpReadData(request, &body[used], static_cast<DWORD>(step), &got);
            body.resize(used + (ok ? got : 0));
            if (!ok) {
                error = GetLastError();
                return false;
            }
            if (got == 0) break;
        }
    } catch (const std::bad_alloc&) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    if (hasLength && body.size() != announced) {
        error = ERROR_WINHTTP_INVALID_SERVER_RESPONSE; // the connection ended before the announced length
        return false;
    }
    return true;
}

} // namespace

HttpsOutcome SendHttps(const HttpsRequest& request, std::string replyBuffer) {
    Handles handles;
    handles.session = WinHttpOpen(Wide(request.userAgent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (handles.session == nullptr)
        return Failure(HttpsFailure::OpenSession, static_cast<long>(GetLastError()));

    // One value for resolve, connect, send and each wait for reply bytes; 0 would mean "wait forever".
    const int timeout =
        static_cast<int>(std::min<std::uint32_t>(std::max<std::uint32_t>(request.timeoutMs, 1), INT_MAX));
    WinHttpSetTimeouts(handles.session, timeout, timeout, timeout, timeout);

    if (request.host.empty() || HasControlChar(request.host, false)) return Failure(HttpsFailure::Connect);
    handles.connection =
        WinHttpConnect(handles.session, Wide(request.host).c_str(), INTERNET_DEFAULT_HTTPS_PORT, 0);
    if (handles.connection == nullptr)
        return Failure(HttpsFailure::Connect, static_cast<long>(GetLastError()));

    const std::string_view method = request.method.empty() ? std::string_view("GET") : request.method;
    const std::string_view target = request.target.empty() ? std::string_view("/") : request.target;
    if (!IsHttpMethod(method) || HasControlChar(target, false) || HasControlChar(request.contentType, true) ||
        HasControlChar(request.token, true) || request.body.size() > MAXDWORD ||
        (request.bodySource != nullptr && request.bodySource->size > MAXDWORD))
        return Failure(HttpsFailure::OpenRequest);
    // The target goes as given: none of WinHTTP's escaping flags.
    handles.request =
        WinHttpOpenRequest(handles.connection, Wide(method).c_str(), Wide(target).c_str(), nullptr,
                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    if (handles.request == nullptr)
        return Failure(HttpsFailure::OpenRequest, static_cast<long>(GetLastError()));

    // The wait for the reply's headers is one more phase under the same value (left alone, it
    // defaults to its own limit and, under Wine, is the only one that bounds that wait).
    DWORD headerTimeout = static_cast<DWORD>(timeout);
    WinHttpSetOption(handles.request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headerTimeout,
                     sizeof headerTimeout);

    const std::wstring headers = HeaderBlock(request);
    WinHttpAddRequestHeaders(handles.request, headers.c_str(), static_cast<DWORD>(-1L),
                             WINHTTP_ADDREQ_FLAG_ADD);

    if (request.bodySource != nullptr) {
        // The length is announced; the bytes follow as the source produces them.
        const DWORD total = static_cast<DWORD>(request.bodySource->size);
        DWORD writeError = 0;
        if (!WinHttpSendRequest(handles.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                                total, 0))
            return Failure(HttpsFailure::SendReceive, static_cast<long>(GetLastError()));
        if (!WriteBodySource(handles.request, *request.bodySource, writeError))
            return Failure(HttpsFailure::SendReceive, static_cast<long>(writeError));
        if (!WinHttpReceiveResponse(handles.request, nullptr))
            return Failure(HttpsFailure::SendReceive, static_cast<long>(GetLastError()));
    } else {
        const DWORD bodyLength = static_cast<DWORD>(request.body.size());
        void* bodyData = request.body.empty() ? nullptr : const_cast<char*>(request.body.data());
        if (!WinHttpSendRequest(handles.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, bodyData, bodyLength,
                                bodyLength, 0) ||
            !WinHttpReceiveResponse(handles.request, nullptr))
            return Failure(HttpsFailure::SendReceive, static_cast<long>(GetLastError()));
    }

    HttpsOutcome outcome;
    outcome.body = std::move(replyBuffer);
    outcome.body.clear();
    outcome.status = QueryNumber(handles.request, WINHTTP_QUERY_STATUS_CODE, nullptr);
    DWORD readError = 0;
    if (!ReadBody(handles.request, outcome.body, readError))
        return Failure(HttpsFailure::SendReceive, static_cast<long>(readError));
    return outcome;
}

} // namespace MivoOs
