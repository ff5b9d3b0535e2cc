/*
 * Exercises case conversion, whitespace handling, property runs, position mapping and common
 * prefixes on small texts. Text builds an owned UnicodeText from a literal and Str turns a result
 * back into bytes for comparison, while recorded edits are checked through the debug string of the
 * OffsetMap. Multi-byte characters are used where byte offsets and character counts must differ.
 * The death tests cover a type outside the enumeration and an iterator from another text.
 */
#include "util/utf8/unicode/textutils.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "util/utf8/unicode/unicodeprops.h"

namespace {

using NormalizedText = UnicodeTextUtils::NormalizedText;

UnicodeText Text(absl::string_view s) {
  UnicodeText t;
  t.CopyUTF8(s.data(), static_cast<int>(s.size()));
  return t;
}

std::string Str(const UnicodeText& t) {
  return std::string(t.utf8_data(), t.utf8_length());
}

TEST(UnicodeTextUtilsTest, Case) {
  EXPECT_EQ(Str(UnicodeTextUtils::ToLower(Text("ÀBÇ ΣΑ"))), "àbç σα");
  EXPECT_EQ(Str(UnicodeToUpper(Text("straße"))), Str(UnicodeTextUtils::ToUpper(Text("straße"))));
  EXPECT_EQ(Str(UnicodeTextUtils::ToUpper(Text("abc"))), "ABC");
  EXPECT_EQ(Str(UnicodeToFolded(Text("Straße"))), "strasse");
  EXPECT_EQ(Str(UnicodeToLower(Text(""))), "");
  // Text that grows past the first buffer is converted whole.
  std::string many;
  for (int i = 0; i < 200; ++i) many += "ß";
  std::string folded;
  for (int i = 0; i < 200; ++i) folded += "ss";
  EXPECT_EQ(Str(UnicodeTextUtils::ToFolded(Text(many))), folded);
  std::string upper_in;
  // 200 bytes of input get a first buffer of 232. With the full mapping to three bytes a character
  // the result needs 300, so the rest goes through the retry loop.
  for (int i = 0; i < 100; ++i) upper_in += "ŉ";  // upper case is longer
  const std::string upper = Str(UnicodeTextUtils::ToUpper(Text(upper_in)));
  EXPECT_EQ(upper.size(), 100 * Str(UnicodeTextUtils::ToUpper(Text("ŉ"))).size());
}

TEST(UnicodeTextUtilsTest, Whitespace) {
  EXPECT_EQ(Str(UnicodeTextUtils::TrimWhitespace(Text(" \t\u3000"))), "");
  EXPECT_EQ(Str(UnicodeTextUtils::TrimWhitespace(Text("\u3000x\u3000"))), "x");
  OffsetMap map;
  // An unrelated edit put in beforehand shows that the call resets the map.
  map.AddUnchanged(5);
  const UnicodeText r =
      UnicodeTextUtils::RemoveExtraWhitespace(Text("  a\t b\n"), &map);
  EXPECT_EQ(Str(r), "a b");
  // In order: two leading spaces deleted, "a" kept, tab and space made one space, "b" kept, the
  // newline deleted.
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: -2 =1 2->1 =1 -1}");
  UnicodeTextUtils::RemoveExtraWhitespace(Text("a bc d"), &map);
  // Words and single spaces are all unchanged, and the neighbouring edits merge into one of 1 + 1
  // + 2 + 1 + 1 = 6 bytes.
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =6}");
  EXPECT_EQ(Str(UnicodeTextUtils::RemoveExtraWhitespace(Text("  "), nullptr)),
            "");
}

TEST(UnicodeTextUtilsTest, FindSubstrings) {
  const UnicodeText text = Text("ab, cd");
  std::vector<UnicodeTextUtils::Range> ranges;
  UnicodeTextUtils::FindSubstrings(text, UnicodeProps::Letter(), &ranges);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(UnicodeText::UTF8Substring(ranges[0].first, ranges[0].second), "ab");
  EXPECT_EQ(UnicodeText::UTF8Substring(ranges[1].first, ranges[1].second), "cd");
  UnicodeTextUtils::FindSubstrings(Text(""), UnicodeProps::Letter(), &ranges);
  // The vector is appended to, not cleared: the empty text adds nothing and the two earlier ranges
  // remain.
  EXPECT_EQ(ranges.size(), 2u);
}

TEST(UnicodeTextUtilsTest, NormalizedTextOfTypeNoneIsIdentity) {
  const UnicodeText text = Text("héllo");
  NormalizedText n(text, NormalizedText::kNone, true, false);
  EXPECT_EQ(n.source(), n.destination());
  EXPECT_EQ(n.source().utf8_data(), text.utf8_data());  // aliased
  // The é takes two bytes, so the offsets visited are 0, 1, 3, 4 and 5.
  for (auto it = n.source().begin(); it != n.source().end(); ++it) {
    const auto mapped = n.MapSourceIteratorToDestination(it);
    EXPECT_EQ(mapped.utf8_data() - n.destination().utf8_data(),
              it.utf8_data() - n.source().utf8_data());
  }
}

TEST(UnicodeTextUtilsTest, NormalizedTextMapsPositions) {
  const UnicodeText text = Text("ＡＢ Ｃ");
  NormalizedText n(text, NormalizedText::kMatch, true, true);
  EXPECT_EQ(Str(n.destination()), "ab c");
  EXPECT_NE(n.source().utf8_data(), text.utf8_data());  // copied
  auto dst = n.destination().begin();
  ++dst;
  ++dst;  // the space
  auto src = n.MapDestinationIteratorToSource(dst);
  // Each full-width letter takes three bytes in the source and one in the destination, so
  // destination offset 2 is source offset 6.
  EXPECT_EQ(src.utf8_data() - n.source().utf8_data(), 6);
  EXPECT_EQ(n.MapSourceIteratorToDestination(src), dst);
  EXPECT_EQ(n.MapSourceIteratorToDestination(n.source().end()),
            n.destination().end());
}

TEST(UnicodeTextUtilsTest, DebugString) {
  // The source is copied because the temporary text is gone after this statement.
  NormalizedText n(Text("a"), NormalizedText::kMatch, false, true);
  const std::string s = n.DebugString();
  EXPECT_EQ(s.find("{NormalizedText src="), 0u);
  // The HTML label is printed without a space before it, unlike " plainText".
  EXPECT_NE(s.find(" type=MatchHTML map={Offsetmap"), std::string::npos) << s;
  NormalizedText g(Text("a"), NormalizedText::kGNFC, true, true);
  EXPECT_NE(g.DebugString().find(" type=GNFC plainText map="),
            std::string::npos);
}

TEST(UnicodeTextUtilsDeathTest, BadTypeAndIterators) {
  EXPECT_DEATH(NormalizedText(Text("a"), static_cast<NormalizedText::Type>(7),
                              true, true),
               "Unknown Normalization type: 7");
  const UnicodeText other = Text("xyz");
  NormalizedText n(Text("a"), NormalizedText::kNone, true, true);
  // The iterator points into another text, so one of the two range checks fails; "it" matches the
  // condition that the failed check prints.
  EXPECT_DEATH(n.AlignSourceIterator(other.end()), "it");
}

TEST(UnicodeTextUtilsTest, LongestPrefix) {
  EXPECT_EQ(UnicodeTextUtils::LongestPrefix("Hello", "Hello"), "Hello");
  EXPECT_EQ(UnicodeTextUtils::LongestPrefix("abc", "xyz"), "");
  // The forms agree for three characters and then differ, a space against "d". The result is the
  // nine source bytes of the full-width letters, not their normalized form.
  EXPECT_EQ(UnicodeTextUtils::LongestPrefix("ＡＢＣ def", "abcd"), "ＡＢＣ");
  EXPECT_EQ(UnicodeTextUtils::LongestPrefix("Straße!", "STRASSE"), "Stra");
}

}  // namespace
