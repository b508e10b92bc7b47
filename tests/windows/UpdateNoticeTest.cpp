// The update notice on Windows, through the dialog indirection of the Windows backend: a recorder
// takes the place of TaskDialogIndirect and MessageBoxW, keeps every field of the record it received
// and answers as the test says; no window is opened. Then the whole update check of the add-on
// against the service stand-in (run inside service/in-service-namespace), with the download page
// opened through Wine's browser launcher (a fake xdg-open writes it to MIVO_BROWSER_LOG).

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ServiceControl.hpp"
#include "WindowsTestSupport.hpp"
#include "os/UpdateNotice.hpp"
#include "os/windows/DialogFunctions.hpp"
#include "storage/DebugLog.hpp"
#include "update/UpdateCheck.hpp"

namespace {

using MivoWinTest::FileExists;
using MivoWinTest::ReadFile;
using MivoWinTest::ScopedEnv;
using MivoWinTest::ServiceControl;
using MivoWinTest::TempDir;

// ---- the update notice ------------------------------------------------------------------------------

struct ButtonSeen {
    // The button's id and a copy of its text, which outlives the caller's array.
    int id;
    std::wstring text;
};
struct TaskDialogRecord {
    bool called = false;
    // Copied whole; the string and button pointers inside it are only read during the call, into
    // the fields below.
    TASKDIALOGCONFIG config{};
    std::wstring title, instruction, content;
    std::vector<ButtonSeen> buttons;
    // Start true, so the checks for false pass only if the recorder ran and was given null
    // pointers.
    bool radioOut = true, verificationOut = true;
};
TaskDialogRecord taskSeen;
// The button id written back, as if the user had pressed it.
int taskButton = 0;
// S_OK by default; E_FAIL makes the task dialog look failed, so the message box path runs.
HRESULT taskResult = S_OK;

HRESULT WINAPI RecordTaskDialog(const TASKDIALOGCONFIG* config, int* button, int* radio, BOOL* verification) {
    taskSeen.called = true;
    taskSeen.config = *config;
    taskSeen.title = config->pszWindowTitle != nullptr ? config->pszWindowTitle : L"";
    taskSeen.instruction = config->pszMainInstruction != nullptr ? config->pszMainInstruction : L"";
    taskSeen.content = config->pszContent != nullptr ? config->pszContent : L"";
    // Reads cButtons entries of pButtons and copies each text into the record.
    for (UINT i = 0; i < config->cButtons; ++i)
        taskSeen.buttons.push_back({config->pButtons[i].nButtonID, config->pButtons[i].pszButtonText});
    taskSeen.radioOut = radio != nullptr;
    taskSeen.verificationOut = verification != nullptr;
    // Written only when the caller asks for the pressed button.
    if (button != nullptr) *button = taskButton;
    return taskResult;
}

struct MessageBoxRecord {
    bool called = false;
    // Starts at a non-null handle, so the check for nullptr proves the caller passed no owner.
    HWND owner = reinterpret_cast<HWND>(1);
    std::wstring text, caption;
    UINT type = 0;
};
MessageBoxRecord boxSeen;
// IDNO unless a test sets another answer.
int boxAnswer = IDNO;

int WINAPI RecordMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    boxSeen.called = true;
    boxSeen.owner = owner;
    // Copying assumes the caller passes both text and caption.
    boxSeen.text = text;
    boxSeen.caption = caption;
    boxSeen.type = type;
    return boxAnswer;
}

MivoOs::UpdateNoticeTexts Texts() {
    // Index 0 is the instruction and 1 the content. Indexes 2 to 4 are the three button texts,
    // each a label and a note after a line feed. Index 5 is the legend the message box shows in
    // place of buttons.
    return {L"A new version of the Mivo plugin is available: 1.2.0",
            L"You have version 1.0.0.\n\nFaster renders",
            L"Download the new version\nOpens the download page in your browser",
            L"Remind me later\nWe'll ask again next time you open it",
            L"Skip this version\nDon't show this notice for this version",
            L"Yes = Download the new version\nNo = Remind me later\nCancel = Skip this version"};
}

class WindowsUpdateNotice : public ::testing::Test {
protected:
    void SetUp() override {
        // All the recorders' state is global, so it is reset before every test.
        taskSeen = TaskDialogRecord{};
        boxSeen = MessageBoxRecord{};
        taskButton = 0;
        taskResult = S_OK;
        boxAnswer = IDNO;
        // Installs both recorders with the task dialog present; tests that need it missing call
        // Use(true) again.
        Use(false);
    }
    void TearDown() override { MivoOs::SetDialogFunctionsForTesting(MivoOs::DialogFunctions{}); }

    // Replaces the whole set of functions on each call, with both recorders and the flag given.
    static void Use(bool taskDialogMissing) {
        MivoOs::DialogFunctions functions;
        functions.taskDialogIndirect = &RecordTaskDialog;
        // When true the notice acts as if TaskDialogIndirect were unavailable.
        functions.taskDialogMissing = taskDialogMissing;
        functions.messageBox = &RecordMessageBox;
        MivoOs::SetDialogFunctionsForTesting(functions);
    }
};

TEST_F(WindowsUpdateNotice, TheTaskDialogConfigurationHasEveryFieldAsExpected) {
    // 101 is the id of the first button, the download.
    taskButton = 101;
    const MivoOs::UpdateNoticeAnswer answer = MivoOs::ShowUpdateNotice(Texts());
    ASSERT_TRUE(taskSeen.called);
    EXPECT_FALSE(boxSeen.called);
    EXPECT_TRUE(answer.shown);
    EXPECT_EQ(answer.choice, MivoOs::UpdateChoice::Download);

    const TASKDIALOGCONFIG& c = taskSeen.config;
    // Both the size in the config and the struct's size are pinned to this build's layout.
    EXPECT_EQ(c.cbSize, 160u);
    EXPECT_EQ(sizeof(TASKDIALOGCONFIG), 160u);
    EXPECT_EQ(c.hwndParent, nullptr);
    EXPECT_EQ(c.hInstance, nullptr);
    // Compared as one number, so any change to the flag set shows here.
    EXPECT_EQ(static_cast<unsigned>(c.dwFlags), 0x1018u);
    EXPECT_EQ(static_cast<unsigned>(c.dwCommonButtons), 0u);
    EXPECT_EQ(taskSeen.title, L"Mivo");
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(c.pszMainIcon), 0xFFFDu); // TD_INFORMATION_ICON
    EXPECT_EQ(taskSeen.instruction, Texts()[0]);
    EXPECT_EQ(taskSeen.content, Texts()[1]);
    // ASSERT stops the test before indexing if the count is wrong.
    ASSERT_EQ(c.cButtons, 3u);
    ASSERT_EQ(taskSeen.buttons.size(), 3u);
    EXPECT_EQ(taskSeen.buttons[0].id, 101);
    EXPECT_EQ(taskSeen.buttons[0].text, Texts()[2]);
    EXPECT_EQ(taskSeen.buttons[1].id, 102);
    EXPECT_EQ(taskSeen.buttons[1].text, Texts()[3]);
    EXPECT_EQ(taskSeen.buttons[2].id, 103);
    EXPECT_EQ(taskSeen.buttons[2].text, Texts()[4]);
    // The download button is the default.
    EXPECT_EQ(c.nDefaultButton, 101);
    EXPECT_EQ(c.cRadioButtons, 0u);
    EXPECT_EQ(c.pRadioButtons, nullptr);
    EXPECT_EQ(c.nDefaultRadioButton, 0);
    EXPECT_EQ(c.pszVerificationText, nullptr);
    EXPECT_EQ(c.pszExpandedInformation, nullptr);
    EXPECT_EQ(c.pszExpandedControlText, nullptr);
    EXPECT_EQ(c.pszCollapsedControlText, nullptr);
    EXPECT_EQ(c.pszFooterIcon, nullptr);
    EXPECT_EQ(c.pszFooter, nullptr);
    EXPECT_EQ(c.pfCallback, nullptr);
    EXPECT_EQ(c.lpCallbackData, 0);
    EXPECT_EQ(c.cxWidth, 0u);
    // The caller passes no radio or verification outputs.
    EXPECT_FALSE(taskSeen.radioOut);
    EXPECT_FALSE(taskSeen.verificationOut);
}

TEST_F(WindowsUpdateNotice, EachButtonGivesItsChoice) {
    struct Case {
        int button;
        MivoOs::UpdateChoice choice;
    };
    // The three custom ids map one to one. IDCANCEL, which the dialog returns when closed, counts
    // as remind later.
    const Case cases[] = {{101, MivoOs::UpdateChoice::Download},
                          {102, MivoOs::UpdateChoice::RemindLater},
                          {103, MivoOs::UpdateChoice::SkipVersion},
                          {IDCANCEL, MivoOs::UpdateChoice::RemindLater}}; // Escape or the close box
    for (const Case& c : cases) {
        taskButton = c.button;
        EXPECT_EQ(MivoOs::ShowUpdateNotice(Texts()).choice, c.choice) << c.button;
    }
    // The task dialog answered each time, so the message box was never used.
    EXPECT_FALSE(boxSeen.called);
}

TEST_F(WindowsUpdateNotice, WithoutTheTaskDialogTheMessageBoxAsks) {
    struct Case {
        bool missing; // no TaskDialogIndirect; otherwise it fails
        int answer;
        MivoOs::UpdateChoice choice;
        bool shown;
    };
    // The fourth case keeps the task dialog present but failing, the other way into the message
    // box. The last case has the box return 0.
    const Case cases[] = {{true, IDYES, MivoOs::UpdateChoice::Download, true},
                          {true, IDNO, MivoOs::UpdateChoice::RemindLater, true},
                          {true, IDCANCEL, MivoOs::UpdateChoice::SkipVersion, true},
                          {false, IDCANCEL, MivoOs::UpdateChoice::SkipVersion, true},
                          {true, 0, MivoOs::UpdateChoice::RemindLater, false}}; // the box failed
    for (const Case& c : cases) {
        Use(c.missing);
        // Has no effect when the task dialog is missing; in the fourth case it is what sends the
        // notice to the message box.
        taskResult = E_FAIL;
        boxAnswer = c.answer;
        // Reset for each case, so owner and text come from this call only.
        boxSeen = MessageBoxRecord{};
        const MivoOs::UpdateNoticeAnswer answer = MivoOs::ShowUpdateNotice(Texts());
        ASSERT_TRUE(boxSeen.called);
        EXPECT_EQ(boxSeen.owner, nullptr);
        EXPECT_EQ(boxSeen.caption, L"Mivo");
        // Compared as one number, so any change in the type bits shows here.
        EXPECT_EQ(boxSeen.type, 0x50043u);
        // The instruction, content and legend are joined by blank lines, the box having no
        // separate places for them.
        EXPECT_EQ(boxSeen.text, Texts()[0] + L"\n\n" + Texts()[1] + L"\n\n" + Texts()[5]);
        EXPECT_EQ(answer.choice, c.choice) << c.answer;
        // An answer of 0 from the box reads as not shown, with remind later as the choice.
        EXPECT_EQ(answer.shown, c.shown) << c.answer;
    }
}

TEST(WindowsComctl, TheTaskDialogIsFoundInComctl32AtRunTime) {
    // The look-up the notice makes (the function itself is not called: it would open a window).
    HMODULE library = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(GetProcAddress(library, "TaskDialogIndirect"), nullptr);
    // UTF-8 is widened to UTF-16, and the invalid byte at the end becomes U+FFFD instead of
    // failing the whole text.
    EXPECT_EQ(MivoOs::ToPlatformText("za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xFF"),
              L"za\u017c\u00f3\u0142\u0107 \uFFFD");
}

// ---- the add-on's update check, end to end -----------------------------------------------------------

class WindowsUpdateCheck : public WindowsUpdateNotice {
protected:
    void SetUp() override {
        // The base SetUp installs the recorders first, so the check's dialogs never open a window.
        WindowsUpdateNotice::SetUp();
        // A failure here stops the test before any request is made.
        ASSERT_TRUE(ServiceControl::Available()) << "run inside service/in-service-namespace";
        ASSERT_TRUE(service.Reset());
        // CreateDirectoryA makes one level at a time, so Mivo is made before ArchiCAD beneath it.
        ASSERT_TRUE(CreateDirectoryA((data.Path() + "\\Mivo").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(Folder().c_str(), nullptr));
        // Removing any earlier log means the wait below can only see an address this test opens.
        std::remove(MivoWinTest::GetEnv("MIVO_BROWSER_LOG").c_str());
    }

    // The same layout the data folder has under LOCALAPPDATA.
    std::string Folder() const { return data.Path() + "\\Mivo\\ArchiCAD"; }
    std::string Log() { return ReadFile(Folder() + "\\debug.log"); }

    void OfferVersion() {
        // Queues one answer for the version path: an update to 1.2.0 with a download address and
        // release notes.
        ASSERT_TRUE(service.Queue(
            R"({"path":"/api/plugin/version","status":200,"body":"{\"update_available\":true,\"version\":\"1.2.0\",)"
            R"(\"download_url\":\"https://www.mivo.test/download?v=1.2.0\",\"release_notes\":\"Szybciej\"}"})"));
    }

    // Declared before localAppData, which reads its path, since members are built in declaration
    // order.
    TempDir data;
    ScopedEnv localAppData{"LOCALAPPDATA", data.Path()};
    ServiceControl service;
};

TEST_F(WindowsUpdateCheck, DownloadOpensTheServicesPageInTheSystemBrowser) {
    OfferVersion();
    taskButton = 101;
    // "pl" selects the notice texts in that language; the release notes follow the version line in
    // the content.
    RunUpdateCheck("pl");
    ASSERT_TRUE(taskSeen.called) << Log();
    EXPECT_EQ(taskSeen.instruction, L"Dost\u0119pna nowa wersja wtyczki Mivo: 1.2.0");
    EXPECT_EQ(taskSeen.content, L"Masz wersj\u0119 1.0.0.\n\nSzybciej");
    ASSERT_EQ(taskSeen.buttons.size(), 3u);
    EXPECT_EQ(taskSeen.buttons[0].text,
              L"Pobierz now\u0105 wersj\u0119\nOtworzy stron\u0119 pobierania w przegl\u0105darce");
    EXPECT_EQ(taskSeen.title, L"Mivo");

    // Wine's browser launcher hands the address to xdg-open a moment later.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Polls every 100 ms for up to 15 s until the launcher has written the address; the check
    // after the loop fails if nothing came.
    while (ReadFile(MivoWinTest::GetEnv("MIVO_BROWSER_LOG")).empty() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // One line: the response's download address followed by a line feed.
    EXPECT_EQ(ReadFile(MivoWinTest::GetEnv("MIVO_BROWSER_LOG")), "https://www.mivo.test/download?v=1.2.0\n");
    const std::string log = Log();
    EXPECT_NE(log.find("update: available 1.2.0"), std::string::npos) << log;
    EXPECT_NE(log.find("update: opened download url"), std::string::npos) << log;
    // The check leaves lastupdatecheck.txt behind, the throttle that keeps it from running again
    // at once.
    EXPECT_TRUE(FileExists(Folder() + "\\lastupdatecheck.txt"));
}

TEST_F(WindowsUpdateCheck, SkipAndRemindLaterAreKeptInTheDataFolder) {
    OfferVersion();
    // 103 is skip this version.
    taskButton = 103;
    RunUpdateCheck("en");
    ASSERT_TRUE(taskSeen.called) << Log();
    EXPECT_EQ(taskSeen.instruction, L"A new version of the Mivo plugin is available: 1.2.0");
    // The skipped version is stored as plain text with no line end.
    EXPECT_EQ(ReadFile(Folder() + "\\skipped_version.txt"), "1.2.0");
    EXPECT_NE(Log().find("update: skipped version 1.2.0"), std::string::npos);

    // The same version again (a day later): no notice.
    ASSERT_TRUE(DeleteFileA((Folder() + "\\lastupdatecheck.txt").c_str()));
    OfferVersion();
    taskSeen = TaskDialogRecord{};
    RunUpdateCheck("en");
    // The service offers 1.2.0 again, which matches the stored skipped version, so no notice
    // appears.
    EXPECT_FALSE(taskSeen.called);

    // A newer one, answered through the message box (no task dialog): No is remind later.
    ASSERT_TRUE(DeleteFileA((Folder() + "\\lastupdatecheck.txt").c_str()));
    // A newer version, 1.3.0, this time without release notes.
    ASSERT_TRUE(service.Queue(
        R"({"path":"/api/plugin/version","status":200,)"
        R"("body":"{\"update_available\":true,\"version\":\"1.3.0\",\"download_url\":\"https://www.mivo.test/d\"}"})"));
    // Marks the task dialog missing, so the message box asks.
    Use(true);
    boxAnswer = IDNO;
    RunUpdateCheck("es");
    ASSERT_TRUE(boxSeen.called) << Log();
    EXPECT_EQ(boxSeen.type, 0x50043u);
    // rfind from position 0 tests a prefix: the text must start with the Spanish instruction and a
    // blank line.
    EXPECT_EQ(boxSeen.text.rfind(L"Hay una nueva versi\u00f3n del complemento Mivo: 1.3.0\n\n", 0), 0u);
    EXPECT_FALSE(FileExists(Folder() + "\\lastupdatecheck.txt")) << "remind later clears the throttle";
    EXPECT_NE(Log().find("update: remind later (throttle cleared)"), std::string::npos);
    // Remind later leaves the earlier skipped version as it was.
    EXPECT_EQ(ReadFile(Folder() + "\\skipped_version.txt"), "1.2.0");
}

} // namespace
