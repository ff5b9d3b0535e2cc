/*
 * Checks the sets of i18n_utils::UnicodeSet from three sides: sets built from patterns, the named
 * sets, and unions of mixed properties. Membership is probed one code point at a time with
 * HoldsFor, while the span tests work on UTF-8 bytes and expect byte lengths back. The named sets
 * are compared with the UnicodeProps tables over the whole code point range, so a change in either
 * source shows up as a mismatch or a changed size.
 */
#include "i18n/utf8/unicodeset.h"

#include <string>

#include "gtest/gtest.h"
#include "i18n/utf8/char_properties.h"
#include "testing/inputs/guarded_buffer.h"
#include "util/utf8/unicode/unicodeprops.h"
#include "util/utf8/unicode/unicodeprops_tables.h"

namespace i18n_utils {
namespace {

int Len(absl::string_view s) { return static_cast<int>(s.size()); }

TEST(UnicodeSetTest, Patterns) {
  const UnicodeSet digits("[:Nd:]");
  EXPECT_TRUE(digits.HoldsFor('7'));
  EXPECT_TRUE(digits.HoldsFor(0x0661));  // Arabic-Indic one
  EXPECT_FALSE(digits.HoldsFor('x'));
  EXPECT_TRUE(digits.icu_set().isFrozen());
  const UnicodeSet utf16(u"[a-c]");
  EXPECT_TRUE(utf16.HoldsFor('b'));
  EXPECT_FALSE(utf16.HoldsFor('d'));

  // The unclosed bracket makes ICU reject the pattern. The result must still be a frozen empty
  // set, so callers can query it like any other.
  const UnicodeSet bad("[a-");
  EXPECT_TRUE(bad.icu_set().isEmpty());
  EXPECT_TRUE(bad.icu_set().isFrozen());

  // Copying must keep the frozen state as well as the members.
  const UnicodeSet copy(digits);
  EXPECT_TRUE(copy.icu_set().isFrozen());
  EXPECT_TRUE(copy.HoldsFor('7'));
}

TEST(UnicodeSetTest, Spans) {
  const UnicodeSet letters("[a-z]");
  const std::string text = "abc12xy";
  EXPECT_EQ(letters.Span(text.data(), Len(text)), 3);
  // Starting at "12xy", the two digits are skipped and the span stops before x.
  EXPECT_EQ(letters.SpanNot(text.data() + 3, 4), 2);
  // BackSpan gives the length of the trailing run, not its start: 2 for "xy" in seven bytes, not
  // 5.
  EXPECT_EQ(letters.BackSpan(text.data(), Len(text)), 2);
  EXPECT_EQ(letters.BackSpan("ab", 2), 2);
  EXPECT_EQ(letters.Span("", 0), 0);
  // ICU reads an ill-formed sequence as U+FFFD.
  const UnicodeSet with_fffd("[a-z\\uFFFD]");
  // The lead byte C3 has no continuation byte, so it reads as U+FFFD. That is a member here, and
  // all three bytes are spanned; in the plain letter set the span stops after a.
  EXPECT_EQ(with_fffd.Span("a\xC3" "b", 3), 3);
  EXPECT_EQ(letters.Span("a\xC3" "b", 3), 1);
  // The text ends inside a three-byte sequence. The forward span keeps "ab", while the backward
  // span meets the broken tail first and gives 0.
  GuardedBuffer cut("ab\xE4\xB8");
  EXPECT_EQ(letters.Span(cut.data(), cut.size()), 2);
  EXPECT_EQ(letters.BackSpan(cut.data(), cut.size()), 0);
  EXPECT_EQ(letters.Count("ab\xE4\xB8\xAD" "c"), 3);
}

TEST(UnicodeSetTest, TableSetsMatchTheirClasses) {
  struct Case {
    const UnicodeSet& set;
    const UTF8StateTableProperty& property;
  };
  const Case cases[] = {
      {Whitespace(), UnicodeProps::Whitespace()},
      {HorizWhitespace(), UnicodeProps::HorizWhitespace()},
      {ChineseLetter(), UnicodeProps::ChineseLetter()},
      {JapaneseLetter(), UnicodeProps::JapaneseLetter()},
      {KoreanLetter(), UnicodeProps::KoreanLetter()},
      {CJKLetter(), UnicodeProps::CJKLetter()},
      {KoreanSyllable(), UnicodeProps::KoreanSyllable()},
      {ThaiLetter(), UnicodeProps::ThaiLetter()},
      {Letter(), UnicodeProps::Letter()},
      {Upper(), UnicodeProps::Upper()},
      {Lower(), UnicodeProps::Lower()},
      {Title(), UnicodeProps::Title()},
  };
  for (const Case& c : cases) {
    // Counting the members that HoldsFor reports lets the total be compared with ICU's own size
    // for the set.
    int members = 0;
    for (int cp = 0; cp <= 0x10FFFF; ++cp) {
      const bool in = c.set.HoldsFor(cp);
      members += in;
      if (in != c.property.HoldsFor(cp)) {
        ADD_FAILURE() << "U+" << std::hex << cp;
        // One mismatch is enough per set; going on could log up to a million failures.
        break;
      }
    }
    EXPECT_EQ(members, c.set.icu_set().size());
  }
  EXPECT_EQ(Whitespace().icu_set().size(), 25);
  EXPECT_EQ(CJKLetter().icu_set().getRangeCount(), 44);
  // Equal addresses show that repeated calls return one shared object.
  EXPECT_EQ(&Whitespace(), &Whitespace());
}

TEST(UnicodeSetTest, NamedPatternSets) {
  for (int c : {0x09, 0x0A, 0x0C, 0x0D, 0x20, 0x7E, 0xA0, 0xFFFD, 0x10FFFD}) {
    EXPECT_TRUE(InterchangeValid().HoldsFor(c)) << std::hex << c;
  }
  // Covers C0 and C1 controls, DEL, a surrogate and noncharacters, including the last two code
  // points of a plane.
  for (int c : {0x00, 0x0B, 0x1F, 0x7F, 0x85, 0x9F, 0xD800, 0xFDD0, 0xFFFE,
                0x1FFFF, 0x10FFFF}) {
    EXPECT_FALSE(InterchangeValid().HoldsFor(c)) << std::hex << c;
  }
  EXPECT_TRUE(TibetanLetter().HoldsFor(0x0F0B));
  EXPECT_TRUE(TibetanLetter().HoldsFor(0x0F0C));
  EXPECT_TRUE(TibetanLetter().HoldsFor(0x0F40));
  EXPECT_FALSE(TibetanLetter().HoldsFor(0x0F0D));
  EXPECT_FALSE(TibetanLetter().HoldsFor('a'));
  EXPECT_TRUE(Digit().HoldsFor('0'));
  EXPECT_TRUE(CyrillicLetter().HoldsFor(0x0416));
  EXPECT_FALSE(CyrillicLetter().HoldsFor(0x0482));  // a Cyrillic symbol
  EXPECT_TRUE(KhmerLetter().HoldsFor(0x1780));
  EXPECT_TRUE(LaoLetter().HoldsFor(0x0E81));
  EXPECT_TRUE(MyanmarLetter().HoldsFor(0x1000));
  EXPECT_TRUE(ArabicLetter().HoldsFor(0x0628));
  EXPECT_TRUE(ArabicLetter().HoldsFor(0x0660));   // digits used by Arabic
  EXPECT_FALSE(ArabicLetter().HoldsFor(0x060C));  // comma
}

TEST(UnicodeSetTest, UnionOf) {
  const UnicodeSet digits("[0-9]");
  const absl::StatusOr<UnicodeSet> both =
      UnicodeSet::UnionOf({&digits, &UnicodeProps::ThaiLetter(), &Whitespace()});
  // Stops the test here, because reading the value of a failed StatusOr would crash.
  ASSERT_TRUE(both.ok()) << both.status();
  EXPECT_TRUE(both->HoldsFor('5'));
  EXPECT_TRUE(both->HoldsFor(0x0E01));
  EXPECT_TRUE(both->HoldsFor(0x3000));
  EXPECT_FALSE(both->HoldsFor('a'));
  EXPECT_TRUE(both->icu_set().isFrozen());
  const absl::StatusOr<UnicodeSet> letters = UnicodeSet::UnionOf({&UnicodeProps::Letter()});
  ASSERT_TRUE(letters.ok());
  EXPECT_EQ(letters->icu_set().size(), 141023);

  const absl::StatusOr<UnicodeSet> quotes =
      UnicodeSet::UnionOf({open_quote_char_property(), &digits});
  ASSERT_TRUE(quotes.ok()) << quotes.status();
  // The sizes add up exactly because no opening quote is also an ASCII digit.
  EXPECT_EQ(quotes->icu_set().size(), 23 + 10);
  EXPECT_TRUE(quotes->HoldsFor(0x201E));
  EXPECT_TRUE(quotes->HoldsFor('7'));
  EXPECT_FALSE(quotes->HoldsFor(0x301E));  // closes only

  const absl::StatusOr<UnicodeSet> with_null = UnicodeSet::UnionOf({&digits, nullptr});
  EXPECT_EQ(with_null.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(with_null.status().message(), "null property not allowed");
  // The wrapped set would be acceptable by itself, but the negating wrapper is neither a set nor a
  // table, so UnionOf must refuse it.
  const NegatedProperty negated(digits);
  const absl::StatusOr<UnicodeSet> unsupported = UnicodeSet::UnionOf({&negated});
  EXPECT_EQ(unsupported.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(unsupported.status().message(), "unsupported UnicodeProperty subclass");
}

}  // namespace
}  // namespace i18n_utils
