/*
 * Builds the page's `sketchup` object from a fixed table that pairs each function name with a
 * plain handler. Register wraps every handler in a script function that runs it on this bridge
 * with the page's argument. A wrong-kind argument is swallowed, and nothing is returned to the
 * page. Answers reach the page later through the add-on's own script calls.
 */
#include "bridge/MivoBridge.hpp"

#include <functional>

#include "GS/ClassCastException.hpp"
#include "api/ApiRequest.hpp"
#include "bridge/BridgeArguments.hpp"
#include "bridge/BridgeFunctions.hpp"
#include "panel/MivoBrowser.hpp"
#include "panel/PanelPage.hpp"
#include "results/ResultActions.hpp"

namespace {

using Handler = void (*)(MivoBridge&, const GS::Ref<MivoJsBase>&);

// One page function: the name the page calls and the handler it runs. Lambdas without captures
// convert to Handler, which is why every table entry is written as one.
struct FunctionEntry {
    const char* name;
    Handler handler;
};

// The ten functions in the order the page object lists them.
const FunctionEntry kFunctions[] = {
    {"panelReady", [](MivoBridge& b, const GS::Ref<MivoJsBase>&) { PanelReady(b); }},
    {"changeLanguage",
     [](MivoBridge& b, const GS::Ref<MivoJsBase>& a) { ChangeLanguage(b, GetStringArgument(a)); }},
    {"openUrl", [](MivoBridge&, const GS::Ref<MivoJsBase>& a) { OpenServiceUrl(GetStringArgument(a)); }},
    {"apiRequest", [](MivoBridge& b, const GS::Ref<MivoJsBase>& a) { HandleApiRequest(b, a); }},
    {"captureView", [](MivoBridge& b, const GS::Ref<MivoJsBase>&) { CaptureView(b); }},
    {"logout", [](MivoBridge& b, const GS::Ref<MivoJsBase>&) { LogoutAndReload(b); }},
    {"downloadResult", [](MivoBridge& b, const GS::Ref<MivoJsBase>&) { DownloadResult(b); }},
    {"previewResult", [](MivoBridge&, const GS::Ref<MivoJsBase>&) { PreviewResult(); }},
    {"openVideoExternal", [](MivoBridge& b, const GS::Ref<MivoJsBase>&) { OpenVideoExternal(b); }},
    {"retryPanel", [](MivoBridge& b, const GS::Ref<MivoJsBase>&) { LoadPanelPage(b); }},
};

} // namespace

void MivoBridge::Register() {
    GS::Ref<MivoJsObject> object(new MivoJsObject(GS::UniString("sketchup")));
    // The bridge is captured by pointer, so it must stay alive for as long as the browser can call
    // these functions.
    MivoBridge* self = this;
    for (const FunctionEntry& entry : kFunctions) {
        const Handler handler = entry.handler;
        object->AddItem(GS::Ref<MivoJsFunction>(new MivoJsFunction(
            GS::UniString(entry.name), [self, handler](GS::Ref<MivoJsBase> argument) -> GS::Ref<MivoJsBase> {
                try {
                    // Any exception other than GS::ClassCastException leaves the lambda.
                    handler(*self, argument);
                } catch (const GS::ClassCastException&) {
                    // An argument of the wrong kind: the function does nothing.
                }
                // The page always gets an empty value back. Results arrive through later receive…
                // calls instead.
                return GS::Ref<MivoJsBase>();
            })));
    }
    // The browser keeps the only reference from here on.
    browser->RegisterAsynchJSObject(object);
}
