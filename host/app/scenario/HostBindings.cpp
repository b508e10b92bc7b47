// host.*: the scenario as the person at the host.

#include <cctype>
#include <cstring>

#include "DG/HostControl.hpp"
#include "GS/Guid.hpp"
#include "scenario/Runner.hpp"
#include "scenario/WorkerThreads.hpp"

namespace MivoScenario {

namespace {

using Args = std::vector<JSCValue*>;
using namespace std::chrono_literals;

// A non-negative number at args[index] is used as the menu id as given. Otherwise (absent or
// negative, since the default is -1) the first registered menu's strings id is used, and it throws
// when the add-on registered none.
std::int16_t MenuId(Runner& r, const Args& args, std::size_t index) {
    const double given = ArgNumber(args, index, -1);
    if (given >= 0) return static_cast<std::int16_t>(given);
    const std::vector<MivoHost::MenuRecord> menus = r.host.Menus();
    if (menus.empty()) throw ScenarioError("the add-on registered no menu");
    return menus.front().stringsId;
}

// Anything but exactly four characters throws, so a typo in a script's service code stops the
// scenario instead of matching nothing.
std::uint32_t FourCC(const std::string& text) {
    if (text.size() != 4) throw ScenarioError("a four-letter service code is needed, not \"" + text + "\"");
    return AddOn::FourCC(text[0], text[1], text[2], text[3]);
}

// The registered palette a message is for: by index in registration order (0 = the first, the
// panel), or by GUID text.
MivoHost::PaletteRecord PaletteFor(Runner& r, const Args& args, std::size_t index) {
    // A copy taken once, so the index and GUID lookups below see the same list even if the add-on
    // registers more meanwhile.
    const std::vector<MivoHost::PaletteRecord> palettes = r.host.Palettes();
    if (palettes.empty()) throw ScenarioError("the add-on registered no palette");
    // A string argument is matched only by GUID; a numeric index is never parsed out of text.
    if (index < args.size() && jsc_value_is_string(args[index])) {
        const GS::Guid wanted(GS::UniString(ArgString(args, index)));
        for (const MivoHost::PaletteRecord& p : palettes)
            if (GS::Guid(p.guid) == wanted) return p;
        throw ScenarioError("no palette registered with GUID " + ArgString(args, index));
    }
    // The index defaults to 0 when the argument is missing. With two palettes, 2 or -1 throws,
    // while 1.5 passes the check and truncates to palette 1.
    const double which = ArgNumber(args, index, 0);
    if (which < 0 || which >= static_cast<double>(palettes.size()))
        throw ScenarioError("there is no registered palette " + std::to_string(static_cast<long>(which)));
    return palettes[static_cast<std::size_t>(which)];
}

// Answers null when no modeless window has that exact UTF-8 title; the scan never stops early, so
// the last match wins.
DG::ModelessBase* WindowTitled(const std::string& title) {
    DG::ModelessBase* found = nullptr;
    for (DG::ModelessBase* window : DG::Host::GetModelessWindows())
        if (window->GetTitle().Utf8() == title) found = window; // the newest of that title
    return found;
}

// For calls that act on a window, where a missing one must end the scenario with an error rather
// than a null.
DG::ModelessBase& RequireWindow(const std::string& title) {
    if (DG::ModelessBase* window = WindowTitled(title)) return *window;
    throw ScenarioError("no palette titled \"" + title + "\" exists");
}

// Builds a plain script object with the window's title, visibility, client size and front order.
// Each value is released right after being stored, because the object holds its own reference.
JSCValue* Describe(Runner& r, DG::ModelessBase& window) {
    JSCContext* ctx = r.script.Get();
    JSCValue* o = jsc_value_new_object(ctx, nullptr, nullptr);
    auto set = [&](const char* name, JSCValue* v) {
        jsc_value_object_set_property(o, name, v);
        g_object_unref(v);
    };
    set("title", r.script.String(window.GetTitle().Utf8()));
    set("visible", r.script.Boolean(window.IsVisible()));
    set("width", r.script.Number(window.GetClientWidth()));
    set("height", r.script.Number(window.GetClientHeight()));
    set("front", r.script.Number(static_cast<double>(window.GetFrontOrder())));
    // Only palettes have a GUID, so other modeless windows describe without one.
    if (auto* palette = dynamic_cast<DG::Palette*>(&window))
        set("guid", r.script.String(palette->GetGuidText().Utf8()));
    // Only the first browser item is described; the break skips any later ones.
    for (DG::Item* item : window.GetItems()) {
        if (auto* browser = dynamic_cast<DG::BrowserBase*>(item)) {
            set("url", r.script.String(browser->GetURL().Utf8()));
            set("browserWidth", r.script.Number(browser->GetWidth()));
            set("browserHeight", r.script.Number(browser->GetHeight()));
            break;
        }
    }
    return o;
}

// Fills a script array by index, releasing each string once the array holds it.
JSCValue* StringArray(Runner& r, const std::vector<std::string>& items) {
    JSCValue* array = jsc_value_new_array(r.script.Get(), G_TYPE_NONE);
    guint i = 0;
    for (const std::string& item : items) {
        JSCValue* v = r.script.String(item);
        jsc_value_object_set_property_at_index(array, i++, v);
        g_object_unref(v);
    }
    return array;
}

} // namespace

// The plain properties are snapshots taken at binding time; a later change to the data folder or
// the desktop state is not reflected in them.
void BindHost(Runner& r, JSCValue* h) {
    ScriptContext& s = r.script;
    JSCValue* module = s.String(r.options.module);
    jsc_value_object_set_property(h, "module", module);
    g_object_unref(module);
    JSCValue* api = s.Number(r.host.ApiVersion());
    jsc_value_object_set_property(h, "apiVersion", api);
    g_object_unref(api);
    JSCValue* data = s.String(r.dataFolder);
    jsc_value_object_set_property(h, "dataFolder", data);
    g_object_unref(data);
    JSCValue* folder = s.String(r.views.HostFolder());
    jsc_value_object_set_property(h, "hostFolder", folder);
    g_object_unref(folder);
    JSCValue* desktop = s.Boolean(r.desktop != nullptr);
    jsc_value_object_set_property(h, "desktop", desktop);
    g_object_unref(desktop);

    // The desktop host: the screen as PNG, numbered in the order taken; answers the file's path.
    s.Define(h, "screenshot", [&r](const Args& a) {
        // Refused from inside a callback, and only possible when a desktop session exists.
        r.RequireOutsideCallback("host.screenshot");
        if (!r.desktop) throw ScenarioError("host.screenshot needs the desktop host (--desktop)");
        std::string name = ArgString(a, 0, "screen");
        // Any character other than a letter, digit, '-' or '_' becomes '-', so "main view" gives
        // "main-view" and the name cannot leave the folder.
        for (char& c : name)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) c = '-';
        char number[16];
        // The counter is raised before use, so the first shot is 01. With --screenshots shots, the
        // second "main view" is written to shots/02-main-view.png, and to ./02-main-view.png
        // without that option.
        std::snprintf(number, sizeof number, "%02d", ++r.screenshotsTaken);
        const std::string folder = r.options.screenshots.empty() ? "." : r.options.screenshots;
        const std::string path = folder + "/" + number + "-" + name + ".png";
        if (!r.desktop->Screenshot(path)) throw ScenarioError("could not write the screenshot " + path);
        std::printf("screenshot: %s\n", path.c_str());
        return r.script.String(path);
    });

    s.Define(h, "chooseMenuItem", [&r](const Args& a) {
        r.RequireOutsideCallback("host.chooseMenuItem");
        // Arguments are item first, then the optional menu id; a missing item becomes 0.
        const int item = static_cast<int>(ArgNumber(a, 0, 0));
        const std::int16_t menu = MenuId(r, a, 1);
        std::string label;
        for (const MivoHost::MenuRecord& m : r.host.Menus())
            if (m.stringsId == menu)
                label = m.ItemText(item).Utf8().substr(0, m.ItemText(item).Utf8().find('^'));
        r.Action("menu item " + std::to_string(item) + " \"" + label + "\"");
        const AddOn::HostErr result = r.host.ChooseMenuItem(menu, item);
        // Polled after the handler returns so the log lines it produced are gathered before the
        // script continues.
        r.log.Poll();
        return r.script.Number(result);
    });
    // Same argument order as chooseMenuItem: item, then the optional menu.
    s.Define(h, "menuItemChecked", [&r](const Args& a) {
        return r.script.Boolean(
            r.host.IsMenuItemChecked(MenuId(r, a, 1), static_cast<int>(ArgNumber(a, 0, 0))));
    });
    s.Define(h, "paletteMessage", [&r](const Args& a) -> JSCValue* {
        r.RequireOutsideCallback("host.paletteMessage");
        const std::int32_t message = static_cast<std::int32_t>(ArgNumber(a, 0, 0));
        const MivoHost::PaletteRecord palette = PaletteFor(r, a, 1);
        r.Action("palette message " + std::to_string(message) + " to palette " +
                 std::to_string(palette.referenceId));
        bool answer = false;
        // Only kPaletteIsOpen gets an out flag to fill; for that message the script receives the
        // boolean instead of the error code.
        const AddOn::HostErr result = r.host.SendPaletteMessage(
            palette.referenceId, message, message == AddOn::kPaletteIsOpen ? &answer : nullptr);
        r.log.Poll();
        if (message == AddOn::kPaletteIsOpen) return r.script.Boolean(answer);
        return r.script.Number(result);
    });
    s.Define(h, "projectEvent", [&r](const Args& a) {
        r.RequireOutsideCallback("host.projectEvent");
        // Any number is accepted and cast to an unsigned 32-bit event code without a range check.
        const double event = ArgNumber(a, 0, 0);
        r.Action("project event " + std::to_string(static_cast<long>(event)));
        const AddOn::HostErr result = r.host.SendProjectEvent(static_cast<std::uint32_t>(event));
        r.log.Poll();
        return r.script.Number(result);
    });
    s.Define(h, "setFrontWindow", [&r](const Args& a) -> JSCValue* {
        // With no argument the floor-plan type is used. A string must be one of '2d', '2D', '3d'
        // or '3D'; a number is passed through as a window type.
        std::int32_t type = HostViews::kFloorPlanWindow;
        if (!a.empty() && jsc_value_is_string(a[0])) {
            const std::string kind = ArgString(a, 0);
            if (kind == "3d" || kind == "3D")
                type = HostViews::k3DWindow;
            else if (kind != "2d" && kind != "2D")
                throw ScenarioError("host.setFrontWindow wants '2d', '3d' or a type number");
        } else {
            type = static_cast<std::int32_t>(ArgNumber(a, 0, HostViews::kFloorPlanWindow));
        }
        r.views.SetFrontWindowType(type);
        r.Action("front window type " + std::to_string(type));
        return nullptr;
    });
    s.Define(h, "failService", [&r](const Args& a) -> JSCValue* {
        const std::string code = ArgString(a, 0);
        // Goes through 64 bits so an unsigned 32-bit code from the script keeps its bit pattern in
        // the int32. Without a second argument a fixed nonzero error is used, and 0 makes the
        // service work again.
        const std::int32_t error =
            static_cast<std::int32_t>(static_cast<std::int64_t>(ArgNumber(a, 1, 0x81060388u)));
        r.views.SetFailure(FourCC(code), error);
        r.Action("service '" + code + "' " +
                 (error == 0 ? "works again" : "fails with " + std::to_string(error)));
        return nullptr;
    });
    s.Define(h, "refusePosts", [&r](const Args& a) -> JSCValue* {
        // A boolean switches refusal of every post on or off. Otherwise a count, default 1,
        // refuses only that many of the next posts.
        if (!a.empty() && jsc_value_is_boolean(a[0])) {
            r.host.RefusePosts(jsc_value_to_boolean(a[0]));
            r.Action(std::string("call-from-event-loop posts ") +
                     (jsc_value_to_boolean(a[0]) ? "refused" : "accepted"));
        } else {
            const int count = static_cast<int>(ArgNumber(a, 0, 1));
            r.host.RefuseNextPosts(count);
            r.Action("the next " + std::to_string(count) + " call-from-event-loop posts are refused");
        }
        return nullptr;
    });
    s.Define(h, "waitIdle", [&r](const Args& a) {
        // Waits 30000 ms by default. A timeout is recorded as a failed check and answered with
        // false, but does not throw, so the script goes on.
        const bool idle =
            r.WaitIdle(std::chrono::milliseconds(static_cast<long long>(ArgNumber(a, 0, 30000))));
        if (!idle) r.RecordCheck(false, "host.waitIdle: the add-on did not become idle in time", "", "");
        return r.script.Boolean(idle);
    });
    s.Define(h, "waitFor", [&r](const Args& a) {
        if (!ArgIsFunction(a, 0)) throw ScenarioError("host.waitFor wants a function");
        JSCValue* predicate = a[0];
        // The default timeout is 10000 ms, and the label in the failure message defaults to
        // "condition".
        const auto timeout = std::chrono::milliseconds(static_cast<long long>(ArgNumber(a, 1, 10000)));
        const std::string what = ArgString(a, 2, "condition");
        std::string error;
        // The predicate runs on each poll of the wait. A script error, or a null result, ends the
        // wait at once by answering true. The stored error is then rethrown below, so an error
        // never counts as success.
        const bool ok = r.Wait(
            [&] {
                if (!error.empty()) return true;
                JSCValue* result = r.script.Call(predicate, {}, &error);
                if (result == nullptr) return true;
                const bool done = jsc_value_to_boolean(result);
                g_object_unref(result);
                return done;
            },
            timeout);
        if (!error.empty()) throw ScenarioError(error);
        if (!ok) r.RecordCheck(false, "host.waitFor timed out: " + what, "", "");
        return r.script.Boolean(ok);
    });
    s.Define(h, "sleep", [&r](const Args& a) -> JSCValue* {
        // The predicate is never true, so the wait always lasts the full time (0 ms by default)
        // while the host keeps its work going.
        r.Wait([] { return false; }, std::chrono::milliseconds(static_cast<long long>(ArgNumber(a, 0, 0))));
        return nullptr;
    });
    s.Define(h, "palettes", [&r](const Args&) {
        JSCValue* array = jsc_value_new_array(r.script.Get(), G_TYPE_NONE);
        guint i = 0;
        // Lists every modeless window the host knows, not just the add-on's registered palettes,
        // in the host's order.
        for (DG::ModelessBase* window : DG::Host::GetModelessWindows()) {
            JSCValue* v = Describe(r, *window);
            jsc_value_object_set_property_at_index(array, i++, v);
            g_object_unref(v);
        }
        return array;
    });
    s.Define(h, "palette", [&r](const Args& a) -> JSCValue* {
        DG::ModelessBase* window = WindowTitled(ArgString(a, 0));
        // Answers JavaScript null, not an error, when no window has that title, so scripts can
        // test whether a palette exists.
        return window != nullptr ? Describe(r, *window) : jsc_value_new_null(r.script.Get());
    });
    s.Define(h, "closePalette", [&r](const Args& a) {
        r.RequireOutsideCallback("host.closePalette");
        DG::ModelessBase& window = RequireWindow(ArgString(a, 0));
        r.Action("close box of \"" + window.GetTitle().Utf8() + "\"");
        // The window may refuse to close. It is hidden only when it accepts and is still visible,
        // and the answer says whether it accepted.
        const bool accepted = window.RequestClose();
        if (accepted && window.IsVisible()) window.Hide();
        r.log.Poll();
        return r.script.Boolean(accepted);
    });
    s.Define(h, "resizePalette", [&r](const Args& a) -> JSCValue* {
        r.RequireOutsideCallback("host.resizePalette");
        DG::ModelessBase& window = RequireWindow(ArgString(a, 0));
        // A missing width or height keeps the window's current client size in that direction.
        const auto w = static_cast<std::int32_t>(ArgNumber(a, 1, window.GetClientWidth()));
        const auto hgt = static_cast<std::int32_t>(ArgNumber(a, 2, window.GetClientHeight()));
        r.Action("resize \"" + window.GetTitle().Utf8() + "\" to " + std::to_string(w) + " x " +
                 std::to_string(hgt));
        window.SetClientSize(w, hgt);
        return nullptr;
    });
    s.Define(h, "logLines", [&r](const Args&) {
        // Polled first so the array includes lines written since the last action.
        r.log.Poll();
        return StringArray(r, r.log.Lines());
    });
    s.Define(h, "savedPictures", [&r](const Args&) { return StringArray(r, r.views.SavedPictures()); });
    s.Define(h, "readFile", [&r](const Args& a) -> JSCValue* {
        gchar* bytes = nullptr;
        gsize size = 0;
        if (!g_file_get_contents(ArgString(a, 0).c_str(), &bytes, &size, nullptr))
            return jsc_value_new_null(r.script.Get());
        // Returned as base64 so binary files such as PNG screenshots survive as a script string.
        // Null means the file could not be read.
        gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes), size);
        g_free(bytes);
        JSCValue* value = r.script.String(text);
        g_free(text);
        return value;
    });
    s.Define(h, "workerThreads",
             [&r](const Args&) { return r.script.Number(static_cast<double>(CountWorkerThreads())); });
    // One object per recorded post, in the order the host keeps them, including posts that were
    // refused or never ran.
    s.Define(h, "posts", [&r](const Args&) {
        JSCValue* array = jsc_value_new_array(r.script.Get(), G_TYPE_NONE);
        guint i = 0;
        for (const MivoHost::PostRecord& p : r.host.Posts()) {
            JSCValue* o = jsc_value_new_object(r.script.Get(), nullptr, nullptr);
            const std::pair<const char*, JSCValue*> fields[] = {
                {"command", r.script.String(std::string{char(p.commandCode >> 24), char(p.commandCode >> 16),
                                                        char(p.commandCode >> 8), char(p.commandCode)})},
                {"answer", r.script.Number(p.answer)},
                {"ran", r.script.Boolean(p.ran)},
                {"result", r.script.Number(p.result)},
                {"fromMainThread", r.script.Boolean(p.fromMainThread)}};
            for (const auto& f : fields) {
                jsc_value_object_set_property(o, f.first, f.second);
                g_object_unref(f.second);
            }
            jsc_value_object_set_property_at_index(array, i++, o);
            g_object_unref(o);
        }
        return array;
    });
    s.Define(h, "print", [&r](const Args& a) -> JSCValue* {
        // Logged as an action, so the script's own notes appear in line with the host's actions.
        r.Action(ArgString(a, 0));
        return nullptr;
    });
}

} // namespace MivoScenario
