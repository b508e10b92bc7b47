/*
 * Converts values between the JavaScriptCore GLib API (JSCValue) and the host's HostScript tree of
 * Value, Array, Object and Function, and writes that tree as JSON through RapidJSON. FromEngine
 * and ArgumentsFromEngine walk an engine value recursively through Convert, with one Budget shared
 * by reference so that nesting depth and total value count bound the walk. ToEngine rebuilds
 * engine values recursively in the other direction. EngineString copies a string's bytes and
 * compares their UTF-16 count against the string's length property to tell whole text from text
 * cut at a lone surrogate. Property values fetched from the engine are released with
 * g_object_unref once converted.
 */
#include "headless/ScriptConversion.hpp"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/RapidJsonWriter.hpp"

#include "GS/ObjectState.hpp"
#include "core/Utf8Text.hpp"
#include "JSON/Conversion.hpp"

namespace DG::Headless {

namespace {

using HostScript::Array;
using HostScript::Base;
using HostScript::Function;
using HostScript::Object;
using HostScript::Value;

// Deepest level Convert follows; the root starts at 0, so a value 65 containers down comes back as
// undefined.
constexpr int kMaxDepth = 64;
// Cap on Convert calls for one top-level conversion, counted across all branches through the
// shared Budget.
constexpr long kMaxValues = 1000000;

struct Budget {
    long remaining = kMaxValues;
};

GS::Ref<Base> Undefined() {
    return GS::Ref<Base>(new Value());
}

// Checks run in order: arrays are also objects, so the array test comes first; functions fail
// every earlier test and reach the object branch, keeping only their enumerable properties.
GS::Ref<Base> Convert(JSCValue* value, int depth, Budget& budget) {
    // The budget is spent before the depth test, so cut-off values count too, while a null pointer
    // spends nothing. With remaining at 0, the next call takes it to -1 and answers undefined.
    if (value == nullptr || --budget.remaining < 0 || depth > kMaxDepth) return Undefined();
    if (jsc_value_is_undefined(value)) return Undefined();
    if (jsc_value_is_null(value)) return Value::Null();
    if (jsc_value_is_boolean(value))
        return GS::Ref<Base>(new Value(static_cast<bool>(jsc_value_to_boolean(value))));
    if (jsc_value_is_number(value)) return GS::Ref<Base>(new Value(jsc_value_to_double(value)));
    if (jsc_value_is_string(value)) {
        bool checked = false;
        // checked is set only when EngineString proved the bytes ASCII, which lets FromCheckedUtf8
        // take them as they are.
        std::string text = EngineString(value, &checked);
        return GS::Ref<Base>(new Value(checked ? GS::UniStringAccess::FromCheckedUtf8(std::move(text))
                                               : GS::UniString(std::move(text))));
    }
    if (jsc_value_is_array(value)) {
        GS::Ref<Array> array(new Array());
        JSCValue* lengthValue = jsc_value_object_get_property(value, "length");
        const double length = lengthValue != nullptr ? jsc_value_to_double(lengthValue) : 0.0;
        if (lengthValue != nullptr) g_object_unref(lengthValue);
        // A non-finite or non-positive length gives no items, and a fractional one is truncated
        // (2.7 reads 2 items).
        const long count = std::isfinite(length) && length > 0 ? static_cast<long>(length) : 0;
        // An exhausted budget ends the loop, so the array comes back shorter than its length
        // instead of being padded.
        for (long i = 0; i < count && budget.remaining > 0; ++i) {
            JSCValue* item = jsc_value_object_get_property_at_index(value, static_cast<guint>(i));
            array->AddItem(Convert(item, depth + 1, budget));
            if (item != nullptr) g_object_unref(item);
        }
        return array;
    }
    if (jsc_value_is_object(value)) {
        GS::Ref<Object> object(new Object());
        // The names form a NULL-terminated array owned here and freed with g_strfreev; the loop
        // also copes with a NULL result.
        gchar** names = jsc_value_object_enumerate_properties(value);
        for (gchar** name = names; name != nullptr && *name != nullptr && budget.remaining > 0; ++name) {
            JSCValue* item = jsc_value_object_get_property(value, *name);
            object->AddItem(GS::UniString(*name), Convert(item, depth + 1, budget));
            if (item != nullptr) g_object_unref(item);
        }
        g_strfreev(names);
        return object;
    }
    return Undefined(); // symbols, big integers
}

// Writes one host value as JSON: undefined, an empty reference and any unknown subtype become
// null, and a function becomes the text "[function]".
void Write(rapidjson::Writer<rapidjson::StringBuffer>& w, const GS::Ref<Base>& value) {
    if (value == nullptr) {
        w.Null();
        return;
    }
    if (auto v = GS::DynamicCast<Value>(value)) {
        switch (v->GetType()) {
        case Value::Type::Undefined:
        case Value::Type::Null:
            w.Null();
            return;
        case Value::Type::Bool:
            w.Bool(v->GetBool());
            return;
        case Value::Type::Number:
            // JSON has no literal for NaN or the infinities, so those numbers are written as null.
            if (std::isfinite(v->GetNumber()))
                w.Double(v->GetNumber());
            else
                w.Null();
            return;
        case Value::Type::String: {
            const std::string& s = v->GetString().Utf8();
            w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
            return;
        }
        }
    }
    if (auto a = GS::DynamicCast<Array>(value)) {
        w.StartArray();
        for (const GS::Ref<Base>& item : a->GetItemArray())
            Write(w, item);
        w.EndArray();
        return;
    }
    if (auto o = GS::DynamicCast<Object>(value)) {
        w.StartObject();
        for (const Object::Item& item : o->GetItemTable()) {
            const std::string& key = item.first.Utf8();
            w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
            Write(w, item.second);
        }
        w.EndObject();
        return;
    }
    if (auto f = GS::DynamicCast<Function>(value)) {
        w.String("[function]");
        return;
    }
    w.Null();
}

// UTF-16 code units of UTF-8 text: one per character, two for one outside the basic plane. An upload
// of many megabytes is counted 16 bytes at a time: every byte but a continuation byte starts a unit,
// and a four-byte lead starts two.
std::size_t Utf16Units(const std::string& text) {
    std::size_t units = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // With the top bit flipped, bytes compare as signed numbers: continuation bytes (0x80..0xBF)
    // become 0..63, four-byte leads (0xF0..0xFF) 112..127, ASCII negative.
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    // After the flip a continuation byte lies in 0..63, hence greater than -1 and less than 64;
    // greater than 111 picks the four-byte leads.
    const __m128i belowContinuation = _mm_set1_epi8(-1);
    const __m128i aboveContinuation = _mm_set1_epi8(64);
    const __m128i belowFourByteLead = _mm_set1_epi8(111);
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i block = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), flip);
        const __m128i continuation =
            _mm_and_si128(_mm_cmpgt_epi8(block, belowContinuation), _mm_cmplt_epi8(block, aboveContinuation));
        const __m128i fourByteLead = _mm_cmpgt_epi8(block, belowFourByteLead);
        // Example: a block of four four-byte characters has 12 continuation bytes and 4 leads,
        // giving 16 - 12 + 4 = 8 units, the four surrogate pairs.
        units += 16u - static_cast<unsigned>(
                           __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(continuation))));
        units +=
            static_cast<unsigned>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(fourByteLead))));
    }
#endif
    // Handles the last 0..15 bytes, or the whole text without SSE2, by the same two rules: "é" (C3
    // A9) counts 1 and a four-byte character counts 2.
    for (; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        units += (byte & 0xC0) != 0x80;
        units += byte >= 0xF0;
    }
    return units;
}

// True when every byte is ASCII: one OR over the text, no decision per block.
bool IsAscii(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    unsigned char high = 0;
#if defined(__SSE2__)
    __m128i any = _mm_setzero_si128();
    // Four 16-byte loads per step are ORed into one accumulator; the single movemask after the
    // loop asks whether any byte had its top bit set.
    for (; i + 64 <= text.size(); i += 64) {
        const auto* block = reinterpret_cast<const __m128i*>(p + i);
        any = _mm_or_si128(
            any, _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                              _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3))));
    }
    high = _mm_movemask_epi8(any) != 0 ? 0x80 : 0;
#endif
    // The tail shorter than 64 bytes, or all of it without SSE2, is ORed byte by byte into the
    // same flag.
    for (; i < text.size(); ++i)
        high |= p[i];
    return (high & 0x80) == 0;
}

// The string's length property, its count of UTF-16 code units; a missing, NaN or non-positive
// length reads as 0.
std::size_t StringLength(JSCValue* value) {
    JSCValue* length = jsc_value_object_get_property(value, "length");
    if (length == nullptr) return 0;
    const double units = jsc_value_to_double(length);
    g_object_unref(length);
    return units > 0 ? static_cast<std::size_t>(units) : 0;
}

} // namespace

std::string EngineString(JSCValue* value, bool* checked) {
    if (checked != nullptr) *checked = false;
    // Non-string values are converted to their string form as well. The size from GBytes, not a
    // search for NUL, bounds the copy, so embedded NULs survive.
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (bytes == nullptr) return std::string();
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data != nullptr ? data : "", size);
    g_bytes_unref(bytes);
    // ASCII text as long as the string is whole (one byte per unit) is complete and valid UTF-8: the
    // usual upload, Base64.
    if (IsAscii(text) && (!jsc_value_is_string(value) || text.size() == StringLength(value))) {
        if (checked != nullptr) *checked = true;
        return text;
    }
    // A page string may hold half of a surrogate pair on its own, which UTF-8 cannot carry: the
    // engine's conversion then stops there and drops the rest. Such a string is read again through
    // its JSON form, which writes each lone half as an escape that the JSON reader reads as U+FFFD.
    if (jsc_value_is_string(value) && Utf16Units(text) != StringLength(value)) {
        if (char* json = jsc_value_to_json(value, 0)) {
            GS::ObjectState record;
            GS::UniString wellFormed;
            // The JSON is wrapped as the value of "v" because ConvertToObjectState accepts only an
            // object at the top. If the reading fails, the truncated bytes are returned as they
            // are.
            if (JSON::ConvertToObjectState(GS::UniString(std::string("{\"v\":") + json + "}"), record) ==
                    JSON::kNoError &&
                record.Get("v", wellFormed))
                text = wellFormed.ReleaseUtf8();
            g_free(json);
        }
    }
    return text;
}

GS::Ref<Base> FromEngine(JSCValue* value) {
    // Each call starts a fresh budget, so separate conversions do not share the million-value cap.
    Budget budget;
    return Convert(value, 0, budget);
}

GS::Ref<Base> ArgumentsFromEngine(GPtrArray* arguments) {
    const guint count = arguments != nullptr ? arguments->len : 0;
    // No arguments give an empty reference, which ToJson writes as null.
    if (count == 0) return GS::Ref<Base>();
    if (count == 1) return FromEngine(static_cast<JSCValue*>(g_ptr_array_index(arguments, 0)));
    GS::Ref<Array> array(new Array());
    Budget budget;
    for (guint i = 0; i < count; ++i)
        array->AddItem(Convert(static_cast<JSCValue*>(g_ptr_array_index(arguments, i)), 1, budget));
    return array;
}

// Builds new engine values recursively, and the caller owns the reference answered. A null
// reference and any subtype other than Value, Array and Object become undefined.
JSCValue* ToEngine(JSCContext* context, const GS::Ref<Base>& value) {
    if (value == nullptr) return jsc_value_new_undefined(context);
    if (auto v = GS::DynamicCast<Value>(value)) {
        switch (v->GetType()) {
        case Value::Type::Undefined:
            return jsc_value_new_undefined(context);
        case Value::Type::Null:
            return jsc_value_new_null(context);
        case Value::Type::Bool:
            return jsc_value_new_boolean(context, v->GetBool());
        case Value::Type::Number:
            return jsc_value_new_number(context, v->GetNumber());
        case Value::Type::String: {
            const std::string& s = v->GetString().Utf8();
            // Passing the bytes with their size keeps embedded NULs in the page string.
            GBytes* bytes = g_bytes_new(s.data(), s.size());
            JSCValue* result = jsc_value_new_string_from_bytes(context, bytes);
            g_bytes_unref(bytes);
            return result;
        }
        }
    }
    if (auto a = GS::DynamicCast<Array>(value)) {
        // G_TYPE_NONE ends the initial item list at once, giving an empty array that the loop
        // fills by index.
        JSCValue* array = jsc_value_new_array(context, G_TYPE_NONE);
        guint index = 0;
        for (const GS::Ref<Base>& item : a->GetItemArray()) {
            JSCValue* v = ToEngine(context, item);
            jsc_value_object_set_property_at_index(array, index++, v);
            // The array holds the element once it is set, so the local reference is released.
            g_object_unref(v);
        }
        return array;
    }
    if (auto o = GS::DynamicCast<Object>(value)) {
        JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
        for (const Object::Item& item : o->GetItemTable()) {
            JSCValue* v = ToEngine(context, item.second);
            jsc_value_object_set_property(object, item.first.Utf8().c_str(), v);
            g_object_unref(v);
        }
        return object;
    }
    return jsc_value_new_undefined(context);
}

// Output is compact, with no whitespace; an undefined item and a NaN item both come out as null,
// as in [null,null,"x"].
std::string ToJson(const GS::Ref<Base>& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    Write(writer, value);
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace DG::Headless
