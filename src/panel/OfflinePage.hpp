#pragma once
// The small page the panel shows when the service does not answer: a heading, a message and a
// button that asks the add-on, through the page object, to try again.

#include <string>

// The whole document for a language code ("pl", "es", "it"; anything else gives English).
std::string OfflinePageDocument(const std::string& language);

// Writes the document to <temporary folder>/mivo_panel/offline.html in the user's private temporary
// folder, replacing what was there. Answers the file's path, or empty when it could not be written
// (no private temporary folder to be had included).
std::string WriteOfflinePage(const std::string& language);
