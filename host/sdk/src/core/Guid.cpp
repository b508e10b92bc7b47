#include "GS/Guid.hpp"

#include <cstring>

namespace GS {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads 2 * count hex digits at text into value, first digit highest.
bool ReadHex(const char* text, int count, std::uint64_t& value) {
    value = 0;
    for (int k = 0; k < 2 * count; ++k) {
        const int digit = HexValue(text[k]);
        if (digit < 0) return false;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return true;
}

bool Parse(const char* text, Guid::Binary& out) {
    if (text == nullptr) return false;
    std::size_t length = std::strlen(text);
    if (length == 38 && text[0] == '{' && text[37] == '}') {
        ++text;
        length = 36;
    }
    if (length != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;

    std::uint64_t first = 0, second = 0, third = 0, part = 0;
    if (!ReadHex(text, 4, first) || !ReadHex(text + 9, 2, second) || !ReadHex(text + 14, 2, third))
        return false;
    Guid::Binary bytes{};
    for (int k = 0; k < 4; ++k)
        bytes[k] = static_cast<std::uint8_t>(first >> (8 * k));
    for (int k = 0; k < 2; ++k)
        bytes[4 + k] = static_cast<std::uint8_t>(second >> (8 * k));
    for (int k = 0; k < 2; ++k)
        bytes[6 + k] = static_cast<std::uint8_t>(third >> (8 * k));
    // The last eight bytes stay in text order: two in the fourth group, six in the fifth.
    const int offsets[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int k = 0; k < 8; ++k) {
        if (!ReadHex(text + offsets[k], 1, part)) return false;
        bytes[8 + k] = static_cast<std::uint8_t>(part);
    }
    out = bytes;
    return true;
}

} // namespace

Guid::Guid(const char* text) : bytes{} {
    Parse(text, bytes);
}

Guid::Guid(const UniString& text) : bytes{} {
    // A text with a NUL byte inside is not a GUID.
    if (text.Utf8().find('\0') == std::string::npos) Parse(text.Utf8().c_str(), bytes);
}

bool Guid::FromString(const char* text) {
    return Parse(text, bytes);
}

bool Guid::IsNull() const noexcept {
    for (std::uint8_t b : bytes) {
        if (b != 0) return false;
    }
    return true;
}

UniString Guid::ToUniString() const {
    static const char kDigits[] = "0123456789ABCDEF";
    // Byte order of each text position: the first three groups are stored little-endian.
    static const int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string text = "{";
    for (int k = 0; k < 16; ++k) {
        if (k == 4 || k == 6 || k == 8 || k == 10) text += '-';
        const std::uint8_t b = bytes[kOrder[k]];
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    text += '}';
    return UniString(std::move(text));
}

} // namespace GS
