// The API 26 names: DG::JSObject, DG::JSFunction, DG::JSValue, DG::JSArray and DG::JSBase, with
// LoadURL, ExecuteJS and RegisterAsynchJSObject as members of DG::BrowserBase.

#include <dlfcn.h>

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "DG/Browser.hpp"
#include "DG/Dialog.hpp"
#include "DG/HostControl.hpp"
#include "GS/Guid.hpp"

namespace {

// Checks the API 26 script names end to end. The palette takes its resources from this program's
// own image through dlopen(nullptr). The test registers a script object named sketchup whose
// apiRequest function stores each argument it gets. It then loads about:blank, calls the function
// from script with a four-item array, and checks that the third item arrives as the string "r1".
// Both waits share a single 10-second deadline, one for the URL to appear and one for the
// callback.
struct Api26Palette : DG::Palette {
    Api26Palette()
        : DG::Palette(RSInitModuleImageCache(dlopen(nullptr, RTLD_NOW)), 100, RS::kNoModule,
                      GS::Guid("{11111111-2222-4333-8444-555555555555}")),
          browser(*this, 1) {}
    DG::Browser browser;
};

} // namespace

TEST(Api26, ScriptObjectsUnderTheirDialogLibraryNames) {
    Api26Palette palette;
    std::vector<GS::Ref<DG::JSBase>> received;
    GS::Ref<DG::JSObject> object(new DG::JSObject("sketchup"));
    object->AddItem(GS::Ref<DG::JSFunction>(new DG::JSFunction("apiRequest", [&](GS::Ref<DG::JSBase> args) {
        received.push_back(args);
        return GS::Ref<DG::JSBase>();
    })));
    DG::BrowserBase& base = palette.browser;
    ASSERT_TRUE(base.RegisterAsynchJSObject(object));
    ASSERT_TRUE(base.LoadURL(GS::UniString("about:blank")));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (base.GetURL().IsEmpty() && std::chrono::steady_clock::now() < end)
        DG::Host::ProcessEvents(std::chrono::milliseconds(10));
    ASSERT_TRUE(base.ExecuteJS(GS::UniString("sketchup.apiRequest(['/api/credits', '{}', 'r1', 'GET'])")));
    while (received.empty() && std::chrono::steady_clock::now() < end)
        DG::Host::ProcessEvents(std::chrono::milliseconds(10));

    ASSERT_EQ(received.size(), 1u);
    auto array = GS::DynamicCast<DG::JSArray>(received[0]);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->GetItemCount(), 4u);
    auto id = GS::DynamicCast<DG::JSValue>(array->GetItem(2));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->GetType(), DG::JSValue::Type::String);
    EXPECT_EQ(id->GetString(), "r1");
}
