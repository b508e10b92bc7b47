#pragma once
// The desktop host's main window: the host's menu bar (File, View, and the menus the add-on
// registered, with the check marks it set), and the model view: a floor plan and a 3D view of a small
// house, switched with the View menu (F2, F3) or the buttons above the view. The window type the host
// reports for the front window follows the view shown, and the pictures it saves are what the view
// shows, pixel for pixel.

#include <functional>
#include <string>

#include <cairo.h>
#include <gtk/gtk.h>

#include "HostApp.hpp"
#include "ModelViews.hpp"

namespace MivoDesktop {

class MainWindow : public MivoHost::ModelViews {
public:
    static constexpr std::int32_t kFloorPlanWindow = 1;
    static constexpr std::int32_t k3DWindow = 4;

    // `onClose` runs when the person closes the window or chooses File > Quit.
    MainWindow(MivoHost::HostApp& host, std::function<void()> onClose);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    GtkWindow* Window() const { return GTK_WINDOW(window); }
    // Adds the add-on's menus (after it registered them) and shows the window.
    void Show();
    // The menus again, with the check marks the add-on set.
    void RefreshMenus();
    // The items of the add-on's menus (GtkCheckMenuItem*), in the order of its registration.
    std::vector<GtkWidget*> AddOnMenuItems() const;

    std::int32_t FrontWindowType() const override { return frontType; }
    void ShowWindowType(std::int32_t type) override;
    bool WritePicture(const std::string& path, bool png) override;
    // The picture of the view shown, as the window paints it (a new reference).
    cairo_surface_t* CurrentPicture();
    // The view's area on the screen (root coordinates), for comparing with what was saved.
    GdkRectangle ViewArea() const;
    // Runs GTK's loop until the window has been painted afresh (a few seconds at most).
    void WaitUntilDrawn();
    void SetStatus(const std::string& text);

private:
    struct View;
    void BuildMenus();
    void AddAddOnMenus();
    View& Shown() const;
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer view);
    static void OnStackChanged(GObject*, GParamSpec*, gpointer self);

    MivoHost::HostApp& host;
    std::function<void()> onClose;
    GtkWidget* window = nullptr;
    GtkWidget* menuBar = nullptr;
    GtkWidget* stack = nullptr;
    GtkWidget* status = nullptr;
    View* plan = nullptr;
    View* model3D = nullptr;
    std::int32_t frontType = kFloorPlanWindow;
    bool switching = false;
    struct MenuEntry {
        GtkWidget* item;
        std::int16_t menuId;
        std::int32_t index;
    };
    std::vector<MenuEntry> addOnItems;
    bool addOnMenusAdded = false;
};

// Writes the whole screen as PNG (a display without a compositor, such as Xvfb); false on failure.
bool SaveScreenshot(const std::string& path);

} // namespace MivoDesktop
