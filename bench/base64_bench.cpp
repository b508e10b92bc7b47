// Base64 encoding and decoding of image-sized data, beside a plain copy of the same bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "net/Base64.hpp"

namespace {

std::string RandomBytes(std::size_t length) {
    std::mt19937_64 random(1);
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i + 8 <= length; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(&bytes[i], &word, 8);
    }
    return bytes;
}

void Memcpy(benchmark::State& state) {
    const std::string source = RandomBytes(static_cast<std::size_t>(state.range(0)));
    std::string target(source.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// A copy into a new string each time: the allocation the codec pays too.
void CopyToNewString(benchmark::State& state) {
    const std::string source = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Bytes processed: the raw bytes read.
void Encode(benchmark::State& state) {
    const std::string bytes = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string text = Base64Encode(bytes);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Bytes processed: the Base64 characters read (the text for range(0) raw bytes; memcpy of the same
// text size is Memcpy at 4/3 of the size, which runs at the same rate).
void Decode(benchmark::State& state) {
    const std::string text = Base64Encode(RandomBytes(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        std::string bytes = Base64Decode(text);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

// Decoding into a string that keeps its capacity between runs: the codec without the cost of fresh
// pages for a new multi-megabyte result.
void DecodeIntoReusedString(benchmark::State& state) {
    const std::string text = Base64Encode(RandomBytes(static_cast<std::size_t>(state.range(0))));
    std::string bytes;
    bytes.reserve(text.size());
    for (auto _ : state) {
        bytes.clear();
        Base64DecodeAppend(text, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

// The same with a line break every 76 characters, which sends the decoder to its byte rule at each one.
void DecodeWrapped(benchmark::State& state) {
    const std::string text = Base64Encode(RandomBytes(static_cast<std::size_t>(state.range(0))));
    std::string wrapped;
    for (std::size_t i = 0; i < text.size(); i += 76)
        wrapped.append(text, i, 76).append("\r\n");
    for (auto _ : state) {
        std::string bytes = Base64Decode(wrapped);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(wrapped.size()));
}

constexpr std::int64_t kOneMb = 1 << 20;
constexpr std::int64_t kSixteenMb = 16 << 20;

} // namespace

BENCHMARK(Memcpy)->Arg(kOneMb)->Arg(kSixteenMb);
BENCHMARK(CopyToNewString)->Arg(kOneMb)->Arg(kSixteenMb);
BENCHMARK(Encode)->Arg(kOneMb)->Arg(kSixteenMb);
BENCHMARK(Decode)->Arg(kOneMb)->Arg(kSixteenMb);
BENCHMARK(DecodeIntoReusedString)->Arg(kOneMb)->Arg(kSixteenMb);
BENCHMARK(DecodeWrapped)->Arg(kOneMb)->Arg(kSixteenMb);

BENCHMARK_MAIN();
