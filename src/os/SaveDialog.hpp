#pragma once
// The system's Save dialog: the user picks where a file goes. Modal; main thread only.

#include <optional>
#include <string>
#include <vector>

namespace MivoOs {

// One entry of the dialog's file type list, e.g. {"PNG Image", "*.png"}.
struct SaveDialogFilter {
    std::string label;
    std::string pattern;
};

struct SaveDialogRequest {
    std::string defaultName;               // the file name proposed (cut to what the dialog can hold)
    std::vector<SaveDialogFilter> filters; // in the order shown; the first is selected
    std::string defaultExtension;          // without the dot; added when the chosen name has none
    bool promptOverwrite = true;           // ask before an existing file is chosen
};

// Shows the dialog (no owner window, the system's title and starting folder) and answers the full
// path the user chose, UTF-8, or nothing when the user cancelled. When the dialog could not be shown
// at all, also nothing, and `whyNotShown` (when given) says why in a few words.
std::optional<std::string> ShowSaveDialog(const SaveDialogRequest& request,
                                          std::string* whyNotShown = nullptr);

} // namespace MivoOs
