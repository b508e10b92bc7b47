// The menu: language items with their check marks and the language file, the open command.

#include "ShellFixture.hpp"

using namespace ShellTest;

// Each case gets its own LOCALAPPDATA folder and its own host, so the stored language is read at
// load time. A code outside the four, such as "de", or no file at all, is expected to check the
// English item.
TEST_F(AddOnFixture, InitializeChecksTheStoredLanguage) {
    struct Case {
        const char* stored;
        const char* marks;
    };
    for (const Case c : {Case{"en", "en - - -"}, Case{"pl", "- pl - -"}, Case{"es", "- - es -"},
                         Case{"it", "- - - it"}, Case{"de", "en - - -"}, Case{nullptr, "en - - -"}}) {
        MivoTest::TempFolder base;
        MivoTest::EnvGuard env("LOCALAPPDATA", base.Path());
        if (c.stored != nullptr) {
            ASSERT_EQ(std::system(("mkdir -p '" + base / "Mivo/ArchiCAD'").c_str()), 0);
            MivoTest::WriteFile(base / "Mivo/ArchiCAD/lang.txt", c.stored);
        }
        // Shutdown at the end of the loop body runs while this case's folder and variable are
        // still in place, before they go out of scope.
        MivoHost::HostApp h;
        ASSERT_TRUE(h.Load(NewestModule())) << h.Error();
        std::string marks;
        static const char* const codes[] = {"en", "pl", "es", "it"};
        // This repeats LanguageMarks, but against h, because the fixture helper reads the
        // fixture's own host.
        for (int item = 2; item <= 5; ++item)
            marks += std::string(marks.empty() ? "" : " ") +
                     (h.IsMenuItemChecked(kMenu, item) ? codes[item - 2] : "-");
        EXPECT_EQ(marks, c.marks) << (c.stored ? c.stored : "no file");
        h.Shutdown();
    }
}

TEST_F(AddOnFixture, LanguageItemsMoveTheCheckMarkAndStoreTheCode) {
    MakeDataFolder();
    ASSERT_TRUE(host.Load(NewestModule())) << host.Error();
    struct Case {
        int item;
        const char* code;
        const char* marks;
    };
    // The order pl, es, it, en moves the mark off a different item at each step. Ending on en
    // checks that English is written to lang.txt, not just taken as the default.
    for (const Case c : {Case{3, "pl", "- pl - -"}, Case{4, "es", "- - es -"}, Case{5, "it", "- - - it"},
                         Case{2, "en", "en - - -"}}) {
        EXPECT_EQ(host.ChooseMenuItem(kMenu, c.item), 0);
        EXPECT_EQ(LanguageMarks(), c.marks) << c.item;
        EXPECT_EQ(MivoTest::ReadFile(DataFile("lang.txt")), c.code) << c.item;
    }
}

TEST_F(AddOnFixture, LanguageItemWithoutADataFolderMovesTheMarkButStoresNothing) {
    // MakeDataFolder is not called, so Mivo/ArchiCAD does not exist here.
    ASSERT_TRUE(host.Load(NewestModule())) << host.Error();
    EXPECT_EQ(host.ChooseMenuItem(kMenu, 3), 0);
    EXPECT_EQ(LanguageMarks(), "- pl - -");
    EXPECT_FALSE(MivoTest::FileExists(DataFile("lang.txt")));
}

TEST_F(AddOnFixture, OtherItemsAndOtherMenusDoNothing) {
    MakeDataFolder();
    ASSERT_TRUE(host.Load(NewestModule())) << host.Error();
    const std::size_t callsBefore = host.ServiceCalls().size();
    struct Case {
        std::int16_t menu;
        std::int32_t item;
    };
    // Items 0, 6 and -1 lie outside the 1 to 5 range used by the open and language items. The
    // unchanged service call count and the missing files show that none of them acted.
    for (const Case c : {Case{kMenu, 0}, Case{kMenu, 6}, Case{kMenu, -1}}) {
        EXPECT_EQ(host.ChooseMenuItem(c.menu, c.item), 0) << c.menu << "/" << c.item;
    }
    // The handler itself ignores an item reference that names another menu.
    for (const std::int16_t otherMenu : {std::int16_t(32501), std::int16_t(0), std::int16_t(-1)}) {
        // The params are value-initialized, so only the two reference fields set below differ from
        // zero.
        AddOn::MenuParams params{};
        params.menuItemRef.menuResId = otherMenu;
        params.menuItemRef.itemIndex = 3;
        EXPECT_EQ(host.DeliverMenuParams(kMenu, params), 0) << otherMenu;
    }
    EXPECT_EQ(host.ServiceCalls().size(), callsBefore);
    EXPECT_FALSE(MivoTest::FileExists(DataFile("lang.txt")));
    EXPECT_FALSE(MivoTest::FileExists(DataFile("debug.log")));
}

TEST_F(AddOnFixture, OpenCommandChecksItsItemAndLogsTheSignInState) {
    ASSERT_TRUE(host.Load(NewestModule())) << host.Error();
    EXPECT_EQ(host.ChooseMenuItem(kMenu, 1), 0);
    EXPECT_TRUE(host.IsMenuItemChecked(kMenu, 1));
    // The line is searched for anywhere in the log because each line begins with a time stamp that
    // closes with "]".
    EXPECT_NE(Log().find("] Palette: open (NOT logged in) -> start login thread\n"), std::string::npos)
        << Log();
}
