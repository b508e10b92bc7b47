/*
 * Builds a self-contained HTML page for when the service cannot be reached, in Polish, Spanish,
 * Italian or English, naming the bare service host and offering a retry button. The button calls
 * the page object's retryPanel only when both it and the object exist, so a page without them gets
 * no script error. WriteOfflinePage saves the document as offline.html in a temporary subfolder
 * and returns that path, or an empty string when the folder or the write fails.
 */
#include "panel/OfflinePage.hpp"

#include "net/ServiceHost.hpp"
#include "os/Files.hpp"

namespace {

// One language's texts; every field points to a literal, so nothing here is owned or freed.
struct OfflineTexts {
    const char* heading;
    const char* messageBefore; // the bare service host goes between these two
    const char* messageAfter;
    const char* button;
};

// The match is exact: "pl" gets Polish, while "pl-PL", an empty code or any other code gets
// English. The tables are function statics, so the returned reference stays valid for every later
// call.
const OfflineTexts& TextsFor(const std::string& language) {
    static const OfflineTexts pl{"Brak połączenia", "Nie można połączyć się z ",
                                 ". Sprawdź internet i spróbuj ponownie.", "Spróbuj ponownie"};
    static const OfflineTexts es{"Sin conexión", "No se puede conectar con ",
                                 ". Revisa tu conexión e inténtalo de nuevo.", "Reintentar"};
    static const OfflineTexts it{"Nessuna connessione", "Impossibile connettersi a ",
                                 ". Controlla la rete e riprova.", "Riprova"};
    static const OfflineTexts en{"No connection", "Could not connect to ",
                                 ". Check your internet and try again.", "Try again"};
    if (language == "pl") return pl;
    if (language == "es") return es;
    if (language == "it") return it;
    return en;
}

// The style is inline, so the page needs no network to look right.
constexpr const char* kStyle =
    "*{margin:0;padding:0;box-sizing:border-box}"
    "html,body{width:100%;height:100%;background:#F4EFE8;color:#272A44;"
    "font-family:Arial,Helvetica,sans-serif;-webkit-user-select:none;user-select:none}"
    "#w{height:100%;display:flex;flex-direction:column;align-items:center;justify-content:center;"
    "text-align:center;padding:32px}"
    "h1{font-size:18px;font-weight:600;margin-bottom:12px}"
    "p{font-size:14px;line-height:1.5;max-width:340px;color:rgba(39,42,68,.6);margin-bottom:24px}"
    "button{background:#FF6B35;color:#fff;border:0;border-radius:8px;padding:10px 28px;font-size:14px;"
    "font-weight:600;cursor:pointer}"
    "button:hover{background:#E85A25}";

} // namespace

std::string OfflinePageDocument(const std::string& language) {
    const OfflineTexts& t = TextsFor(language);
    // Texts go in as they are: they are ours and hold nothing HTML would read as markup.
    std::string doc = "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><style>";
    doc += kStyle;
    // The div's id "w" is the element the style centres on the page.
    doc += "</style></head><body><div id=\"w\"><h1>";
    doc += t.heading;
    doc += "</h1><p>";
    doc += t.messageBefore;
    // The host goes in as raw text with no escaping, like the translated texts around it.
    doc += ServiceHostBare;
    doc += t.messageAfter;
    doc += "</p><button "
           "onclick=\"if(window.sketchup&&window.sketchup.retryPanel)window.sketchup.retryPanel()\">";
    doc += t.button;
    doc += "</button></div></body></html>";
    return doc;
}

std::string WriteOfflinePage(const std::string& language) {
    const std::string document = OfflinePageDocument(language);
    // Only a folder private to the user: the page gets the add-on's page object.
    const std::string folder = MivoOs::TempSubFolder("mivo_panel");
    if (folder.empty()) return std::string();
    const std::string path = folder + "offline.html";
    // The path comes back only after the whole document has been written; callers treat an empty
    // string as no page.
    return MivoOs::WriteWholeFile(path, document) ? path : std::string();
}
