#include "IO/Location.hpp"

#include <string>

namespace IO {

namespace {

// The platform's separator; on Windows a name may hold neither "\\" nor "/".
#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

bool IsAcceptableName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find(kSeparator) != std::string::npos || name.find('/') != std::string::npos) return false;
    return name.find('\0') == std::string::npos;
}

// Trailing separators carry no meaning, except for the root itself.
std::string Normalized(std::string path) {
    while (path.size() > 1 && path.back() == kSeparator)
        path.pop_back();
    return path;
}

} // namespace

Location::Location(const GS::UniString& p) : path(Normalized(p.Utf8())) {}

Location::Location(const Location& folder, const Name& name) : path(folder.path) {
    // A name that cannot be appended leaves no location rather than naming the folder itself, so a
    // later write cannot land on the wrong file.
    if (AppendToLocal(name) != kNoError) path.Clear();
}

ErrCode Location::AppendToLocal(const Name& name) {
    if (path.IsEmpty()) return kErrEmptyLocation;
    const std::string& n = name.ToString().Utf8();
    if (!IsAcceptableName(n)) return kErrBadName;
    std::string joined = path.Utf8();
    if (joined.back() != kSeparator) joined += kSeparator;
    joined += n;
    path = GS::UniString(std::move(joined));
    return kNoError;
}

ErrCode Location::DeleteLastLocalName() {
    if (path.IsEmpty()) return kErrEmptyLocation;
    const std::string& p = path.Utf8();
    const std::size_t slash = p.rfind(kSeparator);
    if (slash == std::string::npos) return kErrBadName;
    path = GS::UniString(slash == 0 ? std::string(1, kSeparator) : p.substr(0, slash));
    return kNoError;
}

ErrCode Location::GetLastLocalName(Name* name) const {
    if (path.IsEmpty()) return kErrEmptyLocation;
    const std::string& p = path.Utf8();
    const std::size_t slash = p.rfind(kSeparator);
    const std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
    if (last.empty()) return kErrBadName;
    if (name != nullptr) *name = Name(GS::UniString(last));
    return kNoError;
}

ErrCode Location::ToPath(GS::UniString* out) const {
    if (path.IsEmpty()) return kErrEmptyLocation;
    if (out != nullptr) *out = path;
    return kNoError;
}

} // namespace IO
