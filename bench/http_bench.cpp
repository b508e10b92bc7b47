// A 16 MB POST answered by a 16 MB reply, through MivoHttp::SendRequest over TLS to a local
// stand-in, beside plain memcpy of the same bytes. The ratio between them is the figure to watch:
// it shows what the client, TLS and the loopback cost per byte over the cheapest possible copy.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include "ServiceStandIn.hpp"
#include "net/MivoHttp.hpp"

namespace {

constexpr size_t kBytes = 16 * 1024 * 1024;

std::string Payload() {
    std::string bytes(kBytes, '\0');
    std::uint32_t x = 2463534242u;
    for (auto& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

void BM_HttpPostAndReply16MB(benchmark::State& state) {
    const std::string body = Payload();
    for (auto _ : state) {
        short status = 0;
        std::string reply;
        const auto result = MivoHttp::SendRequest("POST", "/bench/echo", body, "application/octet-stream", "",
                                                  60000, status, reply);
        if (result != 0 || status != 200 || reply.size() != body.size()) {
            state.SkipWithError("the round trip failed");
            break;
        }
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kBytes);
}
BENCHMARK(BM_HttpPostAndReply16MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes moved twice (out and back) by memcpy, into fresh buffers as the reply is.
void BM_Memcpy16MBTwice(benchmark::State& state) {
    const std::string body = Payload();
    for (auto _ : state) {
        std::unique_ptr<char[]> out(new char[kBytes]);
        std::memcpy(out.get(), body.data(), kBytes);
        benchmark::ClobberMemory();
        std::unique_ptr<char[]> back(new char[kBytes]);
        std::memcpy(back.get(), out.get(), kBytes);
        benchmark::DoNotOptimize(back.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kBytes);
}
BENCHMARK(BM_Memcpy16MBTwice)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare copy cost: the same two copies into buffers that already exist.
void BM_Memcpy16MBTwiceWarm(benchmark::State& state) {
    const std::string body = Payload();
    std::unique_ptr<char[]> out(new char[kBytes]);
    std::unique_ptr<char[]> back(new char[kBytes]);
    std::memset(out.get(), 0, kBytes);
    std::memset(back.get(), 0, kBytes);
    for (auto _ : state) {
        std::memcpy(out.get(), body.data(), kBytes);
        benchmark::ClobberMemory();
        std::memcpy(back.get(), out.get(), kBytes);
        benchmark::DoNotOptimize(back.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kBytes);
}
BENCHMARK(BM_Memcpy16MBTwiceWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The client's debug log goes to a throw-away folder, not the user's.
    std::string data =
        std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") + "/mivo-bench-XXXXXX";
    if (::mkdtemp(data.data()) == nullptr) return 1;
    ::setenv("LOCALAPPDATA", data.c_str(), 1);

    MivoTest::ServiceStandIn service;
    if (!service.Started()) {
        std::fprintf(stderr, "%s\n", service.Error().c_str());
        return 1;
    }
    MivoTest::StandInAnswer echo;
    echo.echo = true;
    echo.times = 0;
    echo.headers = {{"Content-Type", "application/octet-stream"}};
    service.SetRecording(false);
    service.Queue(echo);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    (void)std::system(("rm -rf '" + data + "'").c_str());
    return 0;
}
