#pragma once
// The worker thread of one accepted API request: sends it, classifies the outcome and hands exactly
// one answer to the main thread.

#include <string>

#include "GS/Ref.hpp"
#include "bridge/ScriptClasses.hpp"

// What a worker receives, as UTF-8. Created on the main thread and moved into the worker, which
// destroys it when it ends.
struct ApiRequestJob {
    std::string endpoint;
    std::string body; // the page's JSON text; may be empty
    std::string method;
    std::string requestId; // never empty
    std::string token;
    // The page's own string value of the body, when there is one: read by the worker where it is, so
    // that the main thread never copies an upload of many megabytes. `body` is then empty.
    GS::Ref<MivoJsValue> bodyValue;
};

// The body of the worker thread. The answer goes to the page through the main-thread dispatch:
// the reply on 2xx, else a short message; a 401 also clears the stored token.
void RunApiRequestJob(ApiRequestJob job);
