#include "ConnectProxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace MivoTest {
namespace {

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
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

ConnectProxy::ConnectProxy(std::map<std::string, std::string> routes) : routes_(std::move(routes)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

ConnectProxy::~ConnectProxy() {
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : open_)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : threads_)
        t.join();
    ::close(listener_);
}

std::vector<std::string> ConnectProxy::ConnectLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

void ConnectProxy::Accept() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        open_.push_back(client);
        threads_.emplace_back([this, client] { Tunnel(client); });
    }
}

void ConnectProxy::Tunnel(int client) {
    std::string head;
    char buffer[65536];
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
    const size_t start = line.find(' ') + 1;
    const std::string target = line.substr(start, line.find(' ', start) - start);
    const auto route = routes_.find(target);
    const int upstream =
        line.rfind("CONNECT ", 0) == 0 ? Dial(route != routes_.end() ? route->second : target) : -1;
    if (upstream < 0) {
        const char refusal[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        SendAll(client, refusal, sizeof refusal - 1);
        return (void)::close(client);
    }
    const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    SendAll(client, ok, sizeof ok - 1);
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    while (!stopping_) {
        if (::poll(fds, 2, 50) <= 0) continue;
        bool closed = false;
        for (int i = 0; i < 2 && !closed; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            closed = n <= 0 || !SendAll(fds[1 - i].fd, buffer, static_cast<size_t>(n));
        }
        if (closed) break;
    }
    ::close(upstream);
    ::shutdown(client, SHUT_RDWR);
}

} // namespace MivoTest
