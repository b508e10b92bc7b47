/*
 * Reads the service's update reply into an offer, and checks whether the offer's version and
 * download link may be used.
 */
#include "update/UpdateOffer.hpp"

#include <algorithm>

#include "GS/ObjectState.hpp"
#include "net/MivoHttp.hpp"

namespace {

constexpr std::size_t kVersionLimit = 255;

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up, as in UTF-8 text, do not count as control characters.
    return byte < 0x20 || byte == 0x7F;
}

bool HasControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), IsControl);
}

std::string TextField(const GS::ObjectState& reply, const char* name) {
    GS::UniString value;
    reply.Get(name, value); // another type leaves it empty
    return ToUtf8(value);
}

} // namespace

MivoUpdateOffer ReadUpdateOffer(const GS::ObjectState& reply) {
    MivoUpdateOffer offer;
    reply.Get("update_available", offer.updateAvailable);
    offer.version = TextField(reply, "version");
    offer.downloadUrl = TextField(reply, "download_url");
    offer.releaseNotes = TextField(reply, "release_notes");
    return offer;
}

bool IsOfferableVersion(const std::string& version) {
    return !version.empty() && version.size() <= kVersionLimit && !HasControl(version) &&
           version.back() != ' ';
}

bool IsOpenableDownloadUrl(const std::string& url) {
    return url.compare(0, 8, "https://") == 0 && !HasControl(url);
}
