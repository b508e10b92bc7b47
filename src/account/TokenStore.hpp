#pragma once
// The stored access token.

#include "GS/UniString.hpp"

// The stored token, or empty when there is none or it has expired.
GS::UniString LoadToken();

// True when LoadToken gives a non-empty token.
bool IsLoggedIn();
