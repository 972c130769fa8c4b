#include "common/name_key.hpp"

#include <gtest/gtest.h>

#include "common/error.hpp"

namespace qv {
namespace {

TEST(NameKey, FoldsAndStripsMarks) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"Caf\xc3\xa9 Cr\xc3\xa8me", "cafe creme"},
      {"Cafe\xcc\x81", "cafe"},  // already decomposed
      {"Stra\xc3\x9f"
       "e",
       "strasse"},                                      // ß folds fully
      {"\xe1\xba\x9e", "ss"},                           // capital ẞ
      {"\xc3\x98stfold", "\xc3\xb8stfold"},             // Ø has no decomposition
      {"\xc4\xb0stanbul", "istanbul"},                  // İ: dot above is a mark
      {"\xef\xac\x81n", "fin"},                         // ligature ﬁ
      {"\xef\xbc\xa1\xef\xbd\x82\xef\xbc\x91", "ab1"},  // fullwidth Ａｂ１
      {"a\xc2\xa0"
       "b",
       "a b"},                                 // no-break space
      {"\xcc\x81\xcc\x88\xcd\x85", ""},        // combining marks only
      {"  Mixed  Case\t", "  mixed  case\t"},  // no trimming
      {"\xce\x9f\xce\xb4\xcf\x85\xcf\x83\xcf\x83\xce\xad\xce\xb1\xcf\x82",
       "\xce\xbf\xce\xb4\xcf\x85\xcf\x83\xcf\x83\xce\xb5\xce\xb1\xcf\x83"},  // Οδυσσέας, final
                                                                             // sigma
      {"\xd0\x99\xd0\xbe", "\xd0\xb8\xd0\xbe"},               // Й keeps base и, breve dropped
      {"\xea\xb0\x80", "\xe1\x84\x80\xe1\x85\xa1"},           // Hangul 가 decomposes to jamo
      {"\xc3\x85ngstr\xc3\xb6m \xe2\x84\xab", "angstrom a"},  // Å and the Ångström sign
  };
  for (const auto& c : cases) EXPECT_EQ(name_key(c.in), c.out) << c.in;
}

TEST(NameKey, InvalidUtf8IsValueError) {
  for (const char* bad : {"\xff", "abc\xc3", "\xed\xa0\x80", "\xc0\x80"})
    EXPECT_THROW(name_key(bad), ValueError) << testing::PrintToString(std::string(bad));
}

}  // namespace
}  // namespace qv
