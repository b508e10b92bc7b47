#pragma once
// The one short message the page shows for a failed answer of the service.

#include "GS/UniString.hpp"

// The service's "error" text (a string, or the "message" of an object), else "HTTP " + status.
GS::UniString ErrorTextFromResponse(const GS::UniString& response, short status);
