// The panel's navigation filter. Whatever it lets through must be local content (file:, about:,
// data:, blob:, or nothing) or a page whose host a browser would take to be the service host, with
// or without its www label, over https on the default port, with no user name in front. The URL is
// parsed here the way browsers parse special URLs: outer blanks and controls stripped, tabs and line
// breaks dropped, the scheme's case folded, back-slashes as slashes, the authority up to the first
// "/", "\", "?" or "#", the host after the last "@", percent escapes in the host decoded.
// Besides: every page below either base URL passes, and a base URL followed by anything but "/" does
// not (a longer host name that merely begins with the service host).

#include <cctype>
#include <string>

#include "FuzzSupport.hpp"
#include "panel/NavigationFilter.hpp"

namespace {

using MivoFuzz::Shown;

const std::string kHost = MIVO_SERVICE_HOST;
const std::string kBareHost = kHost.compare(0, 4, "www.") == 0 ? kHost.substr(4) : kHost;

MIVO_FUZZ_PLAIN std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

MIVO_FUZZ_PLAIN std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Parsed {
    std::string scheme;
    bool hasUser = false;
    std::string host;
    std::string port;
};

MIVO_FUZZ_PLAIN Parsed ParseAsBrowser(const std::string& raw) {
    std::size_t begin = 0;
    std::size_t end = raw.size();
    while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20)
        --end;
    std::string url;
    for (std::size_t i = begin; i < end; ++i)
        if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') url += raw[i];

    Parsed parsed;
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos) return parsed;
    parsed.scheme = Lower(url.substr(0, colon));
    std::size_t at = colon + 1;
    while (at < url.size() && (url[at] == '/' || url[at] == '\\'))
        ++at;
    const std::size_t authorityEnd = url.find_first_of("/\\?#", at);
    const std::string authority =
        url.substr(at, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - at);
    std::string hostPort = authority;
    const std::size_t user = authority.rfind('@');
    if (user != std::string::npos) {
        parsed.hasUser = true;
        hostPort = authority.substr(user + 1);
    }
    const std::size_t portColon = hostPort.rfind(':');
    if (portColon != std::string::npos && hostPort.find(']') == std::string::npos) {
        parsed.port = hostPort.substr(portColon + 1);
        hostPort.resize(portColon);
    }
    parsed.host = Lower(PercentDecoded(hostPort));
    return parsed;
}

bool IsServicePage(const Parsed& p) {
    return p.scheme == "https" && !p.hasUser && (p.host == kHost || p.host == kBareHost) &&
           (p.port.empty() || p.port == "443");
}

bool IsLocalScheme(const std::string& url) {
    for (const char* scheme : {"file:", "about:", "data:", "blob:"})
        if (url.compare(0, std::char_traits<char>::length(scheme), scheme) == 0) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The browser hands the filter a host string: UTF-8 only.
    const std::string input = GS::UniString(MivoFuzz::AsText(data, size)).Utf8();

    if (IsAllowedPanelTarget(GS::UniString(input))) {
        FUZZ_CHECK(input.empty() || IsLocalScheme(input) || IsServicePage(ParseAsBrowser(input)),
                   "let through \"%s\", whose host a browser takes as \"%s\"", Shown(input).c_str(),
                   Shown(ParseAsBrowser(input).host).c_str());
    }

    for (const std::string& base : {"https://" + kHost, "https://" + kBareHost}) {
        FUZZ_CHECK(IsAllowedPanelTarget(GS::UniString(base + "/" + input)),
                   "refused a page of the service: \"%s\"", Shown(base + "/" + input).c_str());
        if (!input.empty() && input[0] != '/')
            FUZZ_CHECK(!IsAllowedPanelTarget(GS::UniString(base + input)), "let through \"%s\"",
                       Shown(base + input).c_str());
        // The same address in other letter case, or over plain http, is not the service's.
        std::string upper = base;
        upper[8] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[8])));
        FUZZ_CHECK(!IsAllowedPanelTarget(GS::UniString(upper + "/" + input)), "case-folded host let through");
        FUZZ_CHECK(!IsAllowedPanelTarget(GS::UniString("http://" + base.substr(8) + "/" + input)),
                   "plain http let through");
    }
    return 0;
}
