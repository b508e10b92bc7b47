#pragma once
// The service's pages for people, which the add-on only opens in the system browser: the account
// page of a generation, a video link, the download page and the home page. Plain and small.

#include <httplib.h>

#include <string>

namespace StandIn {

// True when the path is one of these pages (then res holds it).
bool HandleSitePage(const std::string& path, const std::string& host, const httplib::Request& req,
                    httplib::Response& res);

// Text made safe to stand in HTML content or a quoted attribute.
std::string HtmlEscape(const std::string& text);

// An identifier in the service's form: 8-4-4-4-12 hexadecimal digits.
std::string NewGenerationId();

} // namespace StandIn
