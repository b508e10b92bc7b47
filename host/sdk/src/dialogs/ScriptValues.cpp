/*
 * Builds the host's script values: scalar Values, Arrays read by index, Objects that map keys to
 * values, functions or nested objects, and Functions that wrap a callback. Objects keep their keys
 * in insertion order, and re-adding a key replaces its value in place.
 */
#include "JS/Values.hpp"

namespace HostScript {

Base::~Base() = default;

Value::Value() : type(Type::Undefined) {}
Value::Value(bool value) : type(Type::Bool), boolValue(value) {}
Value::Value(double value) : type(Type::Number), number(value) {}
Value::Value(int value) : type(Type::Number), number(value) {}
Value::Value(const GS::UniString& value) : type(Type::String), text(value) {}
Value::Value(GS::UniString&& value) : type(Type::String), text(std::move(value)) {}
// A null pointer becomes an empty string rather than being read.
Value::Value(const char* utf8) : type(Type::String), text(utf8 != nullptr ? utf8 : "") {}

// No constructor makes a null, so it is built as Undefined and then retyped.
GS::Ref<Value> Value::Null() {
    GS::Ref<Value> v(new Value());
    v->type = Type::Null;
    return v;
}

const GS::UniString& Value::GetString() const {
    // Non-string values return this static empty string, so the returned reference stays valid
    // after the Value is gone.
    static const GS::UniString empty;
    return type == Type::String ? text : empty;
}

GS::Ref<Base> Array::GetItem(std::size_t index) const {
    // An index past the end gives a null reference, not an error.
    return index < items.size() ? items[index] : GS::Ref<Base>();
}

Object::Object(const GS::UniString& objectName) : name(objectName) {}

bool Object::AddItem(GS::Ref<Function> function) {
    if (function == nullptr) return false;
    return AddItem(function->GetName(), function);
}

bool Object::AddItem(GS::Ref<Object> object) {
    if (object == nullptr) return false;
    return AddItem(object->GetName(), object);
}

bool Object::AddItem(const GS::UniString& key, GS::Ref<Base> item) {
    // An empty key or a null item is rejected. A key already present keeps its position and only
    // its value changes.
    if (key.IsEmpty() || item == nullptr) return false;
    for (Item& existing : items) {
        if (existing.first == key) {
            existing.second = std::move(item);
            return true;
        }
    }
    items.emplace_back(key, std::move(item));
    return true;
}

GS::Ref<Base> Object::GetItem(const GS::UniString& key) const {
    for (const Item& item : items)
        if (item.first == key) return item.second;
    return GS::Ref<Base>();
}

Function::Function(const GS::UniString& functionName, Callback fn)
    : name(functionName), callback(std::move(fn)) {}

GS::Ref<Base> Function::Call(GS::Ref<Base> arguments) const {
    // A Function without a callback answers with a null reference.
    if (!callback) return GS::Ref<Base>();
    return callback(std::move(arguments));
}

} // namespace HostScript
