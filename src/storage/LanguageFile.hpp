#pragma once
// The user's interface language, kept in "lang.txt" in the data folder.

#include <string>

#include "GS/UniString.hpp"

// The file's path, or empty when there is no data folder (the language is then never stored).
std::string LanguageFilePath();

// "en", "pl", "es" or "it"; "en" whenever the file is missing, unreadable or holds anything else.
GS::UniString ReadLanguage();

// Stores the code as it is (callers pass one of the four); nothing happens when it cannot be written.
// Does not create the data folder.
void WriteLanguage(const GS::UniString& language);

// True for exactly "en", "pl", "es" and "it".
bool IsLanguageCode(const GS::UniString& code);
