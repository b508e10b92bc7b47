/*
 * Changes uploaded PNG or JPEG pictures visibly but cheaply. TransformImage tries TransformPng
 * first and TransformJpeg second, whatever type was declared, and hands back the input unchanged
 * when neither accepts it. TransformPng handles only 8-bit non-interlaced grey, RGB, grey-alpha
 * and RGBA images. It gathers IDAT chunks, inflates them with zlib, undoes row filters, edits
 * pixels and writes a fresh PNG with unfiltered rows. TransformJpeg never decodes pixels; it
 * rescales the quantisation tables in DQT segments instead.
 */
#include "ImageTransform.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace StandIn {
namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Caps width×height at 40 million, both for decoding and for the upscaled size.
constexpr std::uint64_t kMaxPixels = 40u * 1000u * 1000u;

std::uint32_t ReadBe32(const std::string& s, size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

void AppendBe32(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v >> 24);
    s += static_cast<char>(v >> 16);
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v);
}

// Writes a chunk as length, type, data and then a CRC-32 over type plus data, not over the length,
// computed by zlib's crc32 started from 0.
void AppendChunk(std::string& png, const char* type, const std::string& data) {
    AppendBe32(png, static_cast<std::uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    png += typed;
    AppendBe32(png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                     static_cast<uInt>(typed.size()))));
}

// Picks whichever of left a, up b and upper-left c lies closest to a+b−c, with ties going to a and
// then b. For a=10, b=20, c=15: p=15, distances 5, 5 and 0, so c is returned.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes the per-row filters in place; false on an unknown filter type.
bool Unfilter(std::string& data, size_t rows, size_t rowBytes, size_t bpp, std::string& pixels) {
    // Input rows are rowBytes+1 long with the filter byte first; output rows drop that byte. Each
    // row predicts from the row just written, so rows must go top to bottom. bpp equals channels
    // at 8-bit depth, and neighbours outside the image count as 0.
    pixels.assign(rows * rowBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(pixels.data());
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    for (size_t y = 0; y < rows; ++y) {
        const unsigned char filter = in[y * (rowBytes + 1)];
        const unsigned char* src = in + y * (rowBytes + 1) + 1;
        unsigned char* row = out + y * rowBytes;
        const unsigned char* up = y > 0 ? row - rowBytes : nullptr;
        for (size_t x = 0; x < rowBytes; ++x) {
            const int a = x >= bpp ? row[x - bpp] : 0;
            const int b = up != nullptr ? up[x] : 0;
            const int c = (up != nullptr && x >= bpp) ? up[x - bpp] : 0;
            int predictor = 0;
            switch (filter) {
            case 0:
                predictor = 0;
                break;
            case 1:
                predictor = a;
                break;
            case 2:
                predictor = b;
                break;
            case 3:
                // Integer halving rounds down: a=3, b=4 gives 3.
                predictor = (a + b) / 2;
                break;
            case 4:
                predictor = Paeth(a, b, c);
                break;
            default:
                return false;
            }
            // The cast wraps the sum modulo 256, as PNG filter arithmetic requires.
            row[x] = static_cast<unsigned char>(src[x] + predictor);
        }
    }
    return true;
}

bool TransformPng(const std::string& in, ImageJob job, std::string& out) {
    // The 33-byte minimum is the signature plus one IHDR chunk (12 bytes of framing and 13 of
    // data).
    if (in.size() < 8 + 25 ||
        !std::equal(kPngSignature, kPngSignature + 8, in.begin(),
                    [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }))
        return false;
    std::uint32_t width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    std::string compressed;
    // Walks the chunks, and the length check keeps the data and CRC inside the input. CRCs are not
    // verified, IDAT data is joined in order, other chunks are skipped, and IEND stops the walk.
    for (size_t at = 8; at + 12 <= in.size();) {
        const std::uint32_t length = ReadBe32(in, at);
        if (length > in.size() - at - 12) return false;
        const std::string type = in.substr(at + 4, 4);
        if (type == "IHDR" && length >= 13) {
            width = ReadBe32(in, at + 8);
            height = ReadBe32(in, at + 12);
            depth = static_cast<unsigned char>(in[at + 16]);
            colour = static_cast<unsigned char>(in[at + 17]);
            interlace = static_cast<unsigned char>(in[at + 20]);
        } else if (type == "IDAT") {
            compressed.append(in, at + 8, length);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    // Colour types 0, 2, 4 and 6 give 1, 3, 2 and 4 channels. Palette type 3 and any other value
    // give 0 and are rejected below.
    const size_t channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
    if (depth != 8 || channels == 0 || interlace != 0 || width == 0 || height == 0 ||
        static_cast<std::uint64_t>(width) * height > kMaxPixels)
        return false;

    const size_t rowBytes = width * channels;
    std::string filtered((rowBytes + 1) * height, '\0');
    // The inflated size must equal (rowBytes+1)×height exactly; shorter or longer data fails.
    uLongf size = static_cast<uLongf>(filtered.size());
    if (uncompress(reinterpret_cast<Bytef*>(filtered.data()), &size,
                   reinterpret_cast<const Bytef*>(compressed.data()),
                   static_cast<uLong>(compressed.size())) != Z_OK ||
        size != filtered.size())
        return false;
    std::string pixels;
    if (!Unfilter(filtered, height, rowBytes, channels, pixels)) return false;

    // When alpha is present it is the last channel, and no job changes it.
    const size_t colourChannels = (channels == 2 || channels == 4) ? channels - 1 : channels;
    auto* p = reinterpret_cast<unsigned char*>(pixels.data());
    // Generate inverts the colour channels, so 200 becomes 55.
    if (job == ImageJob::Generate) {
        for (size_t i = 0; i < pixels.size(); i += channels)
            for (size_t c = 0; c < colourChannels; ++c)
                p[i + c] = static_cast<unsigned char>(255 - p[i + c]);
    } else if (job == ImageJob::Edit && colourChannels == 3) {
        for (size_t i = 0; i < pixels.size(); i += channels) {
            const auto grey =
                static_cast<unsigned char>((p[i] * 299 + p[i + 1] * 587 + p[i + 2] * 114) / 1000);
            p[i] = p[i + 1] = p[i + 2] = grey;
        }
    }
    std::uint32_t outWidth = width, outHeight = height;
    // Upscale doubles only while the result stays within kMaxPixels, that is, for sources up to 10
    // million pixels. Larger sources keep their size.
    if (job == ImageJob::Upscale && static_cast<std::uint64_t>(width) * height * 4 <= kMaxPixels) {
        outWidth = width * 2;
        outHeight = height * 2;
    }
    // scale is 2 or 1, using nearest neighbour: output pixel (x,y) copies source pixel (x/scale,
    // y/scale).
    const size_t scale = outWidth / width;
    const size_t outRow = outWidth * channels;
    std::string raw;
    raw.reserve((outRow + 1) * outHeight);
    for (size_t y = 0; y < outHeight; ++y) {
        raw += '\0'; // filter type None
        const unsigned char* src = p + (y / scale) * rowBytes;
        for (size_t x = 0; x < outWidth; ++x)
            raw.append(reinterpret_cast<const char*>(src + (x / scale) * channels), channels);
    }
    // compressBound gives the worst-case size, so compress2 always has room; the buffer is trimmed
    // to the real size afterwards.
    std::string deflated(compressBound(static_cast<uLong>(raw.size())), '\0');
    uLongf deflatedSize = static_cast<uLongf>(deflated.size());
    if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &deflatedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;
    deflated.resize(deflatedSize);

    // The IHDR data holds width, height, depth 8 and the original colour type, then compression,
    // filter and interlace, all 0.
    std::string header;
    AppendBe32(header, outWidth);
    AppendBe32(header, outHeight);
    header += static_cast<char>(8);
    header += static_cast<char>(colour);
    header += std::string(3, '\0');
    out.assign(reinterpret_cast<const char*>(kPngSignature), 8);
    AppendChunk(out, "IHDR", header);
    AppendChunk(out, "tEXt", std::string("Software") + '\0' + "Mivo service stand-in");
    AppendChunk(out, "IDAT", deflated);
    AppendChunk(out, "IEND", std::string());
    return true;
}

// Scales the quantisation tables; table 0 is the luminance table in practice, the others colour.
bool TransformJpeg(const std::string& in, ImageJob job, std::string& out) {
    // The input must start with the FF D8 start-of-image marker.
    if (in.size() < 4 || static_cast<unsigned char>(in[0]) != 0xFF ||
        static_cast<unsigned char>(in[1]) != 0xD8)
        return false;
    // Generate uses 1.3 for luminance and 1.6 for colour, and Upscale uses 1.15 for both. Edit
    // keeps luminance at 1.0 and uses 0 for colour, which clamps every colour entry to 1.
    const double luma = job == ImageJob::Generate ? 1.3 : job == ImageJob::Upscale ? 1.15 : 1.0;
    const double chroma = job == ImageJob::Generate ? 1.6 : job == ImageJob::Upscale ? 1.15 : 0.0;
    out = in;
    bool changed = false;
    size_t at = 2;
    // Walks segments from just after FF D8 while each starts with 0xFF. Each segment length counts
    // its own two bytes but not the marker.
    while (at + 4 <= out.size() && static_cast<unsigned char>(out[at]) == 0xFF) {
        const unsigned char marker = static_cast<unsigned char>(out[at + 1]);
        if (marker == 0xDA || marker == 0xD9) break; // image data follows
        const size_t length =
            (static_cast<unsigned char>(out[at + 2]) << 8) | static_cast<unsigned char>(out[at + 3]);
        if (length < 2 || at + 2 + length > out.size()) return false;
        // One DQT segment may hold several tables. Each is an info byte (high nibble precision,
        // low nibble table id) followed by 64 entries of one byte or two big-endian bytes.
        if (marker == 0xDB) {
            size_t t = at + 4;
            const size_t end = at + 2 + length;
            while (t < end) {
                const unsigned char info = static_cast<unsigned char>(out[t]);
                const bool wide = (info >> 4) != 0;
                const double factor = (info & 15) == 0 ? luma : chroma;
                const size_t entry = wide ? 2 : 1;
                if (t + 1 + 64 * entry > end) return false;
                for (size_t i = 0; i < 64; ++i) {
                    const size_t pos = t + 1 + i * entry;
                    int value = wide ? ((static_cast<unsigned char>(out[pos]) << 8) |
                                        static_cast<unsigned char>(out[pos + 1]))
                                     : static_cast<unsigned char>(out[pos]);
                    // Entries are rounded and kept within range and never below 1. For example, an
                    // 8-bit entry of 16 under Generate luminance gives 16×1.3+0.5=21.3, so 21.
                    value = std::clamp(static_cast<int>(value * factor + 0.5), 1, wide ? 65535 : 255);
                    if (wide) {
                        out[pos] = static_cast<char>(value >> 8);
                        out[pos + 1] = static_cast<char>(value & 255);
                    } else {
                        out[pos] = static_cast<char>(value);
                    }
                }
                t += 1 + 64 * entry;
                changed = true;
            }
        }
        at += 2 + length;
    }
    // Returns false when no table was found before the scan, which makes TransformImage fall back
    // to the original bytes.
    return changed;
}

} // namespace

ImageResult TransformImage(const std::string& bytes, const std::string& declaredType, ImageJob job) {
    ImageResult result;
    // PNG is tried first; a JPEG fails its signature check and falls through to TransformJpeg.
    if (TransformPng(bytes, job, result.bytes)) {
        result.mimeType = "image/png";
        result.changed = true;
    } else if (TransformJpeg(bytes, job, result.bytes)) {
        result.mimeType = "image/jpeg";
        result.changed = true;
    } else {
        // Unrecognised input comes back as it was, typed as declared or as
        // application/octet-stream. changed is not set here.
        result.bytes = bytes;
        result.mimeType = declaredType.empty() ? "application/octet-stream" : declaredType;
    }
    return result;
}

} // namespace StandIn
