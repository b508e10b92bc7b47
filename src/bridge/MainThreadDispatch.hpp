#pragma once
// Hand-over of answers from worker threads to the main thread: workers queue an answer and post the
// add-on's own command; the host runs the command on its main loop, which hands the queue to the page.

#include <cstdint>
#include <vector>

#include "AddOn/HostInterface.hpp"
#include "GS/UniString.hpp"

struct MivoBridge;

constexpr std::uint32_t kDispatchCommandCode = AddOn::FourCC('M', 'I', 'V', 'F');
constexpr std::int32_t kDispatchCommandVersion = 1;

// One answer waiting for the main thread.
struct PendingDelivery {
    GS::UniString requestId;
    GS::UniString payload; // the response body, or the error message
    bool isError = false;  // receiveApiError rather than receiveApiResponse
};

// Any thread: queues the answer and asks the host to run the dispatch command. A refused post is
// logged; the answer then waits for the drain that a later post brings.
void DispatchToMainThread(GS::UniString requestId, GS::UniString payload, bool isError);

// Main thread: the bridge that receives answers from now on (null: none, answers are dropped).
void SetActiveBridge(MivoBridge* bridge);

// Main thread: takes every queued answer, oldest first, leaving the queue empty, together with the
// bridge active at that moment.
std::vector<PendingDelivery> TakePendingDeliveries(MivoBridge** activeBridge);

// The dispatch command's handler: delivers what is queued to the active bridge's page; success always.
AddOn::HostErr DrainDeliveries(void* params, void* resultData, bool silentMode);
