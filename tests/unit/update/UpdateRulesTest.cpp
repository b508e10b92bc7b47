/*
 * Checks the fixed rules of the update check by calling each one directly with chosen inputs.
 * These cover when a stored check time makes a new check due, and how the small state files are
 * read, written and placed. They also cover how a server's offer is read from JSON, and which
 * versions and download addresses are accepted. Check times are decimal seconds held in 64 bits:
 * FormatCheckStamp writes them, and ParseCheckStamp and IsCheckDue read them. Files go to a
 * TempFolder and environment changes go through EnvGuard.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "GS/ObjectState.hpp"
#include "TestSupport.hpp"
#include "update/UpdateFiles.hpp"
#include "update/UpdateOffer.hpp"
#include "update/UpdateThrottle.hpp"
#include "JSON/Conversion.hpp"

namespace {

// A check is due when the stamp is empty or does not read as a positive number, or when at least
// 86400 seconds have passed since it: now-86399 is not due, now-86400 is. The stamp is read as a
// leading signed decimal, so trailing characters after the digits are ignored.
TEST(UpdateThrottle, OneSuccessfulCheckADay) {
    const std::int64_t now = 1700000000;
    struct Case {
        std::string stamp;
        bool due;
    };
    const Case cases[] = {
        {"", true},
        {std::to_string(now - 100), false},
        {std::to_string(now - 86399), false},
        {std::to_string(now - 86400), true},
        {std::to_string(now - 900000), true},
        {std::to_string(now + 5000), false},               // in the future: held back ...
        {std::to_string(now - 86400 + 1) + "\r\n", false}, // digits up to the first other character
        {"  " + std::to_string(now - 10), false},          // leading white space, as atol skips it
        {"+" + std::to_string(now - 10), false},
        {"0", true},
        {"-5", true},
        {"-" + std::to_string(now - 10), true},
        {"garbage", true},
        {"1", true},
        {"99999999999999999999999", false}, // clamps to the far future rather than wrapping
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCheckDue(c.stamp, now), c.due) << "stamp '" << c.stamp << "'";
    // ... until 86400 seconds after it.
    EXPECT_TRUE(IsCheckDue(std::to_string(now + 5000), now + 5000 + 86400));
}

// 1<<32 is 4294967296, past what a signed 32-bit count holds. A stamp of 2147483000 sits 647
// seconds below the 32-bit maximum. It is due at that maximum plus 86400 (86647 seconds on) but
// not at the maximum plus 100 (747 seconds on).
TEST(UpdateThrottle, TimeIsSixtyFourBitSoTheThrottleKeepsWorkingAfter2038) {
    const std::int64_t after2038 = std::int64_t{1} << 32; // year 2106
    EXPECT_EQ(FormatCheckStamp(after2038), "4294967296");
    EXPECT_EQ(ParseCheckStamp(FormatCheckStamp(after2038)), after2038);
    EXPECT_FALSE(IsCheckDue(FormatCheckStamp(after2038 - 100), after2038));
    EXPECT_TRUE(IsCheckDue(FormatCheckStamp(after2038 - 86400), after2038));
    // A stamp written before 2038 keeps its meaning.
    EXPECT_TRUE(IsCheckDue("2147483000", std::numeric_limits<std::int32_t>::max() + std::int64_t{86400}));
    EXPECT_FALSE(IsCheckDue("2147483000", std::numeric_limits<std::int32_t>::max() + std::int64_t{100}));
    EXPECT_EQ(FormatCheckStamp(-42), "-42");
}

// ReadSmallFile gives empty for an empty path or a missing file, and otherwise at most the first
// 255 bytes, stopping at a NUL. WriteSmallFile leaves mode 0600 and replaces a symbolic link at
// the path instead of writing through it. With an empty path or a missing folder it writes nothing
// and creates no folders.
TEST(UpdateFiles, SmallFilesAreReadUpTo255BytesAndTheFirstNul) {
    MivoTest::TempFolder folder;
    const std::string path = folder / "f.txt";
    EXPECT_EQ(ReadSmallFile(""), "");
    EXPECT_EQ(ReadSmallFile(path), ""); // missing
    MivoTest::WriteFile(path, std::string(300, 'x'));
    EXPECT_EQ(ReadSmallFile(path), std::string(255, 'x'));
    MivoTest::WriteFile(path, std::string("1.2\0tail", 8));
    EXPECT_EQ(ReadSmallFile(path), "1.2");
    WriteSmallFile(path, "2.0");
    EXPECT_EQ(MivoTest::ReadFile(path), "2.0");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u); // the user's own
    // A link planted where the file goes is replaced, its target left alone.
    MivoTest::WriteFile(folder / "target", "kept");
    ASSERT_EQ(::symlink((folder / "target").c_str(), (folder / "link").c_str()), 0);
    WriteSmallFile(folder / "link", "1.1.0");
    EXPECT_EQ(MivoTest::ReadFile(folder / "target"), "kept");
    EXPECT_EQ(MivoTest::ReadFile(folder / "link"), "1.1.0");
    WriteSmallFile("", "nothing"); // no folder: nothing happens
    WriteSmallFile(folder / "no/such/dir.txt", "x");
    EXPECT_FALSE(MivoTest::FileExists(folder / "no"));

    // Only trailing spaces, tabs, CRs and LFs go; leading white space stays, and a string of
    // nothing else becomes empty.
    EXPECT_EQ(WithoutTrailingSpace("1.2.0\r\n"), "1.2.0");
    EXPECT_EQ(WithoutTrailingSpace("1.2.0 \t\n\r \n"), "1.2.0");
    EXPECT_EQ(WithoutTrailingSpace("\n 1.2.0"), "\n 1.2.0");
    EXPECT_EQ(WithoutTrailingSpace("\r\n"), "");
}

// The path is LOCALAPPDATA, then Mivo/ArchiCAD, then the file name. With LOCALAPPDATA,
// XDG_DATA_HOME and HOME all unset there is no path, and the result is empty.
TEST(UpdateFiles, PathsLiveInTheDataFolderOrNowhere) {
    MivoTest::EnvGuard data("LOCALAPPDATA", std::string("/data"));
    EXPECT_EQ(UpdateFilePath(kLastCheckFileName), "/data/Mivo/ArchiCAD/lastupdatecheck.txt");
    EXPECT_EQ(UpdateFilePath(kSkippedVersionFileName), "/data/Mivo/ArchiCAD/skipped_version.txt");
    MivoTest::EnvGuard noData("LOCALAPPDATA", std::nullopt);
    MivoTest::EnvGuard noXdg("XDG_DATA_HOME", std::nullopt);
    MivoTest::EnvGuard noHome("HOME", std::nullopt);
    EXPECT_EQ(UpdateFilePath(kLastCheckFileName), "");
}

// Whatever the converter makes of the text, including text that is not JSON, goes straight to
// ReadUpdateOffer.
MivoUpdateOffer OfferFrom(const std::string& json) {
    GS::ObjectState record;
    JSON::ConvertToObjectState(GS::UniString(json), record);
    return ReadUpdateOffer(record);
}

TEST(UpdateOffer, FieldsOfAnotherTypeOrMissingReadAsFalseOrEmpty) {
    const MivoUpdateOffer full = OfferFrom(R"({"update_available":true,"version":"1.2.0",)"
                                           R"("download_url":"https://x/d","release_notes":"n\u00e9"})");
    EXPECT_TRUE(full.updateAvailable);
    EXPECT_EQ(full.version, "1.2.0");
    EXPECT_EQ(full.downloadUrl, "https://x/d");
    EXPECT_EQ(full.releaseNotes, "n\xC3\xA9");

    // Each field counts only with its JSON type: a string "true", a number, an array, an object or
    // null never reads as the flag or as text. An empty object, a top-level array, HTML and empty
    // input give nothing either.
    for (const char* json : {R"({"update_available":"true","version":1.2,"download_url":["u"],)"
                             R"("release_notes":{"a":1}})",
                             R"({"update_available":1,"version":null,"download_url":false})", "{}", "[1,2]",
                             "<html>not json</html>", ""}) {
        const MivoUpdateOffer offer = OfferFrom(json);
        EXPECT_FALSE(offer.updateAvailable) << json;
        EXPECT_EQ(offer.version, "") << json;
        EXPECT_EQ(offer.downloadUrl, "") << json;
        EXPECT_EQ(offer.releaseNotes, "") << json;
    }
}

// Accepted versions are 1 to 255 bytes, the same 255 that ReadSmallFile returns at most. They may
// hold inner or leading spaces and bytes above 0x7F. A NUL, line break, tab, DEL or trailing white
// space is refused, the last being what WithoutTrailingSpace would strip.
TEST(UpdateOffer, OnlyVersionsThatCanBeSkippedAndLoggedAreOffered) {
    for (const std::string& good : {std::string("1.2.0"), std::string("v1.2.0 beta"), std::string(255, '9'),
                                    std::string("2.0-\xC3\xA9"), std::string(" 1.2")})
        EXPECT_TRUE(IsOfferableVersion(good)) << good;
    for (const std::string& bad :
         {std::string(), std::string(256, '9'), std::string("1.2\0", 4), std::string("1.2\n3"),
          std::string("1.2.0\r\n"), std::string("1.2\t"), std::string("1.2.0 "), std::string("1\x7f")})
        EXPECT_FALSE(IsOfferableVersion(bad)) << bad;
}

TEST(UpdateOffer, OnlyHttpsAddressesGoToTheBrowser) {
    for (const char* good :
         {"https://www.mivo.test/download/archicad", "https://x/a b?c=1&d=\xC3\xA9", "https://"})
        EXPECT_TRUE(IsOpenableDownloadUrl(good)) << good;
    for (const std::string& bad :
         {std::string("http://www.mivo.test/download"), std::string("file:///usr/bin/xterm"),
          std::string("HTTPS://x/"), std::string("/usr/bin/xterm"), std::string("C:\\Windows\\calc.exe"),
          std::string(" https://x/"), std::string("https:/x"), std::string("https://x/\nrm"),
          std::string("https://x/\0y", 12), std::string("https://x/\x7f"),
          std::string("javascript:alert(1)")})
        EXPECT_FALSE(IsOpenableDownloadUrl(bad)) << bad;
}

} // namespace
