#pragma once
// Sends an answer that a test queued, in whatever shape it asked for (delayed, trickled, cut off,
// stalled, never sent).

#include <httplib.h>

#include "ServiceState.hpp"
#include "TlsServer.hpp"

namespace StandIn {

void ServeQueuedAnswer(const Answer& answer, const httplib::Request& req, httplib::Response& res,
                       Exchange& exchange);

} // namespace StandIn
