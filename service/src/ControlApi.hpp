#pragma once
// The control port (plain HTTP, loopback only): how tests steer the stand-in and read back what it
// received. All bodies are JSON.
//
//   GET    /control/health                 "ok"
//   POST   /control/answers                one answer object or an array of them (see Answer)
//   DELETE /control/answers                forget queued answers
//   GET    /control/requests               received requests, oldest first:
//                                          [{"method","target","headers":[[name,value],...],"body"(Base64),
//                                            "tlsResumed"}]
//   DELETE /control/requests               forget received requests
//   POST   /control/recording              {"enabled": bool}
//   POST   /control/approve                {"requestId": id (optional: newest pending)} ->
//   {"requestId","token"} POST   /control/expire                 {"requestId": id} POST   /control/tokens
//   {"token"?: text, "credits"?: n} -> {"token"} POST   /control/version                {"latest", "notes"?,
//   "downloadUrl"?} POST   /control/reset                  everything back to the start

#include <httplib.h>

#include "ServiceState.hpp"

namespace StandIn {

void InstallControlApi(httplib::Server& server, ServiceState& state);

} // namespace StandIn
