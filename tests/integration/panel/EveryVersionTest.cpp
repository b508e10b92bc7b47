// The panel and its page object in the module of every host API version (API 26 builds the page
// object from the dialog library's script classes, the later ones from JS::).

#include "PanelFixture.hpp"

using namespace PanelTest;

namespace {

class EveryVersion : public PanelFixture, public ::testing::WithParamInterface<std::string> {};

// Splits MIVO_TEST_MODULES at commas, one test instance per entry. The test loads the part after
// the first '=' as the module, and the name generator below prefixes the part before it with
// "api", so an entry such as 26=<path> runs as instance "api26".
std::vector<std::string> ModuleEntries() {
    std::vector<std::string> entries;
    std::istringstream in(MIVO_TEST_MODULES);
    for (std::string entry; std::getline(in, entry, ',');)
        entries.push_back(entry);
    return entries;
}

TEST_P(EveryVersion, PanelOpensAndThePageObjectAnswers) {
    const std::string entry = GetParam();
    ASSERT_TRUE(StartService()) << service->Error();
    ASSERT_TRUE(host.Load(entry.substr(entry.find('=') + 1))) << host.Error();
    ServeOnline();
    ASSERT_EQ(host.SendPaletteMessage(PaletteRef(), 6, nullptr), 0);
    ASSERT_TRUE(WaitForConsole("loaded page"));
    EXPECT_TRUE(IsOpen());
    EXPECT_TRUE(host.IsMenuItemChecked(kMenu, 1));

    // changeLanguage gets an array instead of a string. The expected scripts below show the page
    // is still sent setLanguage("en") and the bridge version, and that no page object call is
    // recorded as failed.
    Eval("sketchup.panelReady(); sketchup.changeLanguage(['not', 'a', 'string'])");
    ASSERT_TRUE(WaitForConsole("setBridgeInfo \"1.0.0\""));
    Settle();
    EXPECT_EQ(pages.scripts,
              (std::vector<std::string>{"if(typeof setLanguage==='function')setLanguage(\"en\")",
                                        "if(typeof setBridgeInfo==='function')setBridgeInfo(\"1.0.0\")"}));
    // gtest evaluates the streamed message only when the expectation fails, so front() is read
    // only when failedCalls is not empty.
    EXPECT_TRUE(pages.failedCalls.empty()) << pages.failedCalls.front();

    // Project event 64 ends the project, and with it the palette. Without this, IsOpen would still
    // read true.
    EXPECT_EQ(host.SendProjectEvent(64), 0);
    EXPECT_FALSE(IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Modules, EveryVersion, ::testing::ValuesIn(ModuleEntries()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return "api" + info.param.substr(0, info.param.find('='));
                         });

} // namespace
