#pragma once
// Script values of the browser control: what a page passes to a function of a registered object, and
// the objects and functions the add-on registers. One set of classes serves every API version; the
// names differ (JS::Object from API 27 on, DG::JSObject in API 26) and are given at the end.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "GS/Ref.hpp"
#include "GS/UniString.hpp"

#if !defined(MIVO_HOST_API_VERSION)
#error "Define MIVO_HOST_API_VERSION (26, 27, 28 or 29) for code built against the host interface"
#endif

namespace HostScript {

// Every script value derives from Base; a function argument is a GS::Ref<Base> and is narrowed with
// GS::DynamicCast (or a checked cast) to the kind the function expects.
class Base {
public:
    virtual ~Base();

protected:
    Base() = default;
    Base(const Base&) = default;
    Base& operator=(const Base&) = default;
};

// A single plain value: undefined, null, a boolean, a number or a string.
class Value : public Base {
public:
    enum class Type { Undefined, Null, Bool, Number, String };

    Value(); // undefined
    explicit Value(bool value);
    explicit Value(double value);
    explicit Value(int value);
    explicit Value(const GS::UniString& value);
    explicit Value(GS::UniString&& value);
    explicit Value(const char* utf8);
    static GS::Ref<Value> Null();

    Type GetType() const { return type; }
    bool IsUndefined() const { return type == Type::Undefined; }
    bool IsNull() const { return type == Type::Null; }

    // Each answers the value when it has that type, else the type's empty value (false, 0, "").
    bool GetBool() const { return type == Type::Bool && boolValue; }
    double GetNumber() const { return type == Type::Number ? number : 0.0; }
    const GS::UniString& GetString() const;

private:
    Type type;
    bool boolValue = false;
    double number = 0.0;
    GS::UniString text;
};

// An ordered list of values (a page's array, or the arguments of a call with more than one).
class Array : public Base {
public:
    Array() = default;

    void AddItem(GS::Ref<Base> item) { items.push_back(std::move(item)); }
    std::size_t GetItemCount() const { return items.size(); }
    // The item at `index`; an empty reference past the end.
    GS::Ref<Base> GetItem(std::size_t index) const;
    const std::vector<GS::Ref<Base>>& GetItemArray() const { return items; }

private:
    std::vector<GS::Ref<Base>> items;
};

class Function;

// A named collection of named items. A registered object carries functions (and possibly nested
// objects or plain values); an object a page passes carries its own enumerable properties.
class Object : public Base {
public:
    using Item = std::pair<GS::UniString, GS::Ref<Base>>;

    Object() = default;
    explicit Object(const GS::UniString& name);

    const GS::UniString& GetName() const { return name; }

    // A function or nested object is stored under its own name; a later item of the same name
    // replaces the earlier one. False for an empty reference or an empty name.
    bool AddItem(GS::Ref<Function> function);
    bool AddItem(GS::Ref<Object> object);
    bool AddItem(const GS::UniString& key, GS::Ref<Base> item);

    // The item stored under `key`, or an empty reference.
    GS::Ref<Base> GetItem(const GS::UniString& key) const;
    // Items in the order they were first added.
    const std::vector<Item>& GetItemTable() const { return items; }

private:
    GS::UniString name;
    std::vector<Item> items;
};

// A function of a registered object. The page's arguments arrive as one reference: empty when the
// page passed none, the value itself for one argument, a JS::Array of them for more than one.
class Function : public Base {
public:
    using Callback = std::function<GS::Ref<Base>(GS::Ref<Base>)>;

    Function(const GS::UniString& name, Callback callback);

    const GS::UniString& GetName() const { return name; }
    // Runs the callback (the host does so on the main thread, one call at a time).
    GS::Ref<Base> Call(GS::Ref<Base> arguments) const;

private:
    GS::UniString name;
    Callback callback;
};

} // namespace HostScript

#if MIVO_HOST_API_VERSION >= 27 || defined(MIVO_HOST_SDK_BUILD)
namespace JS {
using Base = HostScript::Base;
using Value = HostScript::Value;
using Array = HostScript::Array;
using Object = HostScript::Object;
using Function = HostScript::Function;
} // namespace JS
#endif

#if MIVO_HOST_API_VERSION == 26 || defined(MIVO_HOST_SDK_BUILD)
namespace DG {
using JSBase = HostScript::Base;
using JSValue = HostScript::Value;
using JSArray = HostScript::Array;
using JSObject = HostScript::Object;
using JSFunction = HostScript::Function;
} // namespace DG
#endif
