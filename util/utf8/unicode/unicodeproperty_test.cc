/*
 * Checks the property classes on short texts whose byte offsets can be counted by hand. Two small
 * classes that override just the code point test drive the inherited span, count and iterator
 * code; negation and union are then built over them and compared with their parts. The enumerated
 * set is tested for members, absent values and fatal additions. The table-driven classes must
 * agree with the inherited algorithms from each character of a mixed text, and give false for a
 * character cut off by the end.
 */
#include "util/utf8/unicode/unicodeproperty.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"
#include "util/utf8/unicode/unicodeprops.h"

namespace {

// Only the base algorithms: ASCII letters, and U+FFFD when asked to.
class AsciiLetters : public UnicodeProperty {
 public:
  explicit AsciiLetters(bool with_fffd) : with_fffd_(with_fffd) {}
  using UnicodeProperty::HoldsFor;
  bool HoldsFor(int c) const override {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (with_fffd_ && c == 0xFFFD);
  }

 private:
  const bool with_fffd_;
};

class Digits : public UnicodeProperty {
 public:
  using UnicodeProperty::HoldsFor;
  bool HoldsFor(int c) const override { return c >= '0' && c <= '9'; }
};

int Len(const std::string& s) { return static_cast<int>(s.size()); }

TEST(UnicodePropertyTest, BaseAlgorithmsDecodeIllFormedAsFFFD) {
  const AsciiLetters with_fffd(true);
  const AsciiLetters without_fffd(false);
  // The literal is split because a hex escape takes in as many hex digits as follow, and would
  // swallow the b. The three bytes read as a, U+FFFD, b.
  const std::string text = "a\xC3" "b";
  EXPECT_EQ(with_fffd.Span(text.data(), 3), 3);
  EXPECT_EQ(without_fffd.Span(text.data(), 3), 1);
  // é takes two bytes and the truncated E4 B8 counts as one U+FFFD of two bytes, so the letter b
  // is met at offset 4.
  EXPECT_EQ(without_fffd.SpanNot("\xC3\xA9\xE4\xB8" "b", 5), 4);
  EXPECT_EQ(without_fffd.BackSpan(text.data(), 3), 1);
  EXPECT_EQ(with_fffd.BackSpan(text.data(), 3), 3);
  EXPECT_EQ(with_fffd.Span("", 0), 0);
  EXPECT_EQ(with_fffd.Count("ab1\xFF" "c"), 4);
  EXPECT_EQ(without_fffd.Count("ab1\xFF" "c"), 3);
  EXPECT_FALSE(with_fffd.HoldsFor(absl::string_view()));
  // A multi-byte lead alone in a one-byte text reads as U+FFFD.
  EXPECT_TRUE(with_fffd.HoldsFor(absl::string_view("\xE4", 1)));
  EXPECT_FALSE(without_fffd.HoldsFor(absl::string_view("\xE4", 1)));
}

TEST(UnicodePropertyTest, BaseIteratorForms) {
  const AsciiLetters letters(false);
  UnicodeText t;
  t.CopyUTF8("ab\xC3\xA9" "cd", 6);
  const UnicodeText::const_iterator stop = letters.Span(t.begin(), t.end());
  EXPECT_EQ(stop.utf8_data() - t.utf8_data(), 2);
  EXPECT_EQ(letters.SpanNot(stop, t.end()).utf8_data() - t.utf8_data(), 4);
  EXPECT_TRUE(letters.HoldsFor(t.rbegin()));  // 'd'
  // A reverse iterator names the character before its base: the base at byte 4 is c, so the é in
  // bytes 2 and 3 is tested.
  EXPECT_FALSE(letters.HoldsFor(UnicodeText::const_reverse_iterator(
      t.MakeIterator(t.utf8_data() + 4))));   // é
}

TEST(UnicodePropertyTest, NegationSwapsSpans) {
  const AsciiLetters letters(false);
  const NegatedProperty not_letters(letters);
  const NegatedProperty not_space(UnicodeProps::Whitespace());
  const std::string inputs[] = {"", "abc 12", "12 abc", "\xC3\xA9x", "  \xFF a",
                                "\xE3\x80\x80" "b"};
  for (const std::string& s : inputs) {
    EXPECT_EQ(not_letters.Span(s.data(), Len(s)), letters.SpanNot(s.data(), Len(s)));
    EXPECT_EQ(not_letters.SpanNot(s.data(), Len(s)), letters.Span(s.data(), Len(s)));
    EXPECT_EQ(not_space.Span(s.data(), Len(s)),
              UnicodeProps::Whitespace().SpanNot(s.data(), Len(s)));
  }
  EXPECT_TRUE(not_letters.HoldsFor('1'));
  EXPECT_FALSE(not_letters.HoldsFor('q'));
}

TEST(UnicodePropertyTest, UnionSpansAlternations) {
  const AsciiLetters letters(false);
  const Digits digits;
  const UnionProperty both(letters, digits);
  // Letters alone would stop at 2, so the union has to keep alternating between its parts up to
  // the ! at offset 8. Backwards, x9 gives 2.
  const std::string s = "ab12cd3e!x9";
  EXPECT_EQ(both.Span(s.data(), Len(s)), 8);
  EXPECT_EQ(both.BackSpan(s.data(), Len(s)), 2);
  EXPECT_EQ(both.BackSpan("a1b2", 4), 4);
  EXPECT_EQ(both.SpanNot("!? x", 4), 3);
  // The digit at 2 comes before the letter at 3: the span must end at whichever part matches
  // first.
  EXPECT_EQ(both.SpanNot("!?7x", 4), 2);
  EXPECT_EQ(both.Span("", 0), 0);
  EXPECT_TRUE(both.HoldsFor('7'));
  EXPECT_FALSE(both.HoldsFor('-'));
}

TEST(UnicodePropertyTest, Enumerated) {
  const int cps[] = {0x41, 0x10000};
  const EnumeratedUnicodeProperty p(cps, 2);
  EXPECT_TRUE(p.HoldsFor(0x41));
  EXPECT_TRUE(p.HoldsFor(0x10000));
  EXPECT_FALSE(p.HoldsFor(0x42));
  // Values that AddOneChar treats as fatal are merely absent when looked up.
  EXPECT_FALSE(p.HoldsFor(0xD800));
  EXPECT_FALSE(p.HoldsFor(-1));
  EXPECT_FALSE(p.HoldsFor(0x110000));
  EXPECT_TRUE(p.HoldsFor("A"));
  EXPECT_TRUE(p.HoldsFor("\xF0\x90\x80\x80 rest"));
  EXPECT_FALSE(p.HoldsFor("A\xFF"));  // the whole text must be valid
  EXPECT_FALSE(p.HoldsFor(""));
  EXPECT_EQ(p.Span("AA\xF0\x90\x80\x80" "B", 7), 6);

  const EnumeratedUnicodeProperty q("\xC2\xAB\xC2\xBB\xE2\x80\x9C" "\"");
  EXPECT_TRUE(q.HoldsFor(0xAB));
  EXPECT_TRUE(q.HoldsFor(0x201C));
  EXPECT_TRUE(q.HoldsFor('"'));
  EXPECT_FALSE(q.HoldsFor(0x201D));
  EXPECT_EQ(q.Count("\xC2\xAB" "x\"\xE2\x80\x9C"), 3);
}

TEST(UnicodePropertyDeathTest, EnumeratedRejectsBadMembers) {
  EnumeratedUnicodeProperty p;
  EXPECT_DEATH(p.AddOneChar(0xD800), "!is_error");
  EXPECT_DEATH(EnumeratedUnicodeProperty("a\xFF"),
               "UniLib::IsStructurallyValid\\(codepoints\\)");
  // Death statements run in a child process, so p still holds just é for both checks: C3 is a
  // prefix of C3 A9, and C3 A9 80 extends it.
  p.AddOneUtf8Char("\xC3\xA9", 2);
  // The message shows the byte in octal, C3 being 303; its backslash is escaped once for the regex
  // and again for C++.
  EXPECT_DEATH(p.AddOneUtf8Char("\xC3", 1),
               "1-byte UTF-8 sequence \\(\\\\303\\) is prefix of "
               "previously-seen UTF-8 sequence\\(s\\)");
  EXPECT_DEATH(p.AddOneUtf8Char("\xC3\xA9\x80", 3),
               "UTF-8 sequence is extension of previously-seen 2-byte");
}

TEST(UTF8StateTablePropertyTest, TableFormsAgreeWithBaseForms) {
  const UTF8StateTableProperty& ws = UnicodeProps::Whitespace();
  const UTF8StateTableProperty& letter = UnicodeProps::Letter();  // two-byte
  const UTF8StateTableProperty& thai = UnicodeProps::ThaiLetter();  // no scan-not
  UnicodeText t;
  // Offsets: space 0, U+3000 1, x 4, 1 5, U+4E2D 6, space 9, Thai letter 10, end 13.
  t.CopyUTF8(" \xE3\x80\x80x1\xE4\xB8\xAD \xE0\xB8\x81", 13);
  for (const UTF8StateTableProperty* p : {&ws, &letter, &thai}) {
    for (auto it = t.begin(); it != t.end(); ++it) {
      // The qualified name bypasses virtual dispatch, so the inherited body runs on the same
      // object.
      EXPECT_EQ(p->HoldsFor(it), p->UnicodeProperty::HoldsFor(it));
      EXPECT_EQ(p->Span(it, t.end()), p->UnicodeProperty::Span(it, t.end()));
      EXPECT_EQ(p->SpanNot(it, t.end()),
                p->UnicodeProperty::SpanNot(it, t.end()));
    }
  }
  EXPECT_EQ(ws.Span(t.begin(), t.end()).utf8_data() - t.utf8_data(), 4);
  EXPECT_EQ(thai.SpanNot(t.begin(), t.end()).utf8_data() - t.utf8_data(), 10);
  EXPECT_EQ(letter.BackSpan(t.utf8_data(), 13), 3);
  EXPECT_EQ(ws.BackSpan(t.utf8_data(), 13), 0);
  EXPECT_EQ(letter.Count("a b\xE4\xB8\xAD"), 3);
  EXPECT_EQ(ws.property_table_2(), nullptr);
  EXPECT_EQ(letter.property_table(), nullptr);
}

TEST(UTF8StateTablePropertyTest, FirstCharacterCutOffIsFalse) {
  const UTF8StateTableProperty& letter = UnicodeProps::Letter();
  GuardedBuffer cut("\xE4\xB8");
  EXPECT_FALSE(letter.HoldsFor(cut.view()));
  GuardedBuffer whole("\xE4\xB8\xAD");
  EXPECT_TRUE(letter.HoldsFor(whole.view()));
  UnicodeText t;
  t.UnsafePointToUTF8(cut.data(), cut.size());
  EXPECT_FALSE(letter.HoldsFor(t.begin()));
  // Both spans are 0 on a nonempty text, because an ill-formed character ends either of them.
  EXPECT_EQ(letter.Span(cut.data(), cut.size()), 0);
  EXPECT_EQ(letter.SpanNot(cut.data(), cut.size()), 0);
  EXPECT_FALSE(letter.HoldsFor(0x110000));
  EXPECT_TRUE(letter.HoldsFor(0x4E2D));
}

}  // namespace
