#include <gtest/gtest.h>

#include "ff/Codec.h"

TEST(Codec, Cp932RoundTripIncludingVendorCharacters) {
  // Each: UTF-8 text and its code page 932 bytes, written by hand from the code page table.
  struct Case {
    const char* utf8;
    const char* cp932;
  } cases[] = {
      {"abc", "abc"},
      {"砂", "\x8D\xBB"},
      {"礫混じり", "\xE2\x49\x8D\xAC\x82\xB6\x82\xE8"},
      {"①", "\x87\x40"},   // row 13 special character
      {"㈱", "\x87\x8A"},
      {"～", "\x81\x60"},   // FULLWIDTH TILDE maps to 0x8160 in CP932
      {"－", "\x81\x7C"},   // FULLWIDTH HYPHEN-MINUS
      {"ｱ", "\xB1"},        // half-width katakana
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ff::Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
    EXPECT_EQ(ff::Cp932ToUtf8(c.cp932), c.utf8) << c.utf8;
  }
}

TEST(Codec, Cp932UnmappableAndInvalid) {
  EXPECT_EQ(ff::Utf8ToCp932("a\xF0\x9F\x98\x80" "b"), "a?b");  // emoji: one "?"
  EXPECT_EQ(ff::Utf8ToCp932("\xC3\xA9t\xC3\xA9"), "?t?");        // é is not in CP932
  EXPECT_EQ(ff::Cp932ToUtf8("a\x81"), "a\xEF\xBF\xBD");          // truncated lead byte
  EXPECT_EQ(ff::Cp932ToUtf8("\xA0z"), "\xEF\xBF\xBDz");
}

TEST(Codec, Utf16) {
  EXPECT_EQ(ff::Utf8ToUtf16LeBytes("boring.mbo"), std::string("b\0o\0r\0i\0n\0g\0.\0m\0b\0o\0", 20));
  EXPECT_EQ(ff::Utf8ToUtf16LeBytes("砂"), "\x02\x78");
  EXPECT_EQ(ff::Utf16LeBytesToUtf8(std::string("\x3D\xD8\x00\xDE", 4)), "\xF0\x9F\x98\x80");  // surrogate pair
  EXPECT_EQ(ff::Utf16LeBytesToUtf8(std::string("\x00\xD8" "a\0", 4)), "\xEF\xBF\xBD" "a");  // lone surrogate
  EXPECT_EQ(ff::Utf16ToUtf8(ff::Utf8ToUtf16("ボーリング①")), "ボーリング①");
  EXPECT_TRUE(ff::IsValidUtf8("ボーリング"));
  EXPECT_FALSE(ff::IsValidUtf8("\x83\x7B"));        // CP932 bytes
  EXPECT_FALSE(ff::IsValidUtf8("\xC0\xAF"));        // overlong
  EXPECT_FALSE(ff::IsValidUtf8("\xED\xA0\x80"));    // surrogate
  EXPECT_FALSE(ff::IsValidUtf8("\xE3\x81"));        // truncated
}
