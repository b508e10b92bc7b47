// The offline page: its exact document per language and the file it is written to.

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.hpp"
#include "net/ServiceHost.hpp"
#include "panel/OfflinePage.hpp"

namespace {

const std::string kStyle =
    "*{margin:0;padding:0;box-sizing:border-box}html,body{width:100%;height:100%;background:#F4EFE8;"
    "color:#272A44;font-family:Arial,Helvetica,sans-serif;-webkit-user-select:none;user-select:none}"
    "#w{height:100%;display:flex;flex-direction:column;align-items:center;justify-content:center;"
    "text-align:center;padding:32px}h1{font-size:18px;font-weight:600;margin-bottom:12px}"
    "p{font-size:14px;line-height:1.5;max-width:340px;color:rgba(39,42,68,.6);margin-bottom:24px}"
    "button{background:#FF6B35;color:#fff;border:0;border-radius:8px;padding:10px 28px;font-size:14px;"
    "font-weight:600;cursor:pointer}button:hover{background:#E85A25}";

std::string Expected(const std::string& heading, const std::string& message, const std::string& button) {
    return "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><style>" + kStyle +
           "</style></head><body><div id=\"w\"><h1>" + heading + "</h1><p>" + message +
           "</p><button "
           "onclick=\"if(window.sketchup&&window.sketchup.retryPanel)window.sketchup.retryPanel()\">" +
           button + "</button></div></body></html>";
}

TEST(OfflinePage, DocumentPerLanguage) {
    const std::string host = ServiceHostBare;
    EXPECT_EQ(OfflinePageDocument("es"),
              Expected("Sin conexión",
                       "No se puede conectar con " + host + ". Revisa tu conexión e inténtalo de nuevo.",
                       "Reintentar"));
    EXPECT_EQ(OfflinePageDocument("pl"),
              Expected("Brak połączenia",
                       "Nie można połączyć się z " + host + ". Sprawdź internet i spróbuj ponownie.",
                       "Spróbuj ponownie"));
    EXPECT_EQ(OfflinePageDocument("it"),
              Expected("Nessuna connessione",
                       "Impossibile connettersi a " + host + ". Controlla la rete e riprova.", "Riprova"));
    const std::string english =
        Expected("No connection", "Could not connect to " + host + ". Check your internet and try again.",
                 "Try again");
    for (const char* other : {"en", "de", "", "ES", "es ", "e"})
        EXPECT_EQ(OfflinePageDocument(other), english) << "'" << other << "'";
}

TEST(OfflinePage, FileIsRewrittenNotAppended) {
    MivoTest::TempFolder temp;
    MivoTest::EnvGuard tmpdir("TMPDIR", temp.Path());
    const std::string path = WriteOfflinePage("es");
    EXPECT_EQ(path, temp.Path() + "/mivo_panel/offline.html");
    EXPECT_EQ(MivoTest::ReadFile(path), OfflinePageDocument("es"));

    EXPECT_EQ(WriteOfflinePage("xx"), path); // the folder exists now; same file
    EXPECT_EQ(MivoTest::ReadFile(path), OfflinePageDocument("en"));
}

TEST(OfflinePage, UnwritableFolderGivesEmptyPath) {
    MivoTest::TempFolder temp;
    MivoTest::EnvGuard tmpdir("TMPDIR", temp.Path() + "/missing/deeper");
    EXPECT_EQ(WriteOfflinePage("en"), "");
}

} // namespace
