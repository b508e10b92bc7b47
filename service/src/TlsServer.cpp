/*
 * Runs the HTTPS server so that each connection's bytes pass through an Exchange, which a handler
 * reached through CurrentExchange can also use to write raw bytes, pause, hang or cut the
 * connection. process_and_close_socket accepts TLS, wraps the Exchange in an ExchangeStream for
 * httplib, and publishes it in a thread-local pointer while the request is processed. The Exchange
 * keeps the raw request bytes for recording and hands httplib a copy of the request line with
 * spaces in the target rewritten. Shutdown sets a shared stop flag and closes open sockets so that
 * sleeping or hanging replies end.
 */
#include "TlsServer.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace StandIn {
namespace {

// One per worker thread. It is set only while process_request runs, so handlers outside a
// connection see null.
thread_local Exchange* current = nullptr;

class ExchangeStream : public httplib::Stream {
public:
    explicit ExchangeStream(Exchange& exchange) : exchange_(exchange) {}
    // Waits up to 10 seconds for input before httplib treats the client as gone.
    bool is_readable() const override { return exchange_.Readable(10000); }
    bool is_writable() const override { return !exchange_.Dropped(); }
    ssize_t read(char* ptr, size_t size) override { return exchange_.Read(ptr, size); }
    ssize_t write(const char* ptr, size_t size) override { return exchange_.Write(ptr, size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Address(true, ip, port); }
    socket_t socket() const override { return exchange_.Fd(); }

private:
    // On failure ip and port are left as the caller passed them.
    void Address(bool local, std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int rc = local ? getsockname(exchange_.Fd(), reinterpret_cast<sockaddr*>(&addr), &len)
                             : getpeername(exchange_.Fd(), reinterpret_cast<sockaddr*>(&addr), &len);
        char host[NI_MAXHOST] = "";
        char serv[NI_MAXSERV] = "";
        if (rc == 0 && getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, serv,
                                   sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host;
            port = std::atoi(serv);
        }
    }
    Exchange& exchange_;
};

void SetTimeouts(int fd, int seconds) {
    timeval tv{};
    tv.tv_sec = seconds;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// httplib splits the request line at spaces; a space inside the target (which the add-on may send
// as it is) is handed on as %20 so the request still parses. The raw bytes keep the space.
std::string NormaliseRequestLine(const std::string& line) {
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    if (first == std::string::npos || last <= first) return line;
    std::string out = line.substr(0, first + 1);
    for (size_t i = first + 1; i < last; ++i)
        out += line[i] == ' ' ? std::string("%20") : std::string(1, line[i]);
    out += line.substr(last);
    return out;
}

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

} // namespace

Exchange* CurrentExchange() {
    return current;
}

Exchange::Exchange(int fd, SSL* ssl, bool keepBody, const std::atomic<bool>& stopping)
    : fd_(fd), ssl_(ssl), keepBody_(keepBody), stopping_(stopping) {}

// The request is rebuilt from raw_: the method runs up to the first space, and the target lies
// between the first and last space. Header lines split at their first colon, with the value
// trimmed of spaces and tabs, and lines without a colon are skipped. The body is whatever followed
// the blank line and was kept.
ReceivedRequest Exchange::Received() const {
    ReceivedRequest request;
    const size_t headEnd = raw_.find("\r\n\r\n");
    const std::string head = raw_.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    request.method = line.substr(0, first);
    if (first != std::string::npos && last > first) request.target = line.substr(first + 1, last - first - 1);
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string field =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = field.find(':');
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(field.substr(0, colon), Trim(field.substr(colon + 1)));
    }
    if (headEnd != std::string::npos) request.body = raw_.substr(headEnd + 4);
    request.tlsResumed = SSL_session_reused(ssl_) == 1;
    return request;
}

bool Exchange::Readable(int timeoutMs) const {
    // Bytes already decrypted inside OpenSSL do not show on the socket, so SSL_pending is checked
    // before poll.
    if (!pending_.empty() || SSL_pending(ssl_) > 0) return true;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

// Reads until the first CRLF or 64 KiB. Everything read goes to raw_ unchanged, while pending_
// gets the rewritten request line plus any bytes read past it, for httplib to consume first.
bool Exchange::FillRequestLine() {
    char buffer[4096];
    std::string line;
    while (line.find("\r\n") == std::string::npos && line.size() < 65536) {
        const int n = SSL_read(ssl_, buffer, sizeof buffer);
        if (n <= 0) break;
        raw_.append(buffer, static_cast<size_t>(n));
        line.append(buffer, static_cast<size_t>(n));
    }
    const size_t end = line.find("\r\n");
    pending_ = end == std::string::npos ? line : NormaliseRequestLine(line.substr(0, end)) + line.substr(end);
    lineDone_ = true;
    return !pending_.empty();
}

ssize_t Exchange::Read(char* ptr, size_t size) {
    if (dropped_) return -1;
    if (!lineDone_ && !FillRequestLine()) return -1;
    if (!pending_.empty()) {
        const size_t n = std::min(size, pending_.size());
        pending_.copy(ptr, n);
        pending_.erase(0, n);
        return static_cast<ssize_t>(n);
    }
    if (!Readable(10000)) return -1;
    // The cap keeps the length within SSL_read's int argument.
    const int n = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    if (n <= 0) return -1;
    // The body of a large request is kept only while requests are being recorded.
    if (keepBody_ || raw_.find("\r\n\r\n") == std::string::npos) raw_.append(ptr, static_cast<size_t>(n));
    return n;
}

ssize_t Exchange::Write(const char* ptr, size_t size) {
    // While finished_ is set, writes from httplib are reported as done but not sent, so a reply
    // written by hand is not followed by httplib's own.
    if (finished_) return static_cast<ssize_t>(size);
    if (dropped_) return -1;
    return WriteRaw(ptr, size) ? static_cast<ssize_t>(size) : -1;
}

bool Exchange::WriteRaw(const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const int n = SSL_write(ssl_, data + done, static_cast<int>(std::min<size_t>(size - done, 1 << 30)));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Shutting the socket down without a TLS close lets the client see an abrupt end;
// process_and_close_socket then skips SSL_shutdown for a dropped exchange.
void Exchange::Drop() {
    if (dropped_) return;
    dropped_ = true;
    finished_ = true;
    ::shutdown(fd_, SHUT_RDWR);
}

// The stop flag is checked about every 20 ms, so a long pause ends soon after Shutdown. A zero or
// negative ms returns at once.
bool Exchange::Sleep(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (stopping_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
    }
    return !stopping_;
}

// Checks every 50 ms so that a server stop ends the wait even if the client stays.
void Exchange::WaitForPeerToLeave() const {
    while (!stopping_) {
        pollfd p{fd_, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 50) > 0) return; // a close, a TLS alert or anything else: the client is done
    }
}

// Each hanging reply holds one of these 64 threads until the client leaves or the server stops.
TlsServer::TlsServer(X509* certificate, EVP_PKEY* key, ServiceState& state)
    : httplib::SSLServer(certificate, key), state_(state) {
    // Replies that hang on purpose occupy a thread each; keep plenty.
    new_task_queue = [] { return new httplib::ThreadPool(64); };
}

// The stop flag is set before the sockets are shut down, so waiting replies return instead of
// retrying. Shutting the sockets down also unblocks threads inside SSL reads before stop() waits
// for the workers.
void TlsServer::Shutdown() {
    stopping_ = true;
    {
        std::lock_guard<std::mutex> lock(openMutex_);
        for (int fd : open_)
            ::shutdown(fd, SHUT_RDWR);
    }
    stop();
}

// Registering the socket first lets Shutdown reach it even during a slow TLS handshake.
bool TlsServer::process_and_close_socket(socket_t sock) {
    {
        std::lock_guard<std::mutex> lock(openMutex_);
        open_.insert(sock);
    }
    // Blocking SSL reads and writes give up after 30 seconds.
    SetTimeouts(sock, 30);
    SSL* ssl = SSL_new(ssl_context());
    if (ssl != nullptr && SSL_set_fd(ssl, sock) == 1 && SSL_accept(ssl) == 1) {
        // Whether bodies are kept is decided once here, from the recording setting at connection
        // start.
        Exchange exchange(sock, ssl, state_.Recording(), stopping_);
        ExchangeStream stream(exchange);
        current = &exchange;
        bool closed = false;
        process_request(stream, true, closed, [ssl](httplib::Request& req) { req.ssl = ssl; });
        current = nullptr;
        // Requests that never reached a handler (malformed, unknown method) are kept too.
        if (!exchange.recorded && exchange.HasRequest()) state_.Record(exchange.Received());
        if (!exchange.Dropped()) SSL_shutdown(ssl);
    }
    // Clears this thread's OpenSSL error queue so a failed handshake or read does not affect the
    // next connection on the same worker.
    ERR_clear_error();
    if (ssl != nullptr) SSL_free(ssl);
    {
        std::lock_guard<std::mutex> lock(openMutex_);
        open_.erase(sock);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

} // namespace StandIn
