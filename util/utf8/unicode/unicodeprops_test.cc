/*
 * Checks the UnicodeProps character classes and script lookups against ICU, fixed member counts
 * and hand-picked byte strings. A table of function pointers lets the same loops drive eleven
 * classes, while Thai letters, phrase delimiters and the whitespace-look span are called directly.
 * Whole characters are encoded one at a time, and the code-point, first-character, span and
 * property forms must agree on them. Truncated or ill-formed bytes must belong to neither side: a
 * span and its opposite both return zero there. The tests share only constant data, so their order
 * does not matter.
 */
#include "util/utf8/unicode/unicodeprops.h"

#include <string>
#include <vector>

#include "absl/strings/escaping.h"

#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/inputs/utf8_encode.h"
#include "unicode/uchar.h"
#include "util/utf8/unicode/rune.h"

namespace {

// One class's entry points; a null span-not means the class has none.
struct ClassFns {
  const char* name;
  bool (*is)(int);
  // Where a UnicodeProps name is overloaded, the pointer type here picks the overload, so the
  // table loops exercise the string_view form with an explicit length. The NUL-terminated form
  // needs its own calls.
  bool (*is_utf8)(absl::string_view);
  int (*span)(const char*, int);
  int (*span_not)(const char*, int);
  const UTF8StateTableProperty& (*property)();
};

// The name in each row is also a key: it selects the ICU rule and the expected member count below.
// A new row therefore needs a count of its own, or it falls through to the 31 meant for Title.
const ClassFns kClasses[] = {
    {"Whitespace", UnicodeProps::IsWhitespace, UnicodeProps::IsUTF8Whitespace,
     UnicodeProps::SpanUTF8Whitespace, UnicodeProps::SpanUTF8NotWhitespace,
     UnicodeProps::Whitespace},
    {"HorizWhitespace", UnicodeProps::IsHorizWhitespace,
     UnicodeProps::IsUTF8HorizWhitespace, UnicodeProps::SpanUTF8HorizWhitespace,
     UnicodeProps::SpanUTF8NotHorizWhitespace, UnicodeProps::HorizWhitespace},
    {"ChineseLetter", UnicodeProps::IsChineseLetter,
     UnicodeProps::IsUTF8ChineseLetter, UnicodeProps::SpanUTF8ChineseLetter,
     UnicodeProps::SpanUTF8NotChineseLetter, UnicodeProps::ChineseLetter},
    {"JapaneseLetter", UnicodeProps::IsJapaneseLetter,
     UnicodeProps::IsUTF8JapaneseLetter, UnicodeProps::SpanUTF8JapaneseLetter,
     UnicodeProps::SpanUTF8NotJapaneseLetter, UnicodeProps::JapaneseLetter},
    {"KoreanLetter", UnicodeProps::IsKoreanLetter,
     UnicodeProps::IsUTF8KoreanLetter, UnicodeProps::SpanUTF8KoreanLetter,
     UnicodeProps::SpanUTF8NotKoreanLetter, UnicodeProps::KoreanLetter},
    {"CJKLetter", UnicodeProps::IsCJKLetter, UnicodeProps::IsUTF8CJKLetter,
     UnicodeProps::SpanUTF8CJKLetter, UnicodeProps::SpanUTF8NotCJKLetter,
     UnicodeProps::CJKLetter},
    {"KoreanSyllable", UnicodeProps::IsKoreanSyllable,
     UnicodeProps::IsUTF8KoreanSyllable, UnicodeProps::SpanUTF8KoreanSyllable,
     UnicodeProps::SpanUTF8NotKoreanSyllable, UnicodeProps::KoreanSyllable},
    {"Letter", UnicodeProps::IsLetter, UnicodeProps::IsUTF8Letter,
     UnicodeProps::SpanUTF8Letter, UnicodeProps::SpanUTF8NotLetter,
     UnicodeProps::Letter},
    {"Upper", UnicodeProps::IsUpper, UnicodeProps::IsUTF8Upper,
     UnicodeProps::SpanUTF8Upper, nullptr, UnicodeProps::Upper},
    {"Lower", UnicodeProps::IsLower, UnicodeProps::IsUTF8Lower,
     UnicodeProps::SpanUTF8Lower, nullptr, UnicodeProps::Lower},
    {"Title", UnicodeProps::IsTitle, UnicodeProps::IsUTF8Title,
     UnicodeProps::SpanUTF8Title, nullptr, UnicodeProps::Title},
};

bool InRange(int c, int lo, int hi) { return c >= lo && c <= hi; }

bool IsNoncharacter(int c) {
  // The mask drops the plane bits and the lowest bit, so the second test matches the last two code
  // points of every plane. For U+1FFFF, 0x1FFFF & 0xFFFE is 0xFFFE.
  return InRange(c, 0xFDD0, 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// The classes ICU (Unicode 15.0) can tell; U+2EBF0..U+2EE5D are the only
// letters Unicode 15.1 added.
bool ExpectedFromIcu(const std::string& name, int c) {
  const int8_t type = u_charType(c);
  const uint32_t mask = U_MASK(type);
  // This must come before the category rules, because ICU 15.0 reports the newer ideographs as
  // unassigned and the Letter mask would reject all 622 of them.
  if (type == U_UNASSIGNED) {
    return (name == "Letter" || name == "ChineseLetter" || name == "CJKLetter") &&
           InRange(c, 0x2EBF0, 0x2EE5D);
  }
  if (name == "Whitespace") return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
  if (name == "Upper") return type == U_UPPERCASE_LETTER;
  if (name == "Lower") return type == U_LOWERCASE_LETTER;
  if (name == "Title") return type == U_TITLECASE_LETTER;
  if (name == "Letter") {
    // Letter members whose general category is not L, M or N, such as '+' (0x2B) and '_' (0x5F).
    // The mask test below would reject them, so they are matched one by one first.
    static const int kExtra[] = {0x2B,    0x5F,    0x200C,  0x200D,  0x309B,
                                 0x309C,  0x30A0,  0x32FF,  0xFF06,  0xFF0B,
                                 0xFF3F,  0x1F19B, 0x1F19E, 0x1F19F, 0x1F1A5,
                                 0x1F23B};
    for (int e : kExtra) {
      if (c == e) return true;
    }
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
  }
  // Reached only for an assigned code point under a name with no rule above. Failing loudly keeps
  // a class marked as ICU-checked from passing or failing on a meaningless false.
  ADD_FAILURE() << name;
  return false;
}

// Every code point: the code-point test, the first-character test, both
// spans and the property object agree, and the classes ICU knows match it.
TEST(UnicodePropsTest, EveryCodePointAgreesAcrossEntryPoints) {
  for (const ClassFns& k : kClasses) {
    const UTF8StateTableProperty& property = k.property();
    const bool icu_checked = std::string(k.name) == "Whitespace" ||
                             std::string(k.name) == "Letter" ||
                             std::string(k.name) == "Upper" ||
                             std::string(k.name) == "Lower" ||
                             std::string(k.name) == "Title";
    int members = 0;
    int mismatches = 0;
    for (int c = 0; c <= 0x10FFFF; ++c) {
      // Surrogates have no well-formed UTF-8 encoding, so the string-based entry points could not
      // be compared with the code-point one. They are left out of the member count as well.
      if (InRange(c, 0xD800, 0xDFFF)) continue;
      const std::string s = EncodeUtf8(c);
      const int len = static_cast<int>(s.size());
      const bool member = k.is(c);
      members += member;
      // With a single character as input, a span covers all of it or nothing. U+3000 takes three
      // bytes, so the Whitespace span must return 3 and its opposite 0; for a non-member the two
      // results swap.
      bool ok = k.is_utf8(s) == member && property.HoldsFor(c) == member &&
                k.span(s.data(), len) == (member ? len : 0);
      if (k.span_not != nullptr) {
        ok = ok && k.span_not(s.data(), len) == (member ? 0 : len);
      }
      if (icu_checked) ok = ok && ExpectedFromIcu(k.name, c) == member;
      // The counter moves only on a mismatch, and only the first five per class are printed. A
      // badly wrong table would otherwise report up to a million lines.
      if (!ok && ++mismatches <= 5) {
        ADD_FAILURE() << k.name << " disagrees at U+" << std::hex << c;
      }
    }
    const std::string name = k.name;
    // The totals catch a table that is wrong in the same way through every entry point, which
    // matters most for classes ICU does not check here. They also fit together: 98779 + 583 +
    // 11677 is 111039, one more than CJKLetter, because U+3005 is both a Chinese and a Japanese
    // letter.
    const int expected = name == "Whitespace"        ? 25
                         : name == "HorizWhitespace" ? 18
                         : name == "ChineseLetter"   ? 98779
                         : name == "JapaneseLetter"  ? 583
                         : name == "KoreanLetter"    ? 11677
                         : name == "CJKLetter"       ? 111038
                         : name == "KoreanSyllable"  ? 11172
                         : name == "Letter"          ? 141023
                         : name == "Upper"           ? 1831
                         : name == "Lower"           ? 2233
                                                     : 31;
    EXPECT_EQ(members, expected) << k.name;
  }
}

TEST(UnicodePropsTest, CJKIsTheUnionOfItsParts) {
  // Surrogates need no skipping here, since only code-point tests are called and nothing is
  // encoded.
  for (int c = 0x80; c <= 0x10FFFF; ++c) {
    const bool parts = UnicodeProps::IsChineseLetter(c) ||
                       UnicodeProps::IsJapaneseLetter(c) ||
                       UnicodeProps::IsKoreanLetter(c);
    ASSERT_EQ(UnicodeProps::IsCJKLetter(c), parts) << std::hex << c;
    if (UnicodeProps::IsKoreanSyllable(c)) {
      ASSERT_TRUE(UnicodeProps::IsKoreanLetter(c));
    }
  }
}

TEST(UnicodePropsTest, WhitespaceLookSpansWhatShowsAsNothing) {
  for (int c = 0; c <= 0x10FFFF; ++c) {
    if (InRange(c, 0xD800, 0xDFFF)) continue;
    const int8_t type = u_charType(c);
    // Noncharacters need their own term because ICU gives them the unassigned category, which none
    // of the category comparisons accepts.
    const bool expected =
        u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) || type == U_CONTROL_CHAR ||
        type == U_FORMAT_CHAR || type == U_PRIVATE_USE_CHAR ||
        IsNoncharacter(c);
    // The trailing visible letter gives the scan something to stop at, so a member yields its own
    // length and a non-member zero. U+200B makes a four-byte string and must return 3.
    const std::string s = EncodeUtf8(c) + "A";
    // U+2FFC..U+2FFF and U+31EF became symbols in 15.1; none is invisible.
    ASSERT_EQ(UnicodeProps::SpanUTF8WhitespaceLook(s),
              expected ? static_cast<int>(s.size()) - 1 : 0)
        << std::hex << c;
  }
  // Four invisible characters in a row, of 3, 3, 2 and 3 bytes, add up to 11. The literal is split
  // before the A because a hex escape would otherwise absorb it as another digit.
  EXPECT_EQ(UnicodeProps::SpanUTF8WhitespaceLook(
                "\xE2\x80\x8B\xEF\xBB\xBF\xC2\xAD\xEE\x80\x80" "A"),
            11);
}

TEST(UnicodePropsTest, ClassEdgeCases) {
  // Only the first character decides: the same ideograph counts when it leads and is ignored after
  // an 'a'.
  EXPECT_TRUE(UnicodeProps::IsUTF8ChineseLetter("\xE4\xB8\xAD" "a"));
  EXPECT_FALSE(UnicodeProps::IsUTF8ChineseLetter("a\xE4\xB8\xAD"));
  EXPECT_TRUE(UnicodeProps::IsWhitespace(0x85));
  EXPECT_TRUE(UnicodeProps::IsWhitespace(0x3000));
  EXPECT_FALSE(UnicodeProps::IsWhitespace(0x200B));
  EXPECT_FALSE(UnicodeProps::IsHorizWhitespace(0x0A));
  EXPECT_FALSE(UnicodeProps::IsHorizWhitespace(0x2028));
  EXPECT_TRUE(UnicodeProps::IsHorizWhitespace(0x3000));
  for (int c : {'5', '+', '_'}) EXPECT_TRUE(UnicodeProps::IsLetter(c)) << c;
  EXPECT_FALSE(UnicodeProps::IsLetter('-'));
  EXPECT_FALSE(UnicodeProps::IsCJKLetter(0x30FB));
  EXPECT_TRUE(UnicodeProps::IsJapaneseLetter(0x30FC));
  EXPECT_TRUE(UnicodeProps::IsChineseLetter(0x3005));
  EXPECT_TRUE(UnicodeProps::IsJapaneseLetter(0x3005));
  // U+AC00 is a precomposed syllable, while U+1100 is a single jamo, so it is a Korean letter but
  // not a syllable.
  EXPECT_TRUE(UnicodeProps::IsKoreanSyllable(0xAC00));
  EXPECT_FALSE(UnicodeProps::IsKoreanSyllable(0x1100));
  EXPECT_TRUE(UnicodeProps::IsKoreanLetter(0x1100));
  EXPECT_FALSE(UnicodeProps::IsKoreanLetter(0x3200));
  EXPECT_TRUE(UnicodeProps::ThaiLetter().HoldsFor(0x0E01));
  EXPECT_FALSE(UnicodeProps::ThaiLetter().HoldsFor(0x0E3F));
  // Values just outside the code point range, above and below, must answer false rather than index
  // a table.
  EXPECT_FALSE(UnicodeProps::IsLetter(0x110000));
  EXPECT_FALSE(UnicodeProps::IsWhitespace(-1));
}

TEST(UnicodePropsTest, FirstCharacterTests) {
  EXPECT_TRUE(UnicodeProps::IsUTF8Whitespace(" x"));
  EXPECT_TRUE(UnicodeProps::IsUTF8Whitespace("\xE3\x80\x80"));
  EXPECT_FALSE(UnicodeProps::IsUTF8Whitespace(""));
  // NUL-terminated forms stop at the terminator.
  const char cut[] = "\xE3\x80";
  EXPECT_FALSE(UnicodeProps::IsUTF8Whitespace(cut));
  EXPECT_TRUE(UnicodeProps::IsUTF8Lower(static_cast<const char*>("ab")));
  EXPECT_FALSE(UnicodeProps::IsUTF8Lower(static_cast<const char*>("Ab")));

  EXPECT_TRUE(UnicodeProps::IsUTF8PhraseDelimiter("\"x"));
  EXPECT_FALSE(UnicodeProps::IsUTF8PhraseDelimiter("'x"));
  EXPECT_TRUE(UnicodeProps::IsUTF8PhraseDelimiter("\xE2\x80\x9C"));
  EXPECT_FALSE(UnicodeProps::IsUTF8PhraseDelimiter("\xE2\x80\x98"));
  EXPECT_TRUE(UnicodeProps::IsUTF8PhraseDelimiter("\xEF\xBC\x82"));
  EXPECT_FALSE(UnicodeProps::IsUTF8PhraseDelimiter(""));

  // Each text is the start of a longer character, cut before its last byte. Such a prefix is
  // neither member nor non-member, so unlike a whole character it must give zero from both spans.
  for (const char* text : {"\xE4\xB8", "\xF0\x9F", "\xE3\x80", "\xEA\xB0"}) {
    GuardedBuffer buf(text);
    for (const ClassFns& k : kClasses) {
      EXPECT_FALSE(k.is_utf8(buf.view())) << k.name;
      EXPECT_EQ(k.span(buf.data(), buf.size()), 0) << k.name;
      if (k.span_not != nullptr) {
        EXPECT_EQ(k.span_not(buf.data(), buf.size()), 0) << k.name;
      }
    }
    EXPECT_FALSE(UnicodeProps::IsUTF8PhraseDelimiter(buf.view()));
    EXPECT_EQ(UnicodeProps::SpanUTF8WhitespaceLook(buf.view()), 0);
  }
}

TEST(UnicodePropsTest, SpansStopAtIllFormedCharacters) {
  struct Case {
    int (*span)(const char*, int);
    std::string text;
    int expected;
  };
  // The expected value is the offset of the first bad byte, even when later bytes would qualify:
  // after the broken 0xE4 come two 'A' bytes (0x41), yet the span stays at 1. ED A0 80 would
  // decode to the surrogate U+D800, and F4 90 80 80 to U+110000.
  const Case cases[] = {
      {UnicodeProps::SpanUTF8Letter, "ab\xC3(", 2},
      {UnicodeProps::SpanUTF8Letter, "a\xE4\x41\x41", 1},
      {UnicodeProps::SpanUTF8Letter, "a\xED\xA0\x80", 1},
      {UnicodeProps::SpanUTF8NotLetter, "  \xC3(", 2},
      {UnicodeProps::SpanUTF8NotLetter, " \xED\xA0\x80", 1},
      {UnicodeProps::SpanUTF8NotLetter, " \xC0\x80", 1},
      {UnicodeProps::SpanUTF8NotLetter, " \xF4\x90\x80\x80", 1},
      {UnicodeProps::SpanUTF8NotLetter, " \xF8\x80", 1},
      {UnicodeProps::SpanUTF8Whitespace, "  \xED\xA0\x80", 2},
      {UnicodeProps::SpanUTF8NotWhitespace, "ab\x80" "c", 2},
      {UnicodeProps::SpanUTF8NotCJKLetter, "a\xFF", 1},
      {UnicodeProps::SpanUTF8CJKLetter, "\xE4\xB8\xAD\xE4\xB8", 3},
      {UnicodeProps::SpanUTF8Upper, "AB\xC3", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.span(c.text.data(), static_cast<int>(c.text.size())), c.expected)
        << c.text;
  }
}

// Sequences shaped like UTF-8 that encode nothing (overlong forms,
// surrogates, values above U+10FFFF) stop every span, in one-byte and
// two-byte tables alike.
TEST(UnicodePropsTest, NoSpanCrossesAnEncodingOfNothing) {
  std::vector<std::string> bad;
  for (int b1 = 0x80; b1 <= 0xBF; ++b1) {
    // Brace initialization builds each string from its bytes with an explicit length, and the
    // casts are needed because narrowing an int to char is not allowed inside braces.
    for (int lead : {0xC0, 0xC1}) bad.push_back({char(lead), char(b1)});
    for (int lead : {0xF5, 0xF6, 0xF7}) {
      bad.push_back({char(lead), char(b1), '\x80', '\x80'});
    }
    for (int b2 = 0x80; b2 <= 0xBF; ++b2) {
      // The second byte decides validity for these four leads. E0 below A0 encodes values under
      // U+0800, which fit in two bytes, and F0 below 90 values under U+10000, which fit in three.
      // ED from A0 up gives surrogates, and F4 from 90 up exceeds U+10FFFF.
      if (b1 < 0xA0) bad.push_back({'\xE0', char(b1), char(b2)});
      if (b1 >= 0xA0) bad.push_back({'\xED', char(b1), char(b2)});
      if (b1 < 0x90) bad.push_back({'\xF0', char(b1), char(b2), '\xBF'});
      if (b1 >= 0x90) bad.push_back({'\xF4', char(b1), char(b2), '\x80'});
    }
  }
  for (const std::string& seq : bad) {
    for (const ClassFns& k : kClasses) {
      ASSERT_EQ(k.span(seq.data(), static_cast<int>(seq.size())), 0)
          << k.name << " " << absl::CHexEscape(seq);
      if (k.span_not != nullptr) {
        ASSERT_EQ(k.span_not(seq.data(), static_cast<int>(seq.size())), 0)
            << k.name << " " << absl::CHexEscape(seq);
      }
      ASSERT_FALSE(k.is_utf8(seq)) << k.name << " " << absl::CHexEscape(seq);
    }
  }
}

TEST(UnicodePropsTest, LongAsciiRunsTakeTheFastPath) {
  const auto span = [](int (*f)(const char*, int), const std::string& s) {
    return f(s.data(), static_cast<int>(s.size()));
  };
  // A scan that steps over several ASCII bytes at once must still land on the exact stopping byte,
  // so the runs end at varied offsets.
  const std::string letters(40, 'q');
  EXPECT_EQ(span(UnicodeProps::SpanUTF8NotCJKLetter, letters + "\xE4\xB8\xAD"), 40);
  EXPECT_EQ(span(UnicodeProps::SpanUTF8Letter, letters + "-x"), 40);
  EXPECT_EQ(span(UnicodeProps::SpanUTF8Lower, letters + "Q"), 40);
  EXPECT_EQ(span(UnicodeProps::SpanUTF8Whitespace, std::string(20, ' ') + "\t\n\f\r\vx"),
            25);
  EXPECT_EQ(span(UnicodeProps::SpanUTF8NotWhitespace, letters + "12345678\xC2\xA0"), 48);
  // The newline is not horizontal whitespace, so the scan passes it and stops at the tab: 40 + 1 +
  // 40 is 81.
  EXPECT_EQ(span(UnicodeProps::SpanUTF8NotHorizWhitespace, letters + "\n" + letters + "\t"),
            81);
  EXPECT_EQ(span(UnicodeProps::SpanUTF8NotJapaneseLetter, letters + "\x01" + letters), 81);
}

TEST(UnicodePropsTest, Scripts) {
  EXPECT_EQ(UnicodeProps::GetScriptNum(0x41), UScript_Latin);
  EXPECT_EQ(UnicodeProps::GetScriptNum(0x4E2D), UScript_Han);
  EXPECT_EQ(UnicodeProps::GetScriptNum(0x0E01), UScript_Thai);
  EXPECT_EQ(UnicodeProps::GetScriptNum(0x0301), UScript_Inherited);
  EXPECT_EQ(UnicodeProps::GetScriptNum(0x1E4D0), UScript_Nag_Mundari);
  // Surrogates and values outside the code point range fall back to Common, as do empty and
  // truncated strings below.
  EXPECT_EQ(UnicodeProps::GetScriptNum(0xD800), UScript_Common);
  EXPECT_EQ(UnicodeProps::GetScriptNum(0x110000), UScript_Common);
  EXPECT_EQ(UnicodeProps::GetScriptNum(-1), UScript_Common);
  EXPECT_EQ(UnicodeProps::GetUTF8ScriptNum("\xD0\x96x"), UScript_Cyrillic);
  EXPECT_EQ(UnicodeProps::GetUTF8ScriptNum(""), UScript_Common);
  EXPECT_EQ(UnicodeProps::GetUTF8ScriptNum("\xD0"), UScript_Common);
}

}  // namespace
