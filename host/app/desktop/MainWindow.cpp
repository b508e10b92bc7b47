/*
 * Builds the desktop main window: a vertical box holding the menu bar, a stack switcher, a stack
 * with the two drawn views and a status bar. Each view paints a cached cairo image made by its
 * draw function, so the screen and the saved pictures come from the same pixels. The front window
 * type lives in frontType. ShowWindowType and the stack's visible-child notification keep that
 * type and the stack in step, and the switching flag stops each from setting off the other. Add-on
 * menu choices are posted as tasks to the host's loop, and check marks are read back from the host
 * on each refresh.
 */
#include "desktop/MainWindow.hpp"

#include <vector>

#include "desktop/ModelDrawing.hpp"

namespace MivoDesktop {

namespace {

// These are the size the window opens with; CurrentPicture also uses them when the stack has no
// layout yet.
constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 720;

// Cuts a menu string at its first '^'. A string without one is kept whole, since substr with npos
// takes everything; "Print^X" becomes "Print".
std::string MenuLabel(const GS::UniString& text) {
    const std::string& utf8 = text.Utf8();
    return utf8.substr(0, utf8.find('^')); // availability codes follow a '^'
}

} // namespace

// One drawn view: its drawing area and the picture last painted into it, kept at the area's size.
struct MainWindow::View {
    void (*draw)(cairo_t*, int, int);
    GtkWidget* area = nullptr;
    cairo_surface_t* picture = nullptr;

    // Renders only when the requested size differs from the cached image, so repaints at an
    // unchanged size and saved pictures reuse the same pixels.
    cairo_surface_t* Picture(int width, int height) {
        if (picture != nullptr && cairo_image_surface_get_width(picture) == width &&
            cairo_image_surface_get_height(picture) == height)
            return picture;
        if (picture != nullptr) cairo_surface_destroy(picture);
        picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(picture);
        draw(cr, width, height);
        cairo_destroy(cr);
        // Flushes the image before cairo or GdkPixbuf reads it back.
        cairo_surface_flush(picture);
        return picture;
    }
    ~View() {
        if (picture != nullptr) cairo_surface_destroy(picture);
    }
};

MainWindow::MainWindow(MivoHost::HostApp& h, std::function<void()> close)
    : host(h), onClose(std::move(close)) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Sinks the floating reference, so the window object outlives gtk_widget_destroy until the
    // destructor's unref.
    g_object_ref_sink(window);
    gtk_window_set_title(GTK_WINDOW(window), "House.pln - Mivo host");
    gtk_window_set_default_size(GTK_WINDOW(window), kDefaultWidth, kDefaultHeight);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    // Returning TRUE stops GTK from destroying the window; closing is left to onClose.
    g_signal_connect(window, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         auto* me = static_cast<MainWindow*>(self);
                         if (me->onClose) me->onClose();
                         return TRUE;
                     }),
                     this);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    menuBar = gtk_menu_bar_new();
    gtk_box_pack_start(GTK_BOX(box), menuBar, FALSE, FALSE, 0);

    plan = new View{DrawFloorPlan};
    model3D = new View{Draw3DView};
    stack = gtk_stack_new();
    for (View* view : {plan, model3D}) {
        view->area = gtk_drawing_area_new();
        gtk_widget_set_size_request(view->area, 320, 240);
        g_signal_connect(view->area, "draw", G_CALLBACK(OnDraw), view);
    }
    gtk_stack_add_titled(GTK_STACK(stack), plan->area, "plan", "Floor Plan");
    gtk_stack_add_titled(GTK_STACK(stack), model3D->area, "3d", "3D Window");
    GtkWidget* switcher = gtk_stack_switcher_new();
    gtk_stack_switcher_set_stack(GTK_STACK_SWITCHER(switcher), GTK_STACK(stack));
    gtk_widget_set_halign(switcher, GTK_ALIGN_START);
    gtk_widget_set_margin_start(switcher, 6);
    gtk_widget_set_margin_top(switcher, 4);
    gtk_widget_set_margin_bottom(switcher, 4);
    gtk_box_pack_start(GTK_BOX(box), switcher, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), stack, TRUE, TRUE, 0);
    // Clicks on the switcher arrive here as visible-child changes and are turned into a window
    // type.
    g_signal_connect(stack, "notify::visible-child", G_CALLBACK(OnStackChanged), this);

    status = gtk_statusbar_new();
    gtk_box_pack_start(GTK_BOX(box), status, FALSE, FALSE, 0);
    BuildMenus();
    SetStatus("Front window: Floor Plan");
}

MainWindow::~MainWindow() {
    // The stack's handlers are removed first, so that tearing the stack down cannot call
    // OnStackChanged on a half-destroyed window. The views are deleted last because the draw
    // handlers hold their pointers.
    g_signal_handlers_disconnect_by_data(stack, this);
    gtk_widget_destroy(window);
    g_object_unref(window);
    delete plan;
    delete model3D;
}

void MainWindow::BuildMenus() {
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window), accelerators);

    GtkWidget* file = gtk_menu_item_new_with_mnemonic("_File");
    GtkWidget* fileMenu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(file), fileMenu);
    GtkWidget* quit = gtk_menu_item_new_with_mnemonic("_Quit");
    gtk_widget_add_accelerator(quit, "activate", accelerators, GDK_KEY_q, GDK_CONTROL_MASK,
                               GTK_ACCEL_VISIBLE);
    // Quit calls the same onClose as closing the window.
    g_signal_connect(quit, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
                         auto* me = static_cast<MainWindow*>(self);
                         if (me->onClose) me->onClose();
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(fileMenu), quit);
    gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), file);

    GtkWidget* view = gtk_menu_item_new_with_mnemonic("_View");
    GtkWidget* viewMenu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(view), viewMenu);
    GtkWidget* planItem = gtk_menu_item_new_with_mnemonic("_Floor Plan");
    gtk_widget_add_accelerator(planItem, "activate", accelerators, GDK_KEY_F2, GdkModifierType(0),
                               GTK_ACCEL_VISIBLE);
    g_signal_connect(planItem, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
                         static_cast<MainWindow*>(self)->ShowWindowType(kFloorPlanWindow);
                     }),
                     this);
    GtkWidget* item3D = gtk_menu_item_new_with_mnemonic("_3D Window");
    gtk_widget_add_accelerator(item3D, "activate", accelerators, GDK_KEY_F3, GdkModifierType(0),
                               GTK_ACCEL_VISIBLE);
    g_signal_connect(item3D, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
                         static_cast<MainWindow*>(self)->ShowWindowType(k3DWindow);
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(viewMenu), planItem);
    gtk_menu_shell_append(GTK_MENU_SHELL(viewMenu), item3D);
    gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), view);
}

void MainWindow::AddAddOnMenus() {
    // The menus are added only once, even if Show runs again.
    if (addOnMenusAdded) return;
    addOnMenusAdded = true;
    for (const MivoHost::MenuRecord& record : host.Menus()) {
        // A record's strings[0] is the menu title, and entries 1 to ItemCount are its items; a
        // record with no strings gets no menu.
        if (record.strings.empty()) continue;
        GtkWidget* top = gtk_menu_item_new_with_label(MenuLabel(record.strings[0]).c_str());
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
        for (std::int32_t index = 1; index <= record.ItemCount(); ++index) {
            GtkWidget* item = gtk_check_menu_item_new_with_label(MenuLabel(record.ItemText(index)).c_str());
            // addOnItems lists every item with its menu id and index, for RefreshMenus and
            // AddOnMenuItems.
            addOnItems.push_back({item, record.stringsId, index});
            struct Choice {
                MainWindow* window;
                std::int16_t menuId;
                std::int32_t index;
            };
            // Each item gets its own heap-allocated Choice, which the destroy notifier deletes
            // when the handler is disconnected or the item is destroyed.
            g_signal_connect_data(
                item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                    const Choice choice = *static_cast<Choice*>(data);
                    MainWindow* me = choice.window;
                    // GTK activates a check item when set_active changes it, so this skips the
                    // activations caused by RefreshMenus.
                    if (me->switching) return; // the check mark set below
                    // The add-on's handler runs as a task of the host's loop.
                    me->host.PostTask([me, choice] {
                        me->host.ChooseMenuItem(choice.menuId, choice.index);
                        me->RefreshMenus();
                    });
                }),
                new Choice{this, record.stringsId, index},
                +[](gpointer data, GClosure*) { delete static_cast<Choice*>(data); }, GConnectFlags(0));
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        }
        // Check marks are read from the host each time a menu opens.
        g_signal_connect(menu, "show", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<MainWindow*>(self)->RefreshMenus();
                         }),
                         this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), top);
    }
    // The menu bar may already be shown, so the new items have to be shown themselves.
    gtk_widget_show_all(menuBar);
    RefreshMenus();
}

void MainWindow::RefreshMenus() {
    // switching stays true while the marks are set, so the activate handler ignores them.
    switching = true;
    for (const MenuEntry& entry : addOnItems)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry.item),
                                       host.IsMenuItemChecked(entry.menuId, entry.index));
    switching = false;
}

std::vector<GtkWidget*> MainWindow::AddOnMenuItems() const {
    std::vector<GtkWidget*> widgets;
    for (const MenuEntry& entry : addOnItems)
        widgets.push_back(entry.item);
    return widgets;
}

void MainWindow::Show() {
    AddAddOnMenus();
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
}

MainWindow::View& MainWindow::Shown() const {
    // Window types 4 and 15 show the 3D view; any other type shows the floor plan.
    return frontType == 4 || frontType == 15 ? *model3D : *plan;
}

void MainWindow::ShowWindowType(std::int32_t type) {
    frontType = type;
    const bool is3D = type == 4 || type == 15;
    // Without the flag, the visible-child notification would call back with k3DWindow or
    // kFloorPlanWindow and overwrite the type just stored; type 15, for one, would become 4.
    switching = true;
    gtk_stack_set_visible_child_name(GTK_STACK(stack), is3D ? "3d" : "plan");
    switching = false;
    SetStatus(std::string("Front window: ") + (is3D ? "3D Window" : "Floor Plan") + " (type " +
              std::to_string(type) + ")");
}

void MainWindow::OnStackChanged(GObject*, GParamSpec*, gpointer self) {
    auto* me = static_cast<MainWindow*>(self);
    if (me->switching) return;
    // Maps the visible child back to a window type: the 3D area gives k3DWindow, anything else
    // gives kFloorPlanWindow.
    const bool is3D = gtk_stack_get_visible_child(GTK_STACK(me->stack)) == me->model3D->area;
    me->ShowWindowType(is3D ? k3DWindow : kFloorPlanWindow);
}

gboolean MainWindow::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* view = static_cast<View*>(data);
    cairo_set_source_surface(
        cr, view->Picture(gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)), 0,
        0);
    // SOURCE copies the cached pixels unchanged instead of blending them, and returning TRUE ends
    // the draw emission.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    return TRUE;
}

cairo_surface_t* MainWindow::CurrentPicture() {
    View& view = Shown();
    // Both views fill the stack; a view just switched to may not be laid out yet itself.
    int width = gtk_widget_get_allocated_width(stack);
    int height = gtk_widget_get_allocated_height(stack);
    // Not laid out yet (the window was never shown): the size the window opens with.
    if (!gtk_widget_get_realized(stack) || width < 2 || height < 2) {
        width = kDefaultWidth;
        height = kDefaultHeight - 90;
    }
    // The View keeps its own reference, so the caller gets an extra one and must destroy it.
    return cairo_surface_reference(view.Picture(width, height));
}

bool MainWindow::WritePicture(const std::string& path, bool png) {
    cairo_surface_t* picture = CurrentPicture();
    bool written = false;
    if (png) {
        written = cairo_surface_write_to_png(picture, path.c_str()) == CAIRO_STATUS_SUCCESS;
    } else {
        // JPEG goes through a GdkPixbuf copy of the image, while cairo writes PNG directly.
        GdkPixbuf* pixels = gdk_pixbuf_get_from_surface(picture, 0, 0, cairo_image_surface_get_width(picture),
                                                        cairo_image_surface_get_height(picture));
        if (pixels != nullptr) {
            written =
                gdk_pixbuf_save(pixels, path.c_str(), "jpeg", nullptr, "quality", "92", nullptr) != FALSE;
            g_object_unref(pixels);
        }
    }
    cairo_surface_destroy(picture);
    SetStatus(std::string("Saved the ") + (Shown().area == model3D->area ? "3D view" : "floor plan") +
              " as " + (png ? "PNG" : "JPEG"));
    return written;
}

GdkRectangle MainWindow::ViewArea() const {
    GdkRectangle area{0, 0, 0, 0};
    GdkWindow* native = gtk_widget_get_window(window);
    int x = 0, y = 0;
    // Returns an empty rectangle when the window has no GdkWindow yet or the stack cannot be
    // placed within it.
    if (native == nullptr || !gtk_widget_translate_coordinates(stack, window, 0, 0, &x, &y)) return area;
    int left = 0, top = 0;
    // The window's screen origin plus the stack's offset inside it gives root coordinates.
    gdk_window_get_origin(native, &left, &top);
    area = {left + x, top + y, gtk_widget_get_allocated_width(stack), gtk_widget_get_allocated_height(stack)};
    return area;
}

void MainWindow::WaitUntilDrawn() {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    // A window that is not mapped will not paint, so there is nothing to wait for.
    if (clock == nullptr || !gtk_widget_get_mapped(window)) return;
    bool painted = false;
    // The after-paint handler sets the local flag; it is disconnected before the function returns,
    // while the flag still exists.
    const gulong handler = g_signal_connect(
        clock, "after-paint",
        G_CALLBACK(+[](GdkFrameClock*, gpointer flag) { *static_cast<bool*>(flag) = true; }), &painted);
    gtk_widget_queue_draw(window);
    const gint64 end = g_get_monotonic_time() + 3 * G_USEC_PER_SEC;
    while (!painted && g_get_monotonic_time() < end) {
        // Runs non-blocking rounds, sleeping 1 ms when nothing was pending, until a paint happens
        // or 3 seconds pass.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    g_signal_handler_disconnect(clock, handler);
    // Waits until the display server has handled the requests sent so far, so a screenshot taken
    // next sees the painted frame.
    gdk_display_sync(gdk_display_get_default());
}

void MainWindow::SetStatus(const std::string& text) {
    // Context 0 holds a single message, because the old one is removed before the new one is
    // pushed.
    gtk_statusbar_remove_all(GTK_STATUSBAR(status), 0);
    gtk_statusbar_push(GTK_STATUSBAR(status), 0, text.c_str());
}

bool SaveScreenshot(const std::string& path) {
    // Reads the root window at its full size, so everything on the screen is captured, not only
    // this window.
    GdkWindow* root = gdk_get_default_root_window();
    if (root == nullptr) return false;
    GdkPixbuf* pixels =
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (pixels == nullptr) return false;
    const bool saved = gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr) != FALSE;
    g_object_unref(pixels);
    return saved;
}

} // namespace MivoDesktop
