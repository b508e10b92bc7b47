/*
 * Gives each modeless dialog its own GTK toplevel window, holding a GtkLayout in which item
 * widgets sit at their panel rectangles. WindowCreated builds a Frame keyed by the dialog and
 * connects its close and size signals. The show, hide, raise and resize notifications then act on
 * that frame, until WindowDestroyed disconnects and frees it. Sizes flow both ways: PanelResized
 * pushes the panel's size to the window, and a size-allocate on the layout is recorded and handed
 * back to the dialog from an idle callback. The first show places the window once, relative to the
 * main window.
 */
#include "desktop/GtkWindows.hpp"

#include <algorithm>

#include "DG/Item.hpp"
#include "desktop/DesktopWebView.hpp"

namespace DG::Desktop {

// Per-dialog state whose raw address is the user data of both signal handlers and of the idle
// source, so those must be removed before the Frame is freed.
struct GtkWindows::Frame {
    GtkWindows* owner = nullptr;
    ModelessBase* dialog = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* layout = nullptr;
    // The last size GTK allocated to the layout, compared in PanelResized so that a size the
    // window reported itself is not sent back to it.
    int allocatedWidth = 0;
    int allocatedHeight = 0;
    guint pendingAllocation = 0; // idle source that reports a new size to the panel
    bool placed = false;
};

GtkWindows::GtkWindows() = default;

GtkWindows::~GtkWindows() {
    for (auto& entry : frames) {
        // Removing a pending idle keeps ApplyAllocation from running on a Frame freed with the
        // map.
        if (entry.second->pendingAllocation != 0) g_source_remove(entry.second->pendingAllocation);
        gtk_widget_destroy(entry.second->window);
    }
}

std::unique_ptr<WebView> GtkWindows::CreateWebView(BrowserBase& owner) {
    return CreateDesktopWebView(owner, *this);
}

GtkWindows::Frame* GtkWindows::FrameOf(const Panel& panel) const {
    const auto found = frames.find(&panel);
    return found != frames.end() ? found->second.get() : nullptr;
}

GtkWindow* GtkWindows::NativeWindow(const Panel& panel) const {
    Frame* frame = FrameOf(panel);
    return frame != nullptr ? GTK_WINDOW(frame->window) : nullptr;
}

void GtkWindows::WindowCreated(ModelessBase& dialog) {
    auto frame = std::make_unique<Frame>();
    frame->owner = this;
    frame->dialog = &dialog;
    frame->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The sunk reference keeps the window object alive through gtk_widget_destroy until the
    // matching unref in WindowDestroyed.
    g_object_ref_sink(frame->window);
    GtkWindow* window = GTK_WINDOW(frame->window);
    gtk_window_set_title(window, dialog.GetTitle().Utf8().c_str());
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_resizable(window, TRUE);
    // GTK wants positive sizes, so a dialog with a client width of 0 gets a default width of 1.
    gtk_window_set_default_size(window, std::max(1, dialog.GetClientWidth()),
                                std::max(1, dialog.GetClientHeight()));
    frame->layout = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(frame->window), frame->layout);
    g_signal_connect(frame->window, "delete-event", G_CALLBACK(OnDelete), frame.get());
    g_signal_connect(frame->layout, "size-allocate", G_CALLBACK(OnAllocate), frame.get());
    frames[&dialog] = std::move(frame);
}

void GtkWindows::WindowDestroyed(ModelessBase& dialog) {
    const auto found = frames.find(&dialog);
    if (found == frames.end()) return;
    Frame& frame = *found->second;
    if (frame.pendingAllocation != 0) g_source_remove(frame.pendingAllocation);
    g_signal_handlers_disconnect_by_data(frame.window, &frame);
    g_signal_handlers_disconnect_by_data(frame.layout, &frame);
    gtk_widget_destroy(frame.window);
    g_object_unref(frame.window);
    frames.erase(found);
}

void GtkWindows::Place(Frame& frame) {
    if (frame.placed) return;
    // Set before the main window check, so a palette first shown while mainWindow is null is never
    // placed later.
    frame.placed = true;
    GtkWindow* window = GTK_WINDOW(frame.window);
    if (mainWindow == nullptr) return;
    gtk_window_set_transient_for(window, mainWindow);
    // Beside the main window when no other palette is shown; otherwise over the main window's view,
    // each a little lower, so as not to hide the ones shown. A window manager may place them elsewhere.
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(mainWindow, &x, &y);
    gtk_window_get_size(mainWindow, &width, &height);
    int others = 0; // palettes on the screen now
    for (const auto& entry : frames)
        others += entry.second.get() != &frame && gtk_widget_get_visible(entry.second->window);
    // For example, with the main window at (100, 50) and 800 by 600: with no others shown, left is
    // 908 and top is 50; with two others, left is 124 and top is 122.
    int left = others == 0 ? x + width + 8 : x + 24 * (others - 1);
    int top = others == 0 ? y : y + 48 + 24 * (others - 1);
    // On the screen, even if that means over another window.
    GdkRectangle screen{0, 0, 0, 0};
    if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default()))
        gdk_monitor_get_workarea(monitor, &screen);
    // A zero width means no primary monitor was found, so the position is left unclamped. Taking
    // min before max lets the work area's left or top edge win when the dialog is larger than the
    // screen.
    if (screen.width > 0) {
        left = std::max(screen.x, std::min(left, screen.x + screen.width - frame.dialog->GetClientWidth()));
        top = std::max(screen.y, std::min(top, screen.y + screen.height - frame.dialog->GetClientHeight()));
    }
    gtk_window_move(window, left, top);
}

void GtkWindows::WindowShown(ModelessBase& dialog) {
    Frame* frame = FrameOf(dialog);
    if (frame == nullptr) return;
    // Moving before show_all lets the position apply before the window is mapped.
    Place(*frame);
    gtk_widget_show_all(frame->window);
    gtk_window_present(GTK_WINDOW(frame->window));
}

void GtkWindows::WindowHidden(ModelessBase& dialog) {
    if (Frame* frame = FrameOf(dialog)) gtk_widget_hide(frame->window);
}

void GtkWindows::WindowRaised(ModelessBase& dialog) {
    Frame* frame = FrameOf(dialog);
    if (frame != nullptr && dialog.IsVisible()) gtk_window_present(GTK_WINDOW(frame->window));
}

void GtkWindows::PanelResized(Panel& panel) {
    Frame* frame = FrameOf(panel);
    if (frame == nullptr) return;
    const int width = std::max(1, panel.GetClientWidth());
    const int height = std::max(1, panel.GetClientHeight());
    // A size that came from the window itself is already there.
    if (width == frame->allocatedWidth && height == frame->allocatedHeight) return;
    gtk_window_resize(GTK_WINDOW(frame->window), width, height);
}

void GtkWindows::ItemPlaced(Item& item) {
    const auto found = items.find(&item);
    if (found == items.end()) return;
    Frame* frame = FrameOf(*item.GetPanel());
    if (frame == nullptr) return;
    const Rect r = item.GetRect();
    gtk_layout_move(GTK_LAYOUT(frame->layout), found->second, r.left, r.top);
    // Items registered through AttachItem are the only ones moved; others, or items whose panel
    // has no frame, are ignored.
    gtk_widget_set_size_request(found->second, std::max(1, r.GetWidth()), std::max(1, r.GetHeight()));
}

bool GtkWindows::AttachItem(Item& item, GtkWidget* widget) {
    Frame* frame = FrameOf(*item.GetPanel());
    if (frame == nullptr) return false;
    const Rect r = item.GetRect();
    gtk_widget_set_size_request(widget, std::max(1, r.GetWidth()), std::max(1, r.GetHeight()));
    gtk_layout_put(GTK_LAYOUT(frame->layout), widget, r.left, r.top);
    items[&item] = widget;
    // A window already on screen needs show_all for the new child to appear; a hidden one shows it
    // on WindowShown.
    if (gtk_widget_get_visible(frame->window)) gtk_widget_show_all(frame->window);
    return true;
}

void GtkWindows::DetachItem(Item& item) {
    const auto found = items.find(&item);
    if (found == items.end()) return;
    if (Frame* frame = FrameOf(*item.GetPanel()))
        gtk_container_remove(GTK_CONTAINER(frame->layout), found->second);
    items.erase(found);
}

gboolean GtkWindows::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* frame = static_cast<Frame*>(data);
    ModelessBase* dialog = frame->dialog;
    // The close box asks; the window closes only when an observer accepts (and it hides itself).
    const bool accepted = dialog->RequestClose();
    if (accepted && dialog->IsVisible()) dialog->Hide();
    // TRUE stops GTK's default handler from destroying the window, so the Frame's widget stays
    // valid whatever the answer.
    return TRUE;
}

void GtkWindows::OnAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    auto* frame = static_cast<Frame*>(data);
    if (allocation->width == frame->allocatedWidth && allocation->height == frame->allocatedHeight) return;
    // Several allocations before the idle runs collapse into one SetClientSize with the latest
    // size.
    frame->allocatedWidth = allocation->width;
    frame->allocatedHeight = allocation->height;
    // Observers move items, which asks GTK for a new layout: not while GTK is laying out.
    if (frame->pendingAllocation == 0) frame->pendingAllocation = g_idle_add(ApplyAllocation, frame);
}

gboolean GtkWindows::ApplyAllocation(gpointer data) {
    auto* frame = static_cast<Frame*>(data);
    // Cleared first so that an allocation caused by SetClientSize can schedule a fresh idle;
    // returning G_SOURCE_REMOVE makes each source run once.
    frame->pendingAllocation = 0;
    frame->dialog->SetClientSize(frame->allocatedWidth, frame->allocatedHeight);
    return G_SOURCE_REMOVE;
}

} // namespace DG::Desktop
