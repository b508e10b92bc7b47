/*
 * Fixes the host name at build time, with a default when MIVO_SERVICE_HOST is unset, and derives
 * the bare form.
 */
#include "net/ServiceHost.hpp"

#ifndef MIVO_SERVICE_HOST
#define MIVO_SERVICE_HOST "www.mivo.test"
#endif

namespace {
constexpr const char* WithoutWwwLabel(const char* host) {
    return (host[0] == 'w' && host[1] == 'w' && host[2] == 'w' && host[3] == '.') ? host + 4 : host;
}
} // namespace

const char* const ServiceHost = MIVO_SERVICE_HOST;
const char* const ServiceHostBare = WithoutWwwLabel(MIVO_SERVICE_HOST);
