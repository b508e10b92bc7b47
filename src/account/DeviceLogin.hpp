#pragma once
// Sign-in through the system browser, run on a worker thread of its own: the service opens a
// sign-in request, the browser shows its page, and the flow polls until the person approves there.

#include <atomic>
#include <chrono>

// True while a sign-in thread started by the menu runs; at most one runs at a time.
extern std::atomic<bool> LoginInProgress;

// Starts a sign-in flow on a detached thread of its own, unless one runs already; the thread clears
// LoginInProgress when the flow ends. When no thread can be started the flag is cleared again at once
// (so a later try can start one) and the failure is logged. True when a thread was started.
bool StartDeviceLogin();

// The wait before each poll.
constexpr std::chrono::milliseconds kLoginPollWait = std::chrono::seconds(5);

// Runs one sign-in flow to its end; true when a token was stored. Every step goes to the debug log.
// pollWait is the wait before each poll; only tests shorten it, the poll counter still counts 5 per
// poll and the flow still gives up after 60 polls.
bool RunDeviceLogin(std::chrono::milliseconds pollWait = kLoginPollWait);
