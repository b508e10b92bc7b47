#pragma once
// The yardstick: the same HTTPS upload and download done by plain libcurl, the way the curl program
// does it (a fresh connection, the body from memory, 100 KB transfer buffers), against the same
// service stand-in.

#include <string>

#include "Measures.hpp"

namespace RoundTrip {

struct CurlRequest {
    std::string connectTo; // "127.0.0.1:PORT"
    std::string caFile;
    std::string host;   // the service host, as in the certificate
    std::string target; // "/api/generate"
    std::string token;
    std::string contentType;
    const std::string* body = nullptr;
};

struct CurlResult {
    bool ok = false;
    long status = 0;
    Nanos wall{0};
    Nanos cpu{0}; // of the calling thread, which runs the whole transfer
    std::size_t replyBytes = 0;
    std::string error;
};

CurlResult CurlPost(const CurlRequest& request);

} // namespace RoundTrip
