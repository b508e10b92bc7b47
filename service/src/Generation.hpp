#pragma once
// The generation endpoints: /api/generate, /api/edit, /api/upscale, /api/video and /api/credits.

#include <httplib.h>

#include "ServiceState.hpp"

namespace StandIn {

// True when the path is one of these endpoints (then res holds the answer).
bool HandleGeneration(const std::string& path, ServiceState& state, const httplib::Request& req,
                      httplib::Response& res);

// The bearer token of the request, or empty.
std::string BearerToken(const httplib::Request& req);

} // namespace StandIn
