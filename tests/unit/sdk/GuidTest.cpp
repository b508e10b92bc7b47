/*
 * Tests GS::Guid: the layout of its 16 binary bytes, the spellings of text that parse to the same
 * value, and malformed text, which gives the null GUID. Equality is checked across the char and
 * UniString constructors and the binary round trip, and FromString on bad text must leave an
 * existing value as it was.
 */
#include "GS/Guid.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Reads the four bytes at 4*index as a little-endian 32-bit value; index 0 to 3 covers all 16
// bytes.
std::uint32_t Word(const GS::Guid& guid, int index) {
    const GS::Guid::Binary& b = guid.GetBinary();
    return std::uint32_t(b[4 * index]) | std::uint32_t(b[4 * index + 1]) << 8 |
           std::uint32_t(b[4 * index + 2]) << 16 | std::uint32_t(b[4 * index + 3]) << 24;
}

} // namespace

TEST(Guid, BinaryFormIsTheHostLayout) {
    const GS::Guid guid("{A1B2C3D4-E5F6-4A1B-8C2D-3E4F5A6B7C8D}");
    EXPECT_EQ(Word(guid, 0), 0xA1B2C3D4u);
    // The second group E5F6 lands in the low half and the third 4A1B in the high half, giving
    // 0x4A1BE5F6.
    EXPECT_EQ(Word(guid, 1), 0x4A1BE5F6u);
    // The last eight bytes keep their text order, so 8C 2D 3E 4F read little-endian give
    // 0x4F3E2D8C.
    EXPECT_EQ(Word(guid, 2), 0x4F3E2D8Cu);
    EXPECT_EQ(Word(guid, 3), 0x8D7C6B5Au);
    EXPECT_EQ(guid.ToUniString(), "{A1B2C3D4-E5F6-4A1B-8C2D-3E4F5A6B7C8D}");
}

TEST(Guid, TextFormsThatMeanTheSameGuid) {
    const GS::Guid expected("{B2C3D4E5-F6A7-4B2C-9D3E-4F5A6B7C8D9E}");
    EXPECT_FALSE(expected.IsNull());
    // Braces are optional and letter case does not matter.
    for (const char* text : {"B2C3D4E5-F6A7-4B2C-9D3E-4F5A6B7C8D9E", "{b2c3d4e5-f6a7-4b2c-9d3e-4f5a6b7c8d9e}",
                             "b2C3d4E5-f6A7-4b2C-9d3E-4f5A6b7C8d9E"}) {
        EXPECT_EQ(GS::Guid(text), expected) << text;
        EXPECT_EQ(GS::Guid(GS::UniString(text)), expected) << text;
    }
    EXPECT_NE(GS::Guid("{A1B2C3D4-E5F6-4A1B-8C2D-3E4F5A6B7C8D}"), expected);
    EXPECT_EQ(GS::Guid(expected.GetBinary()), expected);
}

TEST(Guid, MalformedTextGivesTheNullGuid) {
    // Refused: one brace missing, no hyphens, a non-hex letter, an underscore, a leading space and
    // a trailing character.
    for (const char* text :
         {"", "{}", "{B2C3D4E5-F6A7-4B2C-9D3E-4F5A6B7C8D9E", "B2C3D4E5-F6A7-4B2C-9D3E-4F5A6B7C8D9E}",
          "B2C3D4E5F6A74B2C9D3E4F5A6B7C8D9E", "B2C3D4E5-F6A7-4B2C-9D3E-4F5A6B7C8D9G",
          "B2C3D4E5-F6A7-4B2C-9D3E_4F5A6B7C8D9E", " B2C3D4E5-F6A7-4B2C-9D3E-4F5A6B7C8D9E",
          "{B2C3D4E5-F6A7-4B2C-9D3E-4F5A6B7C8D9E}x"}) {
        EXPECT_TRUE(GS::Guid(text).IsNull()) << text;
    }
    GS::Guid guid("{A1B2C3D4-E5F6-4A1B-8C2D-3E4F5A6B7C8D}");
    EXPECT_FALSE(guid.FromString("not a guid"));
    EXPECT_EQ(guid.ToUniString(), "{A1B2C3D4-E5F6-4A1B-8C2D-3E4F5A6B7C8D}");
    // A NUL after the 36 characters counts as an extra character, so the text is refused.
    EXPECT_TRUE(GS::Guid(GS::UniString(std::string("A1B2C3D4-E5F6-4A1B-8C2D-3E4F5A6B7C8D\0", 37))).IsNull());
}
