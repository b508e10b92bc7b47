// The offline page: its exact document per language and the file it is written to.

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.hpp"
#include "net/ServiceHost.hpp"
#include "panel/OfflinePage.hpp"

namespace {

// The style block of the page, byte for byte; any change to the page's style has to be made here
// too or every document comparison fails.
const std::string kStyle =
    "*{margin:0;padding:0;box-sizing:border-box}html,body{width:100%;height:100%;background:#F4EFE8;"
    "color:#272A44;font-family:Arial,Helvetica,sans-serif;-webkit-user-select:none;user-select:none}"
    "#w{height:100%;display:flex;flex-direction:column;align-items:center;justify-content:center;"
    "text-align:center;padding:32px}h1{font-size:18px;font-weight:600;margin-bottom:12px}"
    "p{font-size:14px;line-height:1.5;max-width:340px;color:rgba(39,42,68,.6);margin-bottom:24px}"
    "button{background:#FF6B35;color:#fff;border:0;border-radius:8px;padding:10px 28px;font-size:14px;"
    "font-weight:600;cursor:pointer}button:hover{background:#E85A25}";

// Builds the whole expected document around the three texts, so tests compare complete pages; the
// button calls retryPanel only when window.sketchup offers it.
std::string Expected(const std::string& heading, const std::string& message, const std::string& button) {
    return "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><style>" + kStyle +
           "</style></head><body><div id=\"w\"><h1>" + heading + "</h1><p>" + message +
           "</p><button "
           "onclick=\"if(window.sketchup&&window.sketchup.retryPanel)window.sketchup.retryPanel()\">" +
           button + "</button></div></body></html>";
}

// Spanish, Polish and Italian have their own texts; every other code, including empty, upper-case
// "ES", "es " with a space and a single letter, falls back to English, so matching is exact and
// case-sensitive.
TEST(OfflinePage, DocumentPerLanguage) {
    // The host name is put into each message, so the expectations follow ServiceHostBare.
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

// The shared temporary folder as /tmp is: sticky and open to every local user.
struct OfflinePageFile : ::testing::Test {
    // TMPDIR points here; SetUp makes it sticky and open to all.
    MivoTest::TempFolder shared;
    MivoTest::TempFolder attacker; // another local user's own folder
    MivoTest::TempFolder home;     // the user's files
    // XDG_RUNTIME_DIR is removed so the page has to be placed under TMPDIR.
    MivoTest::EnvGuard noRuntime{"XDG_RUNTIME_DIR", std::nullopt};
    MivoTest::EnvGuard tmpdir{"TMPDIR", shared.Path()};
    // The per-user folder the page is expected under, from the effective user id, e.g. "mivo-1000"
    // for id 1000.
    const std::string ours = shared / ("mivo-" + std::to_string(::geteuid()));

    void SetUp() override {
        // 01777: everyone may read, write and enter, with the sticky bit set.
        ASSERT_EQ(::chmod(shared.Path().c_str(), 01777), 0);
        // A file of the user's that a planted link points at; tests check its content stays the
        // same.
        MivoTest::WriteFile(home / "thesis.txt", "the user's work");
    }
    // Gives the shell the four folders as T, F, A and H; a non-zero exit stops the test and prints
    // the script.
    void Run(const std::string& shell) const {
        const std::string script = "T='" + shared.Path() + "' F='" + ours + "' A='" + attacker.Path() +
                                   "' H='" + home.Path() + "'; " + shell;
        ASSERT_EQ(std::system(script.c_str()), 0) << script;
    }
};

TEST_F(OfflinePageFile, IsRewrittenNotAppendedInTheUsersPrivateFolder) {
    const std::string path = WriteOfflinePage("es");
    EXPECT_EQ(path, ours + "/mivo_panel/offline.html");
    EXPECT_EQ(MivoTest::ReadFile(path), OfflinePageDocument("es"));

    // A second call with an unknown language returns the same path, and the whole file now equals
    // the English page, so the old text was replaced, not appended to.
    EXPECT_EQ(WriteOfflinePage("xx"), path); // the folder exists now; same file
    EXPECT_EQ(MivoTest::ReadFile(path), OfflinePageDocument("en"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the owner may read or write the page.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(OfflinePageFile, PlantedFolderWithALinkToTheUsersFileIsNotWrittenThrough) {
    // A folder open to all at the plain shared name, its offline.html pointing at the user's file.
    Run("mkdir -m 777 \"$T/mivo_panel\" && ln -s \"$H/thesis.txt\" \"$T/mivo_panel/offline.html\"");
    // The folder and link at the plain shared name are ignored; the page goes to the per-user
    // folder.
    const std::string path = WriteOfflinePage("en");
    EXPECT_EQ(MivoTest::ReadFile(home / "thesis.txt"), "the user's work");
    EXPECT_EQ(path, ours + "/mivo_panel/offline.html");
    EXPECT_EQ(MivoTest::ReadFile(path), OfflinePageDocument("en"));
}

TEST_F(OfflinePageFile, FolderNameTakenFirstByAnotherUserGivesNoPage) {
    // A link to a folder the attacker fills: no page is written there, none of theirs is offered.
    Run("mkdir -p \"$A/mivo_panel\" && echo '<script>steal()</script>' > "
        "\"$A/mivo_panel/offline.html\" && ln -s \"$A\" \"$F\"");
    // When the per-user name is a link to a folder owned by another user, the result is an empty
    // path; nothing is written there and the file already there is not offered.
    EXPECT_EQ(WriteOfflinePage("en"), "");
    // The file there is untouched, still ending in the newline echo added.
    EXPECT_EQ(MivoTest::ReadFile(attacker / "mivo_panel/offline.html"), "<script>steal()</script>\n");
}

TEST_F(OfflinePageFile, UnwritableFolderGivesEmptyPath) {
    // Overrides the fixture's TMPDIR for this test only with a folder that does not exist two
    // levels down; failing to create the page's folder gives an empty path.
    MivoTest::EnvGuard missing("TMPDIR", shared.Path() + "/missing/deeper");
    EXPECT_EQ(WriteOfflinePage("en"), "");
}

} // namespace
