// The Base64 codec against a plain decoder and encoder written here. Each input is decoded as it
// comes, and also after turning it into mostly alphabet text with a few breaks, padding, markers and
// high bytes, so that the wide fast paths (whole blocks of alphabet characters) and the byte-by-byte
// rule take turns at every offset. Encoding must match the plain encoder and decode back. A text found
// to be plain Base64 must decode piece by piece as it does whole.

#include <string>

#include "FuzzSupport.hpp"
#include "net/Base64.hpp"

namespace {

using MivoFuzz::Shown;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

MIVO_FUZZ_PLAIN std::string PlainEncode(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        text += n > 2 ? kAlphabet[group & 63] : '=';
    }
    return text;
}

// Mostly alphabet characters: the last eight byte values stand for the things that end a fast run.
std::string AlphabetHeavy(std::string_view bytes) {
    std::string text;
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        switch (c) {
        case 0xF8:
            text += '\n';
            break;
        case 0xF9:
            text += '=';
            break;
        case 0xFA:
            text += "base64,";
            break;
        case 0xFB:
            text += ' ';
            break;
        case 0xFC:
            text += '-';
            break;
        case 0xFD:
            text += ',';
            break;
        case 0xFE:
            text += '\x80';
            break;
        case 0xFF:
            text += "data:image/png;base64,";
            break;
        default:
            text += kAlphabet[c & 63];
        }
    }
    return text;
}

void CheckDecode(std::string_view text) {
    const std::string expected = MivoFuzz::PlainBase64Decode(text);
    const std::string decoded = Base64Decode(text);
    FUZZ_CHECK(decoded == expected, "\"%s\" decoded to \"%s\", expected \"%s\"", Shown(text).c_str(),
               Shown(decoded).c_str(), Shown(expected).c_str());

    // Appending keeps what was there and answers the count.
    std::string body = "prefix";
    const std::size_t appended = Base64DecodeAppend(text, body);
    FUZZ_CHECK(appended == expected.size() && body == "prefix" + expected, "append gave %zu bytes", appended);

    // Plain Base64 decodes piece by piece to the same bytes, in the announced number (uploads are
    // decoded so while they are sent). Pieces of 4, 8, ... characters take turns.
    std::string_view digits;
    if (FindPlainBase64(text, digits)) {
        FUZZ_CHECK(digits.size() * 3 / 4 == expected.size(), "\"%s\": %zu digits announce %zu bytes, not %zu",
                   Shown(text).c_str(), digits.size(), digits.size() * 3 / 4, expected.size());
        std::string pieces;
        for (std::size_t at = 0, step = 4; at < digits.size(); at += step, step = step % 64 + 4)
            Base64DecodeAppend(digits.substr(at, step), pieces);
        FUZZ_CHECK(pieces == expected, "\"%s\" decoded in pieces to \"%s\"", Shown(text).c_str(),
                   Shown(pieces).c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = MivoFuzz::AsText(data, size);
    CheckDecode(input);
    CheckDecode(AlphabetHeavy(input));

    const std::string encoded = Base64Encode(input);
    const std::string expected = PlainEncode(input);
    FUZZ_CHECK(encoded == expected, "encoded \"%s\", expected \"%s\"", Shown(encoded).c_str(),
               Shown(expected).c_str());
    FUZZ_CHECK(Base64Decode(encoded) == input, "decoding the encoding changed the bytes");
    FUZZ_CHECK(Base64Encode(data, size) == expected, "the pointer form encodes differently");
    return 0;
}
