// Building the multipart body of an upload from a 10 MB Base64 capture, beside plain copies of the
// same text. The worker's whole share before sending (reading the page's JSON into fields, then the
// body) is measured too, and the main thread's share of a request: reading the page's call with the
// capture in its body and starting the worker.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include <cstdlib>
#include <unistd.h>

#include "GS/ObjectState.hpp"
#include "GS/Ref.hpp"
#include "JS/Values.hpp"
#include "account/TokenStore.hpp"
#include "api/ApiRequest.hpp"
#include "api/FormFields.hpp"
#include "api/Multipart.hpp"
#include "bridge/MainThreadDispatch.hpp"
#include "bridge/MivoBridge.hpp"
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

// The page's apiRequest with the capture in its body, on the calling thread: reading the four texts,
// the log line, reading the token, moving the texts into a job and starting its thread. The endpoint
// is one the worker refuses at once, so the workers stay short and send nothing.
void HandleApiRequestMainThread(benchmark::State& state) {
    char folder[] = "/tmp/mivo-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    ::setenv("LOCALAPPDATA", folder, 1);
    ::setenv("XDG_CONFIG_HOME", folder, 1); // the token's sealing key stays in the bench's own folder
    SaveToken(GS::UniString("bench-token"), 1);

    const std::string body =
        "{\"prompt\":\"a house at dusk\",\"_capturedImageBase64\":true,\"_imageMimeType\":"
        "\"image/png\",\"_imageData\":\"" +
        CaptureText() + "\"}";
    GS::Ref<JS::Array> call(new JS::Array);
    for (const std::string& text :
         {std::string("/bench/refused"), body, std::string("r1"), std::string("POST")})
        call->AddItem(GS::Ref<JS::Base>(new JS::Value(GS::UniString(text))));
    const GS::Ref<JS::Base> argument(call);
    MivoBridge bridge(nullptr, GS::UniString("en"), GS::UniString("1.0.0"));

    std::size_t answered = 0;
    for (auto _ : state) {
        HandleApiRequest(bridge, argument);
        state.PauseTiming();
        answered += TakePendingDeliveries(nullptr).size();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));

    // Every worker answers once; wait for the last before the folder goes.
    for (int i = 0; i < 2000 && answered < static_cast<std::size_t>(state.iterations()); ++i) {
        ::usleep(5000);
        answered += TakePendingDeliveries(nullptr).size();
    }
    ClearToken();
    (void)std::system((std::string("rm -rf '") + folder + "'").c_str());
}

} // namespace

BENCHMARK(MemcpyCaptureText)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyCaptureTextToNewString)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildBodyFromCapture)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonToBody)->Unit(benchmark::kMillisecond);
BENCHMARK(HandleApiRequestMainThread)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
