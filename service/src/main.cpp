// mivo-service: the local stand-in for the online service.
//
//   mivo-service [--host NAME] [--bind ADDRESS] [--port N] [--control-port N] [--state DIR] [--web DIR]
//
// --state holds the certificate authority (ca.pem, ca.key); by default $XDG_STATE_HOME/mivo-service
// or ~/.local/state/mivo-service. --web holds panel.html and device.html (default: the sources).
// Port 0 picks a free port. The first line on stdout names both ports:
//   listening 127.0.0.1:PORT control 127.0.0.1:PORT2
// SIGTERM or SIGINT stops it.

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Certificates.hpp"
#include "ControlApi.hpp"
#include "ServiceApi.hpp"
#include "ServiceState.hpp"
#include "TlsServer.hpp"

#ifndef MIVO_SERVICE_HOST
#define MIVO_SERVICE_HOST "www.mivo.test"
#endif
#ifndef MIVO_SERVICE_WEB_DIR
#define MIVO_SERVICE_WEB_DIR "web"
#endif

namespace {

struct Options {
    std::string host = MIVO_SERVICE_HOST;
    std::string bind = "127.0.0.1";
    int port = 0;
    int controlPort = 0;
    std::string stateDir; // empty: DefaultStateFolder()
    std::string webDir = MIVO_SERVICE_WEB_DIR;
};

// Where the authority is kept between runs (so a browser told to trust it keeps trusting it).
std::string DefaultStateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/')
        return std::string(state) + "/mivo-service";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        const std::string local = std::string(home) + "/.local";
        ::mkdir(local.c_str(), 0700);
        ::mkdir((local + "/state").c_str(), 0700);
        return local + "/state/mivo-service";
    }
    return "/tmp/mivo-service";
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (arg == "--host")
            options.host = value;
        else if (arg == "--bind")
            options.bind = value;
        else if (arg == "--port")
            options.port = std::atoi(value.c_str());
        else if (arg == "--control-port")
            options.controlPort = std::atoi(value.c_str());
        else if (arg == "--state")
            options.stateDir = value;
        else if (arg == "--web")
            options.webDir = value;
        else
            return false;
    }
    return !options.host.empty();
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: mivo-service [--host NAME] [--bind ADDRESS] [--port N] [--control-port N] "
                     "[--state DIR] [--web DIR]\n");
        return 2;
    }
    if (options.stateDir.empty()) options.stateDir = DefaultStateFolder();
    ::mkdir(options.stateDir.c_str(), 0700);

    StandIn::ServerIdentity identity;
    std::string error;
    if (!StandIn::PrepareIdentity(options.stateDir, options.host, identity, error)) {
        std::fprintf(stderr, "mivo-service: %s\n", error.c_str());
        return 1;
    }

    // Signals are taken by sigwait below; the server threads must not see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    StandIn::ServiceState state(options.host);
    StandIn::TlsServer service(identity.certificate, identity.key, state);
    httplib::Server control;
    if (!service.is_valid()) {
        std::fprintf(stderr, "mivo-service: TLS set-up failed\n");
        return 1;
    }
    StandIn::InstallServiceApi(service, state, StandIn::ServiceConfig{options.webDir});
    StandIn::InstallControlApi(control, state);

    const int port = options.port == 0
                         ? service.bind_to_any_port(options.bind)
                         : (service.bind_to_port(options.bind, options.port) ? options.port : -1);
    const int controlPort =
        options.controlPort == 0
            ? control.bind_to_any_port("127.0.0.1")
            : (control.bind_to_port("127.0.0.1", options.controlPort) ? options.controlPort : -1);
    if (port <= 0 || controlPort <= 0) {
        std::fprintf(stderr, "mivo-service: cannot listen (port %d, control port %d)\n", options.port,
                     options.controlPort);
        return 1;
    }

    std::thread serviceThread([&service] { service.listen_after_bind(); });
    std::thread controlThread([&control] { control.listen_after_bind(); });
    std::printf("listening %s:%d control 127.0.0.1:%d\n", options.bind.c_str(), port, controlPort);
    std::fprintf(stderr, "mivo-service: https://%s/ on %s:%d, authority %s\n", options.host.c_str(),
                 options.bind.c_str(), port, identity.caFile.c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    service.Shutdown();
    control.stop();
    serviceThread.join();
    controlThread.join();
    return 0;
}
