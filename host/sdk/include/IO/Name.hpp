#pragma once
// A file or folder name: one path component, without separators.

#include "GS/UniString.hpp"

namespace IO {

class Name {
public:
    Name() = default;
    explicit Name(const GS::UniString& name) : text(name) {}
    explicit Name(const char* utf8) : text(utf8) {}

    const GS::UniString& ToString() const { return text; }
    bool IsEmpty() const { return text.IsEmpty(); }
    bool operator==(const Name& other) const { return text == other.text; }

private:
    GS::UniString text;
};

} // namespace IO
