#pragma once
// The add-on's per-user folder: <base>/Mivo/ArchiCAD.

#include <string>

// The folder, or empty when the environment names no per-user base. The language file and the
// update-check files live here only; without a base they are neither read nor written.
std::string DataFolder();

// The folder the debug log and the token store use: like DataFolder, but under the current
// directory ("./Mivo/ArchiCAD") when the environment names no base.
std::string DataFolderOrCurrent();

// Creates <base>/Mivo and then <base>/Mivo/ArchiCAD for the folder DataFolderOrCurrent names;
// failures (an existing folder above all) are ignored.
void EnsureDataFolder();

// Joins a folder and a file name with the platform's separator.
std::string PathInFolder(const std::string& folder, const char* fileName);
