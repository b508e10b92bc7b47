/*
 * Saves the newest image result. It copies the stored Base64 text, decodes it, and names a default
 * file from the local time and the type's extension. It then asks for a place through the Save
 * dialog and replaces that file's contents. Each failure ends quietly; a dialog that could not be
 * shown, or a failed write, leaves a debug log line.
 */
#include "results/ResultDownload.hpp"

#include "api/LastResult.hpp"
#include "net/Base64.hpp"
#include "os/SafeReplace.hpp"
#include "results/ResultActions.hpp"
#include "results/ResultFileExtension.hpp"
#include "storage/DebugLog.hpp"

std::string DefaultResultFileName(std::time_t when, const std::string& extension) {
    // Stays empty when the local time cannot be had, giving "mivo-visualization-.png" for a PNG.
    char stamp[32] = "";
    // std::localtime fills a record shared by the process: fine here, on the main thread.
    if (const std::tm* local = std::localtime(&when))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", local);
    return "mivo-visualization-" + std::string(stamp) + "." + extension;
}

MivoOs::SaveDialogRequest ResultSaveDialogRequest(const std::string& defaultName,
                                                  const std::string& extension) {
    MivoOs::SaveDialogRequest request;
    request.defaultName = defaultName;
    if (extension == "jpg")
        request.filters.push_back({"JPEG Image", "*.jpg"});
    else
        request.filters.push_back({"PNG Image", "*.png"});
    request.filters.push_back({"All Files", "*.*"});
    request.defaultExtension = extension;
    request.promptOverwrite = true;
    return request;
}

void DownloadResult(MivoBridge&) {
    std::string data;
    std::string mimeType;
    ReadLastImage(data, mimeType); // a copy: the lock is not held during the dialog
    if (data.empty()) return;
    std::string bytes = Base64Decode(data);
    // Frees the Base64 copy before the dialog opens, so only the decoded bytes stay in memory
    // while the user chooses.
    data.clear();
    data.shrink_to_fit();
    if (bytes.empty()) return;

    const std::string extension = ResultFileExtension(mimeType);
    const std::string defaultName = DefaultResultFileName(std::time(nullptr), extension);
    std::string whyNotShown;
    const std::optional<std::string> path =
        MivoOs::ShowSaveDialog(ResultSaveDialogRequest(defaultName, extension), &whyNotShown);
    if (!path) {
        if (!whyNotShown.empty()) DebugLog(GS::UniString("download: no save dialog (" + whyNotShown + ")"));
        return;
    }
    std::string why;
    if (!MivoOs::ReplaceFileContents(*path, bytes, &why))
        DebugLog(GS::UniString("download: write failed (" + why + ")"));
}
