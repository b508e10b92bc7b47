// service.*: steering the service stand-in the add-on talks to, through its control port
// (MIVO_SERVICE_CONTROL, set by service/with-stand-in). The friendly calls are in the prelude.

#include <cstdlib>

#include <curl/curl.h>

#include "scenario/Runner.hpp"

namespace MivoScenario {

namespace {

using Args = std::vector<JSCValue*>;

// The curl write callback appends each chunk to the std::string given as WRITEDATA and reports the
// whole chunk as consumed; curl aborts a transfer when the count differs.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

} // namespace

void BindService(Runner& r, JSCValue* s) {
    // True only when MIVO_SERVICE_CONTROL is set and non-empty, the same test control makes before
    // it steers.
    r.script.Define(s, "available", [&r](const Args&) {
        const char* control = std::getenv("MIVO_SERVICE_CONTROL");
        return r.script.Boolean(control != nullptr && *control != '\0');
    });
    // control(method, path, body) -> [status, reply body]; status 0 when the control port did not answer.
    r.script.Define(s, "control", [&r](const Args& a) {
        const char* control = std::getenv("MIVO_SERVICE_CONTROL");
        if (control == nullptr || *control == '\0')
            throw ScenarioError("no service stand-in to steer: run under service/with-stand-in");
        const std::string method = ArgString(a, 0, "GET");
        // The URL is the control base with the path appended as given. A missing method reads as
        // GET and a missing path as /control/health.
        const std::string url = std::string(control) + ArgString(a, 1, "/control/health");
        const std::string body = ArgString(a, 2);
        std::string reply;
        long status = 0;
        if (CURL* curl = curl_easy_init()) {
            curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
            // NOSIGNAL keeps curl from using signals for its timeout; each request gives up after
            // 10 seconds.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            // Only non-GET requests send a body, with an explicit size, so an empty body goes out
            // as zero bytes.
            if (method != "GET") {
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
            }
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
            // status stays 0 when the transfer itself fails, and the prelude's control rejects it
            // as outside 200–299.
            if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            curl_slist_free_all(headers);
            curl_easy_cleanup(curl);
        }
        JSCValue* array = jsc_value_new_array(r.script.Get(), G_TYPE_NONE);
        JSCValue* statusValue = r.script.Number(static_cast<double>(status));
        JSCValue* replyValue = r.script.String(reply);
        jsc_value_object_set_property_at_index(array, 0, statusValue);
        jsc_value_object_set_property_at_index(array, 1, replyValue);
        g_object_unref(statusValue);
        g_object_unref(replyValue);
        return array;
    });
}

} // namespace MivoScenario
