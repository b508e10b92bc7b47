#pragma once
// Sign-in through the system browser, run on a worker thread of its own.

#include <atomic>

// True while a sign-in thread started by the menu runs; at most one runs at a time.
extern std::atomic<bool> LoginInProgress;

// Runs one sign-in flow to its end; true when a token was stored.
bool RunDeviceLogin();
