// The update check as the open command starts it: the real module loaded by the host stand-in.

#include <chrono>
#include <thread>

#include "HostApp.hpp"
#include "UpdateFixture.hpp"
#include "account/TokenStore.hpp"

namespace UpdateTest {
namespace {

using namespace std::chrono_literals;
constexpr std::int16_t kMenu = 32500;

using UpdateMenuTest = UpdateFixture;

TEST_F(UpdateMenuTest, TheFirstOpenOfTheRunChecksOnceInTheBackgroundInTheUsersLanguage) {
    SaveToken(GS::UniString(standIn.IssueToken()), 90); // signed in: no sign-in flow alongside
    ASSERT_TRUE(standIn.SetVersion("1.1.0", "Sharper renders"));
    MivoTest::WriteFile(DataFile("lang.txt"), "pl");

    MivoHost::HostApp host;
    ASSERT_TRUE(host.Load(MIVO_TEST_MODULE)) << host.Error();
    EXPECT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    EXPECT_EQ(host.ChooseMenuItem(kMenu, 1), 0);

    ASSERT_TRUE(WaitFor([&] { return !LogLines("update: remind later").empty(); }, 20s)) << LogText();
    EXPECT_EQ(LogLines("update: "), (std::vector<std::string>{"update: available 1.1.0",
                                                              "update: remind later (throttle cleared)"}));
    const std::vector<MivoTest::ZenityCall> calls = zenity.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(MivoTest::FakeZenity::Option(calls[0], "ok-label"), "Pobierz nową wersję");
    EXPECT_NE(
        MivoTest::FakeZenity::Option(calls[0], "text").find("Masz wersję 1.0.0.\n\nSharper renders\n\n"),
        std::string::npos);

    // Later in the same run, with the stamp gone after Remind me later: still no second check.
    EXPECT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(VersionRequests().size(), 1u);
    EXPECT_EQ(zenity.Calls().size(), 1u);
    host.Shutdown();
}

} // namespace
} // namespace UpdateTest
