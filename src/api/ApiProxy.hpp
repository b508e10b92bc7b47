#pragma once
// One API request of the page, sent to the service: the endpoint check, the field check, and the
// choice between a JSON body and a multipart upload. Runs on a worker thread.

#include "GS/UniString.hpp"

// True when the endpoint begins with one of the generation endpoints (exact, case-sensitive).
bool IsAllowedEndpoint(const GS::UniString& endpoint);

namespace MivoApiProxy {

// Sends the request. True when the service answered (any status): status and response (the reply,
// "{}" when it was empty) are set and error is empty. False with error set otherwise: "Invalid
// endpoint", "Invalid field name: " + name, "Image decode failed" or "Network error".
bool Execute(const GS::UniString& endpoint, const GS::UniString& body, const GS::UniString& method,
             const GS::UniString& token, short& status, GS::UniString& response, GS::UniString& error);

} // namespace MivoApiProxy
