// captureView of a 4000 x 3000 floor plan saved as a PNG of about 10 MB, in the real module loaded by
// the host stand-in with the headless browser. Timed from the moment the bridge function starts until
// the receiveCapture script is handed to the browser control, less the host's own 'SAVE'; the page's
// evaluation of the script comes after and is not counted. Times are the main thread's processor time
// (the machine may be busy with other work), medians over the iterations.
//
// The figures to watch: the add-on's time (read, encode, escape, build the script) as a multiple of
// one memcpy of the Base64 text, "x_memcpy" into a buffer already in use (no page is touched for the
// first time) and "x_memcpy_new" into a newly allocated buffer in the same process, which is what the
// add-on has to produce: a new script of that size. Each memcpy runs right after a capture, so it
// finds the caches as the add-on found them (the page has just evaluated a 12 MB script); the ratios
// are medians of the per-capture ratios. "x_memcpy_hot" compares with the fastest of 20 memcpys in a
// row, whose bytes stay in the processor's cache: a bound no file read can reach.

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <png.h>

#include "DG/HostControl.hpp"
#include "HostApp.hpp"
#include "IO/Location.hpp"
#include "net/Base64.hpp"

namespace {

// The calling thread's processor time.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now() {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec));
    }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// A drawing with grain (a scanned plan, say): the PNG comes out at about 10 MB.
std::string DetailedPng() {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    std::mt19937 random(11);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            const bool line = x % 100 < 3 || y % 100 < 3;
            const unsigned grain = random() & 7;
            p[0] = p[1] = p[2] = static_cast<unsigned char>((line ? 40 : 220) + grain);
        }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr);
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr))
        return std::string();
    bytes.resize(size);
    return bytes;
}

int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// When the bridge function started and when its script reached the browser control.
class Stopwatch : public DG::Host::PageObserver {
public:
    void ObjectCalled(DG::BrowserBase&, const std::string&, const std::string& function,
                      const std::string&) override {
        if (function == "captureView") started = Clock::now();
    }
    void ScriptRun(DG::BrowserBase&, const std::string& script) override {
        if (script.rfind("if(typeof receiveCapture", 0) == 0) {
            handedOver = Clock::now();
            scriptBytes = script.size();
        }
    }
    Clock::time_point started, handedOver;
    std::size_t scriptBytes = 0;
};

// One memcpy of the text into `to`, or into a new buffer when `to` is null.
double MemcpySeconds(const std::string& from, char* to) {
    const auto begin = Clock::now();
    std::unique_ptr<char[]> fresh(to == nullptr ? new char[from.size()] : nullptr);
    char* target = to != nullptr ? to : fresh.get();
    std::memcpy(target, from.data(), from.size());
    benchmark::DoNotOptimize(target);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

void BM_CaptureView4000x3000Png(benchmark::State& state) {
    char dataTemplate[] = "/tmp/mivo-capture-bench-XXXXXX";
    const std::string folder = ::mkdtemp(dataTemplate);
    ::setenv("LOCALAPPDATA", folder.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    ::setenv("TMPDIR", folder.c_str(), 1);
    ::setenv("MIVO_SERVICE_CONNECT_TO", ("127.0.0.1:" + std::to_string(ClosedPort())).c_str(), 1);

    const std::string picture = DetailedPng();
    const std::size_t base64Bytes = (picture.size() + 2) / 3 * 4;

    MivoHost::HostApp host;
    DG::Host::SetTaskPoster([&host](DG::Host::Task task) {
        host.PostTask(std::move(task));
        return true;
    });
    Stopwatch stopwatch;
    DG::Host::SetPageObserver(&stopwatch);
    Clock::duration saving{};
    host.SetInvokeHandler(AddOn::kGetCurrentWindow, [](void* record, void*, void*) {
        static_cast<AddOn::WindowInfo*>(record)->typeId = 1;
        return AddOn::kNoError;
    });
    host.SetInvokeHandler(AddOn::kGetSpecialFolder, [&folder](void*, void* location, void*) {
        *static_cast<IO::Location*>(location) = IO::Location(GS::UniString(folder));
        return AddOn::kNoError;
    });
    host.SetInvokeHandler(AddOn::kSaveView, [&](void* fileParams, void*, void*) {
        const auto begin = Clock::now();
        GS::UniString path;
        static_cast<AddOn::SaveFileParams*>(fileParams)->destination->ToPath(&path);
        std::FILE* file = std::fopen(path.Utf8().c_str(), "wb");
        std::fwrite(picture.data(), 1, picture.size(), file);
        std::fclose(file);
        saving = Clock::now() - begin;
        return AddOn::kNoError;
    });
    if (picture.empty() || !host.Load(MIVO_BENCH_MODULE)) {
        state.SkipWithError("the picture or the module could not be made ready");
        return;
    }
    host.SendPaletteMessage(host.Palettes().front().referenceId, AddOn::kPaletteOpen, nullptr);
    host.RunUntil([] { return !DG::Host::GetBrowsers().empty(); }, std::chrono::seconds(10));
    host.RunUntilQuiet(std::chrono::milliseconds(100), std::chrono::seconds(10));
    DG::BrowserBase& browser = *DG::Host::GetBrowsers().back();

    // The baselines are measured beside each capture, so that both see the machine as busy as it is.
    const std::string base64Text(base64Bytes, 'A');
    std::unique_ptr<char[]> inUse(new char[base64Bytes]);
    std::memset(inUse.get(), 0, base64Bytes);
    std::vector<double> addOnSeconds, memcpySeconds, memcpyNewSeconds, ratios, ratiosNew;
    for (auto _ : state) {
        stopwatch.scriptBytes = 0;
        DG::Host::EvaluateInPage(browser, "sketchup.captureView()", nullptr, nullptr);
        host.RunUntil([&] { return stopwatch.scriptBytes != 0; }, std::chrono::seconds(30));
        if (stopwatch.scriptBytes < base64Bytes) {
            state.SkipWithError("no picture reached the page");
            break;
        }
        const double seconds =
            std::chrono::duration<double>(stopwatch.handedOver - stopwatch.started - saving).count();
        state.SetIterationTime(seconds);
        addOnSeconds.push_back(seconds);
        memcpySeconds.push_back(MemcpySeconds(base64Text, inUse.get()));
        memcpyNewSeconds.push_back(MemcpySeconds(base64Text, nullptr));
        ratios.push_back(seconds / memcpySeconds.back());
        ratiosNew.push_back(seconds / memcpyNewSeconds.back());
    }
    if (!addOnSeconds.empty()) {
        double hot = 1e9;
        for (int i = 0; i < 20; ++i)
            hot = std::min(hot, MemcpySeconds(base64Text, inUse.get()));
        state.counters["memcpy_hot_ms"] = hot * 1e3;
        state.counters["x_memcpy_hot"] = Median(addOnSeconds) / hot;
        state.counters["png_MB"] = static_cast<double>(picture.size()) / 1e6;
        state.counters["base64_MB"] = static_cast<double>(base64Bytes) / 1e6;
        state.counters["addon_ms"] = Median(addOnSeconds) * 1e3;
        state.counters["memcpy_ms"] = Median(memcpySeconds) * 1e3;
        state.counters["memcpy_new_ms"] = Median(memcpyNewSeconds) * 1e3;
        state.counters["x_memcpy"] = Median(ratios);
        state.counters["x_memcpy_new"] = Median(ratiosNew);
    }
    host.SendProjectEvent(AddOn::kProjectEventClose);
    host.RunUntilQuiet(std::chrono::milliseconds(50), std::chrono::seconds(5));
    DG::Host::SetPageObserver(nullptr);
    DG::Host::SetTaskPoster(nullptr);
    host.Shutdown();
    (void)std::system(("rm -rf '" + folder + "'").c_str());
}
BENCHMARK(BM_CaptureView4000x3000Png)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

BENCHMARK_MAIN();
