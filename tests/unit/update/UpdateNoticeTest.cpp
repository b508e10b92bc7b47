// The notice's POSIX backend: zenity's question box, spawned without a shell, with a fake zenity
// first on PATH that records what it was asked and answers as told.

#include <gtest/gtest.h>

#include <algorithm>

#include "FakeZenity.hpp"
#include "TestSupport.hpp"
#include "os/UpdateNotice.hpp"
#include "update/UpdateNoticeTexts.hpp"

namespace {

using MivoOs::UpdateChoice;
using MivoTest::FakeZenity;

// Each test runs with WAYLAND_DISPLAY and LC_ALL removed and LANG set to C.UTF-8. Members are
// built in declaration order, so these guards are in place before the fake zenity is set up.
class UpdateNoticeTest : public ::testing::Test {
protected:
    MivoOs::UpdateNoticeAnswer Show(const MivoOs::UpdateNoticeTexts& texts) {
        return MivoOs::ShowUpdateNotice(texts);
    }
    // English texts for offered version 1.1.0 with no release notes, for tests that only look at
    // the answer.
    MivoOs::UpdateNoticeAnswer Show() { return Show(BuildUpdateNoticeTexts("en", "1.1.0", "")); }

    MivoTest::EnvGuard wayland{"WAYLAND_DISPLAY", std::nullopt};
    MivoTest::EnvGuard lcAll{"LC_ALL", std::nullopt};
    MivoTest::EnvGuard lang{"LANG", std::string("C.UTF-8")};
    FakeZenity zenity;
};

// The English download entry is "Download the new version", a line break, then its note. Its first
// line alone becomes --ok-label, and in the text the two lines are joined by ": ". The text is the
// instruction, a blank line, the installed-version line, a blank line, then the three entries.
TEST_F(UpdateNoticeTest, AQuestionBoxWithTheThreeCommandsAsButtonsAndTheirNotesInTheText) {
    const MivoOs::UpdateNoticeTexts texts = BuildUpdateNoticeTexts("en", "1.1.0", "");
    Show(texts);
    const std::vector<MivoTest::ZenityCall> calls = zenity.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args,
              (std::vector<std::string>{
                  "--question", "--title=Mivo", "--icon-name=dialog-information", "--no-markup",
                  "--text=A new version of the Mivo plugin is available: 1.1.0\n\n"
                  "You have version 1.0.0.\n\n"
                  "Download the new version: Opens the download page in your browser\n"
                  "Remind me later: We'll ask again next time you open it\n"
                  "Skip this version: Don't show this notice for this version",
                  "--ok-label=Download the new version", "--cancel-label=Remind me later",
                  "--extra-button=Skip this version"}));
}

// Ok gives Download, the extra button gives SkipVersion, and Cancel and Timeout give RemindLater
// with the box counted as shown; only Broken reports shown false. Each answer runs in English and
// Polish, so the mapping cannot depend on how the labels are worded.
TEST_F(UpdateNoticeTest, EachWayOfAnsweringGivesItsChoice) {
    struct Case {
        FakeZenity::Answer answer;
        UpdateChoice choice;
        bool shown;
    };
    const Case cases[] = {
        {FakeZenity::Answer::Ok, UpdateChoice::Download, true},
        {FakeZenity::Answer::ExtraButton, UpdateChoice::SkipVersion, true},
        {FakeZenity::Answer::Cancel, UpdateChoice::RemindLater, true}, // also Escape and the close box
        {FakeZenity::Answer::Timeout, UpdateChoice::RemindLater, true},
        {FakeZenity::Answer::Broken, UpdateChoice::RemindLater, false},
    };
    for (const Case& c : cases) {
        zenity.SetAnswer(c.answer);
        for (const char* language : {"en", "pl"}) {
            const MivoOs::UpdateNoticeAnswer answer =
                Show(BuildUpdateNoticeTexts(language, "1.1.0", "notes"));
            EXPECT_EQ(answer.choice, c.choice) << static_cast<int>(c.answer) << " " << language;
            EXPECT_EQ(answer.shown, c.shown) << static_cast<int>(c.answer) << " " << language;
        }
    }
}

// Markup, an ampersand, a literal backslash-n and a line starting with dashes must all sit byte
// for byte between the installed-version line and the first command, inside the one --text=
// argument.
TEST_F(UpdateNoticeTest, ReleaseNotesAreShownAsWrittenWhateverTheyHold) {
    const std::string notes = "Now <b>bold</b> & <i>fast</i>\nsecond line \\n not a break\n-x --flag";
    Show(BuildUpdateNoticeTexts("en", "1.1.0", notes));
    const std::vector<MivoTest::ZenityCall> calls = zenity.Calls();
    ASSERT_EQ(calls.size(), 1u);
    const std::string text = FakeZenity::Option(calls[0], "text");
    EXPECT_NE(text.find("You have version 1.0.0.\n\n" + notes + "\n\nDownload the new version: "),
              std::string::npos)
        << text;
    // Markup is off, so the text needs no escaping and none was added.
    EXPECT_EQ(std::count(calls[0].args.begin(), calls[0].args.end(), "--no-markup"), 1);
    EXPECT_EQ(text.find("&amp;"), std::string::npos);
}

// Three oversize notes: 50 MB of one byte, 100 short lines, and 3000 two-byte sequences (6000
// bytes). Each text must stay under 4600 bytes, end its notes with the ellipsis just before the
// first command, and keep its whole heading.
TEST_F(UpdateNoticeTest, LongNotesAreCutSoTheBoxKeepsItsButtonsOnScreen) {
    const std::string ellipsis = "\xE2\x80\xA6";
    std::string manyLines;
    for (int i = 0; i < 100; ++i)
        manyLines += "line " + std::to_string(i) + "\n";
    // 50 MB of notes, a hundred lines, and a cut that falls inside a two-byte character.
    Show(BuildUpdateNoticeTexts("en", "1.1.0", std::string(50 * 1024 * 1024, 'n')));
    Show(BuildUpdateNoticeTexts("en", "1.1.0", manyLines));
    std::string accents;
    for (int i = 0; i < 3000; ++i)
        accents += "\xC3\xA9";
    Show(BuildUpdateNoticeTexts("en", "1.1.0", accents));

    const std::vector<MivoTest::ZenityCall> calls = zenity.Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const MivoTest::ZenityCall& call : calls) {
        const std::string text = FakeZenity::Option(call, "text");
        EXPECT_LT(text.size(), 4600u);
        const std::size_t cut = text.find(ellipsis + "\n\nDownload the new version: ");
        ASSERT_NE(cut, std::string::npos) << text.substr(0, 200);
        // ToPlatformText replaces bytes that are not valid UTF-8, so an unchanged result shows the
        // cut fell between whole sequences.
        EXPECT_EQ(MivoOs::ToPlatformText(text), text); // still whole characters
        EXPECT_EQ(text.rfind("A new version of the Mivo plugin is available: 1.1.0\n\nYou have version", 0), 0u);
    }
    const std::string lines = FakeZenity::Option(calls[1], "text");
    EXPECT_NE(lines.find("\nline 37" + ellipsis + "\n"), std::string::npos);
    EXPECT_EQ(lines.find("line 38"), std::string::npos);
}

// Under LANG=C or LC_ALL=POSIX, zenity gets LC_ALL=C.UTF-8. Under the fixture's LANG=C.UTF-8 it
// gets no LC_ALL at all, which FakeZenity records as "<unset>". The Polish labels are checked in
// the LANG=C call and arrive intact.
TEST_F(UpdateNoticeTest, TextIsHandedOverAsUtf8WhateverTheSessionLocale) {
    {
        MivoTest::EnvGuard c("LANG", std::string("C"));
        Show(BuildUpdateNoticeTexts("pl", "1.1.0", ""));
    }
    {
        MivoTest::EnvGuard c("LC_ALL", std::string("POSIX"));
        Show(BuildUpdateNoticeTexts("pl", "1.1.0", ""));
    }
    // The explicit length keeps the NUL as the middle of three bytes, where a C string would end.
    Show(BuildUpdateNoticeTexts("pl", "1.1.0", std::string("a\0b", 3))); // LANG=C.UTF-8
    const std::vector<MivoTest::ZenityCall> calls = zenity.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].lcAll, "C.UTF-8");
    EXPECT_EQ(calls[1].lcAll, "C.UTF-8");
    EXPECT_EQ(calls[2].lcAll, "<unset>"); // the session's own UTF-8 locale is kept
    EXPECT_EQ(FakeZenity::Option(calls[0], "ok-label"), "Pobierz nową wersję");
    EXPECT_EQ(FakeZenity::Option(calls[0], "cancel-label"), "Przypomnij później");
    EXPECT_EQ(FakeZenity::Option(calls[0], "extra-button"), "Pomiń tę wersję");
    // A NUL cannot travel in an argument; it is shown as a replacement character.
    EXPECT_NE(FakeZenity::Option(calls[2], "text")
                  .find("a\xEF\xBF\xBD"
                        "b\n\n"),
              std::string::npos);
}

// With the answer set to Ok, a dialog that ran would give Download, so RemindLater, shown false
// and no recorded call show that zenity was not started without DISPLAY. With PATH pointing
// nowhere the fake cannot be found, and the answer is the same.
TEST_F(UpdateNoticeTest, WithoutADisplayOrWithoutZenityNothingIsShownAndTheAnswerIsRemindLater) {
    zenity.SetAnswer(FakeZenity::Answer::Ok);
    {
        MivoTest::EnvGuard noDisplay("DISPLAY", std::nullopt);
        const MivoOs::UpdateNoticeAnswer answer = Show();
        EXPECT_FALSE(answer.shown);
        EXPECT_EQ(answer.choice, UpdateChoice::RemindLater);
        EXPECT_TRUE(zenity.Calls().empty());
    }
    MivoTest::EnvGuard noPath("PATH", std::string("/nonexistent"));
    const MivoOs::UpdateNoticeAnswer answer = Show();
    EXPECT_FALSE(answer.shown);
    EXPECT_EQ(answer.choice, UpdateChoice::RemindLater);
}

} // namespace
