#include "update/UpdateCheck.hpp"

// Interim: the update check arrives with its own work item.
void StartUpdateCheck(const GS::UniString&) {}
