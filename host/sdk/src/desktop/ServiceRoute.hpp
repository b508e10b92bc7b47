#pragma once
// The development routes to the service stand-in for the desktop browser, the same two the add-on
// has. Builds without MIVO_DESKTOP_DEV_ROUTES (release) ignore the environment entirely.
//   - MIVO_SERVICE_CONNECT_TO=HOST:PORT: every connection to port 443 goes to that address instead.
//     WebKit sends HTTPS through a local relay (its proxy) that reads the setting per connection; the
//     page still talks TLS end to end with the name it asked for. Unset: the relay dials that name.
//   - MIVO_SERVICE_CA_FILE=ca.pem: a certificate that this authority issued for the host being
//     loaded is accepted, for every name it carries.

#include <string>

#include <webkit2/webkit2.h>

namespace DG::Desktop {

// Puts the relay into the context's network settings (development builds).
void ApplyServiceRoute(WebKitWebsiteDataManager* manager);
// For a certificate WebKit did not trust while loading `url`: true when the development authority
// issued it for the URL's host; the context then accepts it for every name it carries.
bool TrustDevelopmentCertificate(WebKitWebContext* context, GTlsCertificate* certificate,
                                 const std::string& url);

} // namespace DG::Desktop
