#pragma once
// Small helpers for the Windows tests: a private folder per test, environment variables set for the
// length of a test (the C runtime's and the process's, which the add-on and the system read), and
// whole-file reads and writes.

#include <string>

namespace MivoWinTest {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; } // without a trailing "\"
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// Sets (or, with an empty value, removes) a variable and restores the old state at the end.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

void SetEnv(const std::string& name, const std::string& value); // empty value: remove
std::string GetEnv(const std::string& name);

bool FileExists(const std::string& path);
std::string ReadFile(const std::string& path); // empty when missing
bool WriteFile(const std::string& path, const std::string& bytes);

// Bytes that are not text: every byte value, in a pattern that repeats only every 251 bytes.
std::string PatternBytes(std::size_t count, unsigned seed = 1);

} // namespace MivoWinTest
