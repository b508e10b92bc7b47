/*
 * Writes new contents into a temporary file beside the target, then moves that file over the
 * target, so the target changes only at the final move. On any failure the temporary file is
 * deleted, false is returned, and why (when given) gets a message with the system error code.
 */
#include "os/SafeReplace.hpp"

#include <windows.h>

#include <cstdio>

#include "os/windows/TextConversion.hpp"

namespace MivoOs {

namespace {
// GetLastError is read here, so each call comes straight after the failing system call, before
// anything else can change it.
void Tell(std::string* why, const std::string& text) {
    if (why != nullptr) *why = text + " (error " + std::to_string(GetLastError()) + ")";
}
} // namespace

bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* why) {
    // Wide names: the path the user chose may hold characters the ANSI code page lacks.
    const std::wstring target = WideFromUtf8(path);
    wchar_t suffix[48];
    // For example, process 1234 and thread 5678 give ".1234.5678.tmp", so two threads saving the
    // same target never share a temporary file.
    std::swprintf(suffix, 48, L".%lu.%lu.tmp", GetCurrentProcessId(), GetCurrentThreadId());
    const std::wstring temp = target + suffix;

    HANDLE file =
        CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Tell(why, "cannot create a file beside " + path);
        return false;
    }
    bool written = true;
    for (std::size_t at = 0; written && at < bytes.size();) {
        // WriteFile takes a DWORD count, so at most 1 GiB goes per call; 3 GiB takes three writes,
        // and a short write ends the loop.
        const DWORD step =
            static_cast<DWORD>(bytes.size() - at < (1u << 30) ? bytes.size() - at : (1u << 30));
        DWORD put = 0;
        written = WriteFile(file, bytes.data() + at, step, &put, nullptr) && put == step;
        at += put;
    }
    if (!written) Tell(why, "cannot write " + path);
    // A failed close is reported only when the writes went through, so an earlier message is kept.
    if (!CloseHandle(file) && written) {
        Tell(why, "cannot write " + path);
        written = false;
    }
    if (written &&
        !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Tell(why, "cannot replace " + path);
        written = false;
    }
    if (!written) DeleteFileW(temp.c_str());
    return written;
}

} // namespace MivoOs
