#pragma once
// The service's addresses as the panel uses them: its base URL in both host forms and the page.

#include "GS/UniString.hpp"

// The add-on's version, as the panel address, the page and the update check carry it.
constexpr const char* AddOnVersion = "1.0.0";

// "https://" + the service host with its www label, no trailing slash.
GS::UniString ServiceBaseUrl();
// "https://" + the bare service host (no www label), no trailing slash.
GS::UniString ServiceBaseUrlBare();
// The service page the panel shows: the long base URL + "/api/plugin/ui?v=" + AddOnVersion.
GS::UniString PanelUrl();

// True when `url` begins, case-sensitively, with either base URL followed by "/".
bool IsServicePageUrl(const GS::UniString& url);
