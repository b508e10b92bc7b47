#pragma once
// The scripts a desktop browser control puts into the top frame of its pages, before the page's own
// scripts run. Every message they send to the host goes through the view's one script message
// handler as text: a JSON header line ([kind, key, ...]) and, after a line break, the payload. The
// key is the view's secret: frames have the handler too, but not the scripts, and so not the key.
//
// Kinds: ["call", key, object, function] + the call's arguments (EncodeArguments' form);
// ["page", key, name] + the JSON array of the arguments of a host page function; ["console", key,
// level] + the text; ["error", key] + the text of an uncaught error.

#include <string>
#include <vector>

#include "GS/Ref.hpp"
#include "JS/Values.hpp"

namespace DG::Desktop {

// Console and uncaught errors.
std::string ConsoleScript(const std::string& handler, const std::string& key);
// The registered objects as page globals whose functions send "call" messages. Arguments travel in a
// tagged JSON form that keeps everything the host can hold: strings (lone surrogates become U+FFFD,
// as the engine's own conversion makes them), numbers (NaN, infinities and -0 too), booleans, null,
// undefined, arrays, and objects with their keys in order. Functions arrive as objects of their
// enumerable properties, symbols as undefined; nesting deeper than 64 levels or more than a million
// values are cut off as undefined.
std::string ObjectsScript(const std::string& handler, const std::string& key,
                          const std::vector<GS::Ref<HostScript::Object>>& objects);
// Host page functions by name (they send "page" messages and answer undefined); names in `removed`
// are deleted from the page.
std::string PageFunctionsScript(const std::string& handler, const std::string& key,
                                const std::vector<std::string>& names,
                                const std::vector<std::string>& removed);

// A JavaScript string literal of `utf8` (JSON form; U+2028 and U+2029 escaped).
std::string ScriptString(const std::string& utf8);

} // namespace DG::Desktop
