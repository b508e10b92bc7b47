#pragma once
// Saving the newest image result where the user chooses (the Save dialog).

#include <ctime>
#include <string>

#include "os/SaveDialog.hpp"

// "mivo-visualization-" + the local time as %Y-%m-%d_%H-%M-%S + "." + extension.
std::string DefaultResultFileName(std::time_t when, const std::string& extension);

// The dialog for a file of that extension: its own type first, then all files.
MivoOs::SaveDialogRequest ResultSaveDialogRequest(const std::string& defaultName,
                                                  const std::string& extension);
