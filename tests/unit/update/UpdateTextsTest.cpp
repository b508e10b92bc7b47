/*
 * Pins the strings BuildUpdateNoticeTexts returns, six per notice. The first two are the
 * instruction with the offered version and the installed-version line (1.0.0 here) with any notes.
 * Then come three command entries, each a label and a note on separate lines, and a legend tying
 * the Yes, No and Cancel buttons to the commands. Only the exact codes pl, es and it select their
 * language; every other code gets English. ToPlatformText replaces bytes that are not UTF-8, in
 * the version too.
 */
#include <gtest/gtest.h>

#include "update/UpdateNoticeTexts.hpp"

namespace {

// Fields follow the order of the six texts, so a row becomes the expected value positionally.
struct Row {
    const char* language;
    const char* instruction;
    const char* content;
    const char* download;
    const char* remind;
    const char* skip;
    const char* legend;
};

const Row kEnglish = {"en",
                      "A new version of the Mivo plugin is available: 1.2.0",
                      "You have version 1.0.0.",
                      "Download the new version\nOpens the download page in your browser",
                      "Remind me later\nWe'll ask again next time you open it",
                      "Skip this version\nDon't show this notice for this version",
                      "Yes = Download the new version\nNo = Remind me later\nCancel = Skip this version"};

TEST(UpdateNoticeTexts, EachLanguageHasItsRowAndEveryOtherCodeGetsEnglish) {
    const Row rows[] = {
        kEnglish,
        {"pl", "Dostępna nowa wersja wtyczki Mivo: 1.2.0", "Masz wersję 1.0.0.",
         "Pobierz nową wersję\nOtworzy stronę pobierania w przeglądarce",
         "Przypomnij później\nZapytamy ponownie przy następnym otwarciu",
         "Pomiń tę wersję\nNie pokazuj tego powiadomienia dla tej wersji",
         "Tak = Pobierz nową wersję\nNie = Przypomnij później\nAnuluj = Pomiń tę wersję"},
        {"es", "Hay una nueva versión del complemento Mivo: 1.2.0", "Tienes la versión 1.0.0.",
         "Descargar la nueva versión\nAbre la página de descarga en el navegador",
         "Recordar más tarde\nVolveremos a preguntar la próxima vez",
         "Omitir esta versión\nNo volver a mostrar para esta versión",
         "Sí = Descargar la nueva versión\nNo = Recordar más tarde\nCancelar = Omitir esta versión"},
        {"it", "È disponibile una nuova versione del plugin Mivo: 1.2.0", "Hai la versione 1.0.0.",
         "Scarica la nuova versione\nApre la pagina di download nel browser",
         "Ricordamelo più tardi\nTe lo chiederemo alla prossima apertura",
         "Salta questa versione\nNon mostrare più per questa versione",
         "Sì = Scarica la nuova versione\nNo = Ricordamelo più tardi\nAnnulla = Salta questa versione"},
    };
    for (const Row& row : rows) {
        // With empty notes, the content text is exactly the installed-version line.
        const MivoOs::UpdateNoticeTexts texts = BuildUpdateNoticeTexts(row.language, "1.2.0", "");
        const MivoOs::UpdateNoticeTexts expected = {row.instruction, row.content, row.download,
                                                    row.remind,      row.skip,    row.legend};
        EXPECT_EQ(texts, expected) << row.language;
    }
    // Only the exact codes choose a row.
    for (const char* other : {"de", "", "PL", "pl ", "p", "es\n", "itx"}) {
        const MivoOs::UpdateNoticeTexts texts = BuildUpdateNoticeTexts(other, "1.2.0", "");
        EXPECT_EQ(texts[0], kEnglish.instruction) << other;
        EXPECT_EQ(texts[5], kEnglish.legend) << other;
    }
}

// The notes follow the installed-version line after a blank line, with markup and a trailing line
// break kept as they are. The version goes in with its angle brackets.
TEST(UpdateNoticeTexts, NotesFollowTheInstalledVersionAfterAnEmptyLineAndPassAsTheyAre) {
    const std::string notes = "Faster <b>renders</b> & more\nline two\n";
    EXPECT_EQ(BuildUpdateNoticeTexts("en", "2.0", notes)[1], "You have version 1.0.0.\n\n" + notes);
    EXPECT_EQ(BuildUpdateNoticeTexts("pl", "2.0", "Poprawki")[1], "Masz wersję 1.0.0.\n\nPoprawki");
    // The version is put in as it comes.
    EXPECT_EQ(BuildUpdateNoticeTexts("it", "v2 <beta>", "")[0],
              "È disponibile una nuova versione del plugin Mivo: v2 <beta>");
}

// Valid two-, three- and four-byte sequences pass unchanged. A stray byte or a sequence cut short
// gives one replacement character, while an overlong form or an encoded surrogate gives one per
// byte.
TEST(UpdateNoticeTexts, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    EXPECT_EQ(MivoOs::ToPlatformText("ok \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"),
              "ok \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(MivoOs::ToPlatformText("a\xFF"
                                     "b"),
              "a" + fffd + "b");
    EXPECT_EQ(MivoOs::ToPlatformText("\xE2\x82"
                                     "x"),
              fffd + "x");                                      // a sequence broken off counts once
    EXPECT_EQ(MivoOs::ToPlatformText("\xC0\xAF"), fffd + fffd); // overlong form
    EXPECT_EQ(MivoOs::ToPlatformText("\xED\xA0\x80"), fffd + fffd + fffd); // a surrogate
    EXPECT_EQ(MivoOs::ToPlatformText("\xF0\x9F"), fffd);                   // cut at the end
    EXPECT_EQ(BuildUpdateNoticeTexts("en", "1.2\xFF", "")[0],
              "A new version of the Mivo plugin is available: 1.2" + fffd);
}

} // namespace
