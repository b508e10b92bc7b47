// The update check run on the test's thread against the stand-in: the request, the one-a-day
// throttle, replies that offer nothing, the skipped version, and what each choice leaves behind.

#include <algorithm>
#include <cctype>
#include <thread>

#include "UpdateFixture.hpp"
#include "storage/DebugLog.hpp"
#include "update/UpdateCheck.hpp"

namespace UpdateTest {
namespace {

using Lines = std::vector<std::string>;
using MivoTest::FakeZenity;

// The exact target expected, carrying the host and the installed version as query parameters. It
// is compared byte for byte.
const char kVersionTarget[] = "/api/plugin/version?host=archicad&current=1.0.0";
// The log line expected whenever 1.1.0 is offered and not skipped.
const char kAvailable[] = "update: available 1.1.0";

// True only for an all-digit stamp between before and Now(). "-17" fails on its '-' before stoll
// runs, and with before=1000 the stamp "999" fails while "1000" passes.
bool IsRecentStamp(const std::string& stamp, long long before) {
    if (stamp.empty() || !std::all_of(stamp.begin(), stamp.end(), ::isdigit)) return false;
    const long long value = std::stoll(stamp);
    return value >= before && value <= Now();
}

using UpdateCheckTest = UpdateFixture;

TEST_F(UpdateCheckTest, AsksWithoutTokenAndStampsTheSuccessfulCheck) {
    const long long before = Now();
    RunUpdateCheck("en");

    const std::vector<MivoTest::StandInRequest> requests = VersionRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, kVersionTarget);
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(HeaderValue(requests[0], "Authorization"), "<none>");
    EXPECT_EQ(HeaderValue(requests[0], "Content-Type"), "<none>");
    // The stand-in's version is the installed one: no update, and nothing more in the log.
    EXPECT_EQ(LogLines(), (Lines{std::string("http: GET ") + kVersionTarget, "http: status=200"}));
    // before is taken ahead of the run, so the stamp must have been written by this run.
    EXPECT_TRUE(IsRecentStamp(Stamp(), before)) << Stamp();
    EXPECT_TRUE(zenity.Calls().empty());
}

TEST_F(UpdateCheckTest, OneSuccessfulCheckADayByTheStamp) {
    struct Case {
        std::string stamp;
        bool asks;
    };
    const long long now = Now();
    // With these cases, now-100 is under a day old and held back, while now-86400 is exactly a day
    // old and asks. Unreadable or non-positive stamps all count as no stamp.
    const Case cases[] = {
        {std::to_string(now - 100), false},
        {std::to_string(now - 86400), true},
        {std::to_string(now + 3600), false}, // from the future: held back until a day after it
        {"0", true},
        {"-17", true},
        {"garbage", true},
        {"", true}, // an empty file
    };
    for (const Case& c : cases) {
        Restart();
        MivoTest::WriteFile(DataFile("lastupdatecheck.txt"), c.stamp);
        const long long before = Now();
        RunUpdateCheck("en");
        EXPECT_EQ(VersionRequests().size(), c.asks ? 1u : 0u) << "stamp '" << c.stamp << "'";
        if (c.asks) {
            EXPECT_TRUE(IsRecentStamp(Stamp(), before)) << c.stamp << " -> " << Stamp();
        } else {
            // A held-back run must leave the stamp file unchanged byte for byte.
            EXPECT_EQ(Stamp(), c.stamp);
            EXPECT_EQ(LogText(), "") << c.stamp; // held back without a word
        }
    }
}

TEST_F(UpdateCheckTest, NoReplyOrAnotherStatusIsLoggedAndLeavesNoStamp) {
    // Only 200 counts as success. 201 and 204 are still expected to log the skip and leave no
    // stamp.
    const int statuses[] = {500, 404, 401, 201, 204};
    for (const int status : statuses) {
        Restart();
        AnswerVersion(Offer("1.1.0"), status);
        RunUpdateCheck("en");
        EXPECT_EQ(LogLines("update: "), Lines{"update: check skip (err/status)"}) << status;
        EXPECT_FALSE(HasStamp()) << status;
    }
    // The service cannot be reached: the connection closes without a reply.
    Restart();
    MivoTest::StandInAnswer drop;
    drop.path = "/api/plugin/version";
    drop.closeWithoutReply = true;
    ASSERT_TRUE(standIn.Queue(drop));
    RunUpdateCheck("en");
    ASSERT_EQ(VersionRequests().size(), 1u);
    EXPECT_EQ(LogLines("update: "), Lines{"update: check skip (err/status)"});
    EXPECT_FALSE(HasStamp());
    EXPECT_TRUE(zenity.Calls().empty());

    // The next run asks again.
    Restart();
    RunUpdateCheck("en");
    EXPECT_EQ(VersionRequests().size(), 1u);
    EXPECT_TRUE(HasStamp());
}

TEST_F(UpdateCheckTest, RepliesThatOfferNothingEndQuietlyAfterTheStamp) {
    struct Case {
        const char* what;
        std::string body;
    };
    // Every reply here has status 200, so the check stamps, but none offers a usable update. Each
    // lacks a true flag, a non-empty string version or a URL, or its version holds a control byte,
    // a trailing blank, or 256 bytes where 255 is accepted elsewhere. "50u << 20" is 52,428,800
    // bytes.
    const Case cases[] = {
        {"no update", R"({"update_available":false,"version":"1.1.0","download_url":"https://x/"})"},
        {"no version", Offer("")},
        {"no download url", Offer("1.1.0", "")},
        {"fields missing", R"({"update_available":true})"},
        {"fields of other types",
         R"({"update_available":"yes","version":1.1,"download_url":["https://x/"]})"},
        {"a number for the flag", R"({"update_available":1,"version":"1.1.0","download_url":"https://x/"})"},
        {"an array", R"([{"update_available":true,"version":"1.1.0","download_url":"https://x/"}])"},
        {"not JSON", "<html><body>Service temporarily unavailable</body></html>"},
        {"an empty body", ""},
        {"50 MB that is not JSON", std::string(50u << 20, '[')},
        {"a NUL in the version", Offer(std::string("1.1.0\0evil", 10))},
        {"a line break in the version", Offer("1.1.0\n[0] update: skipped version 9")},
        {"a carriage return at the end of the version", Offer("1.1.0\r")},
        {"a blank at the end of the version", Offer("1.1.0 ")},
        {"a version of 256 bytes", Offer(std::string(256, '7'))},
    };
    for (const Case& c : cases) {
        Restart();
        AnswerVersion(c.body);
        const long long before = Now();
        RunUpdateCheck("en");
        EXPECT_EQ(VersionRequests().size(), 1u) << c.what;
        EXPECT_EQ(LogLines("update: "), Lines{}) << c.what;
        // With no prefix, exactly the "http: GET" and "http: status=200" lines may appear, so
        // nothing else was logged.
        EXPECT_EQ(LogLines().size(), 2u) << c.what; // the request's own two lines
        EXPECT_TRUE(IsRecentStamp(Stamp(), before)) << c.what;
        EXPECT_FALSE(HasSkipped()) << c.what;
    }
    EXPECT_TRUE(zenity.Calls().empty());
    EXPECT_TRUE(browser.Calls().empty());
}

TEST_F(UpdateCheckTest, TheSkippedVersionIsComparedByteForByteAfterItsLineEnd) {
    struct Case {
        std::string skipped;
        std::string offered;
        bool notice;
    };
    // The stored value loses only trailing whitespace, so "1.1.0 \n" matches "1.1.0". A leading
    // blank, a "v", a case difference or a shorter version still gives a notice.
    const Case cases[] = {
        {"1.1.0", "1.1.0", false}, {"1.1.0\r\n", "1.1.0", false}, {"1.1.0 \n", "1.1.0", false},
        {"1.1.0", "v1.1.0", true}, {"v1.1.0", "1.1.0", true},     {"1.1.0-RC", "1.1.0-rc", true},
        {"1.1", "1.1.0", true},    {" 1.1.0", "1.1.0", true}, // only the end is trimmed
    };
    for (const Case& c : cases) {
        Restart();
        MivoTest::WriteFile(DataFile("skipped_version.txt"), c.skipped);
        AnswerVersion(Offer(c.offered));
        // Restart leaves the fake zenity's calls in place, so the calls of this case are counted
        // as a difference.
        const std::size_t callsBefore = zenity.Calls().size();
        RunUpdateCheck("en");
        EXPECT_EQ(zenity.Calls().size() - callsBefore, c.notice ? 1u : 0u) << c.skipped << " / " << c.offered;
        EXPECT_EQ(LogLines("update: available ").size(), c.notice ? 1u : 0u)
            << c.skipped << " / " << c.offered;
        // FakeZenity answers Cancel unless told otherwise, and the skipped file must survive
        // either outcome.
        EXPECT_EQ(Skipped(), c.skipped); // the Cancel answer leaves it alone
    }
}

TEST_F(UpdateCheckTest, DownloadOpensOnlyHttpsAddressesInTheBrowser) {
    // Ok is the download button. The fake xdg-open writes one bracketed line per argument, so a
    // single line shows the URL passed unchanged as one argument.
    zenity.SetAnswer(FakeZenity::Answer::Ok);
    AnswerVersion(Offer("1.1.0", "https://www.mivo.test/download/archicad?from=1.0.0&lang=en"));
    RunUpdateCheck("en");
    EXPECT_EQ(LogLines("update: "), (Lines{kAvailable, "update: opened download url"}));
    // The call is polled for up to ten seconds rather than read once, giving the open time to
    // finish after RunUpdateCheck returns.
    const std::vector<std::string> calls = browser.WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "[https://www.mivo.test/download/archicad?from=1.0.0&lang=en]\n");
    EXPECT_TRUE(HasStamp());
    EXPECT_FALSE(HasSkipped());

    // Each of these is expected to be refused: plain http, a file URL, a bare path, a program
    // name, and an https URL holding a tab.
    for (const char* url : {"http://www.mivo.test/download", "file:///usr/bin/xterm", "/usr/bin/xterm",
                            "calc.exe", "https://x/\t--help"}) {
        Restart();
        AnswerVersion(Offer("1.1.0", url));
        RunUpdateCheck("en");
        EXPECT_EQ(LogLines("update: "), (Lines{kAvailable, "update: download url refused"})) << url;
        // A refused URL still completes the check, so the stamp stays.
        EXPECT_TRUE(HasStamp()) << url;
    }
    // The pause gives any late xdg-open from the refused cases time to show up before the count is
    // checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(browser.Calls().size(), 1u);
}

TEST_F(UpdateCheckTest, SkipStoresTheVersionAndTheNextCheckStaysQuiet) {
    // 255 bytes is accepted here, though 256 bytes offered nothing above. The third version
    // contains multibyte UTF-8 characters.
    for (const std::string& version :
         {std::string("1.1.0"), std::string(255, '8'), std::string("2.0-\xC3\xA9t\xC3\xA9")}) {
        Restart();
        zenity.SetAnswer(FakeZenity::Answer::ExtraButton);
        AnswerVersion(Offer(version));
        RunUpdateCheck("en");
        EXPECT_EQ(LogLines("update: "),
                  (Lines{"update: available " + version, "update: skipped version " + version}));
        EXPECT_EQ(Skipped(), version);
        EXPECT_TRUE(HasStamp());

        // A day later the service still offers it: no notice.
        std::remove(DataFile("lastupdatecheck.txt").c_str());
        std::remove(DebugLogPath().c_str());
        const std::size_t calls = zenity.Calls().size();
        AnswerVersion(Offer(version));
        RunUpdateCheck("en");
        // The count is 2 because Restart ran only before this iteration's first check.
        EXPECT_EQ(VersionRequests().size(), 2u);
        EXPECT_EQ(LogLines("update: "), Lines{});
        EXPECT_EQ(zenity.Calls().size(), calls);

        // Another one is offered again.
        AnswerVersion(Offer(version.size() < 255 ? version + "1" : version.substr(0, 254) + "9"));
        std::remove(DataFile("lastupdatecheck.txt").c_str());
        zenity.SetAnswer(FakeZenity::Answer::Cancel);
        RunUpdateCheck("en");
        EXPECT_EQ(zenity.Calls().size(), calls + 1);
    }
    EXPECT_TRUE(browser.Calls().empty());
}

TEST_F(UpdateCheckTest, RemindLaterClearsTheStampAndSoDoesANoticeThatCannotBeShown) {
    // A timeout is treated the same as Remind me later.
    for (const FakeZenity::Answer answer : {FakeZenity::Answer::Cancel, FakeZenity::Answer::Timeout}) {
        Restart();
        zenity.SetAnswer(answer);
        AnswerVersion(Offer("1.1.0"));
        RunUpdateCheck("en");
        EXPECT_EQ(LogLines("update: "), (Lines{kAvailable, "update: remind later (throttle cleared)"}));
        EXPECT_FALSE(HasStamp());
        EXPECT_FALSE(HasSkipped());
    }

    // No display: the notice cannot appear, which the log says, and the next run asks again.
    Restart();
    {
        // Unsetting both variables, including the fake's DISPLAY, leaves no display, and zenity is
        // expected not to run at all.
        MivoTest::EnvGuard noDisplay("DISPLAY", std::nullopt);
        MivoTest::EnvGuard noWayland("WAYLAND_DISPLAY", std::nullopt);
        AnswerVersion(Offer("1.1.0"));
        const std::size_t calls = zenity.Calls().size();
        RunUpdateCheck("en");
        EXPECT_EQ(zenity.Calls().size(), calls);
    }
    // The remind-later line follows, so the stamp is cleared and the next run asks again.
    const Lines expected = {kAvailable, "update: notice not shown (no dialog available)",
                            "update: remind later (throttle cleared)"};
    EXPECT_EQ(LogLines("update: "), expected);
    EXPECT_FALSE(HasStamp());

    // No zenity at all: the same.
    Restart();
    {
        // PATH then names only a missing folder, so no zenity can be found.
        MivoTest::EnvGuard noZenity("PATH", std::string("/nonexistent"));
        AnswerVersion(Offer("1.1.0"));
        RunUpdateCheck("en");
    }
    EXPECT_EQ(LogLines("update: "), expected);
    EXPECT_FALSE(HasStamp());
    EXPECT_TRUE(browser.Calls().empty());
}

TEST_F(UpdateCheckTest, TheNoticeSpeaksTheUsersLanguageAndShowsTheNotesAsWritten) {
    struct Case {
        const char* language;
        std::string notes;
        std::string text;
    };
    // Markup characters and a line break are expected in the notice exactly as sent, without
    // escaping.
    const std::string notes = "Faster <b>renders</b> & previews\nSecond line: a < b > c";
    // With empty notes, the "en" text has no notes paragraph and no doubled blank lines. "de" has
    // no translation, so the English text is expected.
    const Case cases[] = {
        {"pl", notes,
         "Dostępna nowa wersja wtyczki Mivo: 1.1.0\n\nMasz wersję 1.0.0.\n\n" + notes +
             "\n\nPobierz nową wersję: Otworzy stronę pobierania w przeglądarce\n"
             "Przypomnij później: Zapytamy ponownie przy następnym otwarciu\n"
             "Pomiń tę wersję: Nie pokazuj tego powiadomienia dla tej wersji"},
        {"en", "",
         "A new version of the Mivo plugin is available: 1.1.0\n\nYou have version 1.0.0.\n\n"
         "Download the new version: Opens the download page in your browser\n"
         "Remind me later: We'll ask again next time you open it\n"
         "Skip this version: Don't show this notice for this version"},
        {"de", "Notes",
         "A new version of the Mivo plugin is available: 1.1.0\n\nYou have version 1.0.0.\n\nNotes\n\n"
         "Download the new version: Opens the download page in your browser\n"
         "Remind me later: We'll ask again next time you open it\n"
         "Skip this version: Don't show this notice for this version"},
    };
    for (const Case& c : cases) {
        Restart();
        AnswerVersion(Offer("1.1.0", "https://www.mivo.test/download", c.notes));
        const std::size_t before = zenity.Calls().size();
        RunUpdateCheck(c.language);
        const std::vector<MivoTest::ZenityCall> calls = zenity.Calls();
        ASSERT_EQ(calls.size(), before + 1) << c.language;
        EXPECT_EQ(FakeZenity::Option(calls.back(), "text"), c.text) << c.language;
        EXPECT_EQ(FakeZenity::Option(calls.back(), "title"), "Mivo");
    }
    // Calls accumulate across cases in order, so index 0 is the pl case and index 1 the en case.
    EXPECT_EQ(FakeZenity::Option(zenity.Calls()[0], "ok-label"), "Pobierz nową wersję");
    EXPECT_EQ(FakeZenity::Option(zenity.Calls()[1], "ok-label"), "Download the new version");
}

TEST_F(UpdateCheckTest, FiftyMegabytesOfNotesStillGiveAUsableNotice) {
    // The notes are cut to keep the notice under 5000 bytes, yet the skip still stores 1.1.0.
    AnswerVersion(Offer("1.1.0", "https://www.mivo.test/download", std::string(50u << 20, 'n')));
    zenity.SetAnswer(FakeZenity::Answer::ExtraButton);
    RunUpdateCheck("en");
    const std::vector<MivoTest::ZenityCall> calls = zenity.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_LT(FakeZenity::Option(calls[0], "text").size(), 5000u);
    EXPECT_EQ(LogLines("update: "), (Lines{kAvailable, "update: skipped version 1.1.0"}));
    EXPECT_EQ(Skipped(), "1.1.0");
}

} // namespace
} // namespace UpdateTest
