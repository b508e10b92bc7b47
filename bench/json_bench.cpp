// JSON reading and writing of a request-sized record: a 16 MB Base64 image beside a few small fields,
// next to a plain copy of the same bytes; and reading a record of numbers.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "GS/ObjectState.hpp"
#include "JSON/Conversion.hpp"

namespace {

// Builds one request record with three small fields and a 16 MB Base64-like string, then times
// JSON::ConvertToObjectState parsing its text and JSON::CreateFromObjectState writing it back,
// beside a memcpy of the same serialised bytes. Each benchmark builds its input outside the timed
// loop, so setup never counts. ConvertNumbers parses its own text of 400000 numbers. Throughput is
// always the JSON text's byte length.
constexpr std::size_t kImageChars = 16u << 20;

// The fixed seed 3 gives the same text on every run and in every benchmark; masking with 63 keeps
// the index inside the 64-letter alphabet.
std::string Base64Like(std::size_t length) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937_64 random(3);
    std::string text(length, 'A');
    for (char& c : text)
        c = kAlphabet[random() & 63];
    return text;
}

GS::ObjectState Request() {
    GS::ObjectState state;
    state.Add("prompt", "a brick house at dusk");
    state.Add("_capturedImageBase64", true);
    state.Add("width", 1920);
    state.Add("_imageData", GS::UniString(Base64Like(kImageChars)));
    return state;
}

GS::UniString RequestText() {
    GS::UniString text;
    JSON::CreateFromObjectState(Request(), text, false);
    return text;
}

// Throughput counts the whole JSON text, slightly over 16 MB, so its rate lines up with the parse
// and write benchmarks.
void Memcpy(benchmark::State& state) {
    const std::string source = RequestText().ReleaseUtf8();
    std::string target(source.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void ConvertToObjectState(benchmark::State& state) {
    const GS::UniString text = RequestText();
    for (auto _ : state) {
        GS::ObjectState record;
        // A fresh record each iteration, so the timing includes building and freeing its members;
        // a nonzero result marks the run as skipped.
        if (JSON::ConvertToObjectState(text, record) != 0) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(&record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.GetByteLength()));
}

// A record of numbers only (a page sending a mesh or a path): 200000 doubles of every kind in their
// shortest form, and as many integers.
void ConvertNumbers(benchmark::State& state) {
    std::mt19937_64 random(5);
    std::string text = "{\"doubles\":[";
    for (int k = 0; k < 200000; ++k) {
        // An integer in [-1e9, 1e9] divided by 2 to a power from 0 to 29, then scaled by 1e-3; for
        // example 3 / 2 = 1.5 gives 0.0015, which to_chars prints in its shortest round-trip form.
        const double d = static_cast<double>(static_cast<std::int64_t>(random() % 2000000001) - 1000000000) /
                         static_cast<double>(1u << (random() % 30));
        char buffer[32];
        text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, d * 1e-3).ptr);
        text += ',';
    }
    // Overwrites the trailing comma to close the array; the loop always runs, so there is always a
    // comma to replace.
    text.back() = ']';
    text += ",\"integers\":[";
    for (int k = 0; k < 200000; ++k)
        text += std::to_string(static_cast<std::int64_t>(random() >> (random() % 64))) + ",";
    text.back() = ']';
    text += "}";
    const GS::UniString json{std::move(text)};
    for (auto _ : state) {
        GS::ObjectState record;
        if (JSON::ConvertToObjectState(json, record) != 0) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(&record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.GetByteLength()));
}

void CreateFromObjectState(benchmark::State& state) {
    const GS::ObjectState record = Request();
    std::size_t written = 0;
    for (auto _ : state) {
        GS::UniString text;
        if (JSON::CreateFromObjectState(record, text, false) != 0) state.SkipWithError("write failed");
        // Kept from the last iteration; every iteration writes the same record, so any one length
        // serves for the throughput.
        written = text.GetByteLength();
        benchmark::DoNotOptimize(text.ToCStr().Get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}

} // namespace

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertToObjectState)->Unit(benchmark::kMillisecond);
BENCHMARK(CreateFromObjectState)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertNumbers)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
