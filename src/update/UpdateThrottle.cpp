#include "update/UpdateThrottle.hpp"

#include <cstdlib>

std::int64_t ParseCheckStamp(const std::string& text) {
    // strtoll stops at the first NUL like atol; out-of-range numbers clamp instead of wrapping.
    return static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

std::string FormatCheckStamp(std::int64_t seconds) {
    return std::to_string(seconds);
}

bool IsCheckDue(const std::string& stampText, std::int64_t now) {
    if (stampText.empty()) return true;
    const std::int64_t last = ParseCheckStamp(stampText);
    // last >= 1 and now >= 0, so the difference cannot overflow.
    return last < 1 || now - last >= kCheckInterval;
}
