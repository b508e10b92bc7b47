#pragma once
// The host's Unicode string. It keeps its text as UTF-8, so the add-on's UTF-8 traffic (HTTP bodies,
// files, megabytes of Base64) passes through without conversion; moving a std::string in or out costs
// no copy. It holds Unicode text only: bytes that are not UTF-8 are read as U+FFFD, one for each
// maximal invalid part, wherever bytes come in (construction, Append, +=).

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace GS {

class UniString {
public:
    // A read-only view of the UTF-8 text; valid while the string lives and is not changed.
    class CStr {
    public:
        const char* Get() const { return text; }
        std::size_t GetLength() const { return length; }
        operator const char*() const { return text; }

    private:
        friend class UniString;
        CStr(const char* t, std::size_t n) : text(t), length(n) {}
        const char* text;
        std::size_t length;
    };

    UniString() = default;
    UniString(const char* utf8);
    UniString(const char* utf8, std::size_t byteCount);
    explicit UniString(std::string_view utf8);
    explicit UniString(const std::string& utf8);
    explicit UniString(std::string&& utf8);

    CStr ToCStr() const { return CStr(text.c_str(), text.size()); }
    const std::string& Utf8() const { return text; }
    // Hands the UTF-8 bytes over to the caller; the string is left empty.
    std::string ReleaseUtf8() noexcept;

    bool IsEmpty() const { return text.empty(); }
    // Length in UTF-16 code units, as the host counts characters.
    std::size_t GetLength() const;
    std::size_t GetByteLength() const { return text.size(); }
    void Clear() { text.clear(); }

    bool BeginsWith(const UniString& prefix) const;
    bool EndsWith(const UniString& suffix) const;
    UniString ToLowerCase() const;

    UniString& Append(const UniString& other);
    UniString& Append(const char* utf8, std::size_t byteCount);
    UniString& operator+=(const UniString& other) { return Append(other); }
    UniString& operator+=(const char* utf8);

    bool operator==(const UniString& other) const { return text == other.text; }
    bool operator!=(const UniString& other) const { return text != other.text; }
    bool operator==(const char* utf8) const;
    bool operator!=(const char* utf8) const { return !(*this == utf8); }
    bool operator<(const UniString& other) const { return text < other.text; }

private:
    friend struct UniStringAccess;
    struct CheckedUtf8 {};
    UniString(std::string&& utf8, CheckedUtf8) noexcept : text(std::move(utf8)) {}

    std::string text;
};

UniString operator+(const UniString& a, const UniString& b);
UniString operator+(UniString&& a, const UniString& b);
UniString operator+(const UniString& a, const char* b);
UniString operator+(UniString&& a, const char* b);
UniString operator+(const char* a, const UniString& b);

} // namespace GS
