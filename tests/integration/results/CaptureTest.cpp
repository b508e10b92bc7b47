// captureView in the module of every host API version: which saves the host was asked for, with
// which parameters, what the log says, what the page receives, and that no capture file stays behind.

#include <functional>

#include "AddOn/HostInterface.hpp"
#include "IO/Location.hpp"
#include "PanelFixture.hpp"
#include "net/Base64.hpp"
#include "scenario/HostViews.hpp"

using namespace PanelTest;
using MivoScenario::HostViews;

namespace {

// Any nonzero HostErr that HostViews hands back as a failure answer. The test compares answers
// only against kNoError, so nothing depends on this particular value.
constexpr AddOn::HostErr kHostFailure = static_cast<AddOn::HostErr>(0x81060390u);
// This is a sentinel in the window loop, not a type the host reports. The add-on then logs
// typeID=0 and takes the 3D path, even though the host's front window is set to the floor plan.
constexpr std::int32_t kFailingWindowQuery = -1; // 'GWIN' fails (the host's window is a floor plan)

// Save scenarios for one capture. PngFails fails only the PNG save. BothFail fails PNG and JPEG.
// EmptyFile lets both saves succeed but makes the host write empty pictures, so nothing can be
// delivered.
enum class Outcome { Ok, PngFails, BothFail, EmptyFile };

// Used only to label SCOPED_TRACE output. The "?" fallback covers values outside the four
// enumerators.
const char* OutcomeName(Outcome o) {
    switch (o) {
    case Outcome::Ok:
        return "ok";
    case Outcome::PngFails:
        return "PNG fails";
    case Outcome::BothFail:
        return "both fail";
    case Outcome::EmptyFile:
        return "empty file";
    }
    return "?";
}

// One save the add-on is expected to ask for. png picks PNG over JPEG, and succeeds is whether the
// host should answer kNoError.
struct Attempt {
    bool png;
    bool succeeds;
};

// One test parameter: the host API version a module build targets, and the path of that build.
struct Module {
    int api;
    std::string path;
};

// Built when the suite is instantiated, from the module list MIVO_TEST_MODULES names. Each entry
// becomes one instance of every Capture test.
std::vector<Module> Modules() {
    std::vector<Module> modules;
    for (const auto& [api, path] : MivoTest::ModuleFiles(MIVO_TEST_MODULES))
        modules.push_back({api, path});
    return modules;
}

// Each instance loads one module build into the host. hostFolder stands in as the host's folder
// for saved views, and received collects every receiveCapture call the page makes.
class Capture : public PanelFixture, public ::testing::WithParamInterface<Module> {
protected:
    // The steps run in a fixed order: base setup, then an unreachable service and a data folder,
    // before the module loads, and HostViews is installed only after the load. An ASSERT failure
    // here stops the test body from running.
    void SetUp() override {
        PanelFixture::SetUp();
        MakeServiceUnreachable(); // the offline page is enough: the object is registered in it too
        MakeDataFolder();
        ASSERT_TRUE(host.Load(GetParam().path)) << host.Error();
        views.Install();
        // Records the JSON of each call and returns an empty string to the page. The tests poll
        // received to learn that a capture has finished.
        DG::Host::DefinePageFunction("receiveCapture", [this](const std::string& arguments) {
            received.push_back(arguments);
            return std::string();
        });
    }
    // The registered page function captures this, so it is removed before the fixture and its
    // received vector go away.
    void TearDown() override {
        DG::Host::RemovePageFunctions();
        PanelFixture::TearDown();
    }

    // The host's service table as the add-on received it.
    const AddOn::HostServices& Services() const {
        // Reinterprets the host's raw table bytes. This requires a loaded host, and the reference
        // is only valid while those bytes stay where they are.
        return *reinterpret_cast<const AddOn::HostServices*>(host.ServiceTableBytes().data());
    }

    // Declared before views because views is initialised with hostFolder.Path(), and members are
    // built in declaration order.
    MivoTest::TempFolder hostFolder;
    HostViews views{host, hostFolder.Path()};
    std::vector<std::string> received; // the JSON of each receiveCapture call's arguments
};

// Runs 16 captures (4 windows × 4 outcomes) against one palette. Each round snapshots the save and
// log counts first, so it checks only what that capture added.
TEST_P(Capture, EveryWindowKindAndSaveOutcome) {
    const int api = GetParam().api;
    // Message 6 is sent to the palette, and the test waits for its first page load; captureView
    // needs the page and its registered object.
    ASSERT_EQ(host.SendPaletteMessage(PaletteRef(), 6, nullptr), 0);
    ASSERT_TRUE(WaitForLoads(1));

    for (const std::int32_t window :
         {HostViews::k3DWindow, 15, HostViews::kFloorPlanWindow, kFailingWindowQuery}) {
        for (const Outcome outcome :
             {Outcome::Ok, Outcome::PngFails, Outcome::BothFail, Outcome::EmptyFile}) {
            SCOPED_TRACE("window " + std::to_string(window) + ", " + OutcomeName(outcome));
            // In the failing-query case the front window really is a floor plan, but the query
            // answers kHostFailure, so the add-on never learns that.
            views.SetFrontWindowType(window == kFailingWindowQuery ? HostViews::kFloorPlanWindow : window);
            views.SetFailure(AddOn::kGetCurrentWindow, window == kFailingWindowQuery ? kHostFailure : 0);
            views.SetSaveFailure(HostViews::PictureFormat::Png,
                                 outcome == Outcome::PngFails || outcome == Outcome::BothFail ? kHostFailure
                                                                                              : 0);
            views.SetSaveFailure(HostViews::PictureFormat::Jpeg,
                                 outcome == Outcome::BothFail ? kHostFailure : 0);
            views.SetWriteEmptyPictures(outcome == Outcome::EmptyFile);

            // Window 15 counts as 3D, as does a failed query.
            const bool is3D = window == HostViews::k3DWindow || window == 15 || window == kFailingWindowQuery;
            // A 2D window tries PNG first; a 3D one goes straight to JPEG. For example, 2D +
            // PngFails gives {png, fail} then {jpeg, ok}, 2D + Ok gives only {png, ok}, and 3D +
            // BothFail gives only {jpeg, fail}.
            std::vector<Attempt> expected;
            if (!is3D) expected.push_back({true, outcome == Outcome::Ok || outcome == Outcome::EmptyFile});
            // JPEG is tried on a 2D window whenever PNG did not produce a usable picture,
            // including EmptyFile, where PNG answered success but wrote nothing.
            if (is3D || outcome != Outcome::Ok) expected.push_back({false, outcome != Outcome::BothFail});
            // EmptyFile is never delivered: both saves succeed but both files are empty.
            const bool delivered = outcome == Outcome::Ok || outcome == Outcome::PngFails;

            const std::size_t attemptsBefore = views.SaveAttempts().size();
            const std::size_t logBefore = MivoTest::LogMessages(Log()).size();
            received.clear();
            pages.scripts.clear();
            // The page passes three arguments to show that captureView ignores them.
            Eval("sketchup.captureView('arguments', 'are', 'ignored')");
            // ASSERT stops the loops if the page never hears back, since every check below needs
            // the callback.
            ASSERT_TRUE(RunUntil([&] { return !received.empty(); }));

            // The saves the host was asked for, each with the parameters a host expects.
            const std::vector<HostViews::SaveAttempt> all = views.SaveAttempts();
            // Keeps only the saves made by this round's capture.
            const std::vector<HostViews::SaveAttempt> attempts(all.begin() + attemptsBefore, all.end());
            ASSERT_EQ(attempts.size(), expected.size());
            for (std::size_t i = 0; i < attempts.size(); ++i) {
                const HostViews::SaveAttempt& a = attempts[i];
                EXPECT_EQ(a.fileTypeCode,
                          expected[i].png ? AddOn::FileTypePng(api) : AddOn::FileTypeJpeg(api));
                EXPECT_EQ(a.destination,
                          hostFolder / (expected[i].png ? "mivo_capture.png" : "mivo_capture.jpg"));
                EXPECT_EQ(a.secondField, 0);
                EXPECT_EQ(a.colourDepth, 6);
                // Only the second flag byte varies: it is 1 for a 2D window and 0 for a 3D one.
                EXPECT_EQ(a.flags, (std::array<std::uint8_t, 4>{0, std::uint8_t(is3D ? 0 : 1), 0, 0}));
                EXPECT_TRUE(a.restZero);
                EXPECT_EQ(a.answer == AddOn::kNoError, expected[i].succeeds) << "attempt " << i;
            }

            // What the page received: the bytes the host wrote, as Base64, with their type; or nothing.
            const std::string mime = delivered ? (expected.back().png ? "image/png" : "image/jpeg") : "";
            std::string base64;
            if (delivered) {
                // The delivered bytes are whatever the host wrote for the final, successful save.
                base64 = Base64Encode(attempts.back().written);
                ASSERT_FALSE(attempts.back().written.empty());
                // The page function receives a JSON array of the Base64 text and the MIME type;
                // the undelivered case below sends [null,null].
                EXPECT_EQ(received, std::vector<std::string>{"[\"" + base64 + "\",\"" + mime + "\"]"});
                EXPECT_EQ(Base64Decode(base64), attempts.back().written);
                EXPECT_EQ(pages.scripts,
                          std::vector<std::string>{"if(typeof receiveCapture==='function')receiveCapture(\"" +
                                                   base64 + "\",\"" + mime + "\")"});
            } else {
                EXPECT_EQ(received, std::vector<std::string>{"[null,null]"});
                EXPECT_EQ(pages.scripts,
                          std::vector<std::string>{
                              "if(typeof receiveCapture==='function')receiveCapture(null,null)"});
            }

            const std::vector<std::string> log = MivoTest::LogMessages(Log());
            // std::min keeps the slice start inside the log if the log is now shorter than at the
            // snapshot.
            const std::vector<std::string> lines(log.begin() + std::min(logBefore, log.size()), log.end());
            const std::string typeId = window == kFailingWindowQuery ? "0" : std::to_string(window);
            // The add-on logs exactly two lines per capture. A failed capture logs len=0 mime=FAIL
            // because base64 stays empty.
            EXPECT_EQ(lines, (std::vector<std::string>{
                                 "capture: window typeID=" + typeId + (is3D ? " -> 3D" : " -> 2D"),
                                 "capture: base64 len=" + std::to_string(base64.size()) +
                                     " mime=" + (delivered ? mime : "FAIL")}));

            // No capture file stays in the host folder after any outcome, including failed or
            // empty saves.
            EXPECT_EQ(MivoTest::FilesIn(hostFolder.Path()), std::vector<std::string>{});
        }
    }
    // The streamed message is only evaluated when the check fails, so front() is called only on a
    // non-empty vector.
    EXPECT_TRUE(pages.failedCalls.empty()) << pages.failedCalls.front();
}

// A folder query that fails goes unnoticed until the host refuses to save into no folder.
TEST_P(Capture, FailingFolderQueryEndsAsAFailedSave) {
    ASSERT_EQ(host.SendPaletteMessage(PaletteRef(), 6, nullptr), 0);
    ASSERT_TRUE(WaitForLoads(1));
    // The folder stays unset, so both saves are given an empty destination.
    views.SetFailure(AddOn::kGetSpecialFolder, kHostFailure);
    Eval("sketchup.captureView()");
    ASSERT_TRUE(RunUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<std::string>{"[null,null]"});
    const std::vector<HostViews::SaveAttempt> attempts = views.SaveAttempts();
    ASSERT_EQ(attempts.size(), 2u); // PNG, then JPEG
    for (const HostViews::SaveAttempt& a : attempts) {
        EXPECT_EQ(a.destination, "");
        // The host's refusal of the empty destination is what makes both attempts fail.
        EXPECT_EQ(a.answer, MivoHost::kErrBadArgument);
    }
    // The leading "] " matches the end of the log line's timestamp prefix.
    EXPECT_NE(Log().find("] capture: base64 len=0 mime=FAIL\n"), std::string::npos) << Log();
}

// 'SAVE' refuses what a host would refuse, so a wrong parameter from the add-on fails its capture.
TEST_P(Capture, HostRefusesWrongSaveParameters) {
    const int api = GetParam().api;
    // inFolder lies directly in the host folder, while outside lies one level below it.
    IO::Location inFolder(IO::Location(GS::UniString(hostFolder.Path())), IO::Name("view.png"));
    IO::Location outside(GS::UniString(hostFolder / "sub/view.png"));
    // sub is created first, so a refusal of outside cannot come from a missing folder.
    ASSERT_EQ(std::system(("mkdir '" + hostFolder / "sub'").c_str()), 0);

    struct Case {
        const char* what;
        // change edits the baseline records in place; its third argument is the outside location,
        // used only by the last case.
        std::function<void(AddOn::SaveFileParams&, AddOn::SavePictureParams&, IO::Location*)> change;
        bool accepted;
    };
    const Case cases[] = {
        {"as the add-on sends them", [](AddOn::SaveFileParams&, AddOn::SavePictureParams&, IO::Location*) {},
         true},
        {"JPEG code",
         [api](AddOn::SaveFileParams& f, AddOn::SavePictureParams&, IO::Location*) {
             f.fileTypeCode = AddOn::FileTypeJpeg(api);
         },
         true},
        {"all four flags set",
         [](AddOn::SaveFileParams&, AddOn::SavePictureParams& p, IO::Location*) {
             p.flags[0] = p.flags[2] = p.flags[3] = 1;
         },
         true},
        {"file type code of the other API generation",
         [](AddOn::SaveFileParams& f, AddOn::SavePictureParams&, IO::Location*) {
             // Swaps the code between 16 and 22, so the PNG code of one API generation is sent to
             // a module of the other.
             f.fileTypeCode = f.fileTypeCode == 16 ? 22 : 16;
         },
         false},
        {"unknown file type code",
         [](AddOn::SaveFileParams& f, AddOn::SavePictureParams&, IO::Location*) { f.fileTypeCode = 17; },
         false},
        {"second field not 0",
         [](AddOn::SaveFileParams& f, AddOn::SavePictureParams&, IO::Location*) { f.reserved0 = 1; }, false},
        {"colour depth 5",
         [](AddOn::SaveFileParams&, AddOn::SavePictureParams& p, IO::Location*) { p.colourDepth = 5; },
         false},
        {"a flag of 2",
         [](AddOn::SaveFileParams&, AddOn::SavePictureParams& p, IO::Location*) { p.flags[1] = 2; }, false},
        {"file record not zeroed",
         [](AddOn::SaveFileParams& f, AddOn::SavePictureParams&, IO::Location*) { f.reserved[47] = 1; },
         false},
        {"picture record not zeroed",
         [](AddOn::SaveFileParams&, AddOn::SavePictureParams& p, IO::Location*) { p.reserved[0] = 0xCC; },
         false},
        {"no destination",
         [](AddOn::SaveFileParams& f, AddOn::SavePictureParams&, IO::Location*) { f.destination = nullptr; },
         false},
        {"destination below the folder",
         [](AddOn::SaveFileParams& f, AddOn::SavePictureParams&, IO::Location* outsideLocation) {
             f.destination = outsideLocation;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Value-initialisation zeroes both records, so reserved bytes stay zero unless a case sets
        // them.
        AddOn::SaveFileParams file{};
        file.fileTypeCode = AddOn::FileTypePng(api);
        file.destination = &inFolder;
        AddOn::SavePictureParams picture{};
        picture.colourDepth = AddOn::kColourDepthTrueColour;
        picture.flags[1] = 1;
        // Applies this case's single change to the baseline.
        c.change(file, picture, &outside);
        const AddOn::HostErr answer =
            Services().invoke(host.Token(), AddOn::kSaveView, &file, &picture, nullptr);
        EXPECT_EQ(answer == AddOn::kNoError, c.accepted) << answer;
        EXPECT_EQ(MivoTest::FileExists(hostFolder / "view.png"), c.accepted);
        EXPECT_FALSE(MivoTest::FileExists(hostFolder / "sub/view.png"));
        // Deleting view.png lets the next case's FileExists check see only its own save.
        std::remove((hostFolder / "view.png").c_str());
    }
}

// Each instance is named after its API version, for example api29.
INSTANTIATE_TEST_SUITE_P(Modules, Capture, ::testing::ValuesIn(Modules()),
                         [](const ::testing::TestParamInfo<Module>& info) {
                             return "api" + std::to_string(info.param.api);
                         });

} // namespace
