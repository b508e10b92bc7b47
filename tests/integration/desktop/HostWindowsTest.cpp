// The desktop host's windows with the real module: the add-on's menu in the menu bar with the check
// marks it sets, and its panel as a tool window of the main window whose close box and frame reach
// the add-on as they would in the host.

#include <gtk/gtk.h>

#include "DG/Desktop.hpp"
#include "DesktopFixture.hpp"

using namespace DesktopTest;

namespace {

class HostWindows : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        ASSERT_TRUE(StartService()) << service->Error();
        Serve("/api/plugin/ui", "<!DOCTYPE html><html><body>panel</body></html>", 2);
        OpenPanel();
    }

    GtkWindow* PanelWindow() {
        DG::ModelessBase* window = nullptr;
        for (DG::ModelessBase* w : DG::Host::GetModelessWindows())
            if (w->GetTitle() == "Mivo Design") window = w;
        return window != nullptr ? static_cast<GtkWindow*>(DG::Desktop::NativeWindow(*window)) : nullptr;
    }

    std::vector<std::string> Labels(const std::vector<GtkWidget*>& items) {
        std::vector<std::string> labels;
        for (GtkWidget* item : items)
            labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
        return labels;
    }
    std::vector<bool> Checks(const std::vector<GtkWidget*>& items) {
        std::vector<bool> checks;
        for (GtkWidget* item : items)
            checks.push_back(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE);
        return checks;
    }
};

TEST_F(HostWindows, MenuBarCarriesTheAddOnsMenuAndItsCheckMarks) {
    std::vector<GtkWidget*> items = desktop->Window().AddOnMenuItems();
    EXPECT_EQ(Labels(items),
              (std::vector<std::string>{"Otworz panel Mivo", "English", "Polski", "Espanol", "Italiano"}));
    desktop->Window().RefreshMenus();
    EXPECT_EQ(Checks(items), (std::vector<bool>{true, true, false, false, false})); // panel open, English

    // The person chooses Polski in the menu bar.
    gtk_menu_item_activate(GTK_MENU_ITEM(items[2]));
    ASSERT_TRUE(RunUntil([&] { return host.IsMenuItemChecked(kMenu, 3); }));
    Settle();
    EXPECT_EQ(Checks(items), (std::vector<bool>{true, false, true, false, false}));
    EXPECT_EQ(MivoTest::ReadFile(DataFile("lang.txt")), "pl");
}

TEST_F(HostWindows, PanelIsAToolWindowWithItsResourceTitleAndSize) {
    GtkWindow* window = PanelWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(gtk_window_get_title(window), "Mivo Design");
    EXPECT_EQ(gtk_window_get_transient_for(window), desktop->Window().Window());
    EXPECT_EQ(gtk_window_get_type_hint(window), GDK_WINDOW_TYPE_HINT_UTILITY);
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) != FALSE; }));
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 720);
}

TEST_F(HostWindows, CloseBoxHidesThePanelAndUnchecksItsMenuItem) {
    GtkWindow* window = PanelWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(host.IsMenuItemChecked(kMenu, 1));
    gtk_window_close(window); // what the window manager's close button does
    ASSERT_TRUE(RunUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }));
    Settle();
    EXPECT_FALSE(host.IsMenuItemChecked(kMenu, 1));
    bool open = true;
    host.SendPaletteMessage(PaletteRef(), 7, &open);
    EXPECT_FALSE(open);
    // The palette lives on: the menu item shows it again.
    ASSERT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
}

TEST_F(HostWindows, ResizingTheFrameResizesThePage) {
    GtkWindow* window = PanelWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) != FALSE; }));
    gtk_window_resize(window, 600, 500); // as the person drags the frame
    DG::BrowserBase* browser = PanelBrowser();
    ASSERT_TRUE(RunUntil([&] { return browser->GetWidth() == 600 && browser->GetHeight() == 500; }))
        << browser->GetWidth() << " x " << browser->GetHeight();
    // The add-on resized its browser item by the change; the page has the new size.
    ASSERT_TRUE(RunUntil([&] { return Eval("[innerWidth, innerHeight]") == "[600,500]"; }))
        << Eval("[innerWidth, innerHeight]");
}

} // namespace
