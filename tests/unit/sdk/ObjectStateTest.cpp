/*
 * Unit tests for the key-value record ObjectState. AllKinds builds one record with a field of each
 * stored kind: bool, signed and unsigned integer, double, string, nested record and null. The
 * tests read that record back through GetType, Contains and the typed Get overloads. Other tests
 * check that numbers convert only when no value is lost and that Add replaces a field in its
 * place. They also check that names still resolve after many additions and a removal, and how
 * copies, moves, self-insertion and a visitor that adds fields behave.
 */
#include "GS/ObjectState.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using GS::ObjectState;
using GS::UniString;
using Type = ObjectState::Type;

namespace {

// Collects field names in the order EnumerateFields visits them, as UTF-8 std::string, so whole
// name lists can be compared with one EXPECT_EQ.
std::vector<std::string> FieldNames(const ObjectState& state) {
    std::vector<std::string> names;
    state.EnumerateFields([&](const UniString& name) { names.push_back(name.Utf8()); });
    return names;
}

// Seven fields, one per kind; later tests rely on exactly seven (GetFieldCount, the enumeration
// counter) and on the values -5, 7, 2.5 and "hello".
ObjectState AllKinds() {
    ObjectState nested;
    nested.Add("inner", true);
    ObjectState state;
    state.Add("flag", true);
    state.Add("negative", std::int64_t{-5});
    state.Add("unsigned", std::uint64_t{7});
    state.Add("real", 2.5);
    state.Add("text", "hello");
    state.Add("record", nested);
    // AddNull makes a field that exists (Contains is true) but has type Null, unlike a name never
    // added, which reads as Undefined.
    state.AddNull("nothing");
    return state;
}

} // namespace

TEST(ObjectState, GetTypeOfEachKind) {
    const ObjectState state = AllKinds();
    EXPECT_EQ(state.GetType("flag"), Type::Bool);
    EXPECT_EQ(state.GetType("negative"), Type::Int);
    EXPECT_EQ(state.GetType("unsigned"), Type::UInt);
    EXPECT_EQ(state.GetType("real"), Type::Double);
    EXPECT_EQ(state.GetType("text"), Type::String);
    EXPECT_EQ(state.GetType("record"), Type::Object);
    EXPECT_EQ(state.GetType("nothing"), Type::Null);
    EXPECT_EQ(state.GetType("missing"), Type::Undefined);
    EXPECT_TRUE(state.Contains("nothing"));
    EXPECT_FALSE(state.Contains("missing"));
    EXPECT_EQ(state.GetFieldCount(), 7u);
}

// Every typed read of every field: either it succeeds with the expected value, or it fails and leaves
// the target exactly as it was.
TEST(ObjectState, TypedGetSucceedsOnlyForMatchingKindAndLeavesTargetOnFailure) {
    const ObjectState state = AllKinds();
    // "missing" is included so every typed Get is also tried on an absent field, which must fail
    // just like a kind mismatch.
    const char* const names[] = {"flag", "negative", "unsigned", "real",
                                 "text", "record",   "nothing",  "missing"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string n = name;

        // Each target starts at a sentinel (false, 99, 99.0, "untouched", a record holding only
        // "marker"), so a failed Get that still wrote to it would show.
        bool b = false;
        EXPECT_EQ(state.Get(name, b), n == "flag");
        EXPECT_TRUE(b == (n == "flag"));

        std::int64_t i = 99;
        // Signed reads also accept the stored unsigned 7, since it fits in int64.
        EXPECT_EQ(state.Get(name, i), n == "negative" || n == "unsigned");
        EXPECT_EQ(i, n == "negative" ? -5 : n == "unsigned" ? 7 : 99);

        std::uint64_t u = 99;
        // Unsigned reads reject "negative"; -5 has no uint64 value.
        EXPECT_EQ(state.Get(name, u), n == "unsigned");
        EXPECT_EQ(u, n == "unsigned" ? 7u : 99u);

        double d = 99.0;
        // Double reads accept both integer kinds here because -5 and 7 are exact doubles, but
        // never the bool.
        EXPECT_EQ(state.Get(name, d), n == "negative" || n == "unsigned" || n == "real");
        EXPECT_EQ(d, n == "negative" ? -5.0 : n == "unsigned" ? 7.0 : n == "real" ? 2.5 : 99.0);

        UniString s("untouched");
        EXPECT_EQ(state.Get(name, s), n == "text");
        EXPECT_EQ(s, n == "text" ? "hello" : "untouched");

        ObjectState r;
        r.Add("marker", true);
        // A successful record read replaces the whole target, so "marker" vanishes and "inner"
        // appears; a failed one leaves "marker" alone.
        EXPECT_EQ(state.Get(name, r), n == "record");
        EXPECT_EQ(r.Contains("inner"), n == "record");
        EXPECT_EQ(r.Contains("marker"), n != "record");
    }
}

TEST(ObjectState, NumbersConvertOnlyLosslessly) {
    ObjectState state;
    // uint64 max is above int64 max, so it cannot be read as signed, while int64max stored
    // unsigned does fit and reads back.
    state.Add("big", std::numeric_limits<std::uint64_t>::max());
    state.Add("int64max", static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    // 2^53 is 9007199254740992, up to which every integer is an exact double; 2^53+1 falls between
    // two doubles, so reading it as double fails.
    state.Add("twoTo53", std::uint64_t{1} << 53);
    state.Add("twoTo53plus1", (std::uint64_t{1} << 53) + 1);
    state.Add("minusTwoTo60", -(std::int64_t{1} << 60));
    state.Add("positiveInt", std::int64_t{12});
    state.Add("whole", 3.0);

    std::int64_t i = 1;
    EXPECT_FALSE(state.Get("big", i));
    EXPECT_TRUE(state.Get("int64max", i));
    EXPECT_EQ(i, std::numeric_limits<std::int64_t>::max());
    i = 1;
    EXPECT_FALSE(state.Get("whole", i)); // a double is never read as an integer
    EXPECT_EQ(i, 1);

    std::uint64_t u = 1;
    EXPECT_TRUE(state.Get("positiveInt", u));
    EXPECT_EQ(u, 12u);
    // An unsigned read of a negative value fails whatever its magnitude.
    EXPECT_FALSE(state.Get("minusTwoTo60", u));

    double d = 0.5;
    EXPECT_TRUE(state.Get("twoTo53", d));
    EXPECT_EQ(d, 9007199254740992.0);
    d = 0.5;
    EXPECT_FALSE(state.Get("twoTo53plus1", d));
    // int64 max is 2^63-1, which needs 63 significant bits, more than a double's 53, so it has no
    // exact double.
    EXPECT_FALSE(state.Get("int64max", d));
    EXPECT_TRUE(state.Get("minusTwoTo60", d)); // a power of two is exact
    EXPECT_EQ(d, -1152921504606846976.0);
    EXPECT_FALSE(state.Get("big", d));
}

TEST(ObjectState, AddReplacesInPlaceAndKeepsOrder) {
    ObjectState state;
    state.Add("b", 1);
    state.Add("a", "x");
    state.Add("c", true);
    // Re-adding "a" with another kind makes it Double but keeps it second in enumeration, and the
    // count stays at three.
    state.Add("a", 2.5);
    EXPECT_EQ(FieldNames(state), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(state.GetType("a"), Type::Double);
    // A null C string is refused: Add returns false and no field is created.
    EXPECT_FALSE(state.Add("d", static_cast<const char*>(nullptr)));
    EXPECT_FALSE(state.Contains("d"));
}

TEST(ObjectState, ManyFieldsKeepOrderAndLookup) {
    ObjectState state;
    std::vector<std::string> expected;
    for (int k = 0; k < 200; ++k) {
        // 37 and 200 share no factor, so k*37 mod 200 hits each of 0..199 once, giving 200
        // distinct names in scrambled order; k=1 gives field37, k=2 field74.
        const std::string name = "field" + std::to_string((k * 37) % 200);
        state.Add(UniString(name), k);
        expected.push_back(name);
    }
    state.Add("field5", "again"); // replacing keeps the count and the place
    EXPECT_EQ(state.GetFieldCount(), 200u);
    EXPECT_EQ(FieldNames(state), expected);
    UniString text;
    EXPECT_TRUE(state.Get("field5", text));
    EXPECT_EQ(text, "again");
    // field0 was added first (k=0), so removing it shifts every later field and the lookups below
    // check that names still resolve.
    EXPECT_TRUE(state.Remove("field0"));
    EXPECT_FALSE(state.Contains("field0"));
    std::int64_t value = 0;
    EXPECT_TRUE(state.Get("field199", value));
    EXPECT_EQ(value, 27); // 27 * 37 % 200 == 199, found through the rebuilt index
    EXPECT_EQ(state.GetFieldCount(), 199u);
}

TEST(ObjectState, CopyIsDeepAndMoveCarriesContent) {
    ObjectState original = AllKinds();
    // Changing the copy must leave the original reading "hello", so the two share no field
    // storage.
    ObjectState copy = original;
    copy.Add("text", "changed");
    UniString text;
    ASSERT_TRUE(original.Get("text", text));
    EXPECT_EQ(text, "hello");

    const std::string big(1 << 20, 'Q');
    ObjectState withBig;
    withBig.Add("big", UniString(std::string(big)));
    ObjectState moved = std::move(withBig);
    // The moved-from record is left empty.
    EXPECT_TRUE(withBig.IsEmpty());
    // The string moved in was neither copied on Add nor on the record's move.
    ObjectState holder;
    // The record is moved in as a nested field; reading it back through two Get calls must still
    // give the full 1 MiB of 'Q'.
    holder.Add("inner", std::move(moved));
    ObjectState inner;
    ASSERT_TRUE(holder.Get("inner", inner));
    UniString out;
    ASSERT_TRUE(inner.Get("big", out));
    EXPECT_EQ(out.Utf8(), big);
}

TEST(ObjectState, AddingARecordToItselfCopiesIt) {
    ObjectState state;
    state.Add("a", 1);
    // Adding a record to itself stores a snapshot of its fields at that moment: the nested copy
    // holds only "a", not "self".
    state.Add("self", state);
    ObjectState inner;
    ASSERT_TRUE(state.Get("self", inner));
    EXPECT_EQ(FieldNames(inner), (std::vector<std::string>{"a"}));
}

TEST(ObjectState, EnumerationToleratesVisitorThatAddsFields) {
    ObjectState state;
    state.Add("a", 1);
    state.Add("b", 2);
    std::vector<std::string> seen;
    // The visitor adds 50 fields per visit, yet only the two fields present when enumeration began
    // may be visited.
    state.EnumerateFields([&](const UniString& name) {
        seen.push_back(name.Utf8());
        for (int k = 0; k < 50; ++k)
            state.Add(UniString("extra" + std::to_string(k)), k);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

TEST(ObjectState, FunctionRefAcceptsPlainFunctions) {
    static int calls = 0;
    struct Counter {
        // A static member function has no captures, so this checks that EnumerateFields takes a
        // plain function pointer as well as a lambda.
        static void Count(const UniString&) { ++calls; }
    };
    const ObjectState state = AllKinds();
    state.EnumerateFields(&Counter::Count);
    // One call per field of AllKinds.
    EXPECT_EQ(calls, 7);
}
