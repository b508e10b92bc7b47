#pragma once
// JSON text to and from the host's key/value record. Texts are UTF-8 and pass through byte for byte
// (an escape of half a surrogate pair on its own reads as U+FFFD); integers stay integers and doubles
// are written so that they read back exactly.

#include <cstdint>

#include "GS/ObjectState.hpp"
#include "GS/UniString.hpp"

namespace JSON {

constexpr std::int32_t kNoError = 0;
constexpr std::int32_t kErrInvalidText =
    static_cast<std::int32_t>(0x81070001); // not JSON, or nested too deep
constexpr std::int32_t kErrNotAnObject = static_cast<std::int32_t>(0x81070002); // JSON, but not an object
constexpr std::int32_t kErrNotWritable =
    static_cast<std::int32_t>(0x81070003); // NaN, infinity or a huge text

// Parses a JSON object into out. On any error out is left as an empty record; errors are not fatal.
// A name repeated in one object keeps its first place and its last value.
std::int32_t ConvertToObjectState(const GS::UniString& text, GS::ObjectState& out);

// Writes the record as JSON: compact when pretty is false (the empty record is "{}"), else indented.
// On error out is left unchanged.
std::int32_t CreateFromObjectState(const GS::ObjectState& in, GS::UniString& out, bool pretty);

} // namespace JSON
