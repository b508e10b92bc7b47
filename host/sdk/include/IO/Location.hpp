#pragma once
// A place in the file system: a folder, or a file within one. Locations are built from a path or
// from a folder location and a name, and give their path back with ToPath.

#include <cstdint>

#include "GS/UniString.hpp"
#include "IO/Name.hpp"

namespace IO {

using ErrCode = std::int32_t;
constexpr ErrCode kNoError = 0;
constexpr ErrCode kErrEmptyLocation = static_cast<ErrCode>(0x81070001u);
constexpr ErrCode kErrBadName = static_cast<ErrCode>(0x81070002u);

class Location {
public:
    Location() = default; // empty: names no place
    explicit Location(const GS::UniString& path);
    // `name` inside the folder `folder`.
    Location(const Location& folder, const Name& name);

    bool IsEmpty() const { return path.IsEmpty(); }
    // Adds a name at the end (descends into a folder). A name that is empty, "." or "..", or holds a
    // separator or NUL is refused and leaves the location unchanged.
    ErrCode AppendToLocal(const Name& name);
    // Drops the last name (goes to the containing folder); the root stays the root.
    ErrCode DeleteLastLocalName();
    ErrCode GetLastLocalName(Name* name) const;

    // The full path. Fails (leaving *out untouched) for an empty location.
    ErrCode ToPath(GS::UniString* out) const;

    bool operator==(const Location& other) const { return path == other.path; }

private:
    GS::UniString path;
};

} // namespace IO
