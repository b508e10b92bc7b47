#pragma once
// Loopback relays for the network tests.
//
// ConnectProxy: a minimal HTTPS proxy (HTTP CONNECT tunnels), for showing that the client goes
// through the proxy that the environment names. It records each CONNECT line and forwards the
// tunnel's bytes untouched; "host:port" names can be mapped to other addresses, as a proxy's own
// name resolution would. It can hold each CONNECT for a while before answering (a slow tunnel).
//
// HoldingRelay: a plain TCP relay to one address that holds each new connection for a while before
// it relays anything: the client's TLS hello waits unanswered, so the handshake is slow.
//
// SlowConnectRelay: a plain TCP relay to one address whose accept queue is full when the client
// first calls: the kernel drops that SYN and the client's TCP retries it after its initial
// retransmission timeout (1 s on Linux), so connecting itself takes about a second.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace MivoTest {

class ConnectProxy {
public:
    explicit ConnectProxy(std::map<std::string, std::string> routes,
                          std::chrono::milliseconds answerDelay = std::chrono::milliseconds(0));
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    int Port() const { return port_; }
    std::vector<std::string> ConnectLines();

protected:
    enum class Mode { Proxy, HoldAfterAccept, FullQueueFirst };
    // A plain relay: every connection goes to this address, without a CONNECT exchange.
    ConnectProxy(Mode mode, std::string upstream, std::chrono::milliseconds delay);

private:
    void Listen();
    void Accept();
    void Tunnel(int client);
    void Relay(int client);
    // Sleeps for the delay unless the relay stops first; whether it may go on.
    bool Hold();

    Mode mode_ = Mode::Proxy;
    std::map<std::string, std::string> routes_;
    std::string upstream_;
    std::chrono::milliseconds delay_;
    int listener_ = -1;
    int filler_ = -1; // the connection that fills the accept queue (FullQueueFirst)
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<int> open_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

class HoldingRelay : public ConnectProxy {
public:
    HoldingRelay(std::string upstream, std::chrono::milliseconds hold)
        : ConnectProxy(Mode::HoldAfterAccept, std::move(upstream), hold) {}
};

class SlowConnectRelay : public ConnectProxy {
public:
    // The queue is emptied this long after construction: call the relay before then.
    explicit SlowConnectRelay(std::string upstream,
                              std::chrono::milliseconds fullFor = std::chrono::milliseconds(400))
        : ConnectProxy(Mode::FullQueueFirst, std::move(upstream), fullFor) {}
};

} // namespace MivoTest
