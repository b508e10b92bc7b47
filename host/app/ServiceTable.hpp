#pragma once
// The service functions the host hands an add-on, and how they find their host: through the token
// (a slot registered while the module is open) or, for the two registration services that take no
// token, through the host that is loading a module right now.

#include <set>

#include "AddOn/HostInterface.hpp"
#include "HostApp.hpp"

namespace MivoHost {

struct HostApp::Slot {
    HostApp* host = nullptr;
};

// Fills the table's entries, leaving those in `nullEntries` null.
void FillServiceTable(AddOn::HostServices* services, const std::set<ServiceEntry>& nullEntries);

void RegisterSlot(HostApp::Slot* slot);
void UnregisterSlot(HostApp::Slot* slot);
// The host whose module is being loaded (nullptr when none).
void SetLoadingHost(HostApp* host);

} // namespace MivoHost
