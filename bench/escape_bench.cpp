// EscapeJsonString on a 16 MB Base64 answer, beside a plain memcpy of the same bytes, and on 1 MB of
// dense prose (an escape every 13 bytes or so) beside RapidJSON's writer on the same text.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "DenseText.hpp"
#include "bridge/JsonEscape.hpp"
#include "bridge/PageScripts.hpp"

namespace {

constexpr std::size_t kSize = 16u << 20;

const GS::UniString& Base64Text() {
    static const GS::UniString text = [] {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::mt19937 random(7);
        std::string s(kSize, 'A');
        for (char& c : s)
            c = alphabet[random() % 64];
        return GS::UniString(std::move(s));
    }();
    return text;
}

void BM_Memcpy(benchmark::State& state) {
    const std::string& in = Base64Text().Utf8();
    std::string out(in.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// A fresh output string every time, as the add-on does it.
void BM_MemcpyIntoNewString(benchmark::State& state) {
    const std::string& in = Base64Text().Utf8();
    for (auto _ : state) {
        std::string out(in);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.size()));
}
BENCHMARK(BM_MemcpyIntoNewString)->Unit(benchmark::kMillisecond);

void BM_EscapeJsonString(benchmark::State& state) {
    const GS::UniString& in = Base64Text();
    for (auto _ : state) {
        GS::UniString out = EscapeJsonString(in);
        benchmark::DoNotOptimize(out.Utf8().data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.GetByteLength()));
}
BENCHMARK(BM_EscapeJsonString)->Unit(benchmark::kMillisecond);

// The scan and copy alone: the output buffer is reused, so no fresh pages are touched.
void BM_AppendLiteralReusedBuffer(benchmark::State& state) {
    const std::string& in = Base64Text().Utf8();
    std::string out;
    out.reserve(in.size() + 2);
    for (auto _ : state) {
        out.clear();
        AppendJsonStringLiteral(out, in);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.size()));
}
BENCHMARK(BM_AppendLiteralReusedBuffer)->Unit(benchmark::kMillisecond);

void BM_ReceiveApiResponseScript(benchmark::State& state) {
    const GS::UniString& in = Base64Text();
    const GS::UniString id("req-1");
    for (auto _ : state) {
        GS::UniString out = ReceiveApiResponseScript(id, in);
        benchmark::DoNotOptimize(out.Utf8().data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.GetByteLength()));
}
BENCHMARK(BM_ReceiveApiResponseScript)->Unit(benchmark::kMillisecond);

// The answer's script made inside the reply's own buffer, as the main thread does it (the reply arrives
// with room to spare); making the reply is not timed.
void BM_ReceiveApiResponseScriptInPlace(benchmark::State& state) {
    const GS::UniString& in = Base64Text();
    const GS::UniString id("req-1");
    for (auto _ : state) {
        state.PauseTiming();
        std::string roomy;
        roomy.reserve(in.GetByteLength() * 17 / 16 + 4096);
        roomy = in.Utf8();
        GS::UniString reply(std::move(roomy));
        state.ResumeTiming();
        GS::UniString out = ReceiveApiResponseScript(id, std::move(reply));
        benchmark::DoNotOptimize(out.Utf8().data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.GetByteLength()));
}
BENCHMARK(BM_ReceiveApiResponseScriptInPlace)->Unit(benchmark::kMillisecond);

const GS::UniString& DenseText() {
    static const GS::UniString text(MivoBench::DenseMixedText(1u << 20));
    return text;
}

void BM_EscapeDenseText(benchmark::State& state) {
    const GS::UniString& in = DenseText();
    for (auto _ : state) {
        GS::UniString out = EscapeJsonString(in);
        benchmark::DoNotOptimize(out.Utf8().data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.GetByteLength()));
}
BENCHMARK(BM_EscapeDenseText)->Unit(benchmark::kMicrosecond);

// The literal alone, into a reused buffer: the escaping without the host string around it.
void BM_AppendLiteralDenseText(benchmark::State& state) {
    const std::string& in = DenseText().Utf8();
    std::string out;
    for (auto _ : state) {
        out.clear();
        AppendJsonStringLiteral(out, in);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.size()));
}
BENCHMARK(BM_AppendLiteralDenseText)->Unit(benchmark::kMicrosecond);

void BM_RapidJsonWriterDenseText(benchmark::State& state) {
    const std::string& in = DenseText().Utf8();
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.String(in.data(), static_cast<rapidjson::SizeType>(in.size()));
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.size()));
}
BENCHMARK(BM_RapidJsonWriterDenseText)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
