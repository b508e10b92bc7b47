#include "account/TokenStore.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "net/MivoHttp.hpp"
#include "os/DataProtection.hpp"
#include "os/Files.hpp"
#include "storage/DataFolder.hpp"

namespace {

// Binds the sealed token to this use, so no other sealed blob of the user can pass for it.
const char kTokenEntropy[] = "VOVizavu.Mivo.token.v1";
constexpr std::int64_t kSecondsPerDay = 86400;

std::string TokenEntropy() {
    return std::string(kTokenEntropy, sizeof kTokenEntropy - 1);
}

// The whole file, or empty when it does not open or holds nothing.
std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size > 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            bytes.resize(static_cast<std::size_t>(size));
            bytes.resize(std::fread(&bytes[0], 1, bytes.size(), file));
        }
    }
    std::fclose(file);
    return bytes;
}

// Leading white space, an optional sign, then decimal digits up to the first other character;
// 0 without digits. Out-of-range text saturates instead of being undefined.
std::int64_t ParseExpiry(const std::string& text) {
    return static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

} // namespace

std::string TokenFolderPath() {
    return DataFolderOrCurrent();
}

std::string TokenDataPath() {
    return PathInFolder(TokenFolderPath(), "token.dat");
}

std::string TokenExpiryPath() {
    return PathInFolder(TokenFolderPath(), "token.exp");
}

void EnsureTokenFolder() {
    // Without a per-user base the files go under the current directory only if the folder is there.
    if (!MivoOs::UserDataBase().empty()) EnsureDataFolder();
}

bool WriteWholeFile(const std::string& path, const void* bytes, std::size_t count) {
    // The token's files are for this user only, whatever the folder's mode or the umask.
    return MivoOs::WriteWholeFile(path, std::string_view(static_cast<const char*>(bytes), count));
}

GS::UniString LoadToken() {
    const std::string expiryText = ReadWholeFile(TokenExpiryPath());
    if (!expiryText.empty()) {
        const std::int64_t expiry = ParseExpiry(expiryText);
        if (expiry > 0 && MivoOs::NowSeconds() >= expiry) return GS::UniString(); // files stay
    }
    const std::string blob = ReadWholeFile(TokenDataPath());
    if (blob.empty()) return GS::UniString();
    std::string plain;
    if (!MivoOs::UnprotectData(blob, TokenEntropy(), plain) || plain.empty()) return GS::UniString();
    return GS::UniString(std::move(plain));
}

void SaveToken(const GS::UniString& token, std::int32_t validDays) {
    const std::string bytes = ToUtf8(token);
    if (bytes.empty()) {
        ClearToken();
        return;
    }
    std::string blob;
    if (!MivoOs::ProtectData(bytes, TokenEntropy(), blob)) return; // old files stay as they were
    EnsureTokenFolder();
    WriteWholeFile(TokenDataPath(), blob.data(), blob.size());

    // The clock is read after the token is on disk, so the expiry never precedes the write.
    const std::int64_t expiry = MivoOs::NowSeconds() + static_cast<std::int64_t>(validDays) * kSecondsPerDay;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(expiry));
    WriteWholeFile(TokenExpiryPath(), text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

void ClearToken() {
    MivoOs::RemoveFile(TokenDataPath());
    MivoOs::RemoveFile(TokenExpiryPath());
}

bool IsLoggedIn() {
    return !LoadToken().IsEmpty();
}
