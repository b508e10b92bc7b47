#pragma once
// Sealing small secrets to the current user: a blob that only this user can open again, and only
// with the same entropy that sealed it. The add-on stores its access token this way. Windows: the
// system's data protection (DPAPI); elsewhere a key of the user's own in a user-only file.

#include <string>

namespace MivoOs {

// Seals plain under the current user's key, binding entropy to it; false when no key can be had
// (no config folder, an unusable key file) or sealing fails. blob is written only on success.
bool ProtectData(const std::string& plain, const std::string& entropy, std::string& blob);

// Opens a blob made by ProtectData with the same entropy under the same user's key; false for a
// blob from another key, with other entropy, of another format, or altered in any byte. plain is
// written only on success.
bool UnprotectData(const std::string& blob, const std::string& entropy, std::string& plain);

// The file that holds the current user's key (it need not exist yet); empty when the environment
// names no config folder, and on Windows, where the system keeps the key.
std::string DataProtectionKeyPath();

} // namespace MivoOs
