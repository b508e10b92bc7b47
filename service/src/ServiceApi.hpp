#pragma once
// What the stand-in answers on its HTTPS port: a test's queued answer when one matches, else the
// service's own behaviour (panel page, sign-in, generation endpoints, credits, version check).

#include <httplib.h>

#include <string>

#include "ServiceState.hpp"
#include "TlsServer.hpp"

namespace StandIn {

struct ServiceConfig {
    std::string webDir; // panel.html and device.html
};

// Registers the catch-all handlers on the HTTPS server.
void InstallServiceApi(TlsServer& server, ServiceState& state, const ServiceConfig& config);

} // namespace StandIn
