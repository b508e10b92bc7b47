#pragma once
// What the service's version reply offers, and which of its texts the add-on will act on.

#include <string>

namespace GS {
class ObjectState;
}

struct MivoUpdateOffer {
    bool updateAvailable = false;
    std::string version;      // UTF-8
    std::string downloadUrl;  // UTF-8
    std::string releaseNotes; // UTF-8
};

// The four fields of the reply's top-level object; a missing field or one of another type reads as
// false or empty.
MivoUpdateOffer ReadUpdateOffer(const GS::ObjectState& reply);

// A version text the notice may offer: 1 to 255 bytes (what the skipped-version file can give back),
// no control characters (no NUL, line break or other byte below 0x20, no DEL), and no blank at its end
// (the skipped-version file is read without trailing blanks). Anything else could never be skipped,
// or would break the log line it appears in.
bool IsOfferableVersion(const std::string& version);

// A download address that may go to the system browser: it begins with "https://" and holds no
// control character. Anything else (a local path, another scheme) could start a program.
bool IsOpenableDownloadUrl(const std::string& url);
