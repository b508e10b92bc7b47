/*
 * Performs one HTTPS POST with a fresh libcurl easy handle and times it by wall clock and by the
 * calling thread's CPU, covering setup, transfer and cleanup. CURLOPT_CONNECT_TO sends the socket
 * to the given local address while the URL keeps the service host, so the certificate is checked
 * against that host name. The reply is only counted, then dropped.
 */
#include "CurlTransfer.hpp"

#include <curl/curl.h>

namespace RoundTrip {

namespace {

// Passed as CURLOPT_BUFFERSIZE, in bytes.
constexpr long kCurlProgramBuffer = 102400; // what the curl program asks for

// Write callback: appends each chunk to the std::string given as WRITEDATA and reports all of it
// taken, since a shorter count would make libcurl abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<std::string*>(user);
    reply->append(data, size * count);
    return size * count;
}

} // namespace

CurlResult CurlPost(const CurlRequest& request) {
    CurlResult result;
    std::string reply;
    const Clock::time_point wallStart = Clock::now();
    const Nanos cpuStart = ThreadCpu();

    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: application/json");
    headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
    headers = curl_slist_append(headers, ("Authorization: Bearer " + request.token).c_str());
    // An empty Expect header keeps libcurl from sending Expect: 100-continue and waiting for the
    // server before a large body.
    headers = curl_slist_append(headers, "Expect:");
    curl_slist* connectTo = curl_slist_append(nullptr, (request.host + ":443:" + request.connectTo).c_str());
    const std::string url = "https://" + request.host + request.target;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo);
    curl_easy_setopt(easy, CURLOPT_CAINFO, request.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // The size is set explicitly so libcurl does not measure the body with strlen; POSTFIELDS
    // keeps only the pointer, so the body must outlive curl_easy_perform.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kCurlProgramBuffer);
    // Stops libcurl from using signals for its timeouts, which matters because other threads run
    // in the process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    curl_slist_free_all(connectTo);
    result.replyBytes = reply.size();
    // Assigning an empty string releases the reply's buffer, where clear would keep its capacity,
    // and this freeing happens inside the timed span.
    reply = std::string();

    result.cpu = ThreadCpu() - cpuStart;
    result.wall = Clock::now() - wallStart;
    // ok needs both a finished transfer and HTTP 200; a transfer that completes with another
    // status leaves error empty.
    result.ok = code == CURLE_OK && result.status == 200;
    if (code != CURLE_OK) result.error = curl_easy_strerror(code);
    return result;
}

} // namespace RoundTrip
