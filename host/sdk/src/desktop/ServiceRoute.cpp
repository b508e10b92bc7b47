/*
 * In development builds, routes WebKit's HTTPS traffic through a proxy on the loopback interface
 * in this process, and accepts certificates issued by a development authority. ApplyServiceRoute
 * starts the relay and makes it the https proxy. The relay's accept thread hands each connection
 * to a detached Relay thread, which reads the CONNECT request, asks Destination for the target,
 * opens it with Dial and copies bytes with Pump. TrustDevelopmentCertificate loads the authority
 * on every call, verifies the certificate for the URL's host and then allows it for its other DNS
 * names. Release builds compile both entry points to fixed answers.
 */
#include "desktop/ServiceRoute.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace DG::Desktop {

#if MIVO_DESKTOP_DEV_ROUTES

namespace {

// An unset variable and an empty one are treated the same, so setting a variable to empty turns
// its route off.
const char* DevelopmentSetting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE. The
// loop finishes partial sends, and a send of zero bytes or a failure answers false.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Splits at the last colon, so "service.test:443" gives host "service.test" and port "443". The
// resolved addresses are tried in order until one connects. A string without a colon, a failed
// lookup or no reachable address gives -1.
int Dial(const std::string& hostPort) {
    const std::size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos) return -1;
    const std::string host = hostPort.substr(0, colon);
    const std::string port = hostPort.substr(colon + 1);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Copies bytes both ways until either side closes.
void Pump(int a, int b) {
    // This 64 KiB buffer sits on the stack of the relay thread that runs the pump.
    char buffer[64 * 1024];
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    for (;;) {
        // Waits without a timeout. Hangup and error are treated like readable, so the recv that
        // follows returns zero or fails and ends the pump.
        if (::poll(fds, 2, -1) < 0) return;
        for (int i = 0; i < 2; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            // A closed or failed side, or a failed write to the other side, ends both directions
            // at once, and Relay then closes both sockets.
            if (n <= 0 || !WriteAll(fds[1 - i].fd, buffer, static_cast<std::size_t>(n))) return;
        }
    }
}

// The address the relay dials for "CONNECT host:port": the stand-in for port 443 while
// MIVO_SERVICE_CONNECT_TO names one (read now: each test may start its own), else the host asked for.
std::string Destination(const std::string& hostPort) {
    const std::size_t colon = hostPort.rfind(':');
    const char* target = DevelopmentSetting("MIVO_SERVICE_CONNECT_TO");
    if (target != nullptr && colon != std::string::npos && hostPort.substr(colon + 1) == "443") return target;
    return hostPort;
}

// One proxy connection: "CONNECT host:port" becomes a tunnel; anything else is refused.
void Relay(int client) {
    pthread_setname_np(pthread_self(), "mivo-relay");
    std::string head;
    char buffer[4096];
    // Reads until the blank line that ends the request head, or stops once 16384 bytes have come
    // in. A client that closes first is closed without a reply.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ::close(client);
            return;
        }
        head.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t end = head.find("\r\n\r\n");
    const std::string line = head.substr(0, head.find("\r\n"));
    const std::string rest = end == std::string::npos ? std::string() : head.substr(end + 4);
    // The request line must be "CONNECT", then the target, then a space before the version. From
    // "CONNECT a:443 HTTP/1.1" the target is "a:443". Any other request gets 403, and a target
    // that cannot be dialed gets 502.
    const bool tunnel = line.rfind("CONNECT ", 0) == 0 && line.find(' ', 8) != std::string::npos;
    const int upstream = tunnel ? Dial(Destination(line.substr(8, line.find(' ', 8) - 8))) : -1;
    if (upstream < 0) {
        const char* refusal = tunnel ? "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n"
                                     : "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
        WriteAll(client, refusal, std::strlen(refusal));
        ::close(client);
        return;
    }
    // The client hears 200 only once upstream is open. Bytes that came in after the head belong to
    // the tunnel, so they go upstream before the pump starts, which keeps them in order.
    const char* established = "HTTP/1.1 200 Connection established\r\n\r\n";
    if (WriteAll(client, established, std::strlen(established)) &&
        (rest.empty() || WriteAll(upstream, rest.data(), rest.size())))
        Pump(client, upstream);
    ::close(upstream);
    ::close(client);
}

// Starts the relay; its address, or empty when it cannot listen.
std::string StartRelay() {
    // Binding the loopback address with port zero lets the kernel pick a free port, and
    // getsockname reads it back for the proxy URL. The listening socket and its accept thread last
    // for the rest of the process.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return std::string();
    }
    std::thread([fd] {
        pthread_setname_np(pthread_self(), "mivo-relay");
        for (;;) {
            const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept is retried at once; it does not end the relay.
            if (client < 0) continue;
            std::thread(Relay, client).detach();
        }
    }).detach();
    // The proxy URL is plain http: the relay only reads the CONNECT request, and TLS runs end to
    // end inside the tunnel.
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// The authority named now (a new reference), or null.
GTlsCertificate* DevelopmentAuthority() {
    // The file is read again at each call, so each certificate error uses the setting as it is at
    // that moment. A file that cannot be loaded counts as no authority.
    const char* file = DevelopmentSetting("MIVO_SERVICE_CA_FILE");
    return file != nullptr ? g_tls_certificate_new_from_file(file, nullptr) : nullptr;
}

// Empty when the URL does not parse or has no host, and the caller then refuses the certificate.
std::string HostOf(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) return std::string();
    const char* host = g_uri_get_host(uri);
    std::string result = host != nullptr ? host : "";
    g_uri_unref(uri);
    return result;
}

// Any flag from verification counts as a failure, whether the authority did not issue the
// certificate or the certificate does not match the name. The port is only needed to build the
// identity.
bool IssuedFor(GTlsCertificate* certificate, GTlsCertificate* authority, const std::string& host) {
    GSocketConnectable* identity = g_network_address_new(host.c_str(), 443);
    const GTlsCertificateFlags flags = g_tls_certificate_verify(certificate, identity, authority);
    g_object_unref(identity);
    return flags == 0;
}

} // namespace

// Each call starts its own relay and accept thread. If the relay cannot listen, no proxy is set
// and WebKit's network settings stay as they were. Only the https scheme is given a proxy here.
void ApplyServiceRoute(WebKitWebsiteDataManager* manager) {
    // HTTPS always goes through the relay, which decides per connection where it goes.
    const std::string relay = StartRelay();
    if (relay.empty()) return;
    const gchar* const noExceptions[] = {nullptr};
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(nullptr, noExceptions);
    webkit_network_proxy_settings_add_proxy_for_scheme(settings, "https", relay.c_str());
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                           settings);
    webkit_network_proxy_settings_free(settings);
}

bool TrustDevelopmentCertificate(WebKitWebContext* context, GTlsCertificate* certificate,
                                 const std::string& url) {
    // The authority is a new reference, so it is released on both the refusing path and the
    // accepting path.
    GTlsCertificate* authority = DevelopmentAuthority();
    const std::string host = HostOf(url);
    const bool issued = authority != nullptr && certificate != nullptr && !host.empty() &&
                        IssuedFor(certificate, authority, host);
    if (!issued) {
        if (authority != nullptr) g_object_unref(authority);
        return false;
    }
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
    // Frames and later pages on the certificate's other names (the service's short form) need it too.
    GPtrArray* names = nullptr;
    // dns-names holds GBytes that are not NUL-terminated, so each name is built from its length.
    // Each name must pass verification by itself before it is allowed.
    g_object_get(certificate, "dns-names", &names, nullptr);
    for (guint i = 0; names != nullptr && i < names->len; ++i) {
        GBytes* name = static_cast<GBytes*>(g_ptr_array_index(names, i));
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(name, &size));
        const std::string other(data != nullptr ? data : "", size);
        if (!other.empty() && other != host && IssuedFor(certificate, authority, other))
            webkit_web_context_allow_tls_certificate_for_host(context, certificate, other.c_str());
    }
    if (names != nullptr) g_ptr_array_unref(names);
    g_object_unref(authority);
    return true;
}

#else // builds that ship: nothing is redirected or trusted beyond the system's authorities

// Builds without development routes change nothing in the network settings and trust no extra
// certificate.
void ApplyServiceRoute(WebKitWebsiteDataManager*) {}

bool TrustDevelopmentCertificate(WebKitWebContext*, GTlsCertificate*, const std::string&) {
    return false;
}

#endif

} // namespace DG::Desktop
