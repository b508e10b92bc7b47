#pragma once
// At most one successful update check a day, by the time stamp the last one left.

#include <cstdint>
#include <string>

constexpr std::int64_t kCheckInterval = 86400;

// The stamp file's number: decimal seconds since 1970, read as the C runtime's atol reads (leading
// white space, a sign, digits up to the first other character; 0 when there are none), in 64 bits.
std::int64_t ParseCheckStamp(const std::string& text);

// The stamp's text for a time: decimal, "-" in front when negative, no newline.
std::string FormatCheckStamp(std::int64_t seconds);

// Whether a check may run now: yes without a stamp, for a stamp below 1 (0, negative, unreadable) and
// once 86400 seconds have passed since it. A stamp in the future holds the check back until 86400
// seconds after that stamp.
bool IsCheckDue(const std::string& stampText, std::int64_t now);
