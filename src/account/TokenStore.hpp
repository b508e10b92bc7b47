#pragma once
// The stored access token: two files in the data folder, "token.dat" (the token sealed to the
// current user) and "token.exp" (its expiry in seconds since the epoch, as decimal text). Nothing
// is kept in memory and nothing is locked; every call reads or writes the files in one go. No
// operation logs or reports a failure: callers see an empty token or files that were not written.

#include <cstddef>
#include <cstdint>
#include <string>

#include "GS/UniString.hpp"

// The stored token, or empty when there is none, it has expired, or it cannot be read or opened.
GS::UniString LoadToken();

// Stores the token, valid for validDays from now. An empty token removes both files instead.
void SaveToken(const GS::UniString& token, std::int32_t validDays);

// Removes both files; missing files are fine.
void ClearToken();

// True when LoadToken gives a non-empty token.
bool IsLoggedIn();

// The folder of the token files (the data folder, under the current directory without a base).
std::string TokenFolderPath();
std::string TokenDataPath();
std::string TokenExpiryPath();

// Creates the folder chain when the environment names a per-user base; nothing otherwise.
void EnsureTokenFolder();

// Writes the bytes as the whole file, readable and writable by the user only; false when it could
// not be written whole (the file is then as it was).
bool WriteWholeFile(const std::string& path, const void* bytes, std::size_t count);
