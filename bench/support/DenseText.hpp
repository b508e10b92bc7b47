#pragma once
// Ordinary prose for escaping benchmarks: words with accented letters, quotations, line breaks and
// tabs, about one byte to escape in every 13, the same text on every run.

#include <cstddef>
#include <cstdint>
#include <string>

namespace MivoBench {

inline std::string DenseMixedText(std::size_t size) {
    static const char* const kWords[] = {
        "the",      "render",       "caf\xC3\xA9",  "wall",   "\xC5\x82\xC3\xB3\x64\xC5\xBA",
        "light",    "se\xC3\xB1or", "plan",         "window", "m\xC3\xBCnchen",
        "concrete", "roof",         "na\xC3\xAFve", "floor",  "perspective",
        "\xC3\xA0", "stair",        "z\xC5\xBC",    "glass",  "design"};
    static const char* const kEscapes[] = {"\"", "\n", "\"", "\t", "\\", "\n", "\r\n", "\""};
    std::string text;
    text.reserve(size + 16);
    std::uint32_t x = 2463534242u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    while (text.size() < size) {
        text += kWords[next() % (sizeof kWords / sizeof kWords[0])];
        if (next() % 7 < 3)
            text += kEscapes[next() % (sizeof kEscapes / sizeof kEscapes[0])];
        else
            text += ' ';
        if (next() % 97 == 0) text += '\x01'; // now and then a control character
    }
    text.resize(size);
    return text;
}

} // namespace MivoBench
