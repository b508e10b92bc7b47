// Building the multipart body of an upload from a 10 MB Base64 capture, beside plain copies of the
// same text. The worker's whole share before sending (reading the page's JSON into fields, then the
// body) is measured too.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "GS/ObjectState.hpp"
#include "api/FormFields.hpp"
#include "api/Multipart.hpp"
#include "net/Base64.hpp"
#include "JSON/Conversion.hpp"

namespace {

constexpr std::size_t kCaptureTextBytes = 10 * 1024 * 1024;

const std::string& CaptureText() {
    static const std::string text = [] {
        std::mt19937_64 random(7);
        std::string bytes(kCaptureTextBytes / 4 * 3, '\0');
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const std::uint64_t word = random();
            std::memcpy(&bytes[i], &word, 8);
        }
        return Base64Encode(bytes);
    }();
    return text;
}

// One copy of the Base64 text into memory already allocated: the unit the other figures are read in.
void MemcpyCaptureText(benchmark::State& state) {
    const std::string& source = CaptureText();
    std::string target(source.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// The same copy into a new string, paying the allocation as the body does.
void CopyCaptureTextToNewString(benchmark::State& state) {
    const std::string& source = CaptureText();
    for (auto _ : state) {
        std::string copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

void BuildBodyFromCapture(benchmark::State& state) {
    FormFieldSet set;
    set.captureFlag = true;
    set.imageData = "data:image/png;base64," + CaptureText();
    set.imageMimeType = "image/png";
    set.textFields = {{"prompt", "a house at dusk"}, {"style", "photo"}};
    for (auto _ : state) {
        std::string body;
        GS::UniString error;
        benchmark::DoNotOptimize(BuildMultipartBody(set, body, error));
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.imageData.size()));
}

// From the page's JSON text to the finished body: parse, collect the fields, build.
void JsonToBody(benchmark::State& state) {
    const GS::UniString json(
        "{\"prompt\":\"a house at dusk\",\"_capturedImageBase64\":true,\"_imageMimeType\":"
        "\"image/png\",\"_imageData\":\"" +
        CaptureText() + "\"}");
    for (auto _ : state) {
        GS::ObjectState parameters;
        JSON::ConvertToObjectState(json, parameters);
        FormFieldSet set;
        CollectFormFields(set, parameters);
        parameters.Clear();
        std::string body;
        GS::UniString error;
        benchmark::DoNotOptimize(BuildMultipartBody(set, body, error));
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.GetByteLength()));
}

} // namespace

BENCHMARK(MemcpyCaptureText)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyCaptureTextToNewString)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildBodyFromCapture)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonToBody)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
