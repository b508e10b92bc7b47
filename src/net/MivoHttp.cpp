/*
 * Sends each request to ServiceHost over HTTPS through MivoOs::SendHttps and logs every step to
 * the debug log. SendRequest hands its arguments straight to Send, while both SendTextRequest
 * overloads go through SendText, which converts host strings to UTF-8 and turns the reply back
 * into a host string. Send logs the request, fills one HttpsRequest, and lends it the kept reply
 * buffer. It maps every failure to HttpTransportFailed and writes status and body only for a
 * reply. ProbeGet is built on SendTextRequest.
 */
#include "net/MivoHttp.hpp"

#include <algorithm>
#include <utility>

#include "net/ReplyBuffer.hpp"
#include "net/ServiceHost.hpp"
#include "os/Https.hpp"
#include "storage/DebugLog.hpp"

namespace {
constexpr const char* kUserAgent = "MivoArchicad/0.0.1";

void LogLine(std::string line) {
    DebugLog(GS::UniString(std::move(line)));
}

// Send calls this only for the three setup failures, after handling None and SendReceive itself,
// so the default is never the one used for a log line.
const char* FailureLine(MivoOs::HttpsFailure failure) {
    switch (failure) {
    case MivoOs::HttpsFailure::OpenSession:
        return "http: WinHttpOpen failed";
    case MivoOs::HttpsFailure::Connect:
        return "http: WinHttpConnect failed";
    case MivoOs::HttpsFailure::OpenRequest:
        return "http: WinHttpOpenRequest failed";
    default:
        return nullptr;
    }
}
} // namespace

std::string ToUtf8(const GS::UniString& text) {
    return text.Utf8();
}

namespace MivoHttp {

namespace {

// The body is either body or, when set, source.
std::int32_t Send(const std::string& method, const std::string& path, std::string_view body,
                  const MivoOs::HttpsBodySource* source, const std::string& contentType,
                  const std::string& token, std::uint32_t timeoutMs, short& status, std::string& replyBody) {
    // Only the method, the path and the body's size are logged: never the body or the token.
    const std::uint64_t bodySize = source != nullptr ? source->size : body.size();
    // A POST to /x with a 120-byte body logs "http: POST /x body=120"; with an empty body the size
    // part is left out.
    std::string line = "http: " + method + " " + path;
    if (bodySize != 0) line += " body=" + std::to_string(bodySize);
    LogLine(std::move(line));

    MivoOs::HttpsRequest request;
    request.host = ServiceHost;
    request.method = method;
    request.target = path;
    request.body = body;
    request.bodySource = source;
    request.contentType = contentType;
    request.token = token;
    request.userAgent = kUserAgent;
    request.timeoutMs = timeoutMs;
    // TakeReplyBuffer lends the kept large buffer, or an empty string, so a reply of megabytes
    // lands in memory the process already holds; the buffer comes back inside outcome.body.
    MivoOs::HttpsOutcome outcome = MivoOs::SendHttps(request, TakeReplyBuffer());

    // On any failure the function returns before writing, so status and replyBody keep whatever
    // the caller had in them.
    if (outcome.failure == MivoOs::HttpsFailure::SendReceive) {
        LogLine("http: send/receive failed err=" + std::to_string(outcome.systemError));
        return HttpTransportFailed;
    }
    if (outcome.failure != MivoOs::HttpsFailure::None) {
        LogLine(FailureLine(outcome.failure));
        return HttpTransportFailed;
    }
    LogLine("http: status=" + std::to_string(outcome.status));
    // Only the low 16 bits are kept and reinterpreted as short: 404 stays 404, and a value above
    // 32767 would read as negative until ProbeGet casts it back to unsigned.
    status = static_cast<short>(static_cast<std::uint16_t>(outcome.status & 0xFFFF));
    // With a 4 MiB kept buffer, a 10 KB reply is under a quarter of its capacity: the reply gets
    // its own copy and the large buffer goes back to the slot.
    if (outcome.body.capacity() >= kKeptReplyMinimum && outcome.body.size() < outcome.body.capacity() / 4) {
        // A small reply in the kept buffer: the reply gets a buffer of its size, the large one stays,
        // without the reply's text (a sign-in reply carries a token).
        replyBody.assign(outcome.body);
        std::fill(outcome.body.begin(), outcome.body.end(), '\0');
        KeepReplyBuffer(std::move(outcome.body));
        return 0;
    }
    // A large reply takes the buffer with it, so the slot stays empty until a caller offers the
    // buffer back through KeepReplyBuffer.
    replyBody = std::move(outcome.body);
    return 0;
}

std::int32_t SendText(const GS::UniString& method, const GS::UniString& path, std::string_view body,
                      const MivoOs::HttpsBodySource* source, const std::string& contentType,
                      const GS::UniString& token, short& status, GS::UniString& replyText,
                      std::uint32_t timeoutMs) {
    // The outputs are cleared first, and replyStatus stays 0 on failure, so after a transport
    // failure status is 0 and replyText is empty.
    status = 0;
    replyText.Clear();
    short replyStatus = 0;
    std::string reply;
    const std::int32_t result = Send(ToUtf8(method), ToUtf8(path), body, source, contentType, ToUtf8(token),
                                     timeoutMs, replyStatus, reply);
    status = replyStatus;
    // The host string keeps UTF-8, so the reply's bytes move in without a second conversion.
    if (result == 0 && !reply.empty()) replyText = GS::UniString(std::move(reply));
    return result;
}

} // namespace

// The body is passed as a view with no source, so an empty string sends no body.
std::int32_t SendRequest(const std::string& method, const std::string& path, const std::string& body,
                         const std::string& contentType, const std::string& token, std::uint32_t timeoutMs,
                         short& status, std::string& replyBody) {
    return Send(method, path, body, nullptr, contentType, token, timeoutMs, status, replyBody);
}

std::int32_t SendTextRequest(const GS::UniString& method, const GS::UniString& path, const std::string& body,
                             const std::string& contentType, const GS::UniString& token, short& status,
                             GS::UniString& replyText, std::uint32_t timeoutMs) {
    return SendText(method, path, body, nullptr, contentType, token, status, replyText, timeoutMs);
}

std::int32_t SendTextRequest(const GS::UniString& method, const GS::UniString& path,
                             const MivoOs::HttpsBodySource& body, const std::string& contentType,
                             const GS::UniString& token, short& status, GS::UniString& replyText,
                             std::uint32_t timeoutMs) {
    // The empty view is unused because the source is set; Send logs the source's announced size.
    return SendText(method, path, std::string_view(), &body, contentType, token, status, replyText,
                    timeoutMs);
}

// Sends no body, no content type and no token. A 301 answers true, a 404 false, and a transport
// failure false because result is nonzero.
bool ProbeGet(const GS::UniString& path, std::uint32_t timeoutMs) {
    short status = 0;
    GS::UniString reply;
    const std::int32_t result =
        SendTextRequest("GET", path, std::string(), std::string(), GS::UniString(), status, reply, timeoutMs);
    const auto code = static_cast<std::uint16_t>(status);
    return result == 0 && code >= 200 && code <= 399;
}

} // namespace MivoHttp
