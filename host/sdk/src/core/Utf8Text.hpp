#pragma once
// UTF-8 checking and repair for every place where bytes become host text. A byte sequence that is not
// UTF-8 is read as U+FFFD, one for each maximal invalid part (the longest start of a well-formed
// sequence, or else a single byte), as the system's converters and the web do.

#include <cstddef>
#include <string>
#include <utility>

#include "GS/UniString.hpp"

namespace GS::Utf8 {

// The UTF-8 encoding of U+FFFD.
constexpr const char kReplacement[] = "\xEF\xBF\xBD";

// The length of the longest prefix of the bytes that is well-formed UTF-8 (all of it when valid).
std::size_t ValidPrefixLength(const char* bytes, std::size_t length) noexcept;

inline bool IsValid(const char* bytes, std::size_t length) noexcept {
    return ValidPrefixLength(bytes, length) == length;
}

// Appends the bytes to out, each maximal invalid part replaced by U+FFFD; answers how many were.
std::size_t AppendRepaired(std::string& out, const char* bytes, std::size_t length);

// Repairs the text in place (it is not touched when valid); answers how many parts were replaced.
std::size_t Repair(std::string& text);

} // namespace GS::Utf8

namespace GS {

// Lets the host's own readers hand over text they have checked already, without a second look.
struct UniStringAccess {
    static UniString FromCheckedUtf8(std::string&& utf8) noexcept {
        return UniString(std::move(utf8), UniString::CheckedUtf8{});
    }
};

} // namespace GS
