/*
 * Times the add-on's JSON string escaper against RapidJSON's writer on 1 MiB of dense mixed text,
 * and against a bare memcpy on 16 MiB of Base64, which needs no escaping. Each figure is the
 * median thread CPU time of repeated runs. The empty asm statements take each result's address, so
 * the compiler cannot drop the work.
 */
#include "EscapeCompare.hpp"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <memory>
#include <vector>

#include "DenseText.hpp"
#include "Measures.hpp"
#include "bridge/JsonEscape.hpp"

namespace RoundTrip {

namespace {

// Runs work the given number of times and returns the median of the per-run thread CPU times, in
// milliseconds.
template <typename Work> double MedianMs(int runs, Work work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const Nanos start = ThreadCpu();
        work();
        times.push_back(Ms(ThreadCpu() - start));
    }
    return Median(times);
}

std::string Base64Text(std::size_t size) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(size, 'A');
    std::uint32_t x = 2463534242u;
    // A fixed-seed xorshift sequence picks each character from the 64-letter Base64 alphabet, so
    // every run escapes the same text.
    for (char& c : text) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = alphabet[x % 64];
    }
    return text;
}

} // namespace

EscapeFigures CompareEscaping() {
    EscapeFigures figures;
    const GS::UniString dense(MivoBench::DenseMixedText(1u << 20));
    figures.denseOursMs = MedianMs(31, [&] {
        const GS::UniString literal = EscapeJsonString(dense);
        asm volatile("" : : "r"(literal.Utf8().data()) : "memory");
    });
    figures.denseRapidJsonMs = MedianMs(31, [&] {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        // The UTF-8 byte length is passed so the writer does not scan for a terminating zero.
        writer.String(dense.Utf8().data(), static_cast<rapidjson::SizeType>(dense.GetByteLength()));
        asm volatile("" : : "r"(buffer.GetString()) : "memory");
    });
    const GS::UniString base64(Base64Text(16u << 20));
    figures.base64OursMs = MedianMs(9, [&] {
        const GS::UniString literal = EscapeJsonString(base64);
        asm volatile("" : : "r"(literal.Utf8().data()) : "memory");
    });
    figures.base64MemcpyMs = MedianMs(9, [&] {
        std::unique_ptr<char[]> copy(new char[base64.GetByteLength()]);
        std::memcpy(copy.get(), base64.Utf8().data(), base64.GetByteLength());
        asm volatile("" : : "r"(copy.get()) : "memory");
    });
    return figures;
}

} // namespace RoundTrip
