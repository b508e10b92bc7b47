// The panel palette as the host drives it: the open command, palette messages, closing, resizing,
// the end of the project, and the browser's navigation filter.

#include "PanelFixture.hpp"

using namespace PanelTest;

namespace {

class PanelPalette : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        ASSERT_TRUE(StartService()) << service->Error();
        ASSERT_TRUE(host.Load(NewestModule())) << host.Error();
    }
};

TEST_F(PanelPalette, OpenCommandCreatesOnceAndReloadsAfterwards) {
    EXPECT_EQ(Browser(), nullptr);
    EXPECT_FALSE(IsOpen());

    // Queued before the open command, because opening first probes the panel path and then loads
    // the page.
    ServeOnline("first");
    ASSERT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    ASSERT_TRUE(WaitForConsole("loaded first"));
    ASSERT_NE(PaletteWindow(), nullptr);
    EXPECT_EQ(PaletteWindow()->GetTitle().Utf8(), "Mivo Design");
    EXPECT_TRUE(PaletteWindow()->IsVisible());
    EXPECT_TRUE(IsOpen());
    EXPECT_TRUE(host.IsMenuItemChecked(kMenu, 1));
    // After the first open the module has asked to stay loaded, and its project event mask holds
    // only event 64, the one that ends the palette.
    EXPECT_TRUE(host.KeepInMemory());
    EXPECT_EQ(host.ProjectEventMask(), 64u);
    EXPECT_EQ(pages.loads, std::vector<std::string>{PanelUrl()});
    // The page object is there with its ten functions, in order.
    EXPECT_EQ(
        Eval("Object.keys(sketchup).join(',')"),
        "\"panelReady,changeLanguage,openUrl,apiRequest,captureView,logout,downloadResult,previewResult,"
        "openVideoExternal,retryPanel\"");
    // A page global used as a marker: if it is gone after the second open, the page was reloaded
    // and not just shown again.
    ASSERT_EQ(Eval("window.mark = 1"), "1");

    ServeOnline("second");
    ASSERT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    ASSERT_TRUE(WaitForConsole("loaded second"));
    EXPECT_EQ(DG::Host::GetBrowsers().size(), 1u); // the same palette, reloaded
    EXPECT_EQ(DG::Host::GetModelessWindows().size(), 1u);
    EXPECT_EQ(Eval("typeof window.mark"), "\"undefined\"");
    // The reload clears page globals, but the page object is installed again on the new page.
    EXPECT_EQ(Eval("typeof sketchup.retryPanel"), "\"function\"");
    EXPECT_TRUE(IsOpen());

    // Only panel path requests count. Each open makes a probe without a query and a page load with
    // the version query, so two opens give these four in this order.
    std::vector<std::string> targets;
    for (const auto& request : service->Requests())
        if (request.target.rfind("/api/plugin/ui", 0) == 0)
            targets.push_back(request.method + " " + request.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"GET /api/plugin/ui", "GET /api/plugin/ui?v=1.0.0",
                                                 "GET /api/plugin/ui", "GET /api/plugin/ui?v=1.0.0"}));
}

TEST_F(PanelPalette, CloseBoxHidesUnchecksAndKeepsThePage) {
    ServeOnline();
    ASSERT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    ASSERT_TRUE(WaitForConsole("loaded page"));
    ASSERT_EQ(Eval("window.mark = 'kept'"), "\"kept\"");

    // The close is accepted but only hides the palette. The page and its globals survive, and the
    // menu item is unchecked.
    EXPECT_TRUE(PaletteWindow()->RequestClose());
    EXPECT_FALSE(PaletteWindow()->IsVisible());
    EXPECT_FALSE(host.IsMenuItemChecked(kMenu, 1));
    EXPECT_FALSE(IsOpen());
    // Runs any queued tasks first, so a reload started by the close would show up in the load
    // count.
    Settle();
    EXPECT_EQ(Eval("window.mark"), "\"kept\"");
    EXPECT_EQ(pages.loads.size(), 1u);

    ServeOnline("again");
    ASSERT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    ASSERT_TRUE(WaitForConsole("loaded again"));
    EXPECT_TRUE(PaletteWindow()->IsVisible());
    EXPECT_TRUE(host.IsMenuItemChecked(kMenu, 1));
}

TEST_F(PanelPalette, PaletteMessages) {
    // Without a palette only "open" does anything.
    for (std::int32_t message : {1, 2, 3, 4, 5, 8})
        EXPECT_EQ(host.SendPaletteMessage(PaletteRef(), message, nullptr), 0) << message;
    EXPECT_EQ(Browser(), nullptr);
    EXPECT_FALSE(IsOpen());
    EXPECT_FALSE(host.IsMenuItemChecked(kMenu, 1));

    ServeOnline();
    EXPECT_EQ(host.SendPaletteMessage(PaletteRef(), 6, nullptr), 0);
    ASSERT_TRUE(WaitForConsole("loaded page"));
    EXPECT_TRUE(IsOpen());
    EXPECT_TRUE(host.IsMenuItemChecked(kMenu, 1));

    EXPECT_EQ(host.SendPaletteMessage(PaletteRef(), 2, nullptr), 0); // the host hides palettes
    EXPECT_FALSE(IsOpen());
    EXPECT_FALSE(host.IsMenuItemChecked(kMenu, 1));
    EXPECT_EQ(host.SendPaletteMessage(PaletteRef(), 3, nullptr), 0); // and shows them again
    EXPECT_TRUE(IsOpen());
    EXPECT_TRUE(host.IsMenuItemChecked(kMenu, 1));

    EXPECT_EQ(host.SendPaletteMessage(PaletteRef(), 1, nullptr), 0); // closed by the host
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(host.SendPaletteMessage(PaletteRef(), 3, nullptr), 0); // shown again all the same
    EXPECT_TRUE(IsOpen());

    // "Open" on an existing palette shows it without reloading.
    EXPECT_EQ(host.SendPaletteMessage(PaletteRef(), 1, nullptr), 0);
    EXPECT_EQ(host.SendPaletteMessage(PaletteRef(), 6, nullptr), 0);
    EXPECT_TRUE(IsOpen());
    // Lets any reload queued by message 6 happen before the loads are counted. It stays at one
    // load.
    Settle();
    EXPECT_EQ(pages.loads.size(), 1u);
    EXPECT_EQ(DG::Host::GetBrowsers().size(), 1u);
}

TEST_F(PanelPalette, ProjectCloseEndsThePalette) {
    ServeOnline();
    ASSERT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    ASSERT_TRUE(WaitForConsole("loaded page"));

    // Ending the project destroys the browser and the window. The close message and second end
    // event that follow find nothing open and still return 0.
    EXPECT_EQ(host.SendProjectEvent(64), 0);
    EXPECT_EQ(Browser(), nullptr);
    EXPECT_TRUE(DG::Host::GetModelessWindows().empty());
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(host.SendPaletteMessage(PaletteRef(), 1, nullptr), 0);
    EXPECT_EQ(host.SendProjectEvent(64), 0);
    EXPECT_EQ(Browser(), nullptr);

    // The next open command builds a new palette.
    ServeOnline("new");
    ASSERT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    ASSERT_TRUE(WaitForConsole("loaded new"));
    EXPECT_TRUE(IsOpen());
}

TEST_F(PanelPalette, BrowserFollowsTheWindowSize) {
    ServeOnline();
    ASSERT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    ASSERT_TRUE(WaitForConsole("loaded page"));
    DG::BrowserBase* browser = Browser();
    // The panel opens at 480 × 720. The browser takes the new client size straight away, with no
    // loop run between the resize and the check.
    EXPECT_EQ(browser->GetWidth(), 480);
    EXPECT_EQ(browser->GetHeight(), 720);
    PaletteWindow()->SetClientSize(600, 700);
    EXPECT_EQ(browser->GetWidth(), 600);
    EXPECT_EQ(browser->GetHeight(), 700);
}

TEST_F(PanelPalette, NavigationAwayFromTheServiceIsRefusedAndLogged) {
    ServeOnline();
    ASSERT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    ASSERT_TRUE(WaitForConsole("loaded page"));
    // Navigation to another host is refused and logged with its address. The title stays "page",
    // RecordingPage's default marker, so the service page is still loaded.
    Eval("location.href = 'https://example.com/elsewhere'");
    ASSERT_TRUE(RunUntil([&] { return !pages.refused.empty(); }));
    EXPECT_EQ(pages.refused, std::vector<std::string>{"https://example.com/elsewhere"});
    EXPECT_NE(Log().find("] nav blocked [S4]: https://example.com/elsewhere\n"), std::string::npos) << Log();
    EXPECT_EQ(Eval("document.title"), "\"page\""); // still on the service page
}

} // namespace
