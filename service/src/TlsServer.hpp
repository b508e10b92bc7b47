#pragma once
// The stand-in's HTTPS listener: cpp-httplib for parsing and routing, with the TLS connection
// handled here so that the exact bytes of each request (request line, headers in their order and
// case, body) are kept, and so that a test can have a reply delayed, cut off or never sent.
// One request per connection ("Connection: close"), which is what the add-on does anyway.

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "ServiceState.hpp"

namespace StandIn {

// One accepted connection, reachable from the request handler running on its thread.
class Exchange {
public:
    Exchange(int fd, SSL* ssl, bool keepBody, const std::atomic<bool>& stopping);

    // The request as received so far: head parsed, body = the bytes after the head.
    ReceivedRequest Received() const;
    bool HasRequest() const { return !raw_.empty(); }
    bool recorded = false;

    // Writing by hand, for replies that httplib would not produce (cut off, trickled, stalled).
    bool WriteRaw(const std::string& bytes) { return WriteRaw(bytes.data(), bytes.size()); }
    bool WriteRaw(const char* data, size_t size);
    // After this, httplib's own writes are swallowed: the reply was sent by hand.
    void Finish() { finished_ = true; }
    // Ends the connection at once, without a TLS close.
    void Drop();
    bool Dropped() const { return dropped_; }
    // Waits up to ms (or until the server stops); false when stopping.
    bool Sleep(int ms) const;
    // Waits until the client has gone (it closed or sent anything) or the server stops.
    void WaitForPeerToLeave() const;

    // For the stream.
    ssize_t Read(char* ptr, size_t size);
    ssize_t Write(const char* ptr, size_t size);
    bool Readable(int timeoutMs) const;
    int Fd() const { return fd_; }

private:
    bool FillRequestLine();

    int fd_;
    SSL* ssl_;
    bool keepBody_;
    const std::atomic<bool>& stopping_;
    std::string raw_;     // everything read, as received
    std::string pending_; // the (normalised) request line waiting to be handed to httplib
    bool lineDone_ = false;
    bool finished_ = false;
    bool dropped_ = false;
};

// The exchange whose request the calling thread is handling, or nullptr.
Exchange* CurrentExchange();

class TlsServer : public httplib::SSLServer {
public:
    TlsServer(X509* certificate, EVP_PKEY* key, ServiceState& state);
    // Stops listening and unblocks every open connection.
    void Shutdown();
    const std::atomic<bool>& Stopping() const { return stopping_; }

private:
    bool process_and_close_socket(socket_t sock) override;

    ServiceState& state_;
    std::atomic<bool> stopping_{false};
    std::mutex openMutex_;
    std::set<int> open_;
};

} // namespace StandIn
