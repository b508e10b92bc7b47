#include "PanelFixture.hpp"

#include <thread>

#include "account/TokenStore.hpp"

namespace PanelTest {

std::string NewestModule() {
    return MIVO_TEST_NEWEST_MODULE;
}

// On load the page logs "loaded <marker>", the line WaitForConsole waits for. It defines every
// function the add-on calls into, so each call leaves a console line. A response body longer than
// 200 characters is logged as 'long', while answers[i] keeps the full body.
std::string RecordingPage(const std::string& marker) {
    return "<!DOCTYPE html><html><head><title>" + marker +
           "</title><script>"
           "console.log('loaded " +
           marker +
           "');"
           "function setLanguage(c) { console.log('setLanguage ' + JSON.stringify(c)); }"
           "function setBridgeInfo(v) { console.log('setBridgeInfo ' + JSON.stringify(v)); }"
           "window.answers = {};"
           "function receiveApiResponse(i, b) { answers[i] = b;"
           "  console.log('receiveApiResponse ' + JSON.stringify([i, b.length > 200 ? 'long' : b])); }"
           "function receiveApiError(i, m) { answers[i] = m; console.log('receiveApiError ' + "
           "JSON.stringify([i, m])); }"
           "function receiveCapture(d, t) { console.log('receiveCapture ' + JSON.stringify([d, t])); }"
           "</script></head><body></body></html>";
}

void PanelFixture::SetUp() {
    // Library tasks run only inside the host's loop, so nothing posted happens until a test runs
    // that loop. Returning true reports each task as accepted.
    DG::Host::SetTaskPoster([this](DG::Host::Task task) {
        host.PostTask(std::move(task));
        return true;
    });
}

void PanelFixture::TearDown() {
    // The module stays in memory (it asked to), palette and all: close the project so the next test
    // in this process starts without a palette.
    if (host.IsOpen()) host.SendProjectEvent(64);
    // Lets the tasks queued by the close event run while the poster is still installed.
    Settle();
    DG::Host::SetTaskPoster(nullptr);
}

bool PanelFixture::StartService() {
    service = std::make_unique<MivoTest::ServiceStandIn>();
    return service->Started();
}

void PanelFixture::OpenServedPanel(bool signedIn) {
    MakeDataFolder();
    ASSERT_TRUE(StartService()) << service->Error();
    if (signedIn) {
        const std::string token = service->IssueToken();
        ASSERT_FALSE(token.empty());
        SaveToken(GS::UniString(token), 30); // the module reads the same files
    }
    ASSERT_TRUE(host.Load(NewestModule())) << host.Error();
    ServeOnline();
    // Opened by the host's palette message: no sign-in starts, so every browser opening is the test's.
    ASSERT_EQ(host.SendPaletteMessage(PaletteRef(), 6, nullptr), 0);
    ASSERT_TRUE(WaitForConsole("loaded page"));
}

void PanelFixture::MakeServiceUnreachable() {
    // The guard lives in the optional until the fixture ends, so the variable stays set for the
    // whole test. Calling this again replaces the earlier guard.
    unreachable.emplace("MIVO_SERVICE_CONNECT_TO", "127.0.0.1:" + std::to_string(MivoTest::ClosedPort()));
}

void PanelFixture::Answer(int status, const std::string& body, int times,
                          std::vector<std::pair<std::string, std::string>> headers) {
    MivoTest::StandInAnswer answer;
    answer.path = "/api/plugin/ui";
    answer.status = status;
    answer.body = body;
    answer.times = times;
    // An answer with a body and no headers is served as HTML. An empty body gets no Content-Type.
    // Explicit headers, such as a redirect's Location, replace the default rather than adding to
    // it.
    if (headers.empty() && !body.empty()) headers.push_back({"Content-Type", "text/html; charset=utf-8"});
    answer.headers = std::move(headers);
    ASSERT_TRUE(service->Queue(answer));
}

void PanelFixture::ServeOnline(const std::string& marker) {
    // Queue order matters: the first answer serves the probe and the second the page load. The
    // palette test's request list shows this order: the plain path, then ?v=1.0.0.
    Answer(200, "ok");
    Answer(200, RecordingPage(marker));
}

void PanelFixture::MakeDataFolder() const {
    // mkdir -p creates missing parents and succeeds when the folder already exists. The path is
    // single-quoted for the shell.
    ASSERT_EQ(std::system(("mkdir -p '" + data / "Mivo/ArchiCAD'").c_str()), 0);
}

std::string PanelFixture::PanelUrl() const {
    return std::string("https://www.") + MIVO_TEST_SERVICE_BARE + "/api/plugin/ui?v=1.0.0";
}

std::int32_t PanelFixture::PaletteRef() const {
    const auto palettes = host.Palettes();
    // With no palette this gives 0, and tests still send palette messages with it.
    return palettes.empty() ? 0 : palettes.front().referenceId;
}

bool PanelFixture::IsOpen() {
    // Message 7 reports through the pointer. open starts at true, so a test expecting a closed
    // palette fails if nothing is written back.
    bool open = true;
    EXPECT_EQ(host.SendPaletteMessage(PaletteRef(), 7, &open), 0);
    return open;
}

DG::BrowserBase* PanelFixture::Browser() const {
    const auto browsers = DG::Host::GetBrowsers();
    // The most recently created browser is taken as the panel's. Before any palette exists this is
    // nullptr, which Eval turns into "<no browser>".
    return browsers.empty() ? nullptr : browsers.back();
}

DG::ModelessBase* PanelFixture::PaletteWindow() const {
    const auto windows = DG::Host::GetModelessWindows();
    return windows.empty() ? nullptr : windows.back();
}

bool PanelFixture::RunUntil(const std::function<bool()>& done) {
    return host.RunUntil(done, std::chrono::seconds(10));
}

bool PanelFixture::WaitForLoads(std::size_t count) {
    return RunUntil([&] { return pages.loads.size() >= count; });
}

bool PanelFixture::WaitForConsole(const std::string& line) {
    // The whole console history is searched on each turn, so a line logged before this call also
    // counts. Lines must match exactly, with no substring matching.
    return RunUntil([&] {
        for (const std::string& l : pages.console)
            if (l == line) return true;
        return false;
    });
}

void PanelFixture::Settle() {
    host.RunUntilQuiet(std::chrono::milliseconds(100), std::chrono::seconds(5));
}

std::string PanelFixture::Eval(const std::string& script) {
    DG::BrowserBase* browser = Browser();
    if (browser == nullptr) return "<no browser>";
    std::string json, error;
    // Failures return "<error ...>" text rather than JSON. No JSON result starts with '<', so
    // comparisons against expected JSON fail instead of passing by accident.
    if (!DG::Host::EvaluateInPage(*browser, script, &json, &error)) return "<error " + error + ">";
    return json;
}

} // namespace PanelTest
