// The Save dialog on Windows, through the dialog indirection of the Windows backend: a recorder takes
// the place of GetSaveFileNameA, keeps every field of the record it received and answers as the test
// says (a path, or a cancel); no window is opened. Then the add-on's downloadResult with it.

#include <gtest/gtest.h>

#include <windows.h>

#include <commdlg.h>

#include <cstring>
#include <regex>
#include <string>

#include "WindowsTestSupport.hpp"
#include "api/LastResult.hpp"
#include "bridge/MivoBridge.hpp"
#include "net/Base64.hpp"
#include "os/SaveDialog.hpp"
#include "os/windows/DialogFunctions.hpp"
#include "results/ResultActions.hpp"

namespace {

using MivoWinTest::ReadFile;
using MivoWinTest::ScopedEnv;
using MivoWinTest::TempDir;

// ---- the Save dialog -------------------------------------------------------------------------------

struct SaveRecord {
    // Set when the recorder ran, so a test can tell the dialog was asked for at all.
    bool called = false;
    // Copied whole; its pointers are not followed after the call, only the strings copied into the
    // fields below.
    OPENFILENAMEA record{};
    std::string filter; // the whole double-NUL-terminated list
    std::string file;   // the buffer's text as received
    std::string defaultExtension;
    bool hasDefaultExtension = false;
};
// Shared by the recorder and the tests, and reset in SetUp so nothing carries over from one test
// to the next.
SaveRecord saveSeen;
std::string saveAnswer; // empty: the user cancels

BOOL WINAPI RecordSaveDialog(LPOPENFILENAMEA record) {
    saveSeen.called = true;
    saveSeen.record = *record;
    if (record->lpstrFilter != nullptr) {
        const char* p = record->lpstrFilter;
        // Walks the list text by text: each step skips a string and its NUL, and the loop stops on
        // the empty string that ends the list.
        while (*p != '\0')
            p += std::strlen(p) + 1;
        // The +1 keeps that final NUL; for "A\0*\0\0" p stops at offset 4 and 5 bytes are kept.
        saveSeen.filter.assign(record->lpstrFilter, static_cast<std::size_t>(p - record->lpstrFilter) + 1);
    }
    saveSeen.file = record->lpstrFile != nullptr ? record->lpstrFile : "";
    saveSeen.hasDefaultExtension = record->lpstrDefExt != nullptr;
    if (record->lpstrDefExt != nullptr) saveSeen.defaultExtension = record->lpstrDefExt;
    // GetSaveFileNameA returns FALSE on cancel, so an empty answer plays the user cancelling.
    if (saveAnswer.empty()) return FALSE;
    // Copies at most nMaxFile - 1 characters into the caller's buffer, where the caller reads the
    // chosen path back.
    std::strncpy(record->lpstrFile, saveAnswer.c_str(), record->nMaxFile - 1);
    return TRUE;
}

class WindowsSaveDialog : public ::testing::Test {
protected:
    void SetUp() override {
        saveSeen = SaveRecord{};
        saveAnswer.clear();
        MivoOs::DialogFunctions functions;
        functions.getSaveFileName = &RecordSaveDialog;
        // Only getSaveFileName is set; the other entries keep their defaults.
        MivoOs::SetDialogFunctionsForTesting(functions);
    }
    // A default-constructed set goes back in after each test, so the recorder is not left
    // installed.
    void TearDown() override { MivoOs::SetDialogFunctionsForTesting(MivoOs::DialogFunctions{}); }

    static MivoOs::SaveDialogRequest JpegRequest() {
        MivoOs::SaveDialogRequest request;
        request.defaultName = "mivo-visualization-2026-12-06_16-43-58.jpg";
        request.filters = {{"JPEG Image", "*.jpg"}, {"All Files", "*.*"}};
        request.defaultExtension = "jpg";
        return request;
    }
};

TEST_F(WindowsSaveDialog, TheRecordHasEveryFieldAsTheDialogExpects) {
    saveAnswer = "C:\\Users\\me\\Pictures\\render.jpg";
    std::string why = "untouched";
    // On success the reason string is not written.
    const std::optional<std::string> path = MivoOs::ShowSaveDialog(JpegRequest(), &why);
    ASSERT_TRUE(saveSeen.called);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, "C:\\Users\\me\\Pictures\\render.jpg");
    EXPECT_EQ(why, "untouched");

    const OPENFILENAMEA& r = saveSeen.record;
    // Both the size the record carries and the struct's size are pinned, so the record matches
    // this build's layout.
    EXPECT_EQ(r.lStructSize, 152u);
    EXPECT_EQ(sizeof(OPENFILENAMEA), 152u);
    EXPECT_EQ(r.hwndOwner, nullptr);
    EXPECT_EQ(r.hInstance, nullptr);
    // 32 bytes: "JPEG Image", "*.jpg", "All Files" and "*.*" each with its NUL make
    // 10+1+5+1+9+1+3+1 = 31, plus the closing NUL.
    EXPECT_EQ(saveSeen.filter, std::string("JPEG Image\0*.jpg\0All Files\0*.*\0\0", 32));
    EXPECT_EQ(r.lpstrCustomFilter, nullptr);
    EXPECT_EQ(r.nMaxCustFilter, 0u);
    // Index 1 selects the first filter, the image type.
    EXPECT_EQ(r.nFilterIndex, 1u);
    EXPECT_EQ(saveSeen.file, "mivo-visualization-2026-12-06_16-43-58.jpg");
    // 260 is MAX_PATH, the size of the file name buffer.
    EXPECT_EQ(r.nMaxFile, 260u);
    EXPECT_EQ(r.lpstrFileTitle, nullptr);
    EXPECT_EQ(r.nMaxFileTitle, 0u);
    EXPECT_EQ(r.lpstrInitialDir, nullptr);
    EXPECT_EQ(r.lpstrTitle, nullptr);
    EXPECT_EQ(r.Flags, 0x80Au);
    EXPECT_EQ(r.Flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST));
    // Zero as received, since the recorder copies the record before any answer is written into it.
    EXPECT_EQ(r.nFileOffset, 0u);
    EXPECT_EQ(r.nFileExtension, 0u);
    EXPECT_TRUE(saveSeen.hasDefaultExtension);
    EXPECT_EQ(saveSeen.defaultExtension, "jpg");
    EXPECT_EQ(r.lCustData, 0);
    EXPECT_EQ(r.lpfnHook, nullptr);
    EXPECT_EQ(r.lpTemplateName, nullptr);
    EXPECT_EQ(r.pvReserved, nullptr);
    EXPECT_EQ(r.dwReserved, 0u);
    EXPECT_EQ(r.FlagsEx, 0u);
}

TEST_F(WindowsSaveDialog, CancelAnswersNothingAndALongNameIsCutToTheBuffer) {
    MivoOs::SaveDialogRequest request = JpegRequest();
    // 304 characters, more than the buffer holds.
    request.defaultName = std::string(300, 'n') + ".png";
    request.filters = {{"PNG Image", "*.png"}, {"All Files", "*.*"}};
    request.defaultExtension = "png";
    std::string why = "untouched";
    EXPECT_FALSE(MivoOs::ShowSaveDialog(request, &why).has_value());
    EXPECT_EQ(why, "untouched") << "a cancel is not a failure";
    // The name keeps only its first 259 characters, one short of the 260 buffer for the NUL, so
    // ".png" is cut off entirely.
    EXPECT_EQ(saveSeen.file, std::string(259, 'n'));
    // 31 bytes, one fewer than the JPEG list, because "PNG Image" is one character shorter.
    EXPECT_EQ(saveSeen.filter, std::string("PNG Image\0*.png\0All Files\0*.*\0\0", 31));
    EXPECT_EQ(saveSeen.defaultExtension, "png");
}

TEST_F(WindowsSaveDialog, DownloadResultWritesTheNewestImageWhereTheUserChose) {
    TempDir data;
    ScopedEnv localAppData("LOCALAPPDATA", data.Path());
    TempDir folder;
    // 3 MiB of patterned bytes, carried through a long base64 text.
    const std::string image = MivoWinTest::PatternBytes(3 * 1024 * 1024, 2);
    // Stores a generate response whose image is that data as base64 JPEG; DownloadResult saves
    // this result.
    RememberResult(
        GS::UniString("/api/generate"),
        GS::UniString("{\"image\":{\"data\":\"" + Base64Encode(image) + "\",\"mimeType\":\"image/jpeg\"}}"));
    MivoBridge bridge(nullptr, GS::UniString("en"), GS::UniString("1.0.0"));

    // Cancelled: nothing written.
    DownloadResult(bridge);
    ASSERT_TRUE(saveSeen.called);
    // The default name is the prefix, a date and time in digits, and .jpg.
    EXPECT_TRUE(std::regex_match(
        saveSeen.file, std::regex("mivo-visualization-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.jpg")))
        << saveSeen.file;
    EXPECT_EQ(saveSeen.filter, std::string("JPEG Image\0*.jpg\0All Files\0*.*\0\0", 32));
    EXPECT_EQ(saveSeen.defaultExtension, "jpg");
    EXPECT_EQ(saveSeen.record.Flags, 0x80Au);
    EXPECT_EQ(saveSeen.record.lStructSize, 152u);

    // Chosen: the decoded bytes, whole, replacing what was there.
    const std::string target = folder / "render.jpg";
    // An existing file with other contents shows the save replaces rather than appends.
    ASSERT_TRUE(MivoWinTest::WriteFile(target, "old"));
    saveAnswer = target;
    DownloadResult(bridge);
    // Comparing with == keeps a failure message to the size instead of printing megabytes.
    EXPECT_TRUE(ReadFile(target) == image) << ReadFile(target).size() << " bytes";
}

} // namespace
