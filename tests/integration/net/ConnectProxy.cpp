/*
 * A loopback TCP helper for network tests. A constructor binds a listener to a free loopback port
 * and starts an acceptor thread, and each accepted client then runs on its own thread. In Proxy
 * mode that thread reads an HTTP CONNECT request, records its request line, dials the mapped route
 * or the target itself, and relays bytes. In the other modes it relays straight to one fixed
 * upstream. delay_ holds answers back through Hold, and FullQueueFirst keeps the backlog full for
 * that long before accepting anyone. mutex_ guards open_, threads_ and lines_, which the
 * destructor uses to wake and join every thread.
 */
#include "ConnectProxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace MivoTest {
namespace {

// Splits "a.b.c.d:port" at its last colon. Returns a connected socket, or -1 when there is no
// colon, the address does not parse or the connect fails.
int Dial(const std::string& address) {
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(std::stoi(address.substr(colon + 1))));
    if (::inet_pton(AF_INET, address.substr(0, colon).c_str(), &addr.sin_addr) != 1) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. The loop
        // handles partial sends.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Relays bytes both ways until either side closes or the relay stops.
void Forward(int client, int upstream, const std::atomic<bool>& stopping) {
    char buffer[65536];
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    while (!stopping) {
        // The 50 ms timeout lets the loop notice stopping even when neither side sends.
        if (::poll(fds, 2, 50) <= 0) continue;
        bool closed = false;
        for (int i = 0; i < 2 && !closed; ++i) {
            // Hang-ups and errors are also read, so recv returns 0 or fails and the relay ends.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            closed = n <= 0 || !SendAll(fds[1 - i].fd, buffer, static_cast<size_t>(n));
        }
        if (closed) break;
    }
    ::close(upstream);
    ::shutdown(client, SHUT_RDWR);
}

} // namespace

ConnectProxy::ConnectProxy(std::map<std::string, std::string> routes, std::chrono::milliseconds answerDelay)
    : routes_(std::move(routes)), delay_(answerDelay) {
    Listen();
}

ConnectProxy::ConnectProxy(Mode mode, std::string upstream, std::chrono::milliseconds delay)
    : mode_(mode), upstream_(std::move(upstream)), delay_(delay) {
    Listen();
}

void ConnectProxy::Listen() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // A backlog of 0 holds one connection: the filler, so the next SYN is dropped.
    const int backlog = mode_ == Mode::FullQueueFirst ? 0 : 16;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, backlog) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    if (mode_ == Mode::FullQueueFirst) {
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(filler_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

ConnectProxy::~ConnectProxy() {
    // stopping_ is set first, so the acceptor leaves its 50 ms poll loop and can be joined.
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Shutting the client sockets down wakes threads blocked in recv, such as one waiting for
        // a CONNECT head, so the joins below can finish.
        for (int fd : open_)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : threads_)
        t.join();
    ::close(listener_);
    if (filler_ >= 0) ::close(filler_);
}

bool ConnectProxy::Hold() {
    // Sleeps in 5 ms steps, so a stopping destructor waits at most about 5 ms rather than the
    // whole delay. Returns false if stopping began.
    const auto end = std::chrono::steady_clock::now() + delay_;
    while (!stopping_ && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !stopping_;
}

std::vector<std::string> ConnectProxy::ConnectLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

void ConnectProxy::Accept() {
    if (mode_ == Mode::FullQueueFirst) {
        // Keep the queue full for a while, then take the filler out; whoever was dropped meanwhile
        // gets in at its next SYN.
        if (!Hold()) return;
        const int filler = ::accept(listener_, nullptr, nullptr);
        if (filler >= 0) ::close(filler);
    }
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        open_.push_back(client);
        // Each client's socket and thread are recorded under the lock the destructor takes before
        // it shuts them down and joins them.
        threads_.emplace_back([this, client] {
            if (mode_ == Mode::Proxy)
                Tunnel(client);
            else
                Relay(client);
        });
    }
}

void ConnectProxy::Tunnel(int client) {
    std::string head;
    char buffer[65536];
    // Reads until the blank line that ends the request head. A client that closes first is
    // dropped.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return (void)::close(client);
        head.append(buffer, static_cast<size_t>(n));
    }
    const std::string line = head.substr(0, head.find("\r\n"));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    // The target is the request line's second word: "CONNECT host:443 HTTP/1.1" gives "host:443".
    const size_t start = line.find(' ') + 1;
    const std::string target = line.substr(start, line.find(' ', start) - start);
    const auto route = routes_.find(target);
    if (!Hold()) return (void)::close(client); // the upstream is not dialled yet: its own delays follow ours
    // Any method other than CONNECT, or a failed dial, gets a 502 with an empty body.
    const int upstream =
        line.rfind("CONNECT ", 0) == 0 ? Dial(route != routes_.end() ? route->second : target) : -1;
    if (upstream < 0) {
        const char refusal[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        SendAll(client, refusal, sizeof refusal - 1);
        return (void)::close(client);
    }
    const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    SendAll(client, ok, sizeof ok - 1);
    Forward(client, upstream, stopping_);
}

void ConnectProxy::Relay(int client) {
    // Holding, the client's first bytes (its TLS hello) wait here unanswered.
    const bool go = mode_ != Mode::HoldAfterAccept || Hold();
    // In every mode except HoldAfterAccept, the upstream is dialled at once.
    const int upstream = go ? Dial(upstream_) : -1;
    if (upstream < 0) return (void)::close(client);
    Forward(client, upstream, stopping_);
}

} // namespace MivoTest
