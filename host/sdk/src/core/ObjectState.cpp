/*
 * Implements the record on an Impl that keeps its fields in a vector, in order, and once the
 * record holds kIndexedFieldCount (12) fields or more, also keeps a name index giving each field's
 * position. Every Add goes through Store, which creates the Impl on first use and asks Slot for
 * the named field's value, reusing an existing field so it keeps its place. Typed Get reads find
 * the value with FindValue and convert between integer kinds, or to double, only when the result
 * is exact. Remove rebuilds the index, and Clear drops the Impl, so an empty record allocates
 * nothing.
 */
#include "core/ObjectStateImpl.hpp"

#include <limits>
#include <utility>

namespace GS {

namespace {

// Records at or above this size keep a name index; below it a linear search is faster.
constexpr std::size_t kIndexedFieldCount = 12;

// True when the magnitude fits a double's 53-bit significand exactly.
bool FitsDouble(std::uint64_t magnitude) {
    // __builtin_clzll and __builtin_ctzll are undefined for zero, so zero is answered here.
    if (magnitude == 0) return true;
    // Counts the bits from the highest set bit to the lowest, inclusive. For 2^60: 64 - 3 - 60 =
    // 1, which fits. For 2^53 + 1: 64 - 10 - 0 = 54, which exceeds 53 and is refused.
    const int width = 64 - __builtin_clzll(magnitude) - __builtin_ctzll(magnitude);
    return width <= std::numeric_limits<double>::digits;
}

} // namespace

// Compares the UTF-8 bytes of the names. The returned pointer stays valid only until the fields
// vector changes.
const ObjectStateValue* ObjectState::Impl::Find(const std::string& name) const {
    if (!index.empty()) {
        const auto it = index.find(name);
        return it != index.end() ? &fields[it->second].value : nullptr;
    }
    for (const Field& field : fields) {
        if (field.name.Utf8() == name) return &field.value;
    }
    return nullptr;
}

ObjectStateValue& ObjectState::Impl::Slot(std::string&& name) {
    // A name that is already present gives back its own value, so the field's place does not
    // change.
    if (const ObjectStateValue* existing = Find(name)) return const_cast<ObjectStateValue&>(*existing);
    if (!index.empty()) {
        index.emplace(name, fields.size());
    } else if (fields.size() + 1 >= kIndexedFieldCount) {
        index.reserve(fields.size() * 2);
        for (std::size_t i = 0; i < fields.size(); ++i)
            index.emplace(fields[i].name.Utf8(), i);
        index.emplace(name, fields.size());
    }
    fields.push_back(Field{UniString(std::move(name)), ObjectStateValue{}});
    return fields.back().value;
}

// Erasing a field shifts every later position, so the index is cleared and rebuilt. Below 12
// remaining fields it stays empty, and Find falls back to the linear search.
bool ObjectState::Impl::Remove(const std::string& name) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name.Utf8() != name) continue;
        fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(i));
        if (!index.empty()) {
            index.clear();
            if (fields.size() >= kIndexedFieldCount) {
                for (std::size_t j = 0; j < fields.size(); ++j)
                    index.emplace(fields[j].name.Utf8(), j);
            }
        }
        return true;
    }
    return false;
}

ObjectState::ObjectState() noexcept = default;
// Deep-copies the fields, and a record with no Impl copies as one with no Impl.
ObjectState::ObjectState(const ObjectState& other)
    : impl(other.impl != nullptr ? std::make_unique<Impl>(*other.impl) : nullptr) {}
ObjectState::ObjectState(ObjectState&& other) noexcept = default;
ObjectState& ObjectState::operator=(ObjectState&& other) noexcept = default;
ObjectState::~ObjectState() = default;

ObjectState& ObjectState::operator=(const ObjectState& other) {
    if (this != &other) impl = other.impl != nullptr ? std::make_unique<Impl>(*other.impl) : nullptr;
    return *this;
}

namespace {

template <typename T> bool Store(std::unique_ptr<ObjectState::Impl>& impl, const UniString& name, T&& value) {
    if (impl == nullptr) impl = std::make_unique<ObjectState::Impl>();
    // Assigning to data replaces the whole value, so an existing field takes on the new value's
    // kind (an Int field set to a text becomes a String).
    impl->Slot(std::string(name.Utf8())).data = std::forward<T>(value);
    return true;
}

} // namespace

bool ObjectState::Add(const UniString& name, bool value) {
    return Store(impl, name, value);
}
bool ObjectState::Add(const UniString& name, std::int64_t value) {
    return Store(impl, name, value);
}
bool ObjectState::Add(const UniString& name, std::uint64_t value) {
    return Store(impl, name, value);
}
bool ObjectState::Add(const UniString& name, double value) {
    return Store(impl, name, value);
}
bool ObjectState::Add(const UniString& name, const UniString& value) {
    return Store(impl, name, UniString(value));
}
bool ObjectState::Add(const UniString& name, UniString&& value) {
    return Store(impl, name, std::move(value));
}
bool ObjectState::Add(const UniString& name, const char* value) {
    // A null text pointer is the only case in which Add answers false.
    if (value == nullptr) return false;
    return Store(impl, name, UniString(value));
}
// The value is copied before the record changes, so a record may be added to itself.
bool ObjectState::Add(const UniString& name, const ObjectState& value) {
    return Store(impl, name, ObjectState(value));
}
bool ObjectState::Add(const UniString& name, ObjectState&& value) {
    // Moving a record into one of its own fields would move its fields away while one of them is
    // being written, so a copy is stored instead.
    if (&value == this) return Store(impl, name, ObjectState(value));
    return Store(impl, name, std::move(value));
}
bool ObjectState::AddNull(const UniString& name) {
    return Store(impl, name, std::monostate{});
}

namespace {

const ObjectStateValue* FindValue(const ObjectState::Impl* impl, const UniString& name) {
    return impl != nullptr ? impl->Find(name.Utf8()) : nullptr;
}

} // namespace

bool ObjectState::Get(const UniString& name, bool& out) const {
    const ObjectStateValue* value = FindValue(impl.get(), name);
    if (value == nullptr) return false;
    if (const bool* b = std::get_if<bool>(&value->data)) {
        out = *b;
        return true;
    }
    return false;
}

bool ObjectState::Get(const UniString& name, std::int64_t& out) const {
    const ObjectStateValue* value = FindValue(impl.get(), name);
    if (value == nullptr) return false;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&value->data)) {
        out = *i;
        return true;
    }
    if (const std::uint64_t* u = std::get_if<std::uint64_t>(&value->data)) {
        // An unsigned value above the signed maximum, such as 2^63, is refused rather than
        // wrapped.
        if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        out = static_cast<std::int64_t>(*u);
        return true;
    }
    return false;
}

bool ObjectState::Get(const UniString& name, std::uint64_t& out) const {
    const ObjectStateValue* value = FindValue(impl.get(), name);
    if (value == nullptr) return false;
    if (const std::uint64_t* u = std::get_if<std::uint64_t>(&value->data)) {
        out = *u;
        return true;
    }
    if (const std::int64_t* i = std::get_if<std::int64_t>(&value->data)) {
        // A negative value has no unsigned form, so it is refused.
        if (*i < 0) return false;
        out = static_cast<std::uint64_t>(*i);
        return true;
    }
    return false;
}

bool ObjectState::Get(const UniString& name, double& out) const {
    const ObjectStateValue* value = FindValue(impl.get(), name);
    if (value == nullptr) return false;
    if (const double* d = std::get_if<double>(&value->data)) {
        out = *d;
        return true;
    }
    if (const std::uint64_t* u = std::get_if<std::uint64_t>(&value->data)) {
        if (!FitsDouble(*u)) return false;
        out = static_cast<double>(*u);
        return true;
    }
    if (const std::int64_t* i = std::get_if<std::int64_t>(&value->data)) {
        // The magnitude is computed in unsigned arithmetic, so INT64_MIN negates without overflow.
        // It gives 2^63, which passes FitsDouble with a width of 1.
        const std::uint64_t magnitude =
            *i < 0 ? 0 - static_cast<std::uint64_t>(*i) : static_cast<std::uint64_t>(*i);
        if (!FitsDouble(magnitude)) return false;
        out = static_cast<double>(*i);
        return true;
    }
    return false;
}

bool ObjectState::Get(const UniString& name, UniString& out) const {
    const ObjectStateValue* value = FindValue(impl.get(), name);
    if (value == nullptr) return false;
    if (const UniString* text = std::get_if<UniString>(&value->data)) {
        out = *text;
        return true;
    }
    return false;
}

bool ObjectState::Get(const UniString& name, ObjectState& out) const {
    const ObjectStateValue* value = FindValue(impl.get(), name);
    if (value == nullptr) return false;
    if (const ObjectState* record = std::get_if<ObjectState>(&value->data)) {
        // Reading a field into the very record it lives in skips the self-assignment and still
        // answers true.
        if (record != &out) out = *record;
        return true;
    }
    return false;
}

ObjectState::Type ObjectState::GetType(const UniString& name) const {
    const ObjectStateValue* value = FindValue(impl.get(), name);
    return value != nullptr ? value->GetType() : Type::Undefined;
}

bool ObjectState::Contains(const UniString& name) const {
    return FindValue(impl.get(), name) != nullptr;
}

bool ObjectState::Remove(const UniString& name) {
    return impl != nullptr && impl->Remove(name.Utf8());
}

std::size_t ObjectState::GetFieldCount() const {
    return impl != nullptr ? impl->fields.size() : 0;
}

void ObjectState::Clear() {
    impl.reset();
}

void ObjectState::EnumerateFields(FunctionRef<void(const UniString&)> visit) const {
    if (impl == nullptr) return;
    // The visitor gets its own copy of each name and the walk covers the fields present at the start,
    // so a visitor that adds or removes fields cannot invalidate what it is looking at.
    const std::size_t count = impl->fields.size();
    // impl is checked on every step because the visitor may call Clear, which frees the Impl.
    for (std::size_t i = 0; impl != nullptr && i < count && i < impl->fields.size(); ++i) {
        const UniString name = impl->fields[i].name;
        visit(name);
    }
}

void ObjectState::EnumerateFields(const std::function<void(const UniString&)>& visit) const {
    // The std::function outlives this call, so it can safely be referenced by the FunctionRef.
    EnumerateFields(FunctionRef<void(const UniString&)>(visit));
}

bool ObjectState::operator==(const ObjectState& other) const {
    const std::size_t count = GetFieldCount();
    if (count != other.GetFieldCount()) return false;
    // Both counts are zero here, and either Impl may be null, so the loop must not run. Past this
    // point, equal nonzero counts mean both Impls exist.
    if (count == 0) return true;
    // Field order does not matter, as in a JSON object.
    for (const Impl::Field& field : impl->fields) {
        const ObjectStateValue* theirs = other.impl->Find(field.name.Utf8());
        // Each side must have the same names with equal values. Because the counts match and each
        // name appears once per record, this finds every mismatch.
        if (theirs == nullptr || !(*theirs == field.value)) return false;
    }
    return true;
}

} // namespace GS
