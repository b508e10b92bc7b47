/*
 * Chooses where "open video" leads and opens it in the system browser. A well-formed generation id
 * gives the service's account page in the bridge's language; otherwise an https video URL is used
 * as it is; otherwise nothing opens.
 */
#include "results/VideoLink.hpp"

#include "api/LastResult.hpp"
#include "bridge/MivoBridge.hpp"
#include "net/ServiceHost.hpp"
#include "os/OpenUrl.hpp"
#include "results/ResultActions.hpp"

namespace {

// Every language other than "pl" and "es" gets "account", while the language code itself still
// goes into the path: "it" gives /it/account.
const char* AccountPathWord(const std::string& language) {
    if (language == "pl") return "konto";
    if (language == "es") return "cuenta";
    return "account";
}

bool IsGenerationIdByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

} // namespace

bool IsGenerationId(const std::string& id) {
    // Both bounds are inclusive; an empty or short id fails here, so the video URL is tried
    // instead.
    if (id.size() < 8 || id.size() > 64) return false;
    for (char c : id)
        if (!IsGenerationIdByte(c)) return false;
    return true;
}

std::string VideoLinkTarget(const std::string& videoUrl, const std::string& generationId,
                            std::string language) {
    if (language.empty()) language = "en";
    // The id is only hex digits and "-", so it goes into the address as it is.
    if (IsGenerationId(generationId))
        return std::string("https://www.") + ServiceHostBare + "/" + language + "/" +
               AccountPathWord(language) + "?generation=" + generationId;
    if (videoUrl.size() >= 8 && videoUrl.compare(0, 8, "https://") == 0) return videoUrl;
    return std::string();
}

void OpenVideoExternal(MivoBridge& bridge) {
    std::string videoUrl;
    std::string generationId;
    ReadLastVideo(videoUrl, generationId);
    const std::string target = VideoLinkTarget(videoUrl, generationId, bridge.language.Utf8());
    if (!target.empty()) MivoOs::OpenInBrowser(target);
}
