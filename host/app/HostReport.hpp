#pragma once
// Plain, readable lines about what a host and its add-on did, for the mivo-host program.

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>

#include "HostApp.hpp"

namespace MivoHost {

// The module's entry record and the table the host built.
void PrintEntryRecord(std::FILE* out, const HostApp& host);
// Name and description the add-on gave CheckEnvironment.
void PrintEnvironment(std::FILE* out, const HostApp& host);
// Each registered menu with its item texts.
void PrintMenus(std::FILE* out, const HostApp& host);
// Commands, handlers, palettes, subscriptions and keep-in-memory.
void PrintRegistrations(std::FILE* out, const HostApp& host);
// The check marks of every item of every registered menu on one line each.
void PrintCheckMarks(std::FILE* out, const HostApp& host);
// The service calls made since `seen` (updated), one per line; successful menu-flag calls are only
// counted unless `menuFlagCalls`.
void PrintNewServiceCalls(std::FILE* out, const HostApp& host, std::size_t& seen, bool menuFlagCalls);
// The check marks of the add-on's menu items (by item index), and what changed against an earlier
// state ("Polski checked, English unchecked"; empty when nothing did).
std::map<std::int32_t, bool> CheckMarks(const HostApp& host);
std::string CheckMarkChanges(const HostApp& host, const std::map<std::int32_t, bool>& before);

// "Otworz panel Mivo" of "Otworz panel Mivo^ES^EE^EI^ED^EW^E3^EL".
std::string MenuItemLabel(const GS::UniString& text);
// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} of a GUID's 16-byte binary form.
std::string GuidText(const std::array<std::uint8_t, 16>& guid);
// "0" or "0x81060387 (-2130312313)".
std::string ErrText(AddOn::HostErr err);

} // namespace MivoHost
