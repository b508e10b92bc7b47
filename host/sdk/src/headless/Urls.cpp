/*
 * Handles URLs as plain strings for the headless browser. UrlScheme reads a scheme, ResolveUrl
 * joins a reference to a base through the Origin, WithoutQuery and WithoutFragment helpers, and
 * FilePathFromUrl turns a local file URL into a path through PercentDecode.
 */
#include "headless/Urls.hpp"

#include <cctype>

namespace DG::Headless {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Scheme and authority of an absolute URL: "https://host:1", "file://".
std::string Origin(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos) return std::string();
    if (url.compare(colon + 1, 2, "//") != 0) return url.substr(0, colon + 1);
    const std::size_t pathStart = url.find_first_of("/?#", colon + 3);
    return url.substr(0, pathStart == std::string::npos ? url.size() : pathStart);
}

std::string WithoutFragment(const std::string& url) {
    return url.substr(0, url.find('#'));
}

std::string WithoutQuery(const std::string& url) {
    return url.substr(0, url.find_first_of("?#"));
}

} // namespace

std::string UrlScheme(const std::string& url) {
    std::size_t i = 0;
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return std::string();
    while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' ||
                              url[i] == '-' || url[i] == '.'))
        ++i;
    if (i >= url.size() || url[i] != ':') return std::string();
    std::string scheme = url.substr(0, i);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

std::string ResolveUrl(const std::string& base, const std::string& reference) {
    if (reference.empty()) return WithoutFragment(base);
    if (!UrlScheme(reference).empty()) return reference;
    if (base.empty()) return reference;
    if (reference.compare(0, 2, "//") == 0) return UrlScheme(base) + ":" + reference;
    if (reference[0] == '/') return Origin(base) + reference;
    if (reference[0] == '?') return WithoutQuery(base) + reference;
    if (reference[0] == '#') return WithoutFragment(base) + reference;
    const std::string path = WithoutQuery(base);
    const std::size_t slash = path.rfind('/');
    const std::size_t originLength = Origin(base).size();
    if (slash == std::string::npos || slash < originLength) return Origin(base) + "/" + reference;
    return path.substr(0, slash + 1) + reference;
}

bool FilePathFromUrl(const std::string& url, std::string* path) {
    if (UrlScheme(url) != "file") return false;
    std::string rest = WithoutQuery(url.substr(5));
    if (rest.compare(0, 2, "//") == 0) {
        rest = rest.substr(2);
        const std::size_t slash = rest.find('/');
        const std::string host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return false;
        rest = slash == std::string::npos ? std::string("/") : rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') return false;
    *path = PercentDecode(rest);
    return true;
}

std::string PercentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits: "%zz" or a trailing "%4" is copied as it stands, and
        // "%00" decodes to a NUL byte.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace DG::Headless
