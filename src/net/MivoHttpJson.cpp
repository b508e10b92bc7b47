/*
 * Builds JSON requests on top of SendRequest. An optional ObjectState body is written as JSON
 * text, sent as UTF-8 bytes with the application/json type, and the reply text comes back as a
 * host string. The overload with a record calls the text-only one and then parses the reply into
 * the record.
 */
#include <utility>

#include "GS/ObjectState.hpp"
#include "net/MivoHttp.hpp"
#include "JSON/Conversion.hpp"

namespace MivoHttp {

std::int32_t SendJsonRequest(const GS::UniString& method, const GS::UniString& path,
                             const GS::ObjectState* body, const GS::UniString& token, short& status,
                             GS::UniString& replyText, std::uint32_t timeoutMs) {
    status = 0;
    replyText.Clear();

    std::string bodyBytes;
    std::string contentType;
    // A null body sends neither a body nor a Content-Type header.
    if (body != nullptr) {
        GS::UniString json;
        JSON::CreateFromObjectState(*body, json, false);
        bodyBytes = json.ReleaseUtf8();
        contentType = "application/json";
    }

    short replyStatus = 0;
    std::string reply;
    const std::int32_t result = SendRequest(ToUtf8(method), ToUtf8(path), bodyBytes, contentType,
                                            ToUtf8(token), timeoutMs, replyStatus, reply);
    status = replyStatus;
    // On a transport failure replyText stays cleared and status stays 0.
    if (result != 0) return result;
    if (!reply.empty()) replyText = GS::UniString(std::move(reply));
    return 0;
}

std::int32_t SendJsonRequest(const GS::UniString& method, const GS::UniString& path,
                             const GS::ObjectState* body, const GS::UniString& token, short& status,
                             GS::ObjectState& replyRecord, GS::UniString& replyText,
                             std::uint32_t timeoutMs) {
    // The record is reset first, so a failed or empty reply leaves it as an empty object.
    replyRecord = GS::ObjectState();
    const std::int32_t result = SendJsonRequest(method, path, body, token, status, replyText, timeoutMs);
    // A reply that is not JSON leaves the record as the reader leaves it; the text still arrives.
    if (result == 0 && !replyText.IsEmpty()) JSON::ConvertToObjectState(replyText, replyRecord);
    return result;
}

} // namespace MivoHttp
