#pragma once
// Reading what the page passed to a function of the `sketchup` object.
//
// An argument of the wrong kind (an array or object where a plain value is expected, a plain value
// where an array is expected) raises the host's GS::ClassCastException; the function table catches
// it at the function's boundary, so the function then does nothing.

#include <cstddef>

#include "GS/Ref.hpp"
#include "GS/UniString.hpp"
#include "bridge/ScriptClasses.hpp"

// The text of a single string value; empty for no argument or a non-string plain value.
GS::UniString GetStringArgument(const GS::Ref<MivoJsBase>& argument);

// The text of item `index` of an array argument, read as GetStringArgument reads a value; empty for
// no argument or an index past the end.
GS::UniString GetArrayItemString(const GS::Ref<MivoJsBase>& argument, std::size_t index);

// The same item as its string value, shared rather than copied (a page's upload may be many
// megabytes); empty where GetArrayItemString would give the empty text.
GS::Ref<MivoJsValue> GetArrayItemStringValue(const GS::Ref<MivoJsBase>& argument, std::size_t index);
