/*
 * Keeps a long-lived signing authority on disk and issues a short-lived server certificate from it
 * each time PrepareIdentity runs. PrepareIdentity first tries LoadAuthority, which accepts the
 * stored pair only when the key matches the certificate and the certificate has not expired.
 * Otherwise MakeAuthority generates a P-256 key and a self-signed certificate and overwrites both
 * files. NewCertificate builds the shared skeleton for both certificates, and AddExtension
 * attaches each X.509v3 extension with the issuer in context. OpenSSL objects are owned by
 * Authority or ServerIdentity, whose destructors free them, so failure paths can simply return.
 */
#include "Certificates.hpp"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace StandIn {
namespace {

// Deleter for File, so every fopen handle is closed on every return path, including early
// failures. A null handle from a failed fopen is skipped.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Owns the authority certificate and key for the length of PrepareIdentity. Both start null, and
// the destructor frees whatever was set, including a half-loaded pair.
struct Authority {
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    ~Authority() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

// Builds the extension from OpenSSL's config-string syntax and appends it at the end of the list.
// The issuer in the context is what "keyid:always" reads for the authority key identifier. The
// subject is what "hash" reads for the subject key identifier, so the public key must already be
// on cert. Returns false if the string cannot be parsed or the add fails.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Sixteen random bytes are read big-endian as the serial, so with the top bit cleared it carries
// at most 127 random bits. The serial object returned by X509_get_serialNumber is overwritten in
// place.
bool SetRandomSerial(X509* cert) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    bytes[0] &= 0x7F; // keep it positive
    BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    if (bn == nullptr) return false;
    const bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
    BN_free(bn);
    return ok;
}

// A certificate skeleton: version 3, random serial, subject CN, valid from an hour ago.
X509* NewCertificate(const std::string& commonName, EVP_PKEY* key, long validDays) {
    X509* cert = X509_new();
    if (cert == nullptr) return nullptr;
    X509_NAME* name = X509_get_subject_name(cert);
    // The X.509 version field is zero-based, so 2 means version 3. notAfter is validDays×86400
    // seconds from now; 397 days gives 34,300,800 seconds. The chain stops at the first failure,
    // and issuer name and extensions are left to the caller.
    const bool ok = X509_set_version(cert, 2) == 1 && SetRandomSerial(cert) &&
                    X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr &&
                    X509_gmtime_adj(X509_getm_notAfter(cert), validDays * 86400L) != nullptr &&
                    X509_NAME_add_entry_by_txt(
                        name, "O", MBSTRING_ASC,
                        reinterpret_cast<const unsigned char*>("Mivo service stand-in"), -1, -1, 0) == 1 &&
                    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                               -1, 0) == 1 &&
                    X509_set_pubkey(cert, key) == 1;
    // The partly built certificate is freed here, so callers only ever see null or a complete
    // skeleton.
    if (!ok) {
        X509_free(cert);
        return nullptr;
    }
    return cert;
}

// Both files must open. The pair is rejected when either PEM fails to parse, when the key does not
// match the certificate, or when notAfter is not later than now (a null time compares against the
// current time). A rejection may leave one pointer set in ca.
bool LoadAuthority(const std::string& certPath, const std::string& keyPath, Authority& ca) {
    File certFile(std::fopen(certPath.c_str(), "rb"));
    File keyFile(std::fopen(keyPath.c_str(), "rb"));
    if (!certFile || !keyFile) return false;
    ca.certificate = PEM_read_X509(certFile.get(), nullptr, nullptr, nullptr);
    ca.key = PEM_read_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr);
    return ca.certificate != nullptr && ca.key != nullptr &&
           X509_check_private_key(ca.certificate, ca.key) == 1 &&
           X509_cmp_time(X509_get0_notAfter(ca.certificate), nullptr) > 0;
}

// Self-signed: the issuer name is copied from the subject, and the certificate is passed as its
// own issuer. CA:TRUE with keyCertSign lets it sign server certificates for 3650 days. Nothing is
// written until signing succeeds, so earlier failures leave existing files as they were.
bool MakeAuthority(const std::string& certPath, const std::string& keyPath, Authority& ca) {
    ca.key = EVP_EC_gen("P-256");
    if (ca.key == nullptr) return false;
    ca.certificate = NewCertificate("Mivo stand-in authority", ca.key, 3650);
    if (ca.certificate == nullptr) return false;
    X509_set_issuer_name(ca.certificate, X509_get_subject_name(ca.certificate));
    if (!AddExtension(ca.certificate, ca.certificate, NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(ca.certificate, ca.certificate, NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !AddExtension(ca.certificate, ca.certificate, NID_subject_key_identifier, "hash") ||
        X509_sign(ca.certificate, ca.key, EVP_sha256()) == 0)
        return false;

    // The key is readable by its owner only.
    const mode_t old = umask(077);
    // With umask 077, a newly created key file gets no group or other permissions. The mask is
    // restored before ca.pem is opened, so the certificate gets the usual mode. An existing file
    // keeps its old mode.
    File keyFile(std::fopen(keyPath.c_str(), "wb"));
    umask(old);
    File certFile(std::fopen(certPath.c_str(), "wb"));
    return keyFile && certFile &&
           PEM_write_PrivateKey(keyFile.get(), ca.key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
           PEM_write_X509(certFile.get(), ca.certificate) == 1;
}

std::string OtherForm(const std::string& host) {
    return host.rfind("www.", 0) == 0 ? host.substr(4) : "www." + host;
}

} // namespace

ServerIdentity::~ServerIdentity() {
    X509_free(certificate);
    EVP_PKEY_free(key);
}

bool PrepareIdentity(const std::string& stateDir, const std::string& hostName, ServerIdentity& identity,
                     std::string& error) {
    const std::string certPath = stateDir + "/ca.pem";
    const std::string keyPath = stateDir + "/ca.key";
    Authority ca;
    if (!LoadAuthority(certPath, keyPath, ca)) {
        Authority fresh;
        if (!MakeAuthority(certPath, keyPath, fresh)) {
            error = "cannot create the certificate authority in " + stateDir;
            return false;
        }
        // Swapping moves the new pair into ca and hands whatever LoadAuthority left behind to
        // fresh, whose destructor frees it when this block ends.
        std::swap(ca.certificate, fresh.certificate);
        std::swap(ca.key, fresh.key);
    }

    // A new server key is made on every call, so only the authority persists across runs.
    identity.key = EVP_EC_gen("P-256");
    if (identity.key == nullptr) {
        error = "cannot create the server key";
        return false;
    }
    identity.certificate = NewCertificate(hostName, identity.key, 397);
    const std::string names = "DNS:" + hostName + ",DNS:" + OtherForm(hostName);
    // The issuer name comes from the authority's subject and the signature from its key, so the
    // certificate chains to ca.pem. CA:FALSE with serverAuth limits it to TLS server use. The
    // authority key identifier is read from ca.certificate.
    if (identity.certificate == nullptr ||
        X509_set_issuer_name(identity.certificate, X509_get_subject_name(ca.certificate)) != 1 ||
        !AddExtension(identity.certificate, ca.certificate, NID_basic_constraints, "critical,CA:FALSE") ||
        !AddExtension(identity.certificate, ca.certificate, NID_key_usage, "critical,digitalSignature") ||
        !AddExtension(identity.certificate, ca.certificate, NID_ext_key_usage, "serverAuth") ||
        !AddExtension(identity.certificate, ca.certificate, NID_subject_alt_name, names.c_str()) ||
        !AddExtension(identity.certificate, ca.certificate, NID_authority_key_identifier, "keyid:always") ||
        X509_sign(identity.certificate, ca.key, EVP_sha256()) == 0) {
        // identity may already hold a key or certificate here; ServerIdentity's destructor frees
        // them. caFile stays unset.
        error = "cannot issue the server certificate";
        return false;
    }
    identity.caFile = certPath;
    return true;
}

} // namespace StandIn
