#pragma once
// The add-on's HTTP client: every call goes to ServiceHost over HTTPS, blocks until the whole reply
// is in memory, and keeps nothing between calls. Safe to call from several threads at once.

#include <cstdint>
#include <string>

#include "GS/UniString.hpp"
#include "os/Https.hpp"

namespace GS {
class ObjectState;
}

// Result code of every call that got no HTTP reply (DNS, connect, TLS, timeout, broken reply).
constexpr std::int32_t HttpTransportFailed = -7003;

// The UTF-8 bytes of a host string; empty when there are none.
std::string ToUtf8(const GS::UniString& text);

// UTF-8 bytes as UTF-16 text, for the few interfaces that take wide text. A byte sequence that is not
// UTF-8 becomes U+FFFD (one per maximal invalid part), as the system's converter does.
std::u16string Utf8ToWide(const std::string& utf8);

namespace MivoHttp {

// One request. Text arguments are UTF-8 bytes; an empty body sends no body, an empty content type
// no Content-Type header, an empty token no Authorization header. timeoutMs bounds each phase
// (resolve, connect, send, each wait for reply bytes). Returns 0 for any HTTP reply, writing status
// and replyBody, else HttpTransportFailed with both left untouched.
std::int32_t SendRequest(const std::string& method, const std::string& path, const std::string& body,
                         const std::string& contentType, const std::string& token, std::uint32_t timeoutMs,
                         short& status, std::string& replyBody);

// The same with host strings; status and replyText are cleared first, the status is copied out
// whatever the result, and replyText receives the reply when there is one.
std::int32_t SendTextRequest(const GS::UniString& method, const GS::UniString& path, const std::string& body,
                             const std::string& contentType, const GS::UniString& token, short& status,
                             GS::UniString& replyText, std::uint32_t timeoutMs);

// The same with a body produced while it is sent (logged with its announced size).
std::int32_t SendTextRequest(const GS::UniString& method, const GS::UniString& path,
                             const MivoOs::HttpsBodySource& body, const std::string& contentType,
                             const GS::UniString& token, short& status, GS::UniString& replyText,
                             std::uint32_t timeoutMs);

// A JSON request: body (or none) written as JSON with content type application/json; the reply
// comes back as text and parsed into replyRecord. A reply that is not JSON is not an error here.
std::int32_t SendJsonRequest(const GS::UniString& method, const GS::UniString& path,
                             const GS::ObjectState* body, const GS::UniString& token, short& status,
                             GS::ObjectState& replyRecord, GS::UniString& replyText, std::uint32_t timeoutMs);
// The same for a caller that only hands the reply's text on: the reply is not parsed.
std::int32_t SendJsonRequest(const GS::UniString& method, const GS::UniString& path,
                             const GS::ObjectState* body, const GS::UniString& token, short& status,
                             GS::UniString& replyText, std::uint32_t timeoutMs);

// A token-less GET: true exactly when a reply arrived with a status in 200..399.
bool ProbeGet(const GS::UniString& path, std::uint32_t timeoutMs);

} // namespace MivoHttp
