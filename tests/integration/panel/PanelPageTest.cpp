// Which page the panel shows: the probe's verdict, the offline page in the user's language, and its
// retry button.

#include <sys/stat.h>
#include <unistd.h>

#include "PanelFixture.hpp"

using namespace PanelTest;

namespace {

class PanelPage : public PanelFixture {
protected:
    void Open() {
        ASSERT_TRUE(host.Load(NewestModule())) << host.Error();
        ASSERT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    }
    std::string FileUrl() const { return "file://" + OfflinePath(); }
    // The headless browser has no document model: the page's text is read from its source, and the
    // button is clicked by running its onclick attribute in the page.
    std::string Between(const std::string& open, const std::string& close) {
        const std::string source = DG::Host::GetPageSource(*Browser());
        const std::size_t start = source.find(open);
        if (start == std::string::npos) return "<none>";
        const std::size_t end = source.find(close, start + open.size());
        return source.substr(start + open.size(), end - start - open.size());
    }
    std::string Heading() { return Between("<h1>", "</h1>"); }
    std::string ButtonText() { return Between("()\">", "</button>"); }
    void ClickRetry() { Eval(Between("<button onclick=\"", "\">")); }
};

struct ProbeCase {
    const char* name;
    int status; // 0: nothing listens
    bool online;
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

class ProbeOutcome : public PanelPage, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeOutcome, DecidesThePage) {
    const ProbeCase c = GetParam();
    if (c.status == 0) {
        MakeServiceUnreachable();
    } else {
        ASSERT_TRUE(StartService()) << service->Error();
        if (c.status >= 300 && c.status < 400)
            Answer(c.status, "", 1, {{"Location", "/somewhere"}});
        else
            Answer(c.status, "probe answer");
        Answer(200, RecordingPage("online"));
    }
    Open();
    ASSERT_TRUE(WaitForLoads(1));
    if (c.online) {
        EXPECT_EQ(pages.loads, std::vector<std::string>{PanelUrl()});
        EXPECT_EQ(Log().find("panel: offline"), std::string::npos) << Log();
        EXPECT_FALSE(MivoTest::FileExists(OfflinePath()));
    } else {
        EXPECT_EQ(pages.loads, std::vector<std::string>{FileUrl()});
        EXPECT_NE(Log().find("] panel: offline -> splash\n"), std::string::npos) << Log();
        EXPECT_EQ(Heading(), "No connection");
        EXPECT_EQ(DG::Host::GetPageSource(*Browser()), MivoTest::ReadFile(OfflinePath()));
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, ProbeOutcome,
                         ::testing::Values(ProbeCase{"ok", 200, true}, ProbeCase{"noContent", 204, true},
                                           ProbeCase{"redirect", 302, true},
                                           ProbeCase{"notModified", 304, true},
                                           ProbeCase{"notFound", 404, false},
                                           ProbeCase{"serverError", 500, false},
                                           ProbeCase{"unreachable", 0, false}),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

TEST_F(PanelPage, OfflinePageSpeaksTheLanguageAndItsButtonRetries) {
    MakeDataFolder();
    MivoTest::WriteFile(DataFile("lang.txt"), "es");
    ASSERT_TRUE(StartService()) << service->Error();
    Answer(500);
    Open();
    ASSERT_TRUE(WaitForLoads(1));
    EXPECT_EQ(pages.loads.back(), FileUrl());
    EXPECT_EQ(Heading(), "Sin conexión");
    EXPECT_EQ(ButtonText(), "Reintentar");

    // The language changes on the offline page; the next offline load uses it, in a rewritten file.
    Eval("sketchup.changeLanguage('it')");
    ASSERT_TRUE(RunUntil([&] { return MivoTest::ReadFile(DataFile("lang.txt")) == "it"; }));
    Answer(404);
    ClickRetry();
    ASSERT_TRUE(WaitForLoads(2));
    EXPECT_EQ(pages.loads.back(), FileUrl());
    EXPECT_EQ(Heading(), "Nessuna connessione");
    const std::string file = MivoTest::ReadFile(OfflinePath());
    EXPECT_EQ(file.find("<!DOCTYPE html>", 1), std::string::npos); // one document, not two
    EXPECT_EQ(file, DG::Host::GetPageSource(*Browser()));

    // The service is back: the button loads it into the same browser, page object and all.
    ServeOnline("back");
    ClickRetry();
    ASSERT_TRUE(WaitForConsole("loaded back"));
    EXPECT_EQ(pages.loads.back(), PanelUrl());
    EXPECT_EQ(DG::Host::GetBrowsers().size(), 1u);
    EXPECT_EQ(Eval("typeof sketchup.panelReady"), "\"function\"");
}

TEST_F(PanelPage, UnwritableOfflinePageLoadsTheServiceAddressAnyway) {
    MakeServiceUnreachable();
    MivoTest::EnvGuard missing("TMPDIR", temp.Path() + "/missing/deeper");
    Open();
    ASSERT_TRUE(WaitForLoads(1));
    ASSERT_EQ(pages.loads.size(), 1u);
    EXPECT_EQ(pages.loads[0].substr(0, PanelUrl().size()), PanelUrl());
    EXPECT_NE(Log().find("] panel: offline -> splash\n"), std::string::npos) << Log();
}

TEST_F(PanelPage, NoPageIsLoadedFromATemporaryFolderAnotherUserPlanted) {
    MakeServiceUnreachable();
    // Another local user took the add-on's folder name first: a link to a folder holding their page,
    // which would get the page object and the user's token behind it.
    MivoTest::TempFolder theirs;
    const std::string planted = "<script>sketchup.apiRequest('/api/credits','{}','x','GET')</script>";
    ASSERT_EQ(::mkdir((theirs / "mivo_panel").c_str(), 0777), 0);
    MivoTest::WriteFile(theirs / "mivo_panel/offline.html", planted);
    const std::string ours = temp.Path() + "/mivo-" + std::to_string(::geteuid());
    ASSERT_EQ(::symlink(theirs.Path().c_str(), ours.c_str()), 0);

    Open();
    ASSERT_TRUE(WaitForLoads(1));
    ASSERT_EQ(pages.loads.size(), 1u);
    EXPECT_EQ(pages.loads[0].substr(0, PanelUrl().size()), PanelUrl()); // the service's, which fails
    EXPECT_EQ(MivoTest::ReadFile(theirs / "mivo_panel/offline.html"), planted);
    EXPECT_NE(Log().find("] panel: offline -> splash\n"), std::string::npos) << Log();
}

} // namespace
