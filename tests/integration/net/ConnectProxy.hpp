#pragma once
// A minimal HTTPS proxy (HTTP CONNECT tunnels) on a loopback port, for showing that the client goes
// through the proxy that the environment names. It records each CONNECT line and forwards the
// tunnel's bytes untouched; "host:port" names can be mapped to other addresses, as a proxy's own
// name resolution would.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace MivoTest {

class ConnectProxy {
public:
    explicit ConnectProxy(std::map<std::string, std::string> routes);
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    int Port() const { return port_; }
    std::vector<std::string> ConnectLines();

private:
    void Accept();
    void Tunnel(int client);

    std::map<std::string, std::string> routes_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<int> open_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

} // namespace MivoTest
