#include "bridge/MainThreadDispatch.hpp"

// Interim: nothing queues answers until the page bridge exists, so a drain has nothing to deliver.
AddOn::HostErr DrainDeliveries(void*, void*, bool) {
    return AddOn::kNoError;
}
