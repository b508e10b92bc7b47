#pragma once
// The host's key/value record: named fields holding booleans, numbers, texts, nested records and lists,
// kept in the order they were read or added. JSON text converts to and from it (JSON/Conversion.hpp).
//
// Numbers keep their kind: an integer added as signed stays Int, one added as unsigned stays UInt; JSON
// integers read as UInt when >= 0 and Int when negative, numbers with a fraction or exponent as Double.
// Typed reads convert numbers only when no value is lost, and a failed read leaves its target unchanged.
//
// A field name appears once: adding a name that exists replaces the value in the field's place, and a
// JSON object with a repeated name keeps the last value in the first name's place, as JavaScript does.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "GS/UniString.hpp"

#if !defined(MIVO_HOST_API_VERSION)
#error "Define MIVO_HOST_API_VERSION (26, 27, 28 or 29) for code built against the host interface"
#endif

#if defined(MIVO_HOST_SDK_BUILD) || MIVO_HOST_API_VERSION >= 29
#include "GS/FunctionRef.hpp"
#endif
#if defined(MIVO_HOST_SDK_BUILD) || MIVO_HOST_API_VERSION < 29
#include <functional>
#endif

namespace GS {

class ObjectState {
public:
    enum class Type { Undefined, Null, Bool, Int, UInt, Double, String, Object, List };

    ObjectState() noexcept;
    ObjectState(const ObjectState& other);
    ObjectState(ObjectState&& other) noexcept;
    ObjectState& operator=(const ObjectState& other);
    ObjectState& operator=(ObjectState&& other) noexcept;
    ~ObjectState();

    // Adds the field, or replaces the value of an existing field of that name (keeping its place).
    // Answers false only when there is nothing to add (a null text pointer).
    bool Add(const UniString& name, bool value);
    bool Add(const UniString& name, std::int64_t value);
    bool Add(const UniString& name, std::uint64_t value);
    bool Add(const UniString& name, double value);
    bool Add(const UniString& name, const UniString& value);
    bool Add(const UniString& name, UniString&& value);
    bool Add(const UniString& name, const char* value);
    bool Add(const UniString& name, const ObjectState& value);
    bool Add(const UniString& name, ObjectState&& value);
    // Other integer types (int, unsigned, long...) go by their signedness.
    template <typename T,
              typename = std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value &&
                                          !std::is_same<T, std::int64_t>::value &&
                                          !std::is_same<T, std::uint64_t>::value>>
    bool Add(const UniString& name, T value) {
        if (std::is_signed<T>::value) return Add(name, static_cast<std::int64_t>(value));
        return Add(name, static_cast<std::uint64_t>(value));
    }
    // Adds a null value.
    bool AddNull(const UniString& name);

    // Typed reads: false (and out unchanged) when the field is missing or does not hold that kind.
    bool Get(const UniString& name, bool& out) const;
    bool Get(const UniString& name, std::int64_t& out) const;
    bool Get(const UniString& name, std::uint64_t& out) const;
    bool Get(const UniString& name, double& out) const;
    bool Get(const UniString& name, UniString& out) const;
    bool Get(const UniString& name, ObjectState& out) const;

    Type GetType(const UniString& name) const; // Undefined when there is no such field
    bool Contains(const UniString& name) const;
    bool Remove(const UniString& name);
    std::size_t GetFieldCount() const;
    bool IsEmpty() const { return GetFieldCount() == 0; }
    void Clear();

    // Calls visit once with each field name, in field order.
#if defined(MIVO_HOST_SDK_BUILD) || MIVO_HOST_API_VERSION >= 29
    void EnumerateFields(FunctionRef<void(const UniString&)> visit) const;
#endif
#if defined(MIVO_HOST_SDK_BUILD) || MIVO_HOST_API_VERSION < 29
    void EnumerateFields(const std::function<void(const UniString&)>& visit) const;
#endif

    bool operator==(const ObjectState& other) const;
    bool operator!=(const ObjectState& other) const {
        return !(*this == other);
    }

    struct Impl; // the fields; an empty record has none allocated

private:
    friend struct ObjectStateAccess;
    std::unique_ptr<Impl> impl;
};

} // namespace GS
