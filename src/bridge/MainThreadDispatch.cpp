#include "bridge/MainThreadDispatch.hpp"

#include <mutex>
#include <string>
#include <utility>

#include "bridge/PageCalls.hpp"
#include "shell/HostServices.hpp"
#include "shell/ModuleResources.hpp"
#include "storage/DebugLog.hpp"

namespace {

// Held only to append, to swap the list out, or to change the bridge; never while calling the host,
// the page or the log.
struct DeliveryQueue {
    std::mutex mutex;
    std::vector<PendingDelivery> pending;
    MivoBridge* activeBridge = nullptr;
};

DeliveryQueue& Queue() {
    static DeliveryQueue queue;
    return queue;
}

} // namespace

void DispatchToMainThread(GS::UniString requestId, GS::UniString payload, bool isError) {
    DeliveryQueue& queue = Queue();
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.pending.push_back(PendingDelivery{std::move(requestId), std::move(payload), isError});
    }
    const AddOn::HostErr err = HostCallFromEventLoop(OwnModuleId(), kDispatchCommandCode,
                                                     kDispatchCommandVersion, nullptr, true, nullptr);
    if (err != AddOn::kNoError)
        DebugLog(GS::UniString("dispatch: CallFromEventLoop err=") +
                 std::to_string(static_cast<std::int32_t>(err)).c_str());
}

void SetActiveBridge(MivoBridge* bridge) {
    DeliveryQueue& queue = Queue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.activeBridge = bridge;
}

std::vector<PendingDelivery> TakePendingDeliveries(MivoBridge** activeBridge) {
    DeliveryQueue& queue = Queue();
    std::vector<PendingDelivery> taken;
    std::lock_guard<std::mutex> lock(queue.mutex);
    taken.swap(queue.pending);
    if (activeBridge != nullptr) *activeBridge = queue.activeBridge;
    return taken;
}

AddOn::HostErr DrainDeliveries(void*, void*, bool) {
    MivoBridge* bridge = nullptr;
    std::vector<PendingDelivery> taken = TakePendingDeliveries(&bridge);
    // Palette destruction clears the bridge on this same thread, so it cannot vanish during the loop.
    if (bridge != nullptr) {
        for (PendingDelivery& entry : taken) {
            if (entry.isError)
                CallReceiveApiError(*bridge, entry.requestId, entry.payload);
            else // the reply's own buffer becomes the script
                CallReceiveApiResponse(*bridge, entry.requestId, std::move(entry.payload));
        }
    }
    return AddOn::kNoError;
}
