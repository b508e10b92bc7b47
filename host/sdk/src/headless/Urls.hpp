#pragma once
// Just enough URL handling for a headless browser: schemes, resolving a reference against the
// page's address, and the file path behind a file URL.

#include <string>

namespace DG::Headless {

// "https", "file", ... in lower case; empty when `url` has no scheme.
std::string UrlScheme(const std::string& url);
// `reference` as the page at `base` means it: absolute references stay, "//host/..", "/path",
// "?query", "#fragment" and relative paths are joined with the base.
std::string ResolveUrl(const std::string& base, const std::string& reference);
// The path of a file URL ("file:///a/b%20c" -> "/a/b c"); false for another scheme or a remote host.
bool FilePathFromUrl(const std::string& url, std::string* path);
std::string PercentDecode(const std::string& text);

} // namespace DG::Headless
