#pragma once
// What both platforms' HTTPS clients refuse before anything is sent.

#include <string_view>

namespace MivoOs {

// A method is a non-empty HTTP token.
bool IsHttpMethod(std::string_view method);

// Control characters would end the request line or a header early and let the rest be read as
// headers of our making. allowTab: a tab is allowed (inside header values).
bool HasControlChar(std::string_view text, bool allowTab);

} // namespace MivoOs
