#pragma once
// The bridge functions handled entirely here; the others hand over to their own areas.

#include "GS/UniString.hpp"

struct MivoBridge;

// Tells the page its language, then the add-on's version.
void PanelReady(MivoBridge& bridge);

// Hands an address to the system browser when it lies under the service's base URL (either host
// form, HTTPS, followed by "/"); anything else is ignored.
void OpenServiceUrl(const GS::UniString& url);

// Signs out, then reloads the panel page.
void LogoutAndReload(MivoBridge& bridge);
