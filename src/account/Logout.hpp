#pragma once
// Signing out: the service is told to revoke the stored token, and the token files go whatever it
// answered, so the add-on is always signed out locally afterwards.

// Revokes the stored token at the service (when there is a valid one) and removes the token files.
// Runs on the main thread and blocks for up to 8 seconds while the service answers.
void PerformLogout();
