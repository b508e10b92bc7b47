#include "os/DataProtection.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "os/posix/ReplaceThroughTemporary.hpp"

// Blob layout, version 1:
//   byte 0       format version (1)
//   bytes 1..24  random XChaCha20-Poly1305 nonce
//   the rest     ciphertext followed by its 16-byte tag
// The associated data is the version byte followed by the caller's entropy, so a blob opens only
// under the same key, with the same entropy, in the format it was made in.
//
// The key is 32 random bytes in "<config>/Mivo/protection.key", where <config> is XDG_CONFIG_HOME
// or else $HOME/.config. The folder is made 0700 and the file 0600; a key file that is not a
// regular file owned by this user, is readable by others, or has the wrong size is not used.

namespace MivoOs {

namespace {

constexpr unsigned char kBlobVersion = 1;
constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kHeaderBytes = 1 + kNonceBytes;
const char kKeyFileName[] = "protection.key";

// Wipes the key when it goes out of scope, whatever way the caller leaves.
struct KeyBytes {
    unsigned char bytes[kKeyBytes];
    ~KeyBytes() { sodium_memzero(bytes, sizeof bytes); }
};

std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string ConfigBase() {
    // XDG asks to ignore a relative XDG_CONFIG_HOME.
    const std::string xdg = EnvOrEmpty("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg.front() == '/') return xdg;
    const std::string home = EnvOrEmpty("HOME");
    return home.empty() ? std::string() : home + "/.config";
}

std::string KeyFolder() {
    const std::string base = ConfigBase();
    return base.empty() ? std::string() : base + "/Mivo";
}

// Makes a user-only folder; an existing folder is fine.
bool EnsurePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return ::chmod(path.c_str(), 0700) == 0;
    if (errno != EEXIST) return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ReadAll(int fd, unsigned char* out, std::size_t count) {
    while (count > 0) {
        const ssize_t got = ::read(fd, out, count);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

// Reads the key; false when the file is missing or not one this user alone could have made.
bool LoadKey(const std::string& path, KeyBytes& key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool usable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                        (info.st_mode & 077) == 0 && info.st_size == static_cast<off_t>(kKeyBytes);
    const bool read = usable && ReadAll(fd, key.bytes, kKeyBytes);
    ::close(fd);
    return read;
}

// Writes a fresh key beside the final name and links it into place, so that a reader never sees
// half a key and two processes racing to create it end up sharing the one that landed first.
bool CreateKey(const std::string& folder, const std::string& path, KeyBytes& key) {
    crypto_aead_xchacha20poly1305_ietf_keygen(key.bytes);
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", randombytes_random(), randombytes_random());
    const std::string temp = folder + "/." + kKeyFileName + "." + suffix;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written =
        ::fchmod(fd, 0600) == 0 &&
        WriteAll(fd, std::string_view(reinterpret_cast<const char*>(key.bytes), kKeyBytes)) &&
        ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temp.c_str());
        return false;
    }
    const int linked = ::link(temp.c_str(), path.c_str());
    const int linkError = errno;
    ::unlink(temp.c_str());
    if (linked == 0) return true;
    // Someone else's key landed first: use theirs, so that both sealed blobs stay readable.
    if (linkError == EEXIST) return LoadKey(path, key);
    return false;
}

bool EnsureKey(KeyBytes& key) {
    const std::string base = ConfigBase();
    if (base.empty()) return false;
    const std::string folder = KeyFolder();
    const std::string path = folder + "/" + kKeyFileName;
    if (LoadKey(path, key)) return true;
    if (::access(path.c_str(), F_OK) == 0) return false; // present but unusable: never replace it
    if (!EnsurePrivateFolder(base) || !EnsurePrivateFolder(folder)) return false;
    return CreateKey(folder, path, key);
}

std::string AssociatedData(const std::string& entropy) {
    std::string ad;
    ad.reserve(1 + entropy.size());
    ad += static_cast<char>(kBlobVersion);
    ad += entropy;
    return ad;
}

const unsigned char* Bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

} // namespace

std::string DataProtectionKeyPath() {
    const std::string folder = KeyFolder();
    return folder.empty() ? std::string() : folder + "/" + kKeyFileName;
}

bool ProtectData(const std::string& plain, const std::string& entropy, std::string& blob) {
    if (sodium_init() < 0) return false;
    KeyBytes key;
    if (!EnsureKey(key)) return false;

    std::string sealed(kHeaderBytes + plain.size() + kTagBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(&sealed[0]);
    out[0] = kBlobVersion;
    randombytes_buf(out + 1, kNonceBytes);
    const std::string ad = AssociatedData(entropy);
    unsigned long long cipherBytes = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(out + kHeaderBytes, &cipherBytes, Bytes(plain),
                                                   plain.size(), Bytes(ad), ad.size(), nullptr, out + 1,
                                                   key.bytes) != 0)
        return false;
    sealed.resize(kHeaderBytes + static_cast<std::size_t>(cipherBytes));
    blob = std::move(sealed);
    return true;
}

bool UnprotectData(const std::string& blob, const std::string& entropy, std::string& plain) {
    if (blob.size() < kHeaderBytes + kTagBytes || Bytes(blob)[0] != kBlobVersion) return false;
    if (sodium_init() < 0) return false;
    KeyBytes key;
    // Opening never creates a key: without one there is nothing this user sealed.
    const std::string path = DataProtectionKeyPath();
    if (path.empty() || !LoadKey(path, key)) return false;

    const std::size_t cipherBytes = blob.size() - kHeaderBytes;
    std::string opened(cipherBytes - kTagBytes, '\0');
    const std::string ad = AssociatedData(entropy);
    unsigned long long openedBytes = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(&opened[0]), &openedBytes,
                                                   nullptr, Bytes(blob) + kHeaderBytes, cipherBytes,
                                                   Bytes(ad), ad.size(), Bytes(blob) + 1, key.bytes) != 0)
        return false;
    opened.resize(static_cast<std::size_t>(openedBytes));
    plain = std::move(opened);
    return true;
}

} // namespace MivoOs
