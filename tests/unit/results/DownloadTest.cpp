// downloadResult: the newest image from the result record, the Save dialog it is offered in (a fake
// zenity) and the file written where the user chose.

#include <algorithm>
#include <ctime>
#include <sstream>

#include <gtest/gtest.h>

#include "FakeZenity.hpp"
#include "TestSupport.hpp"
#include "api/LastResult.hpp"
#include "bridge/MivoBridge.hpp"
#include "net/Base64.hpp"
#include "results/ResultActions.hpp"

namespace {

using Args = std::vector<std::string>;

// A few bytes of every value, as an image file has them.
std::string ImageBytes(char first) {
    std::string bytes(3000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    bytes[0] = first;
    return bytes;
}

// Stores an answer of /api/generate as the service sends it, so the record holds this image.
void RememberImage(const std::string& data, const char* mimeType) {
    const std::string image = mimeType == nullptr
                                  ? "\"" + data + "\""
                                  : "{\"data\":\"" + data + "\",\"mimeType\":\"" + mimeType + "\"}";
    RememberResult(GS::UniString("/api/generate"), GS::UniString("{\"image\":" + image + "}"));
}

std::string NameAt(std::time_t when, const char* extension) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", std::localtime(&when));
    return std::string("mivo-visualization-") + stamp + "." + extension;
}

class Download : public ::testing::Test {
protected:
    // Runs downloadResult; the names it could have proposed (the clock may tick during the call).
    std::vector<std::string> Run(const char* extension) {
        const std::time_t before = std::time(nullptr);
        DownloadResult(bridge);
        const std::time_t after = std::time(nullptr);
        std::vector<std::string> names;
        for (std::time_t t = before; t <= after; ++t)
            names.push_back("--filename=" + NameAt(t, extension));
        return names;
    }
    std::string Log() const { return MivoTest::ReadFile(data / "Mivo/ArchiCAD/debug.log"); }

    MivoTest::TempFolder data;
    MivoTest::EnvGuard localAppData{"LOCALAPPDATA", data.Path()};
    MivoTest::TempFolder chosen; // where the user saves
    MivoTest::FakeZenity zenity;
    MivoBridge bridge{nullptr, GS::UniString("en"), GS::UniString("1.0.0")};
};

TEST_F(Download, NothingStoredShowsNoDialog) {
    std::string stored, type;
    ReadLastImage(stored, type);
    if (!stored.empty()) GTEST_SKIP() << "an earlier test in this process stored an image";
    DownloadResult(bridge);
    EXPECT_TRUE(zenity.Calls().empty());
}

// Each MIME type decides the filter list and the proposed name; the bytes are written as decoded,
// whatever their real format.
TEST_F(Download, FilterListAndNameFollowTheMimeTypeAndTheBytesAreWritten) {
    const struct {
        const char* mimeType; // nullptr: a plain Base64 answer, remembered as "image/png"
        bool dataUrl;
        const char* extension;
        const char* filter;
    } cases[] = {
        {"image/jpeg", false, "jpg", "JPEG Image | *.jpg"}, {"image/jpeg", true, "jpg", "JPEG Image | *.jpg"},
        {"image/jpg", true, "jpg", "JPEG Image | *.jpg"},   {"image/webp", true, "png", "PNG Image | *.png"},
        {"image/JPEG", false, "png", "PNG Image | *.png"},  {"", false, "png", "PNG Image | *.png"},
        {nullptr, false, "png", "PNG Image | *.png"},       {nullptr, true, "png", "PNG Image | *.png"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mimeType ? c.mimeType : "(none)") + (c.dataUrl ? " as data URL" : ""));
        const std::string bytes = ImageBytes(static_cast<char>(n));
        const std::string text = (c.dataUrl ? "data:image/x;base64," : "") + Base64Encode(bytes);
        RememberImage(text, c.mimeType);
        const std::string path = chosen / ("saved-" + std::to_string(n++) + "." + c.extension);
        zenity.AnswerPath(path);

        const std::vector<std::string> names = Run(c.extension);
        const auto calls = zenity.Calls();
        ASSERT_FALSE(calls.empty());
        const Args& args = calls.back().args;
        ASSERT_EQ(args.size(), 6u);
        EXPECT_EQ(Args(args.begin(), args.begin() + 3),
                  (Args{"--file-selection", "--save", "--confirm-overwrite"}));
        EXPECT_NE(std::find(names.begin(), names.end(), args[3]), names.end()) << args[3];
        EXPECT_EQ(args[4], std::string("--file-filter=") + c.filter);
        EXPECT_EQ(args[5], "--file-filter=All Files | *.*");
        EXPECT_EQ(MivoTest::ReadFile(path), bytes);
    }
    EXPECT_EQ(zenity.Calls().size(), std::size(cases));
}

TEST_F(Download, NameWithoutExtensionGetsTheDefaultOne) {
    const std::string bytes = ImageBytes('j');
    RememberImage(Base64Encode(bytes), "image/jpeg");
    zenity.AnswerPath(chosen / "my render");
    Run("jpg");
    EXPECT_EQ(MivoTest::ReadFile(chosen / "my render.jpg"), bytes);
    EXPECT_FALSE(MivoTest::FileExists(chosen / "my render"));
}

TEST_F(Download, CancelOrUndecodableImageWritesNothing) {
    RememberImage(Base64Encode(ImageBytes('c')), "image/png");
    zenity.AnswerCancel();
    Run("png");
    EXPECT_EQ(zenity.Calls().size(), 1u);

    // Text without a single Base64 character decodes to nothing: no dialog.
    RememberImage("!!!!", "image/png");
    DownloadResult(bridge);
    EXPECT_EQ(zenity.Calls().size(), 1u);
    EXPECT_EQ(Log().find("download: "), std::string::npos) << Log();

    MivoTest::EnvGuard display("DISPLAY", std::nullopt);
    MivoTest::EnvGuard wayland("WAYLAND_DISPLAY", std::nullopt);
    RememberImage(Base64Encode(ImageBytes('d')), "image/png");
    DownloadResult(bridge);
    EXPECT_EQ(zenity.Calls().size(), 1u);
    EXPECT_NE(Log().find("] download: no save dialog (no display)\n"), std::string::npos) << Log();
}

// The disk fills up while the new picture is written over an earlier one: the earlier one is kept.
TEST_F(Download, FailedWriteKeepsTheOldFile) {
    MivoTest::WriteFile(chosen / "render.png", "the earlier render");
    RememberImage(Base64Encode(std::string(200 * 1024, 'x')), "image/png");
    zenity.AnswerPath(chosen / "render.png");

    {
        MivoTest::FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.Set());
        Run("png");
    }

    EXPECT_EQ(MivoTest::ReadFile(chosen / "render.png"), "the earlier render");
    EXPECT_NE(
        Log().find("] download: write failed (cannot write " + chosen / "render.png" + ": File too large)\n"),
        std::string::npos)
        << Log();
}

} // namespace
