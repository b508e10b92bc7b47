// Palettes built from a dialog resource: size, title and item places from the resource; showing,
// hiding and front order; close requests and resizes reach the observer only while the palette
// processes events.

#include <algorithm>

#include "HeadlessFixture.hpp"

using namespace HeadlessTest;

TEST(Palette, TakesTitleSizeAndItemPlaceFromItsDialogResource) {
    TestPalette palette;
    EXPECT_TRUE(palette.IsResourceLoaded());
    // The dialog resource gives the title and a 300 by 200 client area, and places the browser as
    // item 1 over the whole of it.
    EXPECT_EQ(palette.GetTitle(), "Test Palette");
    EXPECT_EQ(palette.GetClientWidth(), 300);
    EXPECT_EQ(palette.GetClientHeight(), 200);
    EXPECT_EQ(palette.browser.GetWidth(), 300);
    EXPECT_EQ(palette.browser.GetHeight(), 200);
    EXPECT_EQ(palette.GetItem(1), &palette.browser);
    EXPECT_EQ(palette.GetGuidText(), "{11111111-2222-4333-8444-555555555555}");
}

TEST(Palette, ShowHideVisibilityAndFrontOrder) {
    TestPalette first;
    TestPalette second;
    EXPECT_FALSE(first.IsVisible());
    // Each Show or BringToFront puts that palette above the others, so front order follows the
    // latest call.
    first.Show(DG::kShowAtRememberedPlace);
    second.Show(DG::kShowAtRememberedPlace);
    EXPECT_TRUE(first.IsVisible());
    EXPECT_GT(second.GetFrontOrder(), first.GetFrontOrder());
    first.BringToFront();
    EXPECT_GT(first.GetFrontOrder(), second.GetFrontOrder());
    first.Hide();
    EXPECT_FALSE(first.IsVisible());
    first.Hide(); // hiding twice is harmless
    EXPECT_FALSE(first.IsVisible());

    // A hidden palette is still listed among the modeless windows.
    const auto windows = DG::Host::GetModelessWindows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), &first), windows.end());
    EXPECT_NE(std::find(windows.begin(), windows.end(), &second), windows.end());
}

TEST(Palette, DestroyedPaletteLeavesTheRegistries) {
    DG::BrowserBase* browser = nullptr;
    {
        TestPalette palette;
        browser = &palette.browser;
        // Leaving the scope destroys the palette, which must take both it and its browser out of
        // the host registries; the saved pointer is never dereferenced afterwards.
        EXPECT_EQ(DG::Host::GetBrowsers().size(), 1u);
    }
    EXPECT_TRUE(DG::Host::GetModelessWindows().empty());
    EXPECT_TRUE(DG::Host::GetBrowsers().empty());
    (void)browser;
}

TEST(Palette, CloseRequestIsAnsweredByTheObserver) {
    TestPalette palette;
    palette.Show();
    // With the observer accepting by default, the request is counted, the palette hides and true
    // is returned; once the observer refuses, false comes back and the palette stays visible.
    EXPECT_TRUE(palette.RequestClose());
    EXPECT_EQ(palette.closeRequests, 1);
    EXPECT_FALSE(palette.IsVisible());

    palette.Show();
    palette.acceptClose = false;
    EXPECT_FALSE(palette.RequestClose());
    EXPECT_TRUE(palette.IsVisible());
}

TEST(Palette, ResizeMovesTheBrowserWithThePanel) {
    TestPalette palette;
    // One resize notification moves the browser to the new client size; setting the same size
    // again sends none.
    palette.SetClientSize(350, 180);
    EXPECT_EQ(palette.resizes, 1);
    EXPECT_EQ(palette.browser.GetWidth(), 350);
    EXPECT_EQ(palette.browser.GetHeight(), 180);
    EXPECT_FALSE(palette.IsMovingItems()); // begin and end were balanced

    palette.SetClientSize(350, 180); // no change, no notification
    EXPECT_EQ(palette.resizes, 1);
}

TEST(Palette, NoNotificationsOutsideEventProcessing) {
    TestPalette palette;
    // Outside event processing, the close request is refused without reaching the observer and the
    // resize changes only the window, leaving the browser at 300 wide, so the browser follows the
    // panel only through the notification.
    palette.EndEventProcessing();
    palette.Show();
    EXPECT_FALSE(palette.RequestClose());
    palette.SetClientSize(100, 100);
    EXPECT_EQ(palette.closeRequests, 0);
    EXPECT_EQ(palette.resizes, 0);
    EXPECT_EQ(palette.GetClientWidth(), 100); // the window itself did change
    EXPECT_EQ(palette.browser.GetWidth(), 300);
}

TEST(Palette, MissingDialogResourceGivesAnEmptyPanel) {
    struct Bare : DG::Palette {
        // No dialog resource with this id exists in the test resources, so nothing loads: the size
        // is 0 and the title empty.
        Bare() : DG::Palette(TestResources(), 4242, TestResources(), GS::Guid()) {}
    } bare;
    EXPECT_FALSE(bare.IsResourceLoaded());
    EXPECT_EQ(bare.GetClientWidth(), 0);
    EXPECT_TRUE(bare.GetTitle().IsEmpty());
}

TEST(Item, ResizeNeverGoesBelowZeroAndMoveKeepsSize) {
    TestPalette palette;
    // Resize adds to the current size and clamps at zero: the width 300 - 1000 becomes 0 and the
    // height 200 - 50 becomes 150; Move sets the top-left corner and keeps the size.
    palette.browser.Resize(-1000, -50);
    EXPECT_EQ(palette.browser.GetWidth(), 0);
    EXPECT_EQ(palette.browser.GetHeight(), 150);
    palette.browser.Move(10, 20);
    EXPECT_EQ(palette.browser.GetRect().left, 10);
    EXPECT_EQ(palette.browser.GetRect().top, 20);
    EXPECT_EQ(palette.browser.GetHeight(), 150);
}
