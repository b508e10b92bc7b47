// The natives behind page.*: the scenario as the service's page. The friendly surface (page.define,
// page.call, page.sketchup.*, page.eval, page.click) is written in the prelude on top of these.

#include "DG/Desktop.hpp"
#include "DG/HostControl.hpp"
#include "scenario/Runner.hpp"

namespace MivoScenario {

namespace {
using Args = std::vector<JSCValue*>;
}

void BindPage(Runner& r, JSCValue* n) {
    ScriptContext& s = r.script;
    s.Define(n, "define", [&r](const Args& a) -> JSCValue* {
        const std::string name = ArgString(a, 0);
        DG::Host::DefinePageFunction(
            name, [&r, name](const std::string& json) { return r.CallPageFunction(name, json); });
        return nullptr;
    });
    // Runs code in the page; answers the JSON of its value ("" for undefined), throws the page's error.
    s.Define(n, "evaluate", [&r](const Args& a) {
        r.RequireOutsideCallback("page.eval and page.call");
        std::string json, error;
        if (!DG::Host::EvaluateInPage(r.PageBrowser(), ArgString(a, 0), &json, &error))
            throw ScenarioError("in the page: " + error);
        return r.script.String(json);
    });
    if (r.desktop) {
        // A real click in the real page: answers the text of what was clicked.
        s.Define(n, "click", [&r](const Args& a) {
            r.RequireOutsideCallback("page.click");
            std::string clicked, error;
            if (!DG::Desktop::ClickInPage(r.PageBrowser(), ArgString(a, 0), &clicked, &error))
                throw ScenarioError("page.click: " + error);
            return r.script.String(clicked);
        });
    }
    s.Define(n, "url", [&r](const Args&) { return r.script.String(r.PageBrowser().GetURL().Utf8()); });
    s.Define(n, "source",
             [&r](const Args&) { return r.script.String(DG::Host::GetPageSource(r.PageBrowser())); });
    s.Define(n, "isOpen", [&r](const Args&) {
        for (DG::BrowserBase* browser : DG::Host::GetBrowsers())
            if (DG::Host::HasScriptObject(*browser, "sketchup")) return r.script.Boolean(true);
        return r.script.Boolean(false);
    });
    s.Define(n, "calls", [&r](const Args&) {
        JSCValue* array = jsc_value_new_array(r.script.Get(), G_TYPE_NONE);
        guint i = 0;
        for (const std::string& script : r.printer.scripts) {
            JSCValue* v = r.script.String(script);
            jsc_value_object_set_property_at_index(array, i++, v);
            g_object_unref(v);
        }
        return array;
    });
    s.Define(n, "loadCount",
             [&r](const Args&) { return r.script.Number(static_cast<double>(r.printer.loads.size())); });
    s.Define(n, "check", [&r](const Args& a) -> JSCValue* {
        const bool ok = !a.empty() && jsc_value_to_boolean(a[0]);
        r.RecordCheck(ok, ArgString(a, 1, "check"), ArgString(a, 2), ArgString(a, 3));
        return r.script.Boolean(ok);
    });
    s.Define(n, "log", [&r](const Args& a) -> JSCValue* {
        std::printf("  scenario: %s\n", ArgString(a, 0).c_str());
        return nullptr;
    });
}

} // namespace MivoScenario
