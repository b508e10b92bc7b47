#pragma once
// Standard Base64 for the stand-in and its test launcher (JSON carries body bytes this way).

#include <string>
#include <string_view>

namespace StandIn {

std::string EncodeBase64(std::string_view bytes);
// Decodes standard Base64 (padding optional, white space skipped); false on any other character.
bool DecodeBase64(std::string_view text, std::string& bytes);

} // namespace StandIn
