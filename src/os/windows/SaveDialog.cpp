// The common Save dialog, GetSaveFileNameA, through the dialog indirection (DialogFunctions.hpp).

#include "os/SaveDialog.hpp"

#include <cstring>

#include "os/windows/DialogFunctions.hpp"
#include "os/windows/TextConversion.hpp"

namespace MivoOs {

static_assert(sizeof(OPENFILENAMEA) == 152, "the 64-bit record of the common dialog");

std::optional<std::string> ShowSaveDialog(const SaveDialogRequest& request, std::string* whyNotShown) {
    // "label\0pattern\0" for each entry, then one more NUL.
    std::string filter;
    for (const SaveDialogFilter& entry : request.filters) {
        filter += AnsiFromUtf8(entry.label);
        filter += '\0';
        filter += AnsiFromUtf8(entry.pattern);
        filter += '\0';
    }
    filter += '\0';

    // The proposed name, cut to fit the buffer with its terminator.
    char file[MAX_PATH] = {};
    const std::string name = AnsiFromUtf8(request.defaultName);
    std::memcpy(file, name.data(), name.size() < sizeof file - 1 ? name.size() : sizeof file - 1);
    const std::string extension = AnsiFromUtf8(request.defaultExtension);

    OPENFILENAMEA record;
    std::memset(&record, 0, sizeof record);
    record.lStructSize = sizeof record;
    record.hwndOwner = nullptr;
    record.lpstrFilter = filter.c_str();
    record.nFilterIndex = 1;
    record.lpstrFile = file;
    record.nMaxFile = sizeof file;
    record.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    // 0x80A with the overwrite question: OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST.
    record.Flags = (request.promptOverwrite ? OFN_OVERWRITEPROMPT : 0) | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;

    const DialogFunctions functions = DialogFunctionsInUse();
    const GetSaveFileNameFunction show =
        functions.getSaveFileName != nullptr ? functions.getSaveFileName : &GetSaveFileNameA;
    if (!show(&record)) {
        // Zero: the user cancelled; anything else: the dialog could not be shown.
        const DWORD error = functions.getSaveFileName != nullptr ? 0 : CommDlgExtendedError();
        if (error != 0 && whyNotShown != nullptr)
            *whyNotShown = "GetSaveFileNameA failed (" + std::to_string(error) + ")";
        return std::nullopt;
    }
    file[sizeof file - 1] = '\0';
    if (file[0] == '\0') return std::nullopt;
    return Utf8FromAnsi(file);
}

} // namespace MivoOs
