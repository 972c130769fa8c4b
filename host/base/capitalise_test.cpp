// The full upper-case mapping of a word's first character, and the CSV titles
// of attribute keys.
#include <gtest/gtest.h>

#include "common/utf8.hpp"
#include "host/base/capitalise.hpp"

namespace qv::host::query {
namespace {

TEST(CapitaliseWord, FirstCharacterByItsFullUpperCaseMapping) {
  struct Case {
    std::string_view word, capitalised;
  };
  for (const Case& c : {
           Case{"pace", "Pace"},
           Case{"Pace", "Pace"},
           Case{"ßtraße", "SStraße"},
           Case{"ŉ", "ʼN"},
           Case{"élan", "Élan"},
           Case{"ǆa", "Ǆa"},
           Case{"1st", "1st"},
           Case{"x", "X"},
       })
    EXPECT_EQ(capitalise_word(c.word), c.capitalised) << c.word;
  // Greek small iota with dialytika and tonos has no capital of its own.
  EXPECT_EQ(qv::utf8::decode(capitalise_word("ΐ")),
            (std::u32string{U'\u0399', U'\u0308', U'\u0301'}));
  EXPECT_EQ(capitalise_word("\xFFx"), "\xFFx");
}

TEST(AttributeTitle, PiecesBetweenUnderscoresCapitalisedAndJoinedByOneBlank) {
  struct Case {
    std::string_view key, title;
  };
  for (const Case& c : {
           Case{"free_kick_taking", "Free Kick Taking"},
           Case{"pace", "Pace"},
           Case{"long__throws", "Long  Throws"},
           Case{"_lead", " Lead"},
           Case{"trail_", "Trail "},
           Case{"one_2_three", "One 2 Three"},
       })
    EXPECT_EQ(attribute_title(c.key), c.title) << c.key;
}

}  // namespace
}  // namespace qv::host::query
