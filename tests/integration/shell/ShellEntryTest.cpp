// Binding and the entry points, for every API version's build.

#include <cstring>

#include "ShellFixture.hpp"

using namespace ShellTest;

namespace {

// Reads a native-order int32 through memcpy, which avoids unaligned access. The caller must keep
// offset + 4 within the 120 bytes.
std::int32_t Int32At(const std::array<std::uint8_t, 120>& bytes, std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// Reads 8 bytes, which assumes 64-bit entry pointers; offset + 8 must stay within the 120 bytes.
std::uint64_t PointerAt(const std::array<std::uint8_t, 120>& bytes, std::size_t offset) {
    std::uint64_t v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

} // namespace

// Parameterised by API version; each instance opens the module built for that version.
class EntryRecord : public AddOnFixture, public ::testing::WithParamInterface<int> {};

// Expected layout of the entry record: interfaceVersion at 0, four entry pointers at 8 to 32,
// apiVersion at 40, and zeros elsewhere. For api 27, the first field is 27 × 65536 + 1 = 1769473
// and the one at 40 is 27000.
TEST_P(EntryRecord, HoldsTheVersionsAndTheFourEntriesAndZerosElsewhere) {
    const int api = GetParam();
    ASSERT_TRUE(host.Open(Modules().at(api))) << host.Error();
    const auto& bytes = host.EntryRecordBytes();
    EXPECT_EQ(Int32At(bytes, 0), (api << 16) | 1);
    EXPECT_EQ(Int32At(bytes, 40), api * 1000);
    for (std::size_t offset : {8u, 16u, 24u, 32u})
        EXPECT_NE(PointerAt(bytes, offset), 0u) << offset;
    for (std::size_t i = 4; i < 8; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    for (std::size_t i = 44; i < 120; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(host.ApiVersion(), api);
}

// The module is only opened, so no service table has been handed over. checkEnvironment answers 0
// but fills nothing, and the other three refuse with kErrGeneral without calling the host.
TEST_P(EntryRecord, EntryPointsRefuseUntilTheServicesAreBound) {
    ASSERT_TRUE(host.Open(Modules().at(GetParam()))) << host.Error();
    const AddOn::HostEntryRecord& entry = host.EntryRecord();
    AddOn::HostEnvironment env{};
    EXPECT_EQ(entry.checkEnvironment(&env), 0);
    EXPECT_TRUE(env.addOnName.IsEmpty());
    EXPECT_EQ(entry.registerInterface(), AddOn::kErrGeneral);
    EXPECT_EQ(entry.initialize(host.Token()), AddOn::kErrGeneral);
    EXPECT_EQ(entry.freeData(), AddOn::kErrGeneral);
    EXPECT_TRUE(host.ServiceCalls().empty());
}

TEST_P(EntryRecord, LoadsRegistersAndInitializesInOrder) {
    ASSERT_TRUE(host.Load(Modules().at(GetParam()))) << host.Error();
    // The environment check answers 2.
    EXPECT_EQ(host.CheckEnvironmentResult(), 2);
    EXPECT_EQ(host.AddOnName(), "Mivo Design");
    EXPECT_EQ(host.AddOnDescription(), "AI-wizualizacje Mivo w ARCHICAD");

    const auto menus = host.Menus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].stringsId, 32500);
    EXPECT_EQ(menus[0].promptId, 0);
    EXPECT_EQ(menus[0].ItemText(1), "Otworz panel Mivo^ES^EE^EI^ED^EW^E3^EL");
    EXPECT_EQ(menus[0].ItemText(5), "Italiano^ES^EE^EI^ED^EW^E3^EL");

    const auto commands = host.SupportedCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].code, AddOn::FourCC('M', 'I', 'V', 'F'));
    EXPECT_EQ(commands[0].version, 1);
    EXPECT_TRUE(host.HasMenuHandler(32500));
    ASSERT_EQ(host.CommandHandlers().size(), 1u);

    // Panel palette first, then the preview palette, each under the sum of its GUID's four words.
    const auto palettes = host.Palettes();
    ASSERT_EQ(palettes.size(), 2u);
    // The sum is taken in uint32, so it wraps modulo 2^32.
    EXPECT_EQ(static_cast<std::uint32_t>(palettes[0].referenceId),
              0xA1B2C3D4u + 0x4A1BE5F6u + 0x4F3E2D8Cu + 0x8D7C6B5Au);
    // 1015 is 0x3F7.
    EXPECT_EQ(palettes[0].controlFlags, 1015);
    EXPECT_EQ(palettes[0].guid[0], 0xD4);
    EXPECT_EQ(palettes[1].controlFlags, 1015);
    EXPECT_EQ(palettes[1].guid[0], 0xE5);
    EXPECT_NE(palettes[0].callback, palettes[1].callback);

    std::vector<std::string> order;
    for (const auto& call : host.ServiceCalls())
        order.push_back(call.service);
    const std::vector<std::string> expectedStart = {
        "registerMenu",          "registerSupportedCommand", "installMenuHandler",
        "installCommandHandler", "registerModelessPalette",  "registerModelessPalette"};
    ASSERT_GE(order.size(), expectedStart.size());
    // Only the first six service calls are fixed; anything after them is not checked here.
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 6), expectedStart);
    EXPECT_EQ(LanguageMarks(), "en - - -");
}

// Instance names run from api26 to api29.
INSTANTIATE_TEST_SUITE_P(EachApiVersion, EntryRecord, ::testing::Values(26, 27, 28, 29),
                         [](const auto& info) { return "api" + std::to_string(info.param); });

// Each case loads a fresh host with one service entry missing. Menu and command registration are
// called during RegisterInterface, and the three handler and palette entries during Initialize;
// either way the phase answers kErrNoService and the load fails.
TEST_F(AddOnFixture, MissingServiceEntriesAnswerTheMissingServiceCode) {
    struct Case {
        MivoHost::ServiceEntry entry;
        bool failsRegister;
    };
    for (const Case c : {Case{MivoHost::ServiceEntry::RegisterMenu, true},
                         Case{MivoHost::ServiceEntry::RegisterSupportedCommand, true},
                         Case{MivoHost::ServiceEntry::InstallMenuHandler, false},
                         Case{MivoHost::ServiceEntry::InstallCommandHandler, false},
                         Case{MivoHost::ServiceEntry::RegisterModelessPalette, false}}) {
        MivoHost::HostApp h;
        MivoHost::LoadOptions options;
        options.nullEntries.insert(c.entry);
        EXPECT_FALSE(h.Load(NewestModule(), options)) << MivoHost::ServiceEntryName(c.entry);
        const AddOn::HostErr err = c.failsRegister ? h.RegisterInterfaceResult() : h.InitializeResult();
        EXPECT_EQ(err, AddOn::kErrNoService) << MivoHost::ServiceEntryName(c.entry);
        h.Shutdown();
    }
}

// Without invoke, the check marks are left unset, but Initialize still answers 0.
TEST_F(AddOnFixture, NullMenuFlagServiceLeavesCheckMarksAloneAndInitializeSucceeds) {
    MivoHost::LoadOptions options;
    options.nullEntries.insert(MivoHost::ServiceEntry::Invoke);
    ASSERT_TRUE(host.Load(NewestModule(), options)) << host.Error();
    EXPECT_EQ(host.InitializeResult(), 0);
    EXPECT_EQ(LanguageMarks(), "- - - -");
}

// After the first palette registration is refused, the second is never attempted and no invoke
// call follows. rfind with position 0 tests whether the service name starts with "invoke".
TEST_F(AddOnFixture, FailingPaletteRegistrationSkipsThePreviewAndTheCheckMarks) {
    const AddOn::HostErr refusal = static_cast<AddOn::HostErr>(0x81060123u);
    MivoHost::LoadOptions options;
    options.failWith[MivoHost::ServiceEntry::RegisterModelessPalette] = refusal;
    EXPECT_FALSE(host.Load(NewestModule(), options));
    EXPECT_EQ(host.InitializeResult(), refusal);
    int paletteCalls = 0, flagCalls = 0;
    for (const auto& call : host.ServiceCalls()) {
        if (call.service == "registerModelessPalette") ++paletteCalls;
        if (call.service.rfind("invoke", 0) == 0) ++flagCalls;
    }
    EXPECT_EQ(paletteCalls, 1);
    EXPECT_EQ(flagCalls, 0);
}

// The menu refusal becomes RegisterInterface's answer, and the work command is never registered.
TEST_F(AddOnFixture, RegisterInterfacePassesAMenuRefusalOnAndStops) {
    const AddOn::HostErr refusal = static_cast<AddOn::HostErr>(0x81060222u);
    MivoHost::LoadOptions options;
    options.failWith[MivoHost::ServiceEntry::RegisterMenu] = refusal;
    EXPECT_FALSE(host.Load(NewestModule(), options));
    EXPECT_EQ(host.RegisterInterfaceResult(), refusal);
    EXPECT_TRUE(host.SupportedCommands().empty());
}

// Unload calls freeData first, which answers 0, so no debug output is written.
TEST_F(AddOnFixture, FreeDataThenUnloadIsQuiet) {
    ASSERT_TRUE(host.Load(NewestModule())) << host.Error();
    host.Unload();
    EXPECT_EQ(host.FreeDataResult(), 0);
    EXPECT_EQ(host.UnloadDebugOutput(), "");
}

// Close unloads without calling freeData, and the host reports this with the module path.
TEST_F(AddOnFixture, UnloadWithoutFreeDataReportsAbnormalTermination) {
    ASSERT_TRUE(host.Load(NewestModule())) << host.Error();
    host.Close();
    EXPECT_EQ(host.UnloadDebugOutput(), "Abnormal add-on termination (\"" + NewestModule() + "\")\n");
}
