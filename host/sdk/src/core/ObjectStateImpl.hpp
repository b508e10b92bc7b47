#pragma once
// Inside of GS::ObjectState, shared by the record itself and the JSON reader and writer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "GS/ObjectState.hpp"

namespace GS {

struct ObjectStateValue;
using ObjectStateList = std::vector<ObjectStateValue>;

// One value; the alternatives are in the order of ObjectState::Type after Undefined.
struct ObjectStateValue {
    using Data = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, UniString,
                              ObjectState, ObjectStateList>;
    Data data;

    ObjectState::Type GetType() const { return static_cast<ObjectState::Type>(data.index() + 1); }
    bool operator==(const ObjectStateValue& other) const { return data == other.data; }
};

struct ObjectState::Impl {
    struct Field {
        UniString name;
        ObjectStateValue value;
    };

    std::vector<Field> fields;
    // Name lookup for larger records; small ones are searched in order.
    std::unordered_map<std::string, std::size_t> index;

    const ObjectStateValue* Find(const std::string& name) const;
    // The value slot of the named field; a new field (holding null) is appended when there is none.
    ObjectStateValue& Slot(std::string&& name);
    bool Remove(const std::string& name);
};

// Lets the JSON reader and writer reach the record's fields.
struct ObjectStateAccess {
    static const ObjectState::Impl* Fields(const ObjectState& state) { return state.impl.get(); }
    static ObjectState FromFields(std::unique_ptr<ObjectState::Impl> fields) {
        ObjectState state;
        state.impl = std::move(fields);
        return state;
    }
};

} // namespace GS
