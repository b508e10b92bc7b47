/*
 * Turns a HostApp's recorded state into readable report lines: the entry record and service table
 * size, the add-on's name and description, its menus, its registrations and the check marks of its
 * menu items. Each Print function reads only through HostApp accessors and writes to the given
 * stream. PrintNewServiceCalls keeps its position in the caller's `seen`, so calling it again
 * prints only calls recorded since the last pass. CheckMarks takes a snapshot of the first menu's
 * marks, and CheckMarkChanges later compares the current marks against that snapshot.
 */
#include "HostReport.hpp"

#include <cstring>

namespace MivoHost {

// Zero prints as "0" and positive codes as plain decimal; negative codes show their 32-bit pattern
// through Hex32, then the signed value in parentheses, so -1 shows Hex32(0xFFFFFFFF) followed by "
// (-1)".
std::string ErrText(AddOn::HostErr err) {
    if (err == AddOn::kNoError) return "0";
    if (err > 0) return std::to_string(err);
    return Hex32(std::uint32_t(err)) + " (" + std::to_string(err) + ")";
}

std::string MenuItemLabel(const GS::UniString& text) {
    const std::string& utf8 = text.Utf8();
    // When there is no '^', find gives npos and substr(0, npos) keeps the whole text, so "Open^ES"
    // gives "Open" and "Open" stays "Open".
    return utf8.substr(0, utf8.find('^'));
}

std::string GuidText(const std::array<std::uint8_t, 16>& g) {
    // The binary form holds the first three groups little-endian, as the host's GUIDs do.
    char text[40];
    // Bytes 3..0, 5..4 and 7..6 form the first three groups; bytes 8..15 print in stored order.
    // The 38 characters plus the terminator fit the 40-byte buffer.
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13],
                  g[14], g[15]);
    return text;
}

void PrintEntryRecord(std::FILE* out, const HostApp& host) {
    const AddOn::HostEntryRecord& e = host.EntryRecord();
    std::fprintf(out, "  entry record: interface %s, API %d -> host API %d\n",
                 Hex32(std::uint32_t(e.interfaceVersion)).c_str(), e.apiVersion, host.ApiVersion());
    std::fprintf(out,
                 "  entry points: CheckEnvironment %s, RegisterInterface %s, Initialize %s, FreeData %s\n",
                 e.checkEnvironment ? "set" : "MISSING", e.registerInterface ? "set" : "MISSING",
                 e.initialize ? "set" : "MISSING", e.freeData ? "set" : "MISSING");
    // The table size comes from the API version the host chose, not from the version the entry
    // record declares.
    std::fprintf(out, "  service table: %zu bytes\n", AddOn::ServiceTableSize(host.ApiVersion()));
    if (host.HasModuleId())
        std::fprintf(out, "  module identifier: developer %u, local %u\n",
                     host.ModuleIdentifier().developerId, host.ModuleIdentifier().localId);
    else
        std::fprintf(out, "  module identifier: none found in the module's resources\n");
}

void PrintEnvironment(std::FILE* out, const HostApp& host) {
    std::fprintf(out, "  name: \"%s\"\n", host.AddOnName().ToCStr().Get());
    std::fprintf(out, "  description: \"%s\"\n", host.AddOnDescription().ToCStr().Get());
}

void PrintMenus(std::FILE* out, const HostApp& host) {
    for (const MenuRecord& menu : host.Menus()) {
        // The first two strings of the menu's resource are printed as title and second string; the
        // size checks print empty quotes when the resource is shorter.
        std::fprintf(out, "  menu %d: \"%s\" > \"%s\"\n", menu.stringsId,
                     menu.strings.size() > 0 ? menu.strings[0].ToCStr().Get() : "",
                     menu.strings.size() > 1 ? menu.strings[1].ToCStr().Get() : "");
        // Item indices are 1-based, matching ItemCount and IsMenuItemChecked.
        for (std::int32_t i = 1; i <= menu.ItemCount(); ++i) {
            const std::string text = menu.ItemText(i).Utf8();
            const std::string label = MenuItemLabel(menu.ItemText(i));
            // The label is padded to 20 columns, and the rest of the text after the label is
            // printed next to it; this rest is empty when there is no '^'.
            std::fprintf(out, "    item %d: %-20s %s\n", i, label.c_str(), text.substr(label.size()).c_str());
        }
    }
}

void PrintRegistrations(std::FILE* out, const HostApp& host) {
    for (const CommandKey& c : host.SupportedCommands())
        std::fprintf(out, "  supported command %s version %d\n", FourCCText(c.code).c_str(), c.version);
    for (const MenuRecord& menu : host.Menus())
        if (host.HasMenuHandler(menu.stringsId))
            std::fprintf(out, "  menu handler for menu %d\n", menu.stringsId);
    for (const CommandKey& c : host.CommandHandlers())
        std::fprintf(out, "  command handler for %s version %d\n", FourCCText(c.code).c_str(), c.version);
    for (const PaletteRecord& p : host.Palettes())
        std::fprintf(out, "  palette: reference id %d, control flags %s, GUID %s\n", p.referenceId,
                     Hex32(std::uint32_t(p.controlFlags)).c_str(), GuidText(p.guid).c_str());
    // A zero mask means no subscription, so nothing is printed.
    if (host.ProjectEventMask() != 0)
        std::fprintf(out, "  project events: mask %u\n", host.ProjectEventMask());
    if (host.KeepInMemory()) std::fprintf(out, "  keep in memory: yes\n");
}

void PrintCheckMarks(std::FILE* out, const HostApp& host) {
    for (const MenuRecord& menu : host.Menus()) {
        // One line per menu; each item gets "[x]" or "[ ]" before its label.
        std::string line = "  check marks:";
        for (std::int32_t i = 1; i <= menu.ItemCount(); ++i) {
            line += host.IsMenuItemChecked(menu.stringsId, i) ? "  [x] " : "  [ ] ";
            line += MenuItemLabel(menu.ItemText(i));
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
}

void PrintNewServiceCalls(std::FILE* out, const HostApp& host, std::size_t& seen, bool menuFlagCalls) {
    // Works on a local vector of the calls; `seen` moves past every entry, printed or counted, so
    // a later pass resumes after it.
    const std::vector<ServiceCall> calls = host.ServiceCalls();
    int flagReads = 0, flagWrites = 0;
    for (; seen < calls.size(); ++seen) {
        const ServiceCall& c = calls[seen];
        const bool flagCall = c.service == "invoke 'GMIF'" || c.service == "invoke 'SMIF'";
        // Only successful 'GMIF'/'SMIF' calls are folded into counts; failed ones are printed even
        // when `menuFlagCalls` is false, so their errors stay visible.
        if (flagCall && !menuFlagCalls && c.answer == AddOn::kNoError) {
            ++(c.service == "invoke 'GMIF'" ? flagReads : flagWrites);
            continue;
        }
        std::fprintf(out, "    service %s %s -> %s%s\n", c.service.c_str(), c.detail.c_str(),
                     ErrText(c.answer).c_str(), c.onMainThread ? "" : " (from a worker thread)");
    }
    // The summary covers only the calls counted in this pass.
    if (flagReads + flagWrites > 0)
        std::fprintf(out,
                     "    service invoke: menu item flags read %d times ('GMIF'), set %d times ('SMIF')\n",
                     flagReads, flagWrites);
}

// Only the first registered menu is compared. An item missing from `before` counts as unchecked;
// for example, before {1: true, 2: false} with item 1 now clear and item 2 now set, the result is
// "<label 1> unchecked, <label 2> checked".
std::string CheckMarkChanges(const HostApp& host, const std::map<std::int32_t, bool>& before) {
    // Marks taken away first, then marks given: "English unchecked, Polski checked".
    std::string unchecked, checked;
    const std::vector<MenuRecord> menus = host.Menus();
    // With no menus registered there is nothing to compare, so the answer is empty.
    if (menus.empty()) return {};
    const MenuRecord& menu = menus.front(); // the add-on's own menu
    for (std::int32_t i = 1; i <= menu.ItemCount(); ++i) {
        const auto it = before.find(i);
        const bool was = it != before.end() && it->second;
        const bool is = host.IsMenuItemChecked(menu.stringsId, i);
        if (was == is) continue;
        std::string& list = is ? checked : unchecked;
        list +=
            (list.empty() ? "" : ", ") + MenuItemLabel(menu.ItemText(i)) + (is ? " checked" : " unchecked");
    }
    // The ", " between the two lists is added only when both lists are non-empty.
    return unchecked + (unchecked.empty() || checked.empty() ? "" : ", ") + checked;
}

// Keyed by 1-based item index of the first menu; empty when no menu is registered, which
// CheckMarkChanges treats as every item unchecked.
std::map<std::int32_t, bool> CheckMarks(const HostApp& host) {
    std::map<std::int32_t, bool> marks;
    const std::vector<MenuRecord> menus = host.Menus();
    if (!menus.empty())
        for (std::int32_t i = 1; i <= menus.front().ItemCount(); ++i)
            marks[i] = host.IsMenuItemChecked(menus.front().stringsId, i);
    return marks;
}

} // namespace MivoHost
