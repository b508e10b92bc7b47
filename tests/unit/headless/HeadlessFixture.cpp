/*
 * Implements the shared headless fixture. TestResources loads this program's resource module once,
 * into a function-local static. TestPalette observes itself and starts event processing when
 * built, and ends processing when destroyed; it counts close and resize events and passes size
 * changes to its browser. RunUntil, RunQuiet and LoadAndWait turn the host's event loop into waits
 * that have an end.
 */
#include "HeadlessFixture.hpp"

#include <dlfcn.h>

#include "TestSupport.hpp"

namespace HeadlessTest {

RS::ModuleRef TestResources() {
    static RS::ModuleRef module = RSInitModuleImageCache(dlopen(nullptr, RTLD_NOW));
    return module;
}

TestPalette::TestPalette()
    : DG::Palette(TestResources(), 100, TestResources(), GS::Guid("{11111111-2222-4333-8444-555555555555}")),
      browser(*this, 1) {
    Attach(*this);
    BeginEventProcessing();
}

TestPalette::~TestPalette() {
    EndEventProcessing();
}

void TestPalette::OnCloseRequest(const DG::PanelCloseRequestEvent&, bool* accepted) {
    ++closeRequests;
    // When acceptClose is false the request is only counted, and the palette stays shown.
    if (acceptClose) {
        Hide();
        *accepted = true;
    }
}

void TestPalette::OnResize(const DG::PanelResizeEvent& ev) {
    ++resizes;
    // The browser is resized by the panel's change between the Begin and End calls.
    BeginMoveResizeItems();
    browser.Resize(ev.GetHorizontalChange(), ev.GetVerticalChange());
    EndMoveResizeItems();
}

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return false;
        // The slice is cut to the time left, so the wait ends close to its deadline.
        DG::Host::ProcessEvents(std::min<std::chrono::milliseconds>(
            std::chrono::milliseconds(10), std::chrono::duration_cast<std::chrono::milliseconds>(end - now)));
    }
    return true;
}

void RunQuiet(std::chrono::milliseconds quiet) {
    // Loops while ProcessEvents reports work done within the quiet period.
    while (DG::Host::ProcessEvents(quiet) > 0) {
    }
}

bool LoadAndWait(DG::BrowserBase& browser, PageLog& log, const std::string& url) {
    // Refused navigations count too, so a refused load ends the wait rather than running to the
    // timeout.
    const std::size_t before = log.loads.size() + log.refused.size();
    if (!browser.LoadURL(GS::UniString(url))) return false;
    return RunUntil([&] { return log.loads.size() + log.refused.size() > before; }) && log.loads.size() > 0;
}

Recorder::Recorder(const char* objectName, const char* functionName) : object(new JS::Object(objectName)) {
    // The callback captures this, so calls land in this Recorder's own calls vector.
    object->AddItem(GS::Ref<JS::Function>(new JS::Function(functionName, [this](GS::Ref<JS::Base> args) {
        calls.push_back(args);
        return GS::Ref<JS::Base>();
    })));
}

std::string WritePage(const std::string& folder, const std::string& name, const std::string& html) {
    const std::string path = folder + "/" + name;
    MivoTest::WriteFile(path, html);
    return "file://" + path;
}

} // namespace HeadlessTest
