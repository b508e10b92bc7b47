// Installing the desktop backend, and what hosts do with its windows and pages beyond the dialog
// classes (clicking in a page, waiting until it is drawn).

#include "DG/Desktop.hpp"

#include <memory>

#include "desktop/RapidJson.hpp"
#include <gtk/gtk.h>

#include "DG/HostControl.hpp"
#include "desktop/DesktopWebView.hpp"
#include "desktop/GtkWindows.hpp"
#include "desktop/PageScripts.hpp"
#include "desktop/WebContext.hpp"

namespace DG::Desktop {

namespace {

using namespace std::chrono_literals;

// Set once by Install and never cleared. While it is null, the helpers below answer null or do
// nothing.
GtkWindows* backend = nullptr;

// Finds the element, brings it into view and answers its centre in the view's coordinates.
std::string LocateScript(const std::string& label) {
    // The label goes in as a script string literal. The lookup tries, in order: an element id; a
    // visible clickable element whose text equals the label, then one whose text contains it; then
    // the innermost visible element whose text contains it. The script answers null when nothing
    // matches, otherwise an object with the centre, the size, the first 200 characters of the text
    // and the disabled flag.
    return "(function (label) {\n"
           "  const visible = (el) => { const r = el.getBoundingClientRect(); return r.width > 0 && r.height "
           "> 0; };\n"
           "  const textOf = (el) => String(el.innerText !== undefined && el.innerText !== '' ? "
           "el.innerText\n"
           "    : (el.value !== undefined ? el.value : el.textContent || '')).trim();\n"
           "  let el = document.getElementById(label);\n"
           "  if (!el) {\n"
           "    const clickable = 'button, a, input, select, label, summary, [onclick], [role=button]';\n"
           "    const all = Array.from(document.querySelectorAll(clickable)).filter(visible);\n"
           "    el = all.find((e) => textOf(e) === label) || all.find((e) => textOf(e).includes(label));\n"
           "  }\n"
           "  if (!el) {\n"
           "    const all = Array.from(document.body ? document.body.querySelectorAll('*') : "
           "[]).filter(visible);\n"
           "    const holding = all.filter((e) => textOf(e).includes(label));\n"
           "    el = holding.find((e) => !Array.from(e.children).some((c) => holding.includes(c))) || null;\n"
           "  }\n"
           "  if (!el) return null;\n"
           "  el.scrollIntoView({block: 'center', inline: 'center'});\n"
           "  const r = el.getBoundingClientRect();\n"
           "  return {x: r.left + r.width / 2, y: r.top + r.height / 2, width: r.width, height: r.height,\n"
           "          text: textOf(el).slice(0, 200), disabled: !!el.disabled};\n"
           "})(" +
           ScriptString(label) + ")";
}

// Builds a synthetic event for the widget's GdkWindow and dispatches it through GTK itself. The
// window is referenced because gdk_event_free releases the event's window.
void SendButton(GtkWidget* widget, GdkEventType type, double x, double y) {
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    // A release reports the first button as held, as a real release does; a press reports no
    // buttons.
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gint rootX = 0, rootY = 0;
    // Root coordinates are computed from the position truncated to whole pixels.
    gdk_window_get_root_coords(window, static_cast<int>(x), static_cast<int>(y), &rootX, &rootY);
    event->button.x_root = rootX;
    event->button.y_root = rootY;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Moves the pointer onto the spot first, so the page sees hover before the press.
void SendMotion(GtkWidget* widget, double x, double y) {
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = GDK_WINDOW(g_object_ref(window));
    event->motion.send_event = TRUE;
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x = x;
    event->motion.y = y;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

} // namespace

bool Install(std::string* error) {
    // A second call does nothing and reports success.
    if (backend != nullptr) return true;
    if (!gtk_init_check(nullptr, nullptr)) {
        if (error != nullptr) *error = "cannot open the display (is DISPLAY set?)";
        return false;
    }
    // Records the calling thread as the host's main thread; Execute in the web view refuses
    // scripts from any other thread.
    Host::SetMainThread();
    // WebKit sets up its process-wide state with its first view. It must come before any JavaScript
    // engine of this process (a host's own scripts): made afterwards, WebKit's pages never load.
    GtkWidget* first = webkit_web_view_new_with_context(SharedWebContext());
    // The view is floating when made; taking the reference lets destroy and unref free it at once.
    g_object_ref_sink(first);
    gtk_widget_destroy(first);
    g_object_unref(first);
    backend = new GtkWindows(); // lives as long as the process: windows may outlive any owner here
    Host::SetWindowBackend(backend);
    return true;
}

bool IsInstalled() {
    return backend != nullptr;
}

void SetMainWindow(void* gtkWindow) {
    if (backend != nullptr) backend->SetMainWindow(static_cast<GtkWindow*>(gtkWindow));
}

void* NativeWindow(const ModelessBase& window) {
    return backend != nullptr ? backend->NativeWindow(window) : nullptr;
}

// Waits up to 3 s for the view to be mapped, asks the page for the target's place, refuses a
// disabled target or one outside the view, then sends motion, press and release at the target's
// centre. Any failure leaves its reason in error and returns false.
bool ClickInPage(BrowserBase& browser, const std::string& label, std::string* clickedText,
                 std::string* error) {
    WebKitWebView* view = NativeView(browser);
    auto fail = [error](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    if (view == nullptr) return fail("the browser is not a desktop browser");
    GtkWidget* widget = GTK_WIDGET(view);
    // A window just shown reaches the screen a moment later.
    IterateUntil([widget] { return gtk_widget_get_mapped(widget) != FALSE; }, 3s);
    if (!gtk_widget_get_mapped(widget)) return fail("the browser's window is not shown");
    std::string json, failure;
    // The locate script also scrolls the element to the centre, so the coordinates it answers are
    // taken after the scroll.
    if (!Host::EvaluateInPage(browser, LocateScript(label), &json, &failure))
        return fail("in the page: " + failure);
    // The page answers "null" when no element matched.
    if (json.empty() || json == "null") return fail("nothing clickable labelled \"" + label + "\"");
    rapidjson::Document place;
    place.Parse(json.c_str());
    // Gives null for a missing member or a non-object answer, so any malformed reply fails at the
    // check below.
    const auto member = [&place](const char* name) -> const rapidjson::Value* {
        if (!place.IsObject()) return nullptr;
        const auto found = place.FindMember(name);
        return found != place.MemberEnd() ? &found->value : nullptr;
    };
    const rapidjson::Value* px = member("x");
    const rapidjson::Value* py = member("y");
    const rapidjson::Value* pt = member("text");
    const rapidjson::Value* pd = member("disabled");
    if (place.HasParseError() || px == nullptr || py == nullptr || !px->IsNumber() || !py->IsNumber())
        return fail("the page answered no place to click");
    // The clicked text falls back to empty when the page sent none.
    const std::string text = pt != nullptr && pt->IsString() ? pt->GetString() : "";
    if (pd != nullptr && pd->IsBool() && pd->GetBool()) return fail("\"" + text + "\" is disabled");
    const double x = px->GetDouble();
    const double y = py->GetDouble();
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    // The centre must fall inside the widget's allocation: in an 800-pixel-wide view, x = 800 is
    // already outside.
    if (x < 0 || y < 0 || x >= allocation.width || y >= allocation.height)
        return fail("\"" + text + "\" is outside the browser's window");
    // Pointer over the element, then a press and a release of the first button: the engine hit-tests
    // and dispatches the click itself.
    SendMotion(widget, x, y);
    // Press and release go to the same spot, so the engine sees a click rather than a drag.
    SendButton(widget, GDK_BUTTON_PRESS, x, y);
    SendButton(widget, GDK_BUTTON_RELEASE, x, y);
    if (clickedText != nullptr) *clickedText = text;
    return true;
}

// Returns at once for a non-desktop browser or a view that is not on screen.
void WaitForDrawing(BrowserBase& browser) {
    WebKitWebView* view = NativeView(browser);
    if (view == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(view))) return;
    // Two animation frames: the page's current state has been laid out and painted.
    auto done = std::make_shared<bool>(false);
    webkit_web_view_call_async_javascript_function(
        view,
        "return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => "
        "resolve(1))));",
        -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                                    result, nullptr);
            if (value != nullptr) g_object_unref(value);
            // Takes ownership of the heap copy passed as user data, so it is freed once the flag
            // is set.
            std::unique_ptr<std::shared_ptr<bool>> flag(static_cast<std::shared_ptr<bool>*>(data));
            **flag = true;
        },
        new std::shared_ptr<bool>(done));
    // Iterates the main loop until both frames have run or 5 s pass, whichever comes first.
    IterateUntil([done] { return *done; }, 5s);
    // The painted frame still has to reach the window.
    IterateUntil([] { return false; }, 50ms);
}

} // namespace DG::Desktop
