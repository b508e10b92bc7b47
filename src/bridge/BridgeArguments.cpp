/*
 * Turns the page's script values into host strings. Each reader gives an empty result for a
 * missing argument, an index past the end or a non-string value. An argument of the wrong class
 * throws through CheckedCast.
 */
#include "bridge/BridgeArguments.hpp"

#include "GS/ClassCastException.hpp"

namespace {

// The host's checked conversion: the object as T, or the host's class-cast exception.
template <typename T> GS::Ref<T> CheckedCast(const GS::Ref<MivoJsBase>& argument) {
    GS::Ref<T> cast = GS::DynamicCast<T>(argument);
    // The arguments reaching this point are not null, so a null cast means the wrong class.
    if (cast == nullptr) throw GS::ClassCastException();
    return cast;
}

} // namespace

GS::UniString GetStringArgument(const GS::Ref<MivoJsBase>& argument) {
    if (argument == nullptr) return GS::UniString();
    const GS::Ref<MivoJsValue> value = CheckedCast<MivoJsValue>(argument);
    // Numbers and booleans give empty text rather than a converted one.
    if (value->GetType() != MivoJsValue::Type::String) return GS::UniString();
    return value->GetString();
}

GS::UniString GetArrayItemString(const GS::Ref<MivoJsBase>& argument, std::size_t index) {
    if (argument == nullptr) return GS::UniString();
    const GS::Ref<MivoJsArray> array = CheckedCast<MivoJsArray>(argument);
    // For a three-item array, index 3 gives empty text.
    if (index >= array->GetItemCount()) return GS::UniString();
    return GetStringArgument(array->GetItem(index));
}

GS::Ref<MivoJsValue> GetArrayItemStringValue(const GS::Ref<MivoJsBase>& argument, std::size_t index) {
    if (argument == nullptr) return GS::Ref<MivoJsValue>();
    const GS::Ref<MivoJsArray> array = CheckedCast<MivoJsArray>(argument);
    if (index >= array->GetItemCount()) return GS::Ref<MivoJsValue>();
    const GS::Ref<MivoJsBase> item = array->GetItem(index);
    // A null item returns empty here because CheckedCast would throw on it.
    if (item == nullptr) return GS::Ref<MivoJsValue>();
    GS::Ref<MivoJsValue> value = CheckedCast<MivoJsValue>(item);
    // An empty string is also refused, matching GetArrayItemString's empty text.
    if (value->GetType() != MivoJsValue::Type::String || value->GetString().IsEmpty())
        return GS::Ref<MivoJsValue>();
    return value;
}
