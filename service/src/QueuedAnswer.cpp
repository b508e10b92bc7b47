/*
 * Plays back an Answer that a test queued, on the connection that received the request. Simple
 * answers go through httplib's own Response. Any echo, cut, stall or chunking is written by hand
 * through the Exchange: a raw HTTP head first, then the body bytes. Afterwards the exchange is
 * either finished or dropped, so httplib adds no second reply.
 */
#include "QueuedAnswer.hpp"

#include <algorithm>
#include <strings.h>

namespace StandIn {
namespace {

// An unlisted code still gets a reason phrase, "Status", so the status line stays well formed.
const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool HasHeader(const HeaderList& headers, const char* name) {
    return std::any_of(headers.begin(), headers.end(),
                       [name](const auto& h) { return strcasecmp(h.first.c_str(), name) == 0; });
}

// The first Content-Type header wins, matched without regard to case; with none the answer is sent
// as JSON.
std::string ContentTypeOf(const HeaderList& headers) {
    for (const auto& h : headers)
        if (strcasecmp(h.first.c_str(), "Content-Type") == 0) return h.second;
    return "application/json";
}

// Any queued Content-Length is dropped and replaced by the real body length. Connection: close is
// always added, since a hand-written reply ends the connection.
std::string RawHead(const Answer& answer, size_t bodyLength) {
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) + "\r\n";
    for (const auto& h : answer.headers)
        if (strcasecmp(h.first.c_str(), "Content-Length") != 0) head += h.first + ": " + h.second + "\r\n";
    if (!HasHeader(answer.headers, "Content-Type")) head += "Content-Type: application/json\r\n";
    return head + "Content-Length: " + std::to_string(bodyLength) + "\r\nConnection: close\r\n\r\n";
}

} // namespace

void ServeQueuedAnswer(const Answer& answer, const httplib::Request& req, httplib::Response& res,
                       Exchange& exchange) {
    // A false result from Sleep means the server is stopping, so the connection is cut instead of
    // answered late.
    if (answer.delayMs > 0 && !exchange.Sleep(answer.delayMs)) return exchange.Drop();
    if (answer.stall) {
        exchange.WaitForPeerToLeave();
        return exchange.Drop();
    }
    if (answer.closeWithoutReply) return exchange.Drop();

    const std::string& body = answer.echo ? req.body : answer.body;
    // An echo is written straight from the request's bytes: no second copy of a large body.
    const bool byHand =
        answer.echo || answer.dropAfterBytes >= 0 || answer.stallAfterBytes >= 0 || answer.chunkBytes > 0;
    // On this path Content-Type and Content-Length are left out of the copied headers because
    // set_content sets both itself.
    if (!byHand) {
        res.status = answer.status;
        for (const auto& h : answer.headers)
            if (strcasecmp(h.first.c_str(), "Content-Type") != 0 &&
                strcasecmp(h.first.c_str(), "Content-Length") != 0)
                res.set_header(h.first.c_str(), h.second);
        res.set_content(body, ContentTypeOf(answer.headers).c_str());
        return;
    }

    if (!exchange.WriteRaw(RawHead(answer, body.size()))) return exchange.Drop();
    if (answer.dropAfterBytes >= 0 || answer.stallAfterBytes >= 0) {
        // Drop takes precedence for the cut size, but a set stallAfterBytes still makes it hang
        // afterwards. With a 4-byte body and a cut of 10, all 4 bytes are sent.
        const long cut = answer.dropAfterBytes >= 0 ? answer.dropAfterBytes : answer.stallAfterBytes;
        exchange.WriteRaw(body.substr(0, std::min<size_t>(static_cast<size_t>(cut), body.size())));
        if (answer.stallAfterBytes >= 0) exchange.WaitForPeerToLeave();
        return exchange.Drop();
    }
    if (answer.chunkBytes <= 0) {
        if (!exchange.WriteRaw(body)) return exchange.Drop();
        return exchange.Finish();
    }
    // For a 10-byte body in chunks of 4, bytes 0-3 go out, then a pause, 4-7, a pause, then 8-9.
    // An empty body sends no chunk and just finishes.
    for (size_t at = 0; at < body.size(); at += static_cast<size_t>(answer.chunkBytes)) {
        if (at > 0 && !exchange.Sleep(answer.chunkDelayMs)) return exchange.Drop();
        if (!exchange.WriteRaw(body.substr(at, static_cast<size_t>(answer.chunkBytes))))
            return exchange.Drop();
    }
    exchange.Finish();
}

} // namespace StandIn
