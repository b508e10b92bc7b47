#include "results/ShowPreview.hpp"

#include "GS/UniString.hpp"
#include "net/Base64.hpp"
#include "os/Files.hpp"
#include "results/MivoPreview.hpp"
#include "results/PreviewPage.hpp"
#include "results/PreviewPalette.hpp"
#include "results/ResultFileExtension.hpp"
#include "shell/HostServices.hpp"
#include "storage/DebugLog.hpp"

std::int32_t PreviewCounter = 0;
std::string LastPreviewImagePath;
std::string LastPreviewPagePath;

void ShowPreview(const std::string& imageData, const std::string& mimeType) {
    if (imageData.empty()) return;
    const std::string bytes = Base64Decode(imageData);
    if (bytes.empty()) return;
    const char* extension = ResultFileExtension(mimeType);

    // Only a folder private to the user: another user could otherwise plant what the browser loads.
    const std::string folder = MivoOs::TempSubFolder("mivo_preview");

    if (!LastPreviewImagePath.empty()) MivoOs::RemoveFile(LastPreviewImagePath);
    if (!LastPreviewPagePath.empty()) MivoOs::RemoveFile(LastPreviewPagePath);

    ++PreviewCounter;
    const std::string number = std::to_string(PreviewCounter);
    const std::string imageName = "result_" + number + "." + extension;
    const std::string imagePath = folder + imageName;
    const std::string pagePath = folder + "preview_" + number + ".html";
    // Without a folder the preview stops here, as at a file that cannot be written; the bare names
    // would point into the working folder, so nothing is remembered to delete next time.
    LastPreviewImagePath = folder.empty() ? std::string() : imagePath;
    LastPreviewPagePath = folder.empty() ? std::string() : pagePath;
    if (folder.empty()) return;

    if (!MivoOs::WriteWholeFile(imagePath, bytes)) return;
    if (!MivoOs::WriteWholeFile(pagePath, BuildPreviewPage(imageName))) return;

    if (PreviewInstance == nullptr) {
        PreviewInstance = GS::Ref<MivoPreview>(new MivoPreview());
        // The palette's code must stay loaded for as long as the host keeps the window.
        HostKeepInMemory(true);
    }
    MivoPreview& preview = *PreviewInstance;
    preview.Browser().LoadURL(GS::UniString(MivoOs::FileUrlFromPath(pagePath)));
    preview.Show(DG::kShowAtRememberedPlace);
    preview.BringToFront();
    DebugLog(GS::UniString("preview: show " + imageName));
}
