#include "api/ApiWorker.hpp"

#include <string>
#include <utility>

#include "account/TokenStore.hpp"
#include "api/ApiProxy.hpp"
#include "api/ErrorText.hpp"
#include "api/LastResult.hpp"
#include "bridge/MainThreadDispatch.hpp"
#include "storage/DebugLog.hpp"

void RunApiRequestJob(ApiRequestJob job) {
    // The host string keeps UTF-8, so the fields move in without a copy.
    const GS::UniString endpoint(std::move(job.endpoint));
    GS::UniString ownBody(std::move(job.body));
    const GS::UniString& body = job.bodyValue != nullptr ? job.bodyValue->GetString() : ownBody;
    const GS::UniString method(std::move(job.method));
    GS::UniString requestId(std::move(job.requestId));
    const GS::UniString token(std::move(job.token));

    short status = 0;
    GS::UniString response;
    GS::UniString error;
    const bool result = MivoApiProxy::Execute(endpoint, body, method, token, status, response, error);
    // The request is sent; its parameters (possibly an image) are not needed any more.
    job.bodyValue = GS::Ref<MivoJsValue>();
    ownBody.Clear();

    DebugLog(GS::UniString("apiRequest(worker): ok=" + std::string(result ? "1" : "0") +
                           " status=" + std::to_string(status) + " err=[" + error.Utf8() + "]"));

    // A 401 is a reply whatever else happened, and it ends the sign-in whatever endpoint was called.
    if (status == 401) {
        ClearToken();
        DispatchToMainThread(std::move(requestId), GS::UniString("Token expired. Please log in again."),
                             true);
    } else if (result && status >= 200 && status <= 299) {
        RememberResult(endpoint, response);
        DispatchToMainThread(std::move(requestId), std::move(response), false);
    } else if (result) {
        DebugLog("apiRequest(worker): http-error body=" + response);
        DispatchToMainThread(std::move(requestId), ErrorTextFromResponse(response, status), true);
    } else {
        DispatchToMainThread(std::move(requestId),
                             error.IsEmpty() ? GS::UniString("Request failed") : std::move(error), true);
    }
}
