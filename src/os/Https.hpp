#pragma once
// One HTTPS exchange with the service: the operating system's HTTP client behind one call.
// Every call opens its own connection and closes it; nothing outlives the call.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace MivoOs {

// A body produced while it is sent: exactly size bytes, read in pieces. read fills up to room bytes
// and answers how many; a 0 before size bytes ends the exchange as a failure.
struct HttpsBodySource {
    std::uint64_t size = 0;
    std::function<std::size_t(char* into, std::size_t room)> read;
};

struct HttpsRequest {
    std::string_view host;                       // dialled by name on port 443; the certificate must match it
    std::string_view method;                     // sent unchanged
    std::string_view target;                     // path and query, sent exactly as given (no escaping)
    std::string_view body;                       // empty: no body
    const HttpsBodySource* bodySource = nullptr; // instead of body, when set
    std::string_view contentType;                // empty: no Content-Type header
    std::string_view token;                      // empty: no Authorization header
    std::string_view userAgent;
    // The whole of it for each phase: name lookup, connect (through a proxy's tunnel), TLS handshake,
    // sending, and each wait for reply bytes. A phase that ends, or a byte that moves, starts the next.
    std::uint32_t timeoutMs = 0;
};

// Which step failed; the caller words the log line.
enum class HttpsFailure {
    None,
    OpenSession, // the client could not be created
    Connect,     // the connection to the host could not be described
    OpenRequest, // the request could not be formed (e.g. a control character in the target)
    SendReceive, // DNS, connect, TLS, send, a stalled or broken reply
};

struct HttpsOutcome {
    HttpsFailure failure = HttpsFailure::None;
    long systemError = 0;     // the platform client's error number for SendReceive
    std::uint32_t status = 0; // HTTP status when failure is None
    std::string body;         // the whole reply body when failure is None
};

// Sends one request and reads the whole reply into memory. Any HTTP status counts as a reply. The
// reply is received into replyBuffer (emptied first; its capacity is used) and returned as the body.
HttpsOutcome SendHttps(const HttpsRequest& request, std::string replyBuffer = std::string());

} // namespace MivoOs
