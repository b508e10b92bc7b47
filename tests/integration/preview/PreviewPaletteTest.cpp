// previewResult in the real module: the newest image of a generation answer is written with its page
// into the private temporary folder's "mivo_preview" folder and shown in the add-on's second palette.
// The palette and the preview counter live as long as the module, which asks to stay loaded: each test
// needs a process of its own (as ctest runs them).

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "DG/HostControl.hpp"
#include "GS/UniString.hpp"
#include "PanelFixture.hpp"
#include "TestPng.hpp"
#include "net/Base64.hpp"
#include "results/PreviewPage.hpp"

using namespace PanelTest;

namespace {

const char* const kPreviewTitle = "Mivo Design - Preview";

class Preview : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        OpenServedPanel(true);
        if (HasFatalFailure()) return;
        panelBrowser = Browser();
    }

    // The private temporary folder of this test's user (XDG_RUNTIME_DIR is unset, TMPDIR is the test's).
    std::string PreviewFolder() const {
        return temp.Path() + "/mivo-" + std::to_string(::geteuid()) + "/mivo_preview/";
    }
    std::vector<std::string> PreviewFiles() const { return MivoTest::FilesIn(PreviewFolder()); }

    // Runs `call` in the panel's page and waits until the add-on has handled it.
    void PanelCalls(const std::string& call) {
        const std::size_t before = pages.calls.size();
        std::string json, error;
        ASSERT_TRUE(DG::Host::EvaluateInPage(*panelBrowser, call, &json, &error)) << error;
        ASSERT_TRUE(RunUntil([&] { return pages.calls.size() > before; })) << call;
        Settle();
    }

    // The service's next generation answer carries `image` (a JSON value); the page asks for one and
    // has its answer (so the add-on holds the image) when this returns.
    void Generate(const std::string& image) {
        MivoTest::StandInAnswer answer;
        answer.path = "/api/generate";
        answer.headers = {{"Content-Type", "application/json"}};
        answer.body = "{\"image\":" + image + ",\"credits\":3}";
        ASSERT_TRUE(service->Queue(answer));
        const std::string id = "g" + std::to_string(++generations);
        PanelCalls("sketchup.apiRequest(['/api/generate', '{\"prompt\":\"a house\"}', '" + id +
                   "', 'POST'])");
        ASSERT_TRUE(RunUntil([&] {
            for (const std::string& line : pages.console)
                if (line.rfind("receiveApiResponse [\"" + id + "\"", 0) == 0) return true;
            return false;
        })) << "no answer for "
            << id;
    }
    static std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
    static std::string WithType(const std::string& data, const std::string& type) {
        return "{\"data\":\"" + data + "\",\"mimeType\":\"" + type + "\"}";
    }

    DG::ModelessBase* PreviewWindow() const {
        DG::ModelessBase* found = nullptr;
        for (DG::ModelessBase* window : DG::Host::GetModelessWindows())
            if (window->GetTitle().Utf8() == kPreviewTitle) {
                EXPECT_EQ(found, nullptr) << "a second preview palette";
                found = window;
            }
        return found;
    }
    DG::BrowserBase* PreviewBrowser() const {
        DG::ModelessBase* window = PreviewWindow();
        for (DG::BrowserBase* browser : DG::Host::GetBrowsers())
            if (window != nullptr && browser->GetPanel() == window) return browser;
        return nullptr;
    }
    std::int32_t PreviewRef() const {
        const auto palettes = host.Palettes();
        return palettes.size() > 1 ? palettes[1].referenceId : 0;
    }
    bool PreviewOpen() {
        bool open = true;
        EXPECT_EQ(host.SendPaletteMessage(PreviewRef(), 7, &open), 0);
        return open;
    }
    std::string PageUrl(int n) const {
        return "file://" + PreviewFolder() + "preview_" + std::to_string(n) + ".html";
    }
    std::size_t PreviewLogLines() const { return MivoTest::LogMessages(Log(), "preview: ").size(); }

    DG::BrowserBase* panelBrowser = nullptr;
    int generations = 0;
    const std::string png = MivoTest::TilePng(40, 30);
    const std::string pngBase64 = Base64Encode(png);
    // Anything that is not empty: the preview does not look inside the bytes.
    const std::string jpegBytes = std::string("\xFF\xD8\xFF\xE0 not really a picture \xFF\xD9", 27);
    const std::string jpegBase64 = Base64Encode(jpegBytes);
};

TEST_F(Preview, FirstAndSecondPreviewReplaceTheFilesInOnePalette) {
    // Before any preview the host's messages find no palette.
    EXPECT_FALSE(PreviewOpen());
    EXPECT_EQ(host.SendPaletteMessage(PreviewRef(), 1, nullptr), 0);
    EXPECT_EQ(PreviewWindow(), nullptr);

    Generate(Quoted(pngBase64));
    PanelCalls("sketchup.previewResult()");
    EXPECT_EQ(PreviewFiles(), (std::vector<std::string>{"preview_1.html", "result_1.png"}));
    EXPECT_TRUE(MivoTest::ReadFile(PreviewFolder() + "result_1.png") == png);
    EXPECT_EQ(MivoTest::ReadFile(PreviewFolder() + "preview_1.html"), BuildPreviewPage("result_1.png"));
    struct stat info {};
    ASSERT_EQ(::stat((PreviewFolder() + "result_1.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    DG::ModelessBase* window = PreviewWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_GT(window->GetFrontOrder(), DG::Host::GetModelessWindows().front()->GetFrontOrder());
    EXPECT_EQ(window->GetClientWidth(), 1000);
    EXPECT_EQ(window->GetClientHeight(), 750);
    ASSERT_NE(PreviewBrowser(), nullptr);
    EXPECT_EQ(PreviewBrowser()->GetURL().Utf8(), PageUrl(1));
    EXPECT_EQ(pages.loads.back(), PageUrl(1));
    // A plain browser: the page cannot reach the add-on.
    EXPECT_FALSE(DG::Host::HasScriptObject(*PreviewBrowser(), "sketchup"));
    EXPECT_TRUE(pages.errors.empty()) << pages.errors.front();
    EXPECT_TRUE(PreviewOpen());
    EXPECT_TRUE(host.KeepInMemory());
    EXPECT_NE(Log().find("] preview: show result_1.png\n"), std::string::npos) << Log();

    // The second preview deletes the first pair and writes its own, with the type's extension.
    Generate(WithType("data:image/jpeg;base64," + jpegBase64, "image/jpeg"));
    PanelCalls("sketchup.previewResult({ignored: true})");
    EXPECT_EQ(PreviewFiles(), (std::vector<std::string>{"preview_2.html", "result_2.jpg"}));
    EXPECT_TRUE(MivoTest::ReadFile(PreviewFolder() + "result_2.jpg") == jpegBytes);
    EXPECT_EQ(PreviewWindow(), window);
    EXPECT_EQ(PreviewBrowser()->GetURL().Utf8(), PageUrl(2));
    EXPECT_NE(Log().find("] preview: show result_2.jpg\n"), std::string::npos) << Log();
    EXPECT_EQ(PreviewLogLines(), 2u);

    // The panel is left alone; its page keeps its object.
    EXPECT_TRUE(IsOpen());
    EXPECT_TRUE(DG::Host::HasScriptObject(*panelBrowser, "sketchup"));
}

TEST_F(Preview, ClosingOnlyHidesAndTheNextPreviewShowsItAgain) {
    Generate(Quoted(pngBase64));
    PanelCalls("sketchup.previewResult()");
    DG::ModelessBase* window = PreviewWindow();
    ASSERT_NE(window, nullptr);

    EXPECT_TRUE(window->RequestClose());
    EXPECT_FALSE(window->IsVisible());
    EXPECT_FALSE(PreviewOpen());
    EXPECT_TRUE(IsOpen()); // the panel stays

    Generate(WithType(jpegBase64, "image/jpg"));
    PanelCalls("sketchup.previewResult()");
    EXPECT_EQ(PreviewWindow(), window);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_TRUE(PreviewOpen());
    EXPECT_EQ(PreviewBrowser()->GetURL().Utf8(), PageUrl(2));
    EXPECT_EQ(PreviewFiles(), (std::vector<std::string>{"preview_2.html", "result_2.jpg"}));

    // Message 1 hides it too; the host's other messages neither hide nor show it.
    EXPECT_EQ(host.SendPaletteMessage(PreviewRef(), 2, nullptr), 0);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(host.SendPaletteMessage(PreviewRef(), 1, nullptr), 0);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_FALSE(PreviewOpen());
    for (int message : {3, 6})
        EXPECT_EQ(host.SendPaletteMessage(PreviewRef(), message, nullptr), 0);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(DG::Host::GetModelessWindows().size(), 2u);

    // The browser keeps filling the window as it is resized.
    PanelCalls("sketchup.previewResult()");
    window->SetClientSize(1200, 700);
    EXPECT_EQ(PreviewBrowser()->GetWidth(), 1200);
    EXPECT_EQ(PreviewBrowser()->GetHeight(), 700);
}

TEST_F(Preview, ExtensionFollowsTheExactMimeType) {
    const std::pair<const char*, const char*> cases[] = {
        {"image/jpeg", "jpg"}, {"image/jpg", "jpg"}, {"image/png", "png"},   {"image/webp", "png"},
        {"IMAGE/JPEG", "png"}, {"", "png"},          {"image/jpeg ", "png"},
    };
    int n = 0;
    for (const auto& [type, extension] : cases) {
        SCOPED_TRACE(type);
        Generate(WithType(pngBase64, type));
        PanelCalls("sketchup.previewResult()");
        ++n;
        const std::string image = "result_" + std::to_string(n) + "." + extension;
        EXPECT_EQ(PreviewFiles(),
                  (std::vector<std::string>{"preview_" + std::to_string(n) + ".html", image}));
        EXPECT_NE(MivoTest::ReadFile(PreviewFolder() + "preview_" + std::to_string(n) + ".html")
                      .find("src=\"" + image + "\""),
                  std::string::npos);
    }
}

TEST_F(Preview, NoImageOrUndecodableDataShowsNothing) {
    PanelCalls("sketchup.previewResult()"); // no result yet
    // Data the decoder makes nothing of: not a Base64 character before the first "=".
    Generate(Quoted("=QUJD"));
    PanelCalls("sketchup.previewResult()");
    Generate(WithType("data:image/png;base64,", "image/png"));
    PanelCalls("sketchup.previewResult()");
    EXPECT_EQ(PreviewWindow(), nullptr);
    EXPECT_FALSE(PreviewOpen());
    EXPECT_TRUE(PreviewFiles().empty());
    EXPECT_EQ(PreviewLogLines(), 0u);

    // Nothing was counted: the first real preview is number 1.
    Generate(Quoted(pngBase64));
    PanelCalls("sketchup.previewResult()");
    EXPECT_EQ(PreviewFiles(), (std::vector<std::string>{"preview_1.html", "result_1.png"}));
}

TEST_F(Preview, UnwritableFolderShowsNothingAndTheNextPreviewWorks) {
    Generate(Quoted(pngBase64));
    // The preview folder's place is taken by a file: no folder can be had.
    const std::string folder = PreviewFolder().substr(0, PreviewFolder().size() - 1);
    ASSERT_EQ(std::system(("mkdir -p '" + temp.Path() + "/mivo-" + std::to_string(::geteuid()) +
                           "' && chmod 700 '" + temp.Path() + "/mivo-" + std::to_string(::geteuid()) + "'")
                              .c_str()),
              0);
    MivoTest::WriteFile(folder, "in the way");
    PanelCalls("sketchup.previewResult()");
    EXPECT_EQ(PreviewWindow(), nullptr);
    EXPECT_EQ(MivoTest::ReadFile(folder), "in the way");
    EXPECT_EQ(PreviewLogLines(), 0u);

    // The folder is there, but the image's name is taken by a folder: the write fails, nothing shows.
    ASSERT_EQ(::unlink(folder.c_str()), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((PreviewFolder() + "result_2.png").c_str(), 0700), 0);
    MivoTest::WriteFile(PreviewFolder() + "result_2.png/keep", "x"); // not removable as a file
    PanelCalls("sketchup.previewResult()");
    EXPECT_EQ(PreviewWindow(), nullptr);
    EXPECT_FALSE(MivoTest::FileExists(PreviewFolder() + "preview_2.html"));

    // Now the page's name is taken: the image is written, the page is not, nothing shows.
    ASSERT_EQ(::mkdir((PreviewFolder() + "preview_3.html").c_str(), 0700), 0);
    MivoTest::WriteFile(PreviewFolder() + "preview_3.html/keep", "x");
    PanelCalls("sketchup.previewResult()");
    EXPECT_EQ(PreviewWindow(), nullptr);
    EXPECT_TRUE(MivoTest::ReadFile(PreviewFolder() + "result_3.png") == png);
    EXPECT_EQ(PreviewLogLines(), 0u);

    // The counter and the remembered paths moved on with every attempt: the next preview is number 4
    // and removes the image the failed third one left.
    PanelCalls("sketchup.previewResult()");
    ASSERT_NE(PreviewWindow(), nullptr);
    EXPECT_TRUE(PreviewWindow()->IsVisible());
    EXPECT_EQ(PreviewBrowser()->GetURL().Utf8(), PageUrl(4));
    EXPECT_FALSE(MivoTest::FileExists(PreviewFolder() + "result_3.png"));
    EXPECT_TRUE(MivoTest::FileExists(PreviewFolder() + "result_4.png"));
    EXPECT_TRUE(MivoTest::FileExists(PreviewFolder() + "preview_4.html"));
    EXPECT_EQ(PreviewLogLines(), 1u);
}

} // namespace
