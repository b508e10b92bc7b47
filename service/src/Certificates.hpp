#pragma once
// The stand-in's own certificate authority and a server certificate for both forms of the host
// name. Nothing here is committed: the authority lives in the state folder, the server certificate
// only in memory.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

namespace StandIn {

struct ServerIdentity {
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    std::string caFile; // PEM of the authority, for clients to trust
    ~ServerIdentity();
};

// Loads the authority from stateDir (ca.pem, ca.key) or makes a new one there, then issues a
// fresh server certificate for hostName and its other form (with or without "www.").
// Returns false and fills error when anything fails.
bool PrepareIdentity(const std::string& stateDir, const std::string& hostName, ServerIdentity& identity,
                     std::string& error);

} // namespace StandIn
