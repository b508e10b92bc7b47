/*
 * Picks the update notice's wording for a language code and fills in the new version, the
 * installed AddOnVersion and the release notes. Each of the six texts is converted to the
 * platform's text form, in a fixed order. Polish, Spanish and Italian have their own rows; every
 * other code, "en" included, gets the English row.
 */
#include "update/UpdateNoticeTexts.hpp"

#include "panel/ServiceUrls.hpp"

namespace {

// One language's wording. Download, remind and skip each hold a button label and, after a line
// feed, a line shown under it; legend tells which of Yes, No and Cancel stands for which choice.
struct NoticeLanguage {
    const char* code;
    const char* instructionPrefix;
    const char* contentPrefix;
    const char* download;
    const char* remind;
    const char* skip;
    const char* legend;
};

const NoticeLanguage kPolish = {
    "pl",
    "Dostępna nowa wersja wtyczki Mivo: ",
    "Masz wersję ",
    "Pobierz nową wersję\nOtworzy stronę pobierania w przeglądarce",
    "Przypomnij później\nZapytamy ponownie przy następnym otwarciu",
    "Pomiń tę wersję\nNie pokazuj tego powiadomienia dla tej wersji",
    "Tak = Pobierz nową wersję\nNie = Przypomnij później\nAnuluj = Pomiń tę wersję"};

const NoticeLanguage kSpanish = {
    "es",
    "Hay una nueva versión del complemento Mivo: ",
    "Tienes la versión ",
    "Descargar la nueva versión\nAbre la página de descarga en el navegador",
    "Recordar más tarde\nVolveremos a preguntar la próxima vez",
    "Omitir esta versión\nNo volver a mostrar para esta versión",
    "Sí = Descargar la nueva versión\nNo = Recordar más tarde\nCancelar = Omitir esta versión"};

const NoticeLanguage kItalian = {
    "it",
    "È disponibile una nuova versione del plugin Mivo: ",
    "Hai la versione ",
    "Scarica la nuova versione\nApre la pagina di download nel browser",
    "Ricordamelo più tardi\nTe lo chiederemo alla prossima apertura",
    "Salta questa versione\nNon mostrare più per questa versione",
    "Sì = Scarica la nuova versione\nNo = Ricordamelo più tardi\nAnnulla = Salta questa versione"};

const NoticeLanguage kEnglish = {
    "en",
    "A new version of the Mivo plugin is available: ",
    "You have version ",
    "Download the new version\nOpens the download page in your browser",
    "Remind me later\nWe'll ask again next time you open it",
    "Skip this version\nDon't show this notice for this version",
    "Yes = Download the new version\nNo = Remind me later\nCancel = Skip this version"};

const NoticeLanguage& LanguageRow(const std::string& language) {
    for (const NoticeLanguage* row : {&kPolish, &kSpanish, &kItalian})
        if (language == row->code) return *row;
    return kEnglish;
}

} // namespace

MivoOs::UpdateNoticeTexts BuildUpdateNoticeTexts(const std::string& language, const std::string& version,
                                                 const std::string& notes) {
    const NoticeLanguage& row = LanguageRow(language);
    std::string content = std::string(row.contentPrefix) + AddOnVersion + ".";
    // Example: for installed version 2.1 and the notes "Fixes", the English content is "You have
    // version 2.1.", then an empty line and "Fixes"; without notes it ends at the full stop.
    if (!notes.empty()) content += "\n\n" + notes;
    return {MivoOs::ToPlatformText(row.instructionPrefix + version),
            MivoOs::ToPlatformText(content),
            MivoOs::ToPlatformText(row.download),
            MivoOs::ToPlatformText(row.remind),
            MivoOs::ToPlatformText(row.skip),
            MivoOs::ToPlatformText(row.legend)};
}
