#pragma once
// Converting between the engine's values and the host's script values.

#include <string>

#include <jsc/jsc.h>

#include "JS/Values.hpp"

namespace DG::Headless {

// A page value as a registered function receives it: strings (NUL and all, as UTF-8), numbers,
// booleans, null, undefined, arrays and objects (own and inherited enumerable properties; a function
// becomes an object of its enumerable properties). Nesting deeper than 64 levels, or more than a
// million values in all, is cut off as undefined so a cyclic or huge structure cannot hang the host.
GS::Ref<HostScript::Base> FromEngine(JSCValue* value);

// The page's arguments as one reference: none -> empty, one -> itself, more -> an array of them.
GS::Ref<HostScript::Base> ArgumentsFromEngine(GPtrArray* arguments);

// A host value in the engine (for plain values of registered objects).
JSCValue* ToEngine(JSCContext* context, const GS::Ref<HostScript::Base>& value);

// JSON text of a host value ("null" for an empty reference, undefined written as null).
std::string ToJson(const GS::Ref<HostScript::Base>& value);

// The UTF-8 bytes of a string value, embedded NULs included; a lone surrogate becomes U+FFFD.
// *checked (when given) tells whether the text is known to be valid UTF-8 already (ASCII).
std::string EngineString(JSCValue* value, bool* checked = nullptr);

} // namespace DG::Headless
