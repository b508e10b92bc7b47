#pragma once
// The notice that offers a newer version of the add-on: a window of its own (no owner) with three
// choices, shown from a worker thread and waited for there.

#include <array>
#include <string>

namespace MivoOs {

// Text in the form the platform's dialogs take: UTF-16 on Windows, UTF-8 elsewhere.
#ifdef _WIN32
using PlatformText = std::wstring;
#else
using PlatformText = std::string;
#endif

// UTF-8 bytes as platform text; byte sequences that are not UTF-8 become U+FFFD.
PlatformText ToPlatformText(const std::string& utf8);

enum class UpdateChoice { Download = 1, RemindLater = 2, SkipVersion = 3 };

// [0] main instruction, [1] content, [2] download, [3] remind, [4] skip (each command, a line feed,
// and its note line), [5] the legend that maps the three commands onto a plain Yes/No/Cancel box.
using UpdateNoticeTexts = std::array<PlatformText, 6>;

struct UpdateNoticeAnswer {
    UpdateChoice choice = UpdateChoice::RemindLater;
    // False when this session has no way to show the notice at all (no dialog program, no display,
    // the dialog failed to appear); the choice is then RemindLater.
    bool shown = false;
};

// Shows the notice and waits for the person. Escape or the close box answers RemindLater.
UpdateNoticeAnswer ShowUpdateNotice(const UpdateNoticeTexts& texts);

} // namespace MivoOs
