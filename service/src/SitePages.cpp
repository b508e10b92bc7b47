/*
 * Builds the small HTML pages a person opens in a browser and the helpers they share.
 * HandleSitePage answers only GET requests on a fixed set of paths and reports whether it handled
 * the path, so the caller can fall through to a 404. Request values put into a page pass through
 * HtmlEscape; the shared Html wrapper escapes the title but inserts content as given.
 */
#include "SitePages.hpp"

#include "ServiceState.hpp"

namespace StandIn {

// Only the five HTML-significant characters change; for example a<b becomes a&lt;b and every other
// byte is copied as is.
std::string HtmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {

void Html(httplib::Response& res, const std::string& title, const std::string& content) {
    res.status = 200;
    res.set_content(
        "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><title>" + HtmlEscape(title) +
            "</title><style>body{background:#F4EFE8;color:#272A44;font-family:Arial,Helvetica,"
            "sans-serif;padding:48px}h1{font-size:22px}p{line-height:1.5}</style></head><body><h1>" +
            HtmlEscape(title) + "</h1>" + content + "</body></html>",
        "text/html; charset=utf-8");
}

// Any combination of the four language prefixes and three words matches, twelve paths in all, so
// "/pl/cuenta" is accepted as well.
bool IsAccountPage(const std::string& path) {
    for (const char* lang : {"/en/", "/pl/", "/es/", "/it/"})
        for (const char* word : {"account", "konto", "cuenta"})
            if (path == std::string(lang) + word) return true;
    return false;
}

} // namespace

// 16 random bytes give 32 hex digits, split 8+4+4+4+12.
std::string NewGenerationId() {
    const std::string hex = RandomHex(16);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20, 12);
}

bool HandleSitePage(const std::string& path, const std::string& host, const httplib::Request& req,
                    httplib::Response& res) {
    if (req.method != "GET") return false;
    if (path == "/") {
        Html(res, "Mivo (local stand-in)",
             "<p>This is the local stand-in for " + HtmlEscape(host) +
                 ". The add-on's panel page is <a href=\"/api/plugin/ui?v=1.0.0\">/api/plugin/ui</a>.</p>");
        return true;
    }
    if (IsAccountPage(path)) {
        Html(res, "Your generation",
             "<p>Generation <code>" + HtmlEscape(req.get_param_value("generation")) +
                 "</code> is ready in your account.</p>");
        return true;
    }
    // rfind from position 0 tests for a prefix. substr(7) removes the seven characters of
    // "/media/" to leave the video name.
    if (path.rfind("/media/", 0) == 0) {
        Html(res, "Your video",
             "<p>The video <code>" + HtmlEscape(path.substr(7)) +
                 "</code> would play here; the stand-in renders no video.</p>");
        return true;
    }
    if (path == "/download/archicad" || path == "/dl") {
        Html(res, "Mivo for Archicad", "<p>The newest version of the add-on would be downloaded here.</p>");
        return true;
    }
    return false;
}

} // namespace StandIn
