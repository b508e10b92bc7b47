#pragma once
// The add-on's check for a newer version of itself: once per process, in the background, at most
// once a day per successful check; a notice offers Download, Remind me later or Skip this version.

#include <atomic>
#include <string>

#include "GS/UniString.hpp"

// Set by the first StartUpdateCheck of the process and never cleared.
extern std::atomic<bool> UpdateCheckStarted;

// The first call starts RunUpdateCheck on a detached thread with its own copy of the language;
// every later call does nothing. Never waits.
void StartUpdateCheck(const GS::UniString& language);

// One check, on the calling thread: asks the service (unless a check succeeded less than a day ago),
// shows the notice when it offers a version the user has not skipped, and acts on the choice. The
// notice is in the language given (a code, UTF-8).
void RunUpdateCheck(const std::string& language);
