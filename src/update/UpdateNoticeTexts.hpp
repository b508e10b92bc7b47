#pragma once
// The update notice's six texts in the user's language.

#include <string>

#include "os/UpdateNotice.hpp"

// language: a language code ("pl", "es" and "it" have their own texts, anything else is English);
// version and notes: UTF-8 as the service sent them. [0] names the new version, [1] the installed one
// followed, when there are notes, by an empty line and the notes.
MivoOs::UpdateNoticeTexts BuildUpdateNoticeTexts(const std::string& language, const std::string& version,
                                                 const std::string& notes);
