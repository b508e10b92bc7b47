#pragma once
// Which sign-in pages the add-on lets the browser open: only pages of the service itself, over HTTPS.

#include <string>

// True when the URL begins with "https://" followed by the service host, with or without its www
// label, and "/".
bool IsAllowedSignInUrl(const std::string& url);
