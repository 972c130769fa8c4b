/*
 * Checks the UTF-8 functions at the borders of the encoding: where the sequence length changes, on
 * both sides of the surrogates and around U+10FFFF. Tables of byte strings drive the strict and
 * lossy tests, and each row goes through two functions that must agree.
 */
#include "common/utf8.hpp"

#include <gtest/gtest.h>

namespace qv::utf8 {
namespace {

TEST(Utf8, StrictValidation) {
  // The NUL row passes a length because a plain literal would end at the NUL and repeat the empty
  // case. "a\xc3" and "b" are separate literals because a hex escape takes in every hex digit
  // after it, so the b would become part of the escape.
  const struct {
    std::string bytes;
    bool ok;
  } cases[] = {
      {"", true},
      {"ascii", true},
      {std::string("\0", 1), true},
      {"\xc2\x80", true},
      {"\xdf\xbf", true},
      {"\xe0\xa0\x80", true},
      {"\xed\x9f\xbf", true},       // U+D7FF, just below the surrogates
      {"\xee\x80\x80", true},       // U+E000, just above them
      {"\xf0\x90\x80\x80", true},   // U+10000
      {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
      {"\x80", false},              // lone continuation
      {"\xc0\x80", false},          // overlong NUL
      {"\xc1\xbf", false},          // overlong
      {"\xe0\x9f\xbf", false},      // overlong three-byte
      {"\xf0\x8f\xbf\xbf", false},  // overlong four-byte
      {"\xed\xa0\x80", false},      // U+D800
      {"\xed\xbf\xbf", false},      // U+DFFF
      {"\xf4\x90\x80\x80", false},  // U+110000
      {"\xf5\x80\x80\x80", false},
      {"\xff", false},
      {"\xc3", false},  // truncated
      {"\xe2\x82", false},
      {"\xf0\x9f\x98", false},
      {"a\xc3"
       "b",
       false},
  };
  // valid has its own path for ASCII bytes and decode has not, so both are held to the same
  // answer.
  for (const auto& c : cases) {
    EXPECT_EQ(valid(c.bytes), c.ok) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decode(c.bytes).has_value(), c.ok) << testing::PrintToString(c.bytes);
  }
  EXPECT_EQ(*decode("a\xc3\xa9\xf0\x9f\x98\x80"), (std::u32string{U'a', 0xE9, 0x1F600}));
}

TEST(Utf8, LossyReplacesEachMaximalSubpart) {
  // U+FFFD spelled out as bytes, so the expected texts do not depend on the encoder under test.
  const std::string R = "\xef\xbf\xbd";
  const struct {
    std::string in, out;
  } cases[] = {
      {"ok \xc3\xa9", "ok \xc3\xa9"},
      {"\x80", R},
      {"\x80\x80\x80", R + R + R},
      {"\xc0\xaf", R + R},          // C0 never starts a sequence
      {"\xe0\x80\x80", R + R + R},  // E0 80: 80 is not a valid second byte
      {"\xed\xa0\x80", R + R + R},  // surrogate
      {"\xe2\x82", R},              // one truncated sequence, one mark
      {"\xe2\x82"
       "a",
       R + "a"},
      {"\xf0\x9f\x98", R},
      {"\xf0\x9f\x98\xf0\x9f\x98\x80", R + "\xf0\x9f\x98\x80"},
      {"\xf4\x90\x80\x80", R + R + R + R},
      {"\xfe\xff", R + R},
      {"a\xc3"
       "b\xc3",
       "a" + R + "b" + R},
  };
  for (const auto& c : cases) {
    const std::string got = decode_lossy(c.in);
    EXPECT_EQ(got, c.out) << testing::PrintToString(c.in);
    // Lossy output must itself pass strict validation, whatever the input was.
    EXPECT_TRUE(valid(got));
  }
}

TEST(Utf8, EncodeReplacesImpossibleCodePoints) {
  EXPECT_EQ(encode(U"a\u00e9\u20ac\U0001F600"), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  // Built from numbers because a string literal may not name a surrogate or a value past U+10FFFF.
  std::u32string bad = {0xD800, 0x110000, U'x'};
  EXPECT_EQ(encode(bad), "\xef\xbf\xbd\xef\xbf\xbdx");
  std::string out = "p";
  // These values lie on either side of each change in length. A value written one byte too long
  // would be an overlong form, which decode refuses.
  append(out, 0x7F);
  append(out, 0x80);
  append(out, 0x7FF);
  append(out, 0x800);
  append(out, 0xFFFF);
  append(out, 0x10000);
  EXPECT_EQ(*decode(out), (std::u32string{U'p', 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000}));
}

TEST(Utf8, LengthAndCutCountCodePoints) {
  // The sequences take 1, 2, 3, 4 and 1 bytes, so a count of bytes would give 11 instead of 5.
  const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z";  // a é € 😀 z
  EXPECT_EQ(length(""), 0u);
  EXPECT_EQ(length(text), 5u);
  EXPECT_EQ(cut(text, 0), "");
  EXPECT_EQ(cut(text, 1), "a");
  EXPECT_EQ(cut(text, 2), "a\xc3\xa9");
  EXPECT_EQ(cut(text, 4), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  EXPECT_EQ(cut(text, 5), text);
  EXPECT_EQ(cut(text, 99), text);
  EXPECT_EQ(cut("", 3), "");
}

}  // namespace
}  // namespace qv::utf8
