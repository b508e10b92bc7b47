// The update notice: TaskDialogIndirect, looked up in "comctl32.dll" at run time (the module loads
// where it is missing), with MessageBoxW as the fallback. Both go through the dialog indirection.

#include "os/UpdateNotice.hpp"

#include "os/windows/DialogFunctions.hpp"
#include "os/windows/TextConversion.hpp"

namespace MivoOs {

static_assert(sizeof(TASKDIALOGCONFIG) == 160, "the packed 64-bit task dialog configuration");

namespace {

constexpr int kDownloadButton = 101;
constexpr int kRemindButton = 102;
constexpr int kSkipButton = 103;

TaskDialogIndirectFunction FindTaskDialog(const DialogFunctions& functions) {
    if (functions.taskDialogMissing) return nullptr;
    if (functions.taskDialogIndirect != nullptr) return functions.taskDialogIndirect;
    // Never released: the notice may be shown again in this process.
    HMODULE library = LoadLibraryW(L"comctl32.dll");
    if (library == nullptr) return nullptr;
    return reinterpret_cast<TaskDialogIndirectFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "TaskDialogIndirect")));
}

} // namespace

PlatformText ToPlatformText(const std::string& utf8) {
    return WideFromUtf8(utf8);
}

UpdateNoticeAnswer ShowUpdateNotice(const UpdateNoticeTexts& texts) {
    const DialogFunctions functions = DialogFunctionsInUse();
    if (const TaskDialogIndirectFunction taskDialog = FindTaskDialog(functions)) {
        TASKDIALOG_BUTTON buttons[3] = {{kDownloadButton, texts[2].c_str()},
                                        {kRemindButton, texts[3].c_str()},
                                        {kSkipButton, texts[4].c_str()}};
        TASKDIALOGCONFIG config;
        ZeroMemory(&config, sizeof config);
        config.cbSize = sizeof config;
        config.hwndParent = nullptr;
        config.hInstance = nullptr;
        // 0x1018: Escape and the close box cancel, the buttons are command links, placed by no window.
        config.dwFlags =
            TDF_ALLOW_DIALOG_CANCELLATION | TDF_USE_COMMAND_LINKS | TDF_POSITION_RELATIVE_TO_WINDOW;
        config.dwCommonButtons = 0;
        config.pszWindowTitle = L"Mivo";
        config.pszMainIcon = TD_INFORMATION_ICON;
        config.pszMainInstruction = texts[0].c_str();
        config.pszContent = texts[1].c_str();
        config.cButtons = 3;
        config.pButtons = buttons;
        config.nDefaultButton = kDownloadButton;
        int button = 0;
        if (SUCCEEDED(taskDialog(&config, &button, nullptr, nullptr))) {
            UpdateNoticeAnswer answer;
            answer.shown = true;
            answer.choice = button == kDownloadButton ? UpdateChoice::Download
                            : button == kSkipButton   ? UpdateChoice::SkipVersion
                                                      : UpdateChoice::RemindLater;
            return answer;
        }
    }

    const std::wstring text = texts[0] + L"\n\n" + texts[1] + L"\n\n" + texts[5];
    const MessageBoxFunction messageBox =
        functions.messageBox != nullptr ? functions.messageBox : &MessageBoxW;
    // 0x50043: Yes/No/Cancel, the information icon, brought to the front and kept on top.
    const int result = messageBox(nullptr, text.c_str(), L"Mivo",
                                  MB_YESNOCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST);
    UpdateNoticeAnswer answer;
    answer.shown = result != 0;
    answer.choice = result == IDYES      ? UpdateChoice::Download
                    : result == IDCANCEL ? UpdateChoice::SkipVersion
                                         : UpdateChoice::RemindLater;
    return answer;
}

} // namespace MivoOs
