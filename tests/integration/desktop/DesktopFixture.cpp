/*
 * Implements the fixture's steps around each desktop test. The display opens once per suite; SetUp
 * builds the desktop session and host views over the fixture's temporary folders and sends DG's
 * posted tasks into the host's queue; TearDown undoes this in reverse order. OpenPanel loads the
 * newest module, shows the model window and opens the palette, then runs the host loop until a new
 * page has loaded and some browser carries the `sketchup` object. RunUntil and Settle drive the
 * host's loop, and the page helpers act on the browser PanelBrowser finds.
 */
#include "DesktopFixture.hpp"

#include <sstream>

#include "DG/Desktop.hpp"

namespace DesktopTest {

// MIVO_TEST_MODULES is a comma-separated list of name=path entries; the path of the last entry
// wins, so "a=x.so,b=y.so" gives "y.so", and an empty list gives an empty string. An entry without
// '=' is kept whole, since npos + 1 wraps to 0.
std::string NewestModule() {
    std::string newest;
    std::istringstream in(MIVO_TEST_MODULES);
    for (std::string entry; std::getline(in, entry, ',');)
        newest = entry.substr(entry.find('=') + 1);
    return newest;
}

void DesktopFixture::SetUpTestSuite() {
    std::string why;
    if (!MivoDesktop::DesktopSession::OpenDisplay(&why)) FAIL() << why;
}

void DesktopFixture::SetUp() {
    ASSERT_TRUE(DG::Desktop::IsInstalled()) << "no display";
    desktop = std::make_unique<MivoDesktop::DesktopSession>(host, nullptr);
    views = std::make_unique<MivoScenario::HostViews>(host, temp / "host-folder-7");
    // Both folders exist before Install runs; a failing mkdir stops SetUp here.
    ASSERT_EQ(std::system(("mkdir -p '" + temp / "host-folder-7'").c_str()), 0);
    ASSERT_EQ(std::system(("mkdir -p '" + data / "Mivo/ArchiCAD'").c_str()), 0);
    views->Install();
    views->SetModelViews(&desktop->Window());
    // Every task DG posts goes into the host's queue and is reported as accepted.
    DG::Host::SetTaskPoster([this](DG::Host::Task task) {
        host.PostTask(std::move(task));
        return true;
    });
}

void DesktopFixture::TearDown() {
    // The module stays in memory (it asked to), palette and all: close the project so the next test
    // in this process starts without a palette.
    if (host.IsOpen()) host.SendProjectEvent(64);
    // Pending work runs while the page functions and task poster are still in place; the poster,
    // which holds `this`, is then cleared before the fixture goes away.
    Settle();
    DG::Host::RemovePageFunctions();
    DG::Host::SetTaskPoster(nullptr);
    if (views) views->SetModelViews(nullptr);
    desktop.reset();
}

bool DesktopFixture::StartService() {
    service = std::make_unique<MivoTest::ServiceStandIn>();
    return service->Started();
}

void DesktopFixture::OpenPanel() {
    ASSERT_TRUE(host.Load(NewestModule())) << host.Error();
    desktop->Window().Show();
    // Only a load recorded after message 6 counts, and the wait also needs a browser that already
    // exposes `sketchup`.
    const std::size_t before = pages.loads.size();
    ASSERT_EQ(host.SendPaletteMessage(PaletteRef(), 6, nullptr), 0);
    ASSERT_TRUE(RunUntil([&] { return pages.loads.size() > before && PanelBrowser() != nullptr; }))
        << "the panel's page did not load";
}

void DesktopFixture::Serve(const std::string& path, const std::string& html, int times) {
    MivoTest::StandInAnswer answer;
    answer.path = path;
    answer.body = html;
    answer.times = times;
    answer.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    ASSERT_TRUE(service->Queue(answer));
}

std::string DesktopFixture::ServiceUrl(const std::string& path) const {
    return std::string("https://www.") + MIVO_TEST_SERVICE_BARE + path;
}

std::int32_t DesktopFixture::PaletteRef() const {
    const auto palettes = host.Palettes();
    // 0 when the host has no palette.
    return palettes.empty() ? 0 : palettes.front().referenceId;
}

// The first browser exposing `sketchup`, or nullptr when none does.
DG::BrowserBase* DesktopFixture::PanelBrowser() const {
    for (DG::BrowserBase* browser : DG::Host::GetBrowsers())
        if (DG::Host::HasScriptObject(*browser, "sketchup")) return browser;
    return nullptr;
}

bool DesktopFixture::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return host.RunUntil(done, timeout);
}

// Returns once the loop has been quiet for `quiet`, or after 5 s.
void DesktopFixture::Settle(std::chrono::milliseconds quiet) {
    host.RunUntilQuiet(quiet, std::chrono::seconds(5));
}

bool DesktopFixture::WaitForConsole(const std::string& line) {
    // The whole console is scanned on each pass, so a line logged before this call also counts.
    return RunUntil([&] {
        for (const std::string& text : pages.console)
            if (text == line) return true;
        return false;
    });
}

std::string DesktopFixture::Eval(const std::string& script) {
    DG::BrowserBase* browser = PanelBrowser();
    // With no panel the test fails and an empty string comes back; a failing evaluation also fails
    // the test but still returns whatever JSON was written.
    if (browser == nullptr) {
        ADD_FAILURE() << "no panel page";
        return std::string();
    }
    std::string json, error;
    EXPECT_TRUE(DG::Host::EvaluateInPage(*browser, script, &json, &error)) << script << ": " << error;
    return json;
}

} // namespace DesktopTest
