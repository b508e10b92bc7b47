#include "update/UpdateCheck.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "net/MivoHttp.hpp"
#include "os/Files.hpp"
#include "os/OpenUrl.hpp"
#include "os/UpdateNotice.hpp"
#include "panel/ServiceUrls.hpp"
#include "storage/DebugLog.hpp"
#include "update/UpdateFiles.hpp"
#include "update/UpdateNoticeTexts.hpp"
#include "update/UpdateOffer.hpp"
#include "update/UpdateThrottle.hpp"

#include "GS/ObjectState.hpp"

std::atomic<bool> UpdateCheckStarted{false};

namespace {

constexpr std::uint32_t kVersionTimeoutMs = 8000;

void Log(const std::string& message) {
    DebugLog(GS::UniString(message));
}

// The reply's offer, or nothing when there was no reply with status 200. Any such reply counts as
// the day's check, whatever it offers, so the stamp is written before the reply is read.
std::optional<MivoUpdateOffer> AskService(const std::string& stampPath, std::int64_t now) {
    short status = 0;
    GS::ObjectState reply;
    GS::UniString replyText;
    const std::int32_t result = MivoHttp::SendJsonRequest(
        GS::UniString("GET"),
        GS::UniString(std::string("/api/plugin/version?host=archicad&current=") + AddOnVersion), nullptr,
        GS::UniString(), status, reply, replyText, kVersionTimeoutMs);
    if (result != 0 || status != 200) {
        Log("update: check skip (err/status)");
        return std::nullopt;
    }
    WriteSmallFile(stampPath, FormatCheckStamp(now));
    return ReadUpdateOffer(reply);
}

void ActOnChoice(MivoOs::UpdateChoice choice, const MivoUpdateOffer& offer, const std::string& stampPath) {
    switch (choice) {
    case MivoOs::UpdateChoice::Download:
        if (IsOpenableDownloadUrl(offer.downloadUrl)) {
            MivoOs::OpenInBrowser(offer.downloadUrl);
            Log("update: opened download url");
        } else {
            Log("update: download url refused");
        }
        break;
    case MivoOs::UpdateChoice::SkipVersion:
        WriteSmallFile(UpdateFilePath(kSkippedVersionFileName), offer.version);
        Log("update: skipped version " + offer.version);
        break;
    case MivoOs::UpdateChoice::RemindLater:
        if (!stampPath.empty()) MivoOs::RemoveFile(stampPath);
        Log("update: remind later (throttle cleared)");
        break;
    }
}

} // namespace

void RunUpdateCheck(const std::string& language) {
    const std::int64_t now = MivoOs::NowSeconds();
    const std::string stampPath = UpdateFilePath(kLastCheckFileName);
    if (!IsCheckDue(ReadSmallFile(stampPath), now)) return;

    const std::optional<MivoUpdateOffer> reply = AskService(stampPath, now);
    if (!reply) return;
    const MivoUpdateOffer& offer = *reply;
    if (!offer.updateAvailable || offer.version.empty() || offer.downloadUrl.empty()) return;
    // A version that could never be skipped, or that would break its log line, is no offer.
    if (!IsOfferableVersion(offer.version)) return;
    if (WithoutTrailingSpace(ReadSmallFile(UpdateFilePath(kSkippedVersionFileName))) == offer.version) return;

    Log("update: available " + offer.version);
    const MivoOs::UpdateNoticeAnswer answer =
        MivoOs::ShowUpdateNotice(BuildUpdateNoticeTexts(language, offer.version, offer.releaseNotes));
    if (!answer.shown) Log("update: notice not shown (no dialog available)");
    ActOnChoice(answer.choice, offer, stampPath);
}

void StartUpdateCheck(const GS::UniString& language) {
    if (UpdateCheckStarted.exchange(true)) return;
    try {
        std::thread([language = ToUtf8(language)] { RunUpdateCheck(language); }).detach();
    } catch (const std::exception& e) {
        // No thread to spare: this run goes without its check (the next run tries again); the
        // exception must not reach the host's menu call.
        Log(std::string("update: no thread: ") + e.what());
    }
}
