/*
 * Tests for the reference-counted pointer GS::Ref and its casts. Base counts live instances
 * through a caller-owned int, so a test can see when the shared object is destroyed, and Derived
 * and Other are sibling subclasses for cast checks. The last test pins the message of
 * ClassCastException.
 */
#include "GS/Ref.hpp"
#include "GS/ClassCastException.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Base {
    // live refers to the test's counter; the virtual destructor decrements it even when a Derived
    // is deleted through Ref<Base>.
    explicit Base(int& liveCount) : live(liveCount) { ++live; }
    virtual ~Base() { --live; }
    int& live;
};

struct Derived : Base {
    using Base::Base;
    int extra = 42;
};

struct Other : Base {
    using Base::Base;
};

} // namespace

TEST(Ref, SharesOneObjectAndDestroysItWithTheLastReference) {
    int live = 0;
    {
        GS::Ref<Base> first(new Derived(live));
        EXPECT_EQ(first.GetRefCount(), 1);
        GS::Ref<Base> second = first;
        EXPECT_EQ(first, second);
        EXPECT_EQ(second.GetRefCount(), 2);
        EXPECT_EQ(live, 1);
        // Dropping one of two references keeps the object alive (live stays 1); only the end of
        // the scope, destroying second, brings live to 0.
        first = nullptr;
        EXPECT_TRUE(first.IsNull());
        EXPECT_TRUE(first == nullptr);
        EXPECT_FALSE(first);
        EXPECT_EQ(live, 1);
        EXPECT_TRUE(second != nullptr);
        EXPECT_EQ(&(*second), second.Get());
    }
    EXPECT_EQ(live, 0);
}

TEST(Ref, CastsFollowTheClassHierarchy) {
    int live = 0;
    GS::Ref<Base> base(new Derived(live));
    GS::Ref<Derived> derived = GS::DynamicCast<Derived>(base);
    ASSERT_FALSE(derived.IsNull());
    EXPECT_EQ(derived->extra, 42);
    EXPECT_EQ(derived, base);
    // The cast result shares ownership, raising the count from 1 to 2.
    EXPECT_EQ(base.GetRefCount(), 2);
    // A failed DynamicCast gives an empty Ref instead of throwing.
    EXPECT_TRUE(GS::DynamicCast<Other>(base).IsNull());
    EXPECT_EQ(GS::StaticCast<Derived>(base)->extra, 42);
    GS::Ref<Base> up = derived; // implicit conversion to a base reference
    EXPECT_EQ(up.Get(), base.Get());
    GS::Ref<Base> empty;
    EXPECT_TRUE(GS::DynamicCast<Derived>(empty).IsNull());
}

TEST(Ref, ClassCastExceptionSaysBadCast) {
    try {
        throw GS::ClassCastException();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Bad cast.");
    }
}
