/*
 * Tests the property sets through their three entrances: Lookup by name, the is_ functions and
 * iteration with NextElementAfter. The first cases run over the registered properties and pin down
 * single members that a cleanup of the tables could easily drop. Later ones build small properties
 * of their own to exercise range groups, duplicates and the fatal checks. The ASCII expectations
 * hold for the C locale, as the sets take in ispunct and isspace when they are built.
 */
#include "i18n/utf8/char_properties.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/fixtures/log_capture.h"
#include "util/registration/registerer.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Collects the members in ascending order, since NextElementAfter walks an ordered set.
std::vector<int> Members(const CharProperty& p) {
  std::vector<int> out;
  for (int c = p.NextElementAfter(-1); c >= 0; c = p.NextElementAfter(c)) {
    out.push_back(c);
  }
  return out;
}

// The parameter type selects the pointer-and-length overload when a test passes an overloaded name
// such as is_open_punc.
bool IsText(bool (*is)(const char*, int), absl::string_view text) {
  GuardedBuffer buf(text);
  return is(buf.data(), buf.size());
}

TEST(CharPropertiesTest, ThirtyNamesRegisteredAndFound) {
  const std::vector<std::string> names = {
#define TOLVA_NAME(name) #name,
      TOLVA_CHAR_PROPERTIES(TOLVA_NAME)
#undef TOLVA_NAME
  };
  // A property added to or removed from the header list must be matched here.
  ASSERT_EQ(names.size(), 30u);
  using Registerer = util_registration::FactoryRegisterer<CharPropertyWrapper>;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Registerer::Contains(name + "CharPropertyWrapper"));
    EXPECT_TRUE(Registerer::ContainsAlias(name));
    const CharProperty* p = CharProperty::Lookup(name.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name(), name.c_str());
    // A second Lookup creates a new wrapper but has to return the same property.
    EXPECT_EQ(CharProperty::Lookup(name.c_str()), p);
    EXPECT_NE(p->NextElementAfter(-1), -1);
  }
  EXPECT_EQ(CharProperty::Lookup("open_punc"), open_punc_char_property());
}

TEST(CharPropertiesTest, LookupOfUnknownNameLogsAndReturnsNull) {
  LogCapture log;
  EXPECT_EQ(CharProperty::Lookup("no_such_property"), nullptr);
  // The logged excerpt ends with the length of the name, and "no_such_property" has 16 characters.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Unknown CharProperty name: \"no_such_property\" "
                          "(16 bytes)"));
}

TEST(CharPropertiesTest, MembersThatLookAccidental) {
  EXPECT_TRUE(is_currency_symbol(0x24));
  EXPECT_FALSE(is_currency_symbol(0xA2));
  EXPECT_TRUE(is_token_suffix_symbol(0xA2));
  EXPECT_TRUE(is_currency_symbol(0x0192));
  EXPECT_TRUE(is_space_separator(0xE5E5));
  EXPECT_TRUE(is_separator(0xE5E5));
  EXPECT_TRUE(is_space_separator(0x180E));
  EXPECT_FALSE(is_space_separator(0x85));
  EXPECT_FALSE(is_space_separator(0x09));
  EXPECT_TRUE(is_separator(0x09));  // through isspace
  // The underscore is in no table and becomes punctuation through ispunct alone.
  EXPECT_TRUE(is_punctuation('_'));
  EXPECT_FALSE(is_connector_punc('_'));
  EXPECT_TRUE(is_end_sentence_punc(0x2026));
  EXPECT_TRUE(is_end_sentence_punc(0xFF0E));
  EXPECT_TRUE(is_other_punc(0xFF0E));
  // Each comes from a different symbol table: '%' and U+2122 are token suffixes, '#' and '$' token
  // prefixes, U+00B2 a superscript.
  for (int c : {int{'%'}, int{'#'}, int{'$'}, 0x2122, 0xB2}) {
    EXPECT_TRUE(is_punctuation_or_symbol(c)) << c;
  }
  EXPECT_TRUE(is_digit(0x0661));
  EXPECT_FALSE(is_digit(0x0967));
  EXPECT_TRUE(is_open_quote(0x201E));
  EXPECT_FALSE(is_close_quote(0x201E));
  EXPECT_TRUE(is_open_quote('"'));
  EXPECT_TRUE(is_close_quote('"'));
  EXPECT_TRUE(is_open_punc(0x300A));  // through open_expr_punc
  // Queries with invalid code points just return false; only adding one is fatal.
  EXPECT_FALSE(is_open_quote(-1));
  EXPECT_FALSE(is_open_quote(0x110000));
}

TEST(CharPropertiesTest, Katakana) {
  for (int c = 0x30A0; c <= 0x30FF; ++c) EXPECT_TRUE(is_katakana(c)) << c;
  for (int c = 0xFF65; c <= 0xFF9F; ++c) EXPECT_TRUE(is_katakana(c)) << c;
  // The hiragana letters must stay out, although the voicing marks right after them are members.
  for (int c = 0x3041; c <= 0x3096; ++c) EXPECT_FALSE(is_katakana(c)) << c;
  EXPECT_TRUE(is_katakana(0x3099));
  EXPECT_TRUE(is_katakana(0x309C));
}

TEST(CharPropertiesTest, AsciiAdditionsInTheCLocale) {
  std::vector<int> ascii_punct;
  for (int c : Members(*punctuation_char_property())) {
    // Drops what the listed parts already explain, which leaves the characters that only ispunct
    // contributes.
    if (c < 128 && !is_open_punc(c) && !is_close_punc(c) &&
        !is_end_sentence_punc(c) && !is_dash_punc(c) && !is_other_punc(c)) {
      ascii_punct.push_back(c);
    }
  }
  // What ispunct adds beyond the listed ASCII punctuation.
  EXPECT_THAT(ascii_punct, ElementsAre('#', '$', '%', '&', '*', '+', '/', '=', '@',
                                       '\\', '^', '_', '|'));
  std::vector<int> spaces;
  for (int c : Members(*separator_char_property())) {
    if (c < 256) spaces.push_back(c);
  }
  // 0xA0 comes from the space_separator table, the values 9 to 13 from isspace.
  EXPECT_THAT(spaces, ElementsAre(9, 10, 11, 12, 13, 0x20, 0xA0));
}

TEST(CharPropertiesTest, FirstCharacterOfText) {
  EXPECT_TRUE(IsText(is_open_punc, "\u00AB" "abc"));
  // The first character is a member, but the bad byte at the end makes the whole text invalid.
  EXPECT_FALSE(IsText(is_open_punc, "\u00AB\xFF"));
  EXPECT_FALSE(IsText(is_open_punc, ""));
  EXPECT_TRUE(IsText(is_punctuation_or_symbol, "%"));
  EXPECT_FALSE(IsText(is_punctuation_or_symbol, "a%"));
}

TEST(CharPropertiesTest, NextElementAfter) {
  const CharProperty& sub = *subscript_symbol_char_property();
  EXPECT_EQ(sub.NextElementAfter(-1), 0x2080);
  EXPECT_EQ(sub.NextElementAfter(0x2080), 0x2081);
  EXPECT_EQ(sub.NextElementAfter(0x208E), -1);
  // 0x2100 is not a member, so there is no successor to report.
  EXPECT_EQ(sub.NextElementAfter(0x2100), -1);
  EXPECT_EQ(Members(*digit_char_property()).size(), 30u);
}

TEST(CharPropertiesTest, UnicodeToString) {
  EXPECT_EQ(CharProperty::UnicodeToString(65), "'A'");
  EXPECT_EQ(CharProperty::UnicodeToString(0xE9), "0x00E9");
  EXPECT_EQ(CharProperty::UnicodeToString(0x10000), "0x10000");
  EXPECT_EQ(CharProperty::UnicodeToString(-2), "-2");
}

TEST(CharPropertiesTest, SpecificationsAndRanges) {
  // The group covers indexes 0 to 3, so reading resumes at index 4 with 0x61.
  const int spec[] = {-1, 0x41, 0x43, -2, 0x61};
  CharProperty p("test_range", spec, 5);
  EXPECT_THAT(Members(p), ElementsAre('A', 'B', 'C', 'a'));
  EXPECT_TRUE(p.HoldsFor('B'));

  // A lambda without captures converts to the function pointer that the constructor takes.
  CharProperty built("test_built", [](CharProperty* q) {
    q->AddCharProperty("line_separator");
    q->AddCharRange(0x33, 0x31);  // empty
    q->AddChar(0x2028);           // duplicate
  });
  EXPECT_THAT(Members(built), ElementsAre(0x2028));
}

TEST(CharPropertiesDeathTest, BadDefinitionsAreFatal) {
  // At index 1 there is no room for a whole group, so -1 is treated as a code point and rejected.
  const int stray[] = {0x41, -1, 0x42};
  EXPECT_DEATH(CharProperty("test_stray", stray, 3),
               "Unicode in test_stray out of range: -1");
  const int reversed[] = {-1, 0x43, 0x41, -2};
  EXPECT_DEATH(CharProperty("test_reversed", reversed, 4),
               "invalid char range in test_reversed: \\['C', 'A'\\]");
  const int surrogate[] = {0xD800};
  EXPECT_DEATH(CharProperty("test_surrogate", surrogate, 1),
               "out of range: 0xD800");
  // Lookup only logs and returns null here; the check in AddCharProperty is what ends the process.
  EXPECT_DEATH(CharProperty("test_unknown",
                            [](CharProperty* q) { q->AddCharProperty("nope"); }),
               "unknown char property \"nope\" in test_unknown");
}

}  // namespace
