// The Save dialog's POSIX side, with a fake zenity: what it is asked, how its answer is read, the
// default extension, and why no dialog could be shown.

#include "os/SaveDialog.hpp"

#include <gtest/gtest.h>

#include "FakeZenity.hpp"
#include "TestSupport.hpp"

namespace {

using Args = std::vector<std::string>;

// The fields in order: the suggested name, the filters as label and pattern pairs, the default
// extension, and a flag; true adds "--confirm-overwrite", as the two calls below show.
MivoOs::SaveDialogRequest JpegRequest() {
    return {"mivo-visualization-2026-12-06_16-43-58.jpg",
            {{"JPEG Image", "*.jpg"}, {"All Files", "*.*"}},
            "jpg",
            true};
}

TEST(SaveDialog, AsksZenityWithTheNameAndFiltersAndReadsThePath) {
    MivoTest::FakeZenity zenity;
    MivoTest::TempFolder folder;
    zenity.AnswerPath(folder / "chosen name.jpg");
    std::string why = "untouched";
    // On success the reason string is left as it was.
    EXPECT_EQ(MivoOs::ShowSaveDialog(JpegRequest(), &why), folder / "chosen name.jpg");
    EXPECT_EQ(why, "untouched");
    // Each filter becomes one "--file-filter=Label | pattern" argument, in the order given.
    EXPECT_EQ(zenity.Arguments(),
              (std::vector<Args>{{"--file-selection", "--save", "--confirm-overwrite",
                                  "--filename=mivo-visualization-2026-12-06_16-43-58.jpg",
                                  "--file-filter=JPEG Image | *.jpg", "--file-filter=All Files | *.*"}}));

    MivoOs::SaveDialogRequest png{"a.png", {{"PNG Image", "*.png"}, {"All Files", "*.*"}}, "png", false};
    zenity.AnswerPath(folder / "b.png");
    EXPECT_EQ(MivoOs::ShowSaveDialog(png), folder / "b.png");
    EXPECT_EQ(zenity.Calls().back().args,
              (Args{"--file-selection", "--save", "--filename=a.png", "--file-filter=PNG Image | *.png",
                    "--file-filter=All Files | *.*"}));
}

// A dot counts only inside the last name and after its first character: "plan." gets "jpg" without
// a second dot, ".hidden" still gets ".jpg", "dir.d/plan" gets it too, and an existing extension
// is kept even when it is not "jpg".
TEST(SaveDialog, DefaultExtensionIsAddedToANameWithout) {
    MivoTest::FakeZenity zenity;
    MivoTest::TempFolder folder;
    const struct {
        std::string chosen;
        std::string saved;
    } cases[] = {
        {"plan", "plan.jpg"},           {"plan.", "plan.jpg"},      {"plan.jpeg", "plan.jpeg"},
        {"plan.v2.png", "plan.v2.png"}, {".hidden", ".hidden.jpg"}, {"dir.d/plan", "dir.d/plan.jpg"},
    };
    for (const auto& c : cases) {
        zenity.AnswerPath(folder / c.chosen);
        EXPECT_EQ(MivoOs::ShowSaveDialog(JpegRequest()), folder / c.saved) << c.chosen;
    }
    // One zenity call per case: with no file under the extended name, no question follows.
    EXPECT_EQ(zenity.Calls().size(), std::size(cases)); // no file existed: nothing more was asked
}

// The dialog confirmed the name as typed; the name with the extension added is asked about again
// when such a file exists.
TEST(SaveDialog, ExistingFileUnderTheAddedExtensionIsAskedAbout) {
    MivoTest::FakeZenity zenity;
    MivoTest::TempFolder folder;
    // The typed name "plan" does not exist, but "plan.jpg" does, so each run asks about it: calls
    // 0 and 2 are the file selection, calls 1 and 3 the question.
    MivoTest::WriteFile(folder / "plan.jpg", "old");
    zenity.AnswerPath(folder / "plan");

    zenity.AnswerQuestion(false);
    EXPECT_EQ(MivoOs::ShowSaveDialog(JpegRequest()), std::nullopt);
    zenity.AnswerQuestion(true);
    EXPECT_EQ(MivoOs::ShowSaveDialog(JpegRequest()), folder / "plan.jpg");

    const auto calls = zenity.Calls();
    ASSERT_EQ(calls.size(), 4u);
    // "--no-markup" makes zenity show the name literally rather than as markup.
    EXPECT_EQ(calls[1].args, (Args{"--question", "--no-markup",
                              "--text=\"plan.jpg\" already exists. Do you want to replace it?"}));
    EXPECT_EQ(calls[3].args, calls[1].args);
}

TEST(SaveDialog, CancelAndFailuresAnswerNothing) {
    MivoTest::FakeZenity zenity;
    std::string why;
    // Cancel and an empty path both give no path and an empty reason, while a non-zero exit status
    // is reported as a failure.
    zenity.AnswerCancel();
    EXPECT_EQ(MivoOs::ShowSaveDialog(JpegRequest(), &why), std::nullopt);
    EXPECT_EQ(why, ""); // the user's choice, not a failure

    zenity.AnswerExit(5);
    EXPECT_EQ(MivoOs::ShowSaveDialog(JpegRequest(), &why), std::nullopt);
    EXPECT_EQ(why, "zenity ended with status 5");

    zenity.AnswerPath("");
    why.clear();
    EXPECT_EQ(MivoOs::ShowSaveDialog(JpegRequest(), &why), std::nullopt);
    EXPECT_EQ(why, "");
    EXPECT_EQ(zenity.Calls().size(), 3u);

    {
        // With no display, zenity is not run at all, so the call count stays at 3.
        MivoTest::EnvGuard x11("DISPLAY", std::nullopt);
        MivoTest::EnvGuard wayland("WAYLAND_DISPLAY", std::nullopt);
        EXPECT_EQ(MivoOs::ShowSaveDialog(JpegRequest(), &why), std::nullopt);
        EXPECT_EQ(why, "no display");
        EXPECT_EQ(zenity.Calls().size(), 3u);
    }
    MivoTest::TempFolder empty;
    // With PATH pointing at an empty folder, zenity cannot be found.
    MivoTest::EnvGuard path("PATH", empty.Path());
    EXPECT_EQ(MivoOs::ShowSaveDialog(JpegRequest(), &why), std::nullopt);
    EXPECT_EQ(why, "zenity not found");
}

} // namespace
