#pragma once
// The desktop backend's windows: one GTK window per modeless window of the dialog library, titled and
// sized by its dialog resource, with a close box (a close request to the panel's observers) and a
// resizable frame (the panel's new client size to its observers). Items are placed on a GtkLayout at
// their rectangles, so the window can shrink below what its items asked for.

#include <map>
#include <memory>

#include <gtk/gtk.h>

#include "dialogs/WindowBackend.hpp"

namespace DG::Desktop {

class GtkWindows : public Host::WindowBackend {
public:
    GtkWindows();
    ~GtkWindows() override;

    std::unique_ptr<WebView> CreateWebView(BrowserBase& owner) override;
    void WindowCreated(ModelessBase& window) override;
    void WindowDestroyed(ModelessBase& window) override;
    void WindowShown(ModelessBase& window) override;
    void WindowHidden(ModelessBase& window) override;
    void WindowRaised(ModelessBase& window) override;
    void PanelResized(Panel& panel) override;
    void ItemPlaced(Item& item) override;

    // Puts an item's widget on its panel's window at the item's rectangle; false when the panel has
    // no window here (the widget then stays unparented).
    bool AttachItem(Item& item, GtkWidget* widget);
    void DetachItem(Item& item);

    void SetMainWindow(GtkWindow* window) { mainWindow = window; }
    GtkWindow* NativeWindow(const Panel& panel) const;

private:
    struct Frame;
    Frame* FrameOf(const Panel& panel) const;
    void Place(Frame& frame);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer frame);
    static void OnAllocate(GtkWidget*, GdkRectangle* allocation, gpointer frame);
    static gboolean ApplyAllocation(gpointer frame);

    std::map<const Panel*, std::unique_ptr<Frame>> frames;
    std::map<const Item*, GtkWidget*> items;
    GtkWindow* mainWindow = nullptr;
};

} // namespace DG::Desktop
