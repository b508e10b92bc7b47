#pragma once
// Real PNG files for the preview tests, made here without an image library: RGB, 8 bits per
// channel, the pixel rows in stored (uncompressed) deflate blocks.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace MivoTest {

namespace PngDetail {

inline std::uint32_t Crc32(const std::string& bytes, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

inline void PutBigEndian(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

inline void PutChunk(std::string& png, const char* type, const std::string& data) {
    PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    PutBigEndian(png, Crc32(typed));
}

} // namespace PngDetail

// A width × height picture of coloured 100-pixel tiles with dark lines between them, so that a zoomed
// or moved view shows where it is.
inline std::string TilePng(std::uint32_t width, std::uint32_t height) {
    using namespace PngDetail;
    std::string raw;
    raw.reserve(std::size_t(width * 3 + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw += '\0'; // filter: none
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool line = x % 100 < 3 || y % 100 < 3;
            const std::uint32_t tx = x / 100, ty = y / 100;
            const unsigned char r = line ? 40 : static_cast<unsigned char>(90 + (tx * 37) % 160);
            const unsigned char g = line ? 42 : static_cast<unsigned char>(90 + (ty * 53) % 160);
            const unsigned char b = line ? 68 : static_cast<unsigned char>(((tx + ty) % 2) ? 220 : 120);
            raw += static_cast<char>(r);
            raw += static_cast<char>(g);
            raw += static_cast<char>(b);
        }
    }

    std::string zlib = "\x78\x01";
    std::uint32_t a = 1, b = 0; // Adler-32 of the raw rows
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        zlib += static_cast<char>(at + n >= raw.size() ? 1 : 0);
        zlib += static_cast<char>(n & 0xFF);
        zlib += static_cast<char>(n >> 8);
        zlib += static_cast<char>(~n & 0xFF);
        zlib += static_cast<char>((~n >> 8) & 0xFF);
        zlib.append(raw, at, n);
    }
    PutBigEndian(zlib, (b << 16) | a);

    std::string ihdr;
    PutBigEndian(ihdr, width);
    PutBigEndian(ihdr, height);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter set, no interlace

    std::string png = "\x89PNG\r\n\x1a\n";
    PutChunk(png, "IHDR", ihdr);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", std::string());
    return png;
}

// Width and height from a PNG's header; zeros when it is not one.
inline std::array<std::uint32_t, 2> PngSize(const std::string& png) {
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto at = [&](std::size_t i) {
        return (std::uint32_t(static_cast<unsigned char>(png[i])) << 24) |
               (std::uint32_t(static_cast<unsigned char>(png[i + 1])) << 16) |
               (std::uint32_t(static_cast<unsigned char>(png[i + 2])) << 8) |
               std::uint32_t(static_cast<unsigned char>(png[i + 3]));
    };
    return {at(16), at(20)};
}

} // namespace MivoTest
