#pragma once
// A 128-bit identifier. The text form is "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional,
// hexadecimal digits in either case); the 16-byte binary form is laid out as the host stores it: the
// first group as a little-endian 32-bit number, the next two as little-endian 16-bit numbers, and the
// last eight bytes in text order.

#include <array>
#include <cstdint>

#include "GS/UniString.hpp"

namespace GS {

class Guid {
public:
    using Binary = std::array<std::uint8_t, 16>;

    Guid() noexcept : bytes{} {}
    // Text that is not a GUID gives the null GUID (all zero).
    explicit Guid(const char* text);
    explicit Guid(const UniString& text);
    explicit Guid(const Binary& binary) noexcept : bytes(binary) {}

    // Reads text into this GUID; answers false (and leaves it unchanged) when the text is not a GUID.
    bool FromString(const char* text);

    const Binary& GetBinary() const noexcept { return bytes; }
    bool IsNull() const noexcept;
    // Upper-case, with braces.
    UniString ToUniString() const;

    bool operator==(const Guid& other) const noexcept { return bytes == other.bytes; }
    bool operator!=(const Guid& other) const noexcept { return bytes != other.bytes; }
    bool operator<(const Guid& other) const noexcept { return bytes < other.bytes; }

private:
    Binary bytes;
};

} // namespace GS
