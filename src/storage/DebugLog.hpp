#pragma once
// The add-on's one diagnostic log, "debug.log" in the data folder. Callable from any thread.

#include "GS/UniString.hpp"

// Appends "[<seconds since epoch>] <message>\n". A log grown past 1 MiB is emptied first.
// A line that cannot be written is dropped without a trace.
void DebugLog(const GS::UniString& message);

// The file DebugLog writes to.
std::string DebugLogPath();

constexpr long kDebugLogLimit = 1048576;
