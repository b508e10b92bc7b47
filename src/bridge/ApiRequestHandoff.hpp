#pragma once
// Interim: the hand-over of the page's apiRequest to the API request pipeline. The pipeline's own
// header replaces this one when it lands.

#include "GS/Ref.hpp"
#include "bridge/BridgeArguments.hpp"

struct MivoBridge;

// Reads endpoint, body, request id and method (items 0 to 3) and starts the request.
void HandleApiRequest(MivoBridge& bridge, const GS::Ref<MivoJsBase>& argument);
