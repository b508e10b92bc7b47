// A 15 MB API answer in the desktop host: from the worker's hand-off to the host's main loop until
// the page's receiveApiResponse has run in WebKit, beside WebKit evaluating a 15 MB string literal in
// the same page (the least any way of handing the text to the page costs). Needs a display:
//
//     host/app/desktop/with-xvfb build/dev/bench/desktop_bench
//
// "multiple" is the answer's time as a multiple of the literal's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "DG/HostControl.hpp"
#include "HostApp.hpp"
#include "ServiceStandIn.hpp"
#include "TestSupport.hpp"
#include "account/TokenStore.hpp"
#include "desktop/DesktopSession.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kAnswerBytes = 15u << 20;

// The host's pump, noting when a thread other than the main one posts to the loop: the worker's
// hand-off of its answer.
class WatchingPump : public MivoDesktop::GLibPump {
public:
    void Wake() override {
        if (std::this_thread::get_id() != mainThread) lastHandOff = Clock::now();
        GLibPump::Wake();
    }
    const std::thread::id mainThread = std::this_thread::get_id();
    Clock::time_point lastHandOff;
};

struct Desktop {
    MivoTest::TempFolder data;
    MivoTest::EnvGuard localAppData{"LOCALAPPDATA", data.Path()};
    MivoTest::EnvGuard configHome{"XDG_CONFIG_HOME", data / "config"};
    MivoTest::TempFolder temp;
    MivoTest::EnvGuard tmpdir{"TMPDIR", temp.Path()};
    std::unique_ptr<MivoTest::ServiceStandIn> service;
    MivoHost::HostApp host;
    std::unique_ptr<MivoDesktop::DesktopSession> desktop;
    WatchingPump pump;
    DG::BrowserBase* browser = nullptr;
    Clock::time_point pageDone;
    int pageDoneCount = 0;
    std::string error;

    bool Open() {
        if (!MivoDesktop::DesktopSession::OpenDisplay(&error)) return false;
        service = std::make_unique<MivoTest::ServiceStandIn>();
        if (!service->Started()) return Fail("the stand-in did not start: " + service->Error());
        if (std::system(("mkdir -p '" + data / "Mivo/ArchiCAD'").c_str()) != 0) return Fail("no data folder");
        SaveToken(GS::UniString(service->IssueToken()), 30);
        desktop = std::make_unique<MivoDesktop::DesktopSession>(host, nullptr);
        host.Loop().SetPump(&pump);
        DG::Host::SetTaskPoster([this](DG::Host::Task task) {
            host.PostTask(std::move(task));
            return true;
        });
        DG::Host::DefinePageFunction("benchDone", [this](const std::string&) {
            pageDone = Clock::now();
            ++pageDoneCount;
            return std::string();
        });
        MivoTest::StandInAnswer page;
        page.path = "/api/plugin/ui";
        page.times = 2; // the add-on's probe, then the page
        page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        page.body = "<!DOCTYPE html><html><head><script>"
                    "function receiveApiResponse(id, body) { window.last = body.length; benchDone(); }"
                    "function receiveApiError(id, message) { console.log(message); benchDone(); }"
                    "</script></head><body>bench</body></html>";
        service->Queue(page);
        if (!host.Load(MIVO_BENCH_MODULE)) return Fail(host.Error());
        desktop->Window().Show();
        host.SendPaletteMessage(host.Palettes().front().referenceId, 6, nullptr);
        host.RunUntil(
            [this] {
                for (DG::BrowserBase* b : DG::Host::GetBrowsers())
                    if (DG::Host::HasScriptObject(*b, "sketchup")) browser = b;
                return browser != nullptr;
            },
            20s);
        return browser != nullptr || Fail("the panel's page did not load");
    }

    bool Fail(const std::string& why) {
        error = why;
        return false;
    }

    // Waits until the page called benchDone once more; when it did.
    bool WaitForPage(int before, Clock::time_point* end) {
        const bool ok = host.RunUntil([&] { return pageDoneCount > before; }, 60s);
        *end = pageDone;
        return ok;
    }

    ~Desktop() {
        DG::Host::RemovePageFunctions();
        if (host.IsOpen()) host.SendProjectEvent(64);
        host.RunUntilQuiet(100ms, 5s);
        host.Shutdown();
        DG::Host::SetTaskPoster(nullptr);
        host.Loop().SetPump(nullptr);
    }
};

std::string Answer() {
    // What a rendering's answer looks like: JSON around megabytes of Base64.
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string body = "{\"image\":\"";
    body.reserve(kAnswerBytes + 64);
    for (std::size_t i = 0; body.size() < kAnswerBytes; ++i)
        body += alphabet[(i * 7 + i / 64) % 64];
    return body + "\",\"credits\":99}";
}

std::unique_ptr<Desktop> desktopHost; // one for the run, closed before the program ends

void BM_AnswerToPage15MB(benchmark::State& state) {
    if (!desktopHost) {
        desktopHost = std::make_unique<Desktop>();
        if (!desktopHost->Open()) std::fprintf(stderr, "desktop_bench: %s\n", desktopHost->error.c_str());
    }
    Desktop* desktop = desktopHost.get();
    if (desktop->browser == nullptr) {
        state.SkipWithError(desktop->error.c_str());
        return;
    }
    const std::string answer = Answer();
    // The same text as a string literal, for WebKit alone.
    std::string literal = "window.literal = \"" + answer;
    for (std::size_t i = 18; i < literal.size(); ++i)
        if (literal[i] == '"') literal.insert(i++, 1, '\\');
    literal += "\"; benchDone();";
    const GS::UniString literalScript(std::move(literal)); // made before the clock starts
    double literalSeconds = 0, answerSeconds = 0;
    for (auto _ : state) {
        // WebKit evaluating the literal.
        int before = desktop->pageDoneCount;
        auto start = Clock::now();
        desktop->browser->ExecuteJS(literalScript);
        Clock::time_point end;
        if (!desktop->WaitForPage(before, &end)) {
            state.SkipWithError("the literal did not finish");
            return;
        }
        const double literalTime = std::chrono::duration<double>(end - start).count();

        // The answer: the worker hands it to the main loop, the add-on writes the page call, WebKit
        // runs it.
        MivoTest::StandInAnswer reply;
        reply.path = "/api/credits";
        reply.body = answer;
        reply.headers = {{"Content-Type", "application/json"}};
        desktop->service->Queue(reply);
        before = desktop->pageDoneCount;
        std::string json, error;
        DG::Host::EvaluateInPage(*desktop->browser, "sketchup.apiRequest(['/api/credits', '', 'b', 'GET'])",
                                 &json, &error);
        if (!desktop->WaitForPage(before, &end)) {
            state.SkipWithError("the answer did not arrive");
            return;
        }
        const double answerTime = std::chrono::duration<double>(end - desktop->pump.lastHandOff).count();
        state.SetIterationTime(answerTime);
        literalSeconds += literalTime;
        answerSeconds += answerTime;
    }
    state.counters["literal_ms"] =
        benchmark::Counter(literalSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["answer_ms"] =
        benchmark::Counter(answerSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["multiple"] = literalSeconds > 0 ? answerSeconds / literalSeconds : 0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_AnswerToPage15MB)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    desktopHost.reset();
    benchmark::Shutdown();
    return 0;
}
