#pragma once
// What the fuzz targets share: a failed check that stops the run with a message, a UTF-8 test, a
// plain Base64 decoder to hold the fast one against, and a private folder for the targets that
// read and write files.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

// A broken promise: print what was expected and abort, so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition, ...)                                                                           \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "\nFUZZ CHECK FAILED at %s:%d: %s\n", __FILE__, __LINE__, #condition);      \
            std::fprintf(stderr, __VA_ARGS__);                                                               \
            std::fprintf(stderr, "\n");                                                                      \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

// Marks the plain versions the targets hold the real code against: no coverage feedback from them,
// so that the fuzzer steers by the code under test (and runs faster).
#define MIVO_FUZZ_PLAIN __attribute__((no_sanitize("coverage")))

namespace MivoFuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Printable form of a byte string for failure messages (shortened).
inline std::string Shown(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < 200; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (bytes.size() > 200) out += "...";
    return out;
}

// Well-formed UTF-8 as Unicode defines it: shortest forms only, no surrogates, nothing past U+10FFFF.
MIVO_FUZZ_PLAIN inline bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        std::uint32_t min = 0;
        std::uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (text.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Text as a host string holds it: every maximal part of the bytes that is not UTF-8 (the longest
// start of a well-formed sequence, or else one byte) becomes U+FFFD. Written as the web's UTF-8
// decoder is specified: the bounds of the next byte depend on the first byte of a sequence, and a byte
// outside them ends the sequence and is read again on its own.
MIVO_FUZZ_PLAIN inline std::string PlainRepairUtf8(std::string_view bytes) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    std::size_t needed = 0;
    std::size_t start = 0; // where the open sequence began
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            start = i;
            if (b < 0x80) {
                out += static_cast<char>(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                needed = 2;
                if (b == 0xE0) lower = 0xA0;
                if (b == 0xED) upper = 0x9F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                needed = 3;
                if (b == 0xF0) lower = 0x90;
                if (b == 0xF4) upper = 0x8F;
            } else {
                out += kReplacement;
            }
            continue;
        }
        if (b < lower || b > upper) {
            out += kReplacement;
            needed = 0;
            lower = 0x80;
            upper = 0xBF;
            --i; // read again on its own
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        if (--needed == 0) out.append(bytes.substr(start, i + 1 - start));
    }
    if (needed != 0) out += kReplacement;
    return out;
}

// Base64 decoding written the slow and obvious way, as the add-on's decoder promises to behave:
// start after the first "base64," if there is one, stop at the first "=", skip bytes outside the
// alphabet, emit a byte whenever eight bits are pending, drop what is left over.
MIVO_FUZZ_PLAIN inline std::string PlainBase64Decode(std::string_view text) {
    static const std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t start = 0;
    if (text.size() >= 7) {
        const std::size_t marker = text.find("base64,");
        if (marker != std::string_view::npos) start = marker + 7;
    }
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == '=') break;
        const std::size_t value = alphabet.find(text[i]);
        if (value == std::string_view::npos) continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

// A folder of this process's own under the temporary folder, removed when the process ends.
inline const std::string& PrivateFolder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/mivo-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        static std::string removal;
        removal = "rm -rf '" + pattern + "'";
        std::atexit([] { (void)std::system(removal.c_str()); });
        return pattern;
    }();
    return folder;
}

} // namespace MivoFuzz
