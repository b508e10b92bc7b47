// Windows data protection (DPAPI) under the current Windows user: the system keeps the key.

#include "os/DataProtection.hpp"

#include <windows.h>

#include <dpapi.h>

namespace MivoOs {

namespace {

DATA_BLOB BlobOf(const std::string& bytes) {
    DATA_BLOB blob;
    blob.cbData = static_cast<DWORD>(bytes.size());
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    return blob;
}

// Copies the system's output buffer and gives it back.
std::string TakeBlob(DATA_BLOB& out) {
    std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return bytes;
}

} // namespace

std::string DataProtectionKeyPath() {
    return std::string(); // the system holds the user's key; there is no file of ours
}

bool ProtectData(const std::string& plain, const std::string& entropy, std::string& blob) {
    DATA_BLOB in = BlobOf(plain);
    DATA_BLOB extra = BlobOf(entropy);
    DATA_BLOB out{};
    // Only this Windows user can open it again (no local-machine flag), and never with a prompt.
    if (!CryptProtectData(&in, L"Mivo", &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    blob = TakeBlob(out);
    return true;
}

bool UnprotectData(const std::string& blob, const std::string& entropy, std::string& plain) {
    DATA_BLOB in = BlobOf(blob);
    DATA_BLOB extra = BlobOf(entropy);
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    plain = TakeBlob(out);
    return true;
}

} // namespace MivoOs
