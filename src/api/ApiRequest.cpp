#include "api/ApiRequest.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "account/TokenStore.hpp"
#include "api/ApiWorker.hpp"
#include "bridge/PageCalls.hpp"
#include "storage/DebugLog.hpp"

void HandleApiRequest(MivoBridge& bridge, const GS::Ref<MivoJsBase>& argument) {
    GS::UniString endpoint = GetArrayItemString(argument, 0);
    GS::Ref<MivoJsValue> body = GetArrayItemStringValue(argument, 1); // not copied: the worker reads it
    GS::UniString requestId = GetArrayItemString(argument, 2);
    GS::UniString method = GetArrayItemString(argument, 3);

    DebugLog("apiRequest: ep=[" + endpoint + "] reqId=[" + requestId + "] method=[" + method + "]");
    if (requestId.IsEmpty()) return;

    GS::UniString token = LoadToken();
    if (token.IsEmpty()) {
        DebugLog("apiRequest: no token -> Not authenticated");
        CallReceiveApiError(bridge, requestId, "Not authenticated");
        return;
    }

    // The texts are moved into the job, and the body is the page's own value: a capture of many
    // megabytes is read by the worker where it is.
    const GS::UniString answerTo = requestId;
    ApiRequestJob job{endpoint.ReleaseUtf8(),  std::string(),       method.ReleaseUtf8(),
                      requestId.ReleaseUtf8(), token.ReleaseUtf8(), std::move(body)};
    try {
        std::thread(RunApiRequestJob, std::move(job)).detach();
    } catch (const std::system_error& e) {
        // Without a worker nothing else would ever answer this request.
        DebugLog(GS::UniString("apiRequest: no worker thread: ") + e.what());
        CallReceiveApiError(bridge, answerTo, "Request failed");
    }
}
