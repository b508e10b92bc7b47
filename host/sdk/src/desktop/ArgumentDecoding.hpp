#pragma once
// Rebuilds the arguments of a page call from the tagged JSON text the page's script sends (see
// PageScripts.hpp): plain JSON for strings, finite numbers, booleans and null; ["u"] undefined;
// ["n", "NaN" | "Infinity" | "-Infinity" | "-0"]; ["a", items...]; ["o", key, value, ...] with the
// keys in the page's order.

#include <string>

#include "GS/Ref.hpp"
#include "JS/Values.hpp"

namespace DG::Desktop {

// The value of `text` (parsed in place: the text is overwritten); undefined when it is not valid.
GS::Ref<HostScript::Base> DecodeValue(std::string& text);
// What a registered function receives for a call with `count` arguments: an empty reference for none,
// the value for one, an array of them for more.
GS::Ref<HostScript::Base> DecodeArguments(std::string& text, long count);

} // namespace DG::Desktop
