#include "os/UpdateNotice.hpp"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <vector>

#include "os/posix/ChildProcess.hpp"

// The notice is zenity's question box: the window title, the text (instruction, content, and the three
// commands with their notes), OK for Download, Cancel for Remind me later, an extra button for Skip.
// OK exits 0; Cancel, Escape and the close box exit 1 without output; the extra button prints its own
// label and exits 1; a timeout exits 5.

namespace MivoOs {
namespace {

const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD
const char kEllipsis[] = "\xE2\x80\xA6";    // U+2026

// The content is cut so that the box stays on the screen with its buttons and its text fits one
// command-line argument; what is cut is marked with an ellipsis.
constexpr std::size_t kContentByteLimit = 4000;
constexpr std::size_t kContentLineLimit = 40;

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// How many bytes at s[i] form one character (valid) or the longest start of one that then breaks
// off (not valid, at least 1).
struct Sequence {
    std::size_t length;
    bool valid;
};

Sequence SequenceAt(const unsigned char* s, std::size_t n, std::size_t i) {
    const unsigned char c = s[i];
    if (c < 0x80) return {1, true};
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F; // nothing above U+10FFFF
    }
    if (length == 0) return {1, false};
    std::size_t taken = 1;
    for (; taken < length && i + taken < n; ++taken) {
        const unsigned char next = s[i + taken];
        if (taken == 1 ? (next < low || next > high) : !IsContinuation(next)) break;
    }
    return {taken, taken == length};
}

// A command-line argument cannot carry a NUL byte.
std::string WithoutNul(const PlatformText& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\0')
            out += kReplacement;
        else
            out += c;
    }
    return out;
}

std::string FitContent(const std::string& content) {
    std::size_t end = 0, lines = 1;
    while (end < content.size() && end < kContentByteLimit) {
        if (content[end] == '\n' && ++lines > kContentLineLimit) break;
        ++end;
    }
    if (end == content.size()) return content;
    while (end > 0 && IsContinuation(static_cast<unsigned char>(content[end])))
        --end; // not inside a character
    return content.substr(0, end) + kEllipsis;
}

// "Command: note" for a button text that holds the command, a line feed and its note.
std::string CommandWithNote(const std::string& buttonText) {
    const std::size_t lineEnd = buttonText.find('\n');
    if (lineEnd == std::string::npos) return buttonText;
    return buttonText.substr(0, lineEnd) + ": " + buttonText.substr(lineEnd + 1);
}

std::string CommandOnly(const std::string& buttonText) {
    return buttonText.substr(0, buttonText.find('\n'));
}

// zenity reads its arguments in the encoding of the locale its environment names and refuses text it
// cannot convert; ours is UTF-8, so a session without a UTF-8 locale gets one for the box.
std::vector<std::string> LocaleForUtf8Text() {
    locale_t fromEnvironment = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    bool utf8 = false;
    if (fromEnvironment != static_cast<locale_t>(0)) {
        const char* codeset = ::nl_langinfo_l(CODESET, fromEnvironment);
        utf8 =
            codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
        ::freelocale(fromEnvironment);
    }
    if (utf8) return {};
    return {"LC_ALL=C.UTF-8"};
}

} // namespace

PlatformText ToPlatformText(const std::string& utf8) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n;) {
        const Sequence sequence = SequenceAt(s, n, i);
        if (sequence.valid)
            out.append(utf8, i, sequence.length);
        else
            out += kReplacement; // once for each broken-off part, as the Windows converter does
        i += sequence.length;
    }
    return out;
}

UpdateNoticeAnswer ShowUpdateNotice(const UpdateNoticeTexts& texts) {
    UpdateNoticeAnswer answer;
    if (!HasDisplay()) return answer;

    const std::string skipLabel = WithoutNul(CommandOnly(texts[4]));
    const std::string text =
        WithoutNul(texts[0] + "\n\n" + FitContent(texts[1]) + "\n\n" + CommandWithNote(texts[2]) + "\n" +
                   CommandWithNote(texts[3]) + "\n" + CommandWithNote(texts[4]));
    // Every value in the "--option=value" form, so no text can be read as an option of its own;
    // --no-markup shows the service's release notes as they are written.
    const std::vector<std::string> argv = {"zenity",
                                           "--question",
                                           "--title=Mivo",
                                           "--icon-name=dialog-information",
                                           "--no-markup",
                                           "--text=" + text,
                                           "--ok-label=" + WithoutNul(CommandOnly(texts[2])),
                                           "--cancel-label=" + WithoutNul(CommandOnly(texts[3])),
                                           "--extra-button=" + skipLabel};
    const ChildOutcome outcome = RunChildProgramWithEnvironment(argv, LocaleForUtf8Text());
    if (!outcome.started) return answer;

    std::string output = outcome.output;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    switch (outcome.exitCode) {
    case 0:
        answer.choice = UpdateChoice::Download;
        break;
    case 1:
        if (output == skipLabel) answer.choice = UpdateChoice::SkipVersion;
        break;
    case 5: // timed out: nobody chose
        break;
    default: // the box did not come up (no usable display, a broken installation)
        return answer;
    }
    answer.shown = true;
    return answer;
}

} // namespace MivoOs
