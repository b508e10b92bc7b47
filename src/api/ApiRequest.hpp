#pragma once
// The page's apiRequest, on the main thread: reads the call, checks the request id and the sign-in,
// and starts one detached worker for the request. The answer reaches the page later, exactly once.

#include "GS/Ref.hpp"
#include "bridge/BridgeArguments.hpp"

struct MivoBridge;

// Items 0 to 3 of the argument array: endpoint, body, request id, method. A request without an id gets
// no answer; without a stored token the page is told "Not authenticated" at once.
void HandleApiRequest(MivoBridge& bridge, const GS::Ref<MivoJsBase>& argument);
