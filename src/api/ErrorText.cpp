/*
 * Picks the page's message for a failed reply: a non-empty "error" string, or the non-empty
 * "message" of an "error" object, read from the JSON reply; else "HTTP " and the status.
 */
#include "api/ErrorText.hpp"

#include <string>

#include "GS/ObjectState.hpp"
#include "JSON/Conversion.hpp"

GS::UniString ErrorTextFromResponse(const GS::UniString& response, short status) {
    // Status 502 gives "HTTP 502".
    const GS::UniString fallback("HTTP " + std::to_string(status));
    if (response.IsEmpty()) return fallback;

    GS::ObjectState record;
    JSON::ConvertToObjectState(response, record);
    GS::UniString text;
    switch (record.GetType("error")) {
    case GS::ObjectState::Type::String:
        if (record.Get("error", text) && !text.IsEmpty()) return text;
        break;
    case GS::ObjectState::Type::Object: {
        GS::ObjectState error;
        if (record.Get("error", error) && error.Get("message", text) && !text.IsEmpty()) return text;
        break;
    }
    default:
        break;
    }
    return fallback;
}
