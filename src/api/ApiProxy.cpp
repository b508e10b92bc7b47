#include "api/ApiProxy.hpp"

#include <string>
#include <utility>

#include "GS/ObjectState.hpp"
#include "api/FormFields.hpp"
#include "api/Multipart.hpp"
#include "net/MivoHttp.hpp"
#include "JSON/Conversion.hpp"

namespace {

constexpr const char* kAllowedPrefixes[] = {"/api/generate", "/api/edit", "/api/video", "/api/upscale",
                                            "/api/credits"};
constexpr std::uint32_t kJsonTimeoutMs = 30000;

// What every route does with the client's outcome.
bool TakeReply(std::int32_t result, GS::UniString& reply, GS::UniString& response, GS::UniString& error) {
    if (result != 0) {
        error = "Network error";
        return false;
    }
    response = reply.IsEmpty() ? GS::UniString("{}") : std::move(reply);
    return true;
}

bool SendMultipart(const FormFieldSet& set, const GS::UniString& endpoint, const GS::UniString& token,
                   short& status, GS::UniString& response, GS::UniString& error) {
    GS::UniString reply;
    std::int32_t result = 0;
    // The page's method does not matter here: an upload is always a POST. Images in plain Base64 are
    // decoded while the body is sent (the usual case); anything else is decoded into the body first.
    MivoMultipartStream stream;
    switch (stream.Prepare(set, error)) {
    case MivoMultipartStream::Outcome::Failed:
        return false;
    case MivoMultipartStream::Outcome::Ready: {
        MivoOs::HttpsBodySource source;
        source.size = stream.Size();
        source.read = [&stream](char* into, std::size_t room) { return stream.Read(into, room); };
        result = MivoHttp::SendTextRequest("POST", endpoint, source, std::string(MultipartContentType), token,
                                           status, reply, MultipartTimeoutFor(endpoint));
        break;
    }
    case MivoMultipartStream::Outcome::NotPlain: {
        std::string body;
        if (!BuildMultipartBody(set, body, error)) return false;
        result = MivoHttp::SendTextRequest("POST", endpoint, body, std::string(MultipartContentType), token,
                                           status, reply, MultipartTimeoutFor(endpoint));
        break;
    }
    }
    return TakeReply(result, reply, response, error);
}

bool SendJson(const GS::ObjectState& parameters, const GS::UniString& endpoint, const GS::UniString& method,
              const GS::UniString& token, short& status, GS::UniString& response, GS::UniString& error) {
    GS::UniString reply;
    std::int32_t result = 0;
    // Only an exact "GET" goes without a body; every other method, the empty one included, is sent as a
    // POST with the parameters. The reply is handed on as text (the worker reads what it needs from
    // it), so it is not parsed here.
    if (method == "GET")
        result = MivoHttp::SendJsonRequest("GET", endpoint, nullptr, token, status, reply, kJsonTimeoutMs);
    else
        result =
            MivoHttp::SendJsonRequest("POST", endpoint, &parameters, token, status, reply, kJsonTimeoutMs);
    return TakeReply(result, reply, response, error);
}

// Multipart when a captured image is there or the page asks for a form.
bool GoesAsForm(const FormFieldSet& set) {
    return (set.captureFlag && !set.Image().empty()) || set.formDataFlag;
}

} // namespace

bool IsAllowedEndpoint(const GS::UniString& endpoint) {
    for (const char* prefix : kAllowedPrefixes)
        if (endpoint.BeginsWith(prefix)) return true;
    return false;
}

namespace MivoApiProxy {

bool Execute(const GS::UniString& endpoint, const GS::UniString& body, const GS::UniString& method,
             const GS::UniString& token, short& status, GS::UniString& response, GS::UniString& error) {
    status = 0;
    response.Clear();
    error.Clear();
    if (!IsAllowedEndpoint(endpoint)) {
        error = "Invalid endpoint";
        return false;
    }

    // An upload is read where the page's text holds it when the scanner is sure of that text: no
    // record of a capture of many megabytes is built, and the image is decoded from where it stands.
    // Everything else (and every request that goes out as JSON) goes through the host's reader.
    const bool hasParameters = !body.IsEmpty() && body != "{}";
    FormFieldSet set;
    GS::ObjectState parameters;
    if (!hasParameters || !ScanFormFields(body.Utf8(), set) ||
        (!GoesAsForm(set) && set.invalidFieldName.IsEmpty())) {
        set = FormFieldSet();
        // A body that does not parse is not an error: the request goes on with what the reader left.
        if (hasParameters) JSON::ConvertToObjectState(body, parameters);
        CollectFormFields(set, parameters);
    }

    // Every field name is checked, whichever way the request goes out.
    if (!set.invalidFieldName.IsEmpty()) {
        error = "Invalid field name: " + set.invalidFieldName;
        return false;
    }

    if (GoesAsForm(set)) {
        // The parameters are not needed on this route; free the image's copy in them before the upload.
        parameters.Clear();
        return SendMultipart(set, endpoint, token, status, response, error);
    }
    return SendJson(parameters, endpoint, method, token, status, response, error);
}

} // namespace MivoApiProxy
