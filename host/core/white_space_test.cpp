#include "host/core/white_space.hpp"

#include <gtest/gtest.h>

namespace qv::host::text {
namespace {

TEST(WhiteSpace, FollowsUnicodesProperty) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00a0', U'\u1680',
                     U'\u2000', U'\u200a', U'\u2028', U'\u2029', U'\u202f', U'\u205f', U'\u3000'})
    EXPECT_TRUE(is_white_space(c)) << static_cast<uint32_t>(c);
  // Format characters and the old Mongolian vowel separator are not white space.
  for (char32_t c : {U'a', U'\u180e', U'\u200b', U'\u2060', U'\ufeff', U'\0'})
    EXPECT_FALSE(is_white_space(c)) << static_cast<uint32_t>(c);
}

TEST(WhiteSpace, TrimsBothEndsOnly) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"\u3000\u00a0Sam Carter\u2029 ", "Sam Carter"},
      {"a  b", "a  b"},
      {"\u200bx\u200b", "\u200bx\u200b"},
      {"\xff ", "\xff"},  // an invalid byte is kept as text
      {" é ", "é"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qv::host::text
