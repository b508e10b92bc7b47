#pragma once
// Keeps the panel's browser on the service's pages and local content. Links to other sites reach
// the system browser only through the page's openUrl, never by navigating the panel.

#include "GS/UniString.hpp"

// The test alone: empty, either base URL alone or followed by "/", or a file:, about:, data: or
// blob: URL. Exact and case-sensitive.
bool IsAllowedPanelTarget(const GS::UniString& url);

// The browser's before-navigation answer: the test above, logging "nav blocked [S4]: " + url when
// it refuses.
bool IsNavigationAllowed(const GS::UniString& url);
