#pragma once
// The one place the service's host name is decided (build option MIVO_SERVICE_HOST).

// The host name in its form with the www label; every request goes to it over HTTPS on port 443.
extern const char* const ServiceHost;
// The same name without the www label, for URL checks that accept both forms and for texts.
extern const char* const ServiceHostBare;
