/*
 * Pins down the text utilities with small literal inputs, mostly tables of cases or a call
 * followed by its expected text. UTF-8 is spelled as hexadecimal bytes so that malformed and
 * cut-off sequences can stand beside good ones. Output variables often start with a stale value,
 * which shows whether a function overwrites them or leaves them alone.
 */
#include "i18n/cjk/ja/i18n_kenro/base/util.h"

#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace i18n_kenro {
namespace {

using ::testing::ElementsAre;

TEST(UtilTest, SplitFirstChar32RefusesLongFormsSurrogatesAndOverlongOnes) {
  // `c` and `rest`, the number of bytes left over, are compared only when `ok` is set; the zeros
  // in refused cases are fillers.
  struct Case {
    std::string bytes;
    bool ok;
    int c;
    size_t rest;
  } cases[] = {
      {"", false, 0, 0},
      {"a", true, 'a', 0},
      {"\xC0\x80", false, 0, 0},                  // over-long zero
      {"\x80", false, 0, 0},                      // lone continuation
      {"\xE3\x81\x82x", true, 0x3042, 1},
      {"\xE3\x81", false, 0, 0},                  // cut short
      {"\xE3\x41\x82", false, 0, 0},              // bad continuation
      {"\xED\xA0\x80", false, 0, 0},              // high surrogate
      {"\xED\xBF\xBFx", false, 0, 0},             // low surrogate
      {"\xED\x9F\xBF", true, 0xD7FF, 0},          // just below them
      {"\xEF\xBF\xBD", true, 0xFFFD, 0},          // an encoded U+FFFD
      {"\xF0\x9F\x98\x80", true, 0x1F600, 0},
      {"\xF4\x8F\xBF\xBF", true, 0x10FFFF, 0},
      {"\xF4\x90\x80\x80", false, 0, 0},          // above U+10FFFF
      {"\xF0\x8F\xBF\xBF", false, 0, 0},          // over-long four bytes
      {"\xF8\x88\x80\x80\x80", false, 0, 0},      // five-byte form
      {"\xFC\x84\x80\x80\x80\x80", false, 0, 0},  // six-byte form
      {"\xFE", false, 0, 0},
  };
  for (const Case& c : cases) {
    int value = -1;
    absl::string_view rest;
    EXPECT_EQ(Util::SplitFirstChar32(c.bytes, &value, &rest), c.ok) << Util::Escape(c.bytes);
    if (c.ok) {
      EXPECT_EQ(value, c.c) << Util::Escape(c.bytes);
      EXPECT_EQ(rest.size(), c.rest) << Util::Escape(c.bytes);
    }
  }
}

TEST(UtilTest, SplitLastChar32NeedsACharacterEndingAtTheEnd) {
  int c = 0;
  absl::string_view rest;
  // Two trail bytes are stepped over to reach the lead byte E3 at offset 1, which leaves "a".
  ASSERT_TRUE(Util::SplitLastChar32("a\xE3\x81\x82", &rest, &c));
  EXPECT_EQ(c, 0x3042);
  EXPECT_EQ(rest, "a");
  EXPECT_FALSE(Util::SplitLastChar32("", &rest, &c));
  // Trail bytes only: the search reaches the start without finding a lead byte.
  EXPECT_FALSE(Util::SplitLastChar32("\x81\x82", &rest, &c));
  EXPECT_FALSE(Util::SplitLastChar32("a\xE3\x81", &rest, &c));  // last one cut short
}

TEST(UtilTest, Utf8AndUcs4RoundTripEveryLength) {
  // Mostly the edges of each encoded length: 0x7F is followed by two bytes from 0x80 to 0x7FF,
  // three from 0x800 to 0xFFFF and four from 0x10000. 0xD7FF and 0xE000 are the neighbours of the
  // surrogates.
  for (int c : {0x41, 0x80, 0x7FF, 0x800, 0x3042, 0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x10FFFF}) {
    char buf[5];
    const size_t n = Util::UCS4ToUTF8(c, buf);
    // The fifth byte of the buffer is there for this NUL after a four-byte character.
    EXPECT_EQ(buf[n], '\0');
    size_t mblen = 0;
    EXPECT_EQ(Util::UTF8ToUCS4(buf, buf + n, &mblen), c);
    EXPECT_EQ(mblen, n);
  }
  // Nothing for 0 and for what UTF-8 cannot carry.
  for (int c : {0, -1, 0xD800, 0xDFFF, 0x110000, 0x200000, 0x4000000, 0x7FFFFFFF}) {
    // The 'x' must survive, which shows that a refused value does not even write the NUL.
    char buf[5] = {'x'};
    EXPECT_EQ(Util::UCS4ToUTF8(c, buf), 0u) << c;
    EXPECT_EQ(buf[0], 'x') << c;
    // The string form clears its output first, so the old text goes even when nothing is encoded.
    std::string out = "old";
    Util::UCS4ToUTF8(c, &out);
    EXPECT_EQ(out, "") << c;
  }
  const char lone[] = "\x80";
  // Starts at 9 to prove that a failure sets the length to 0 and does not just leave it.
  size_t mblen = 9;
  EXPECT_EQ(Util::UTF8ToUCS4(lone, lone + 1, &mblen), 0);
  EXPECT_EQ(mblen, 0u);
  std::string out = "old";
  Util::UCS4ToUTF8(0x3042, &out);
  EXPECT_EQ(out, "\xE3\x81\x82");
  // Unlike the call above, the append form keeps what is already there.
  Util::UCS4ToUTF8Append('a', &out);
  EXPECT_EQ(out, "\xE3\x81\x82" "a");
}

TEST(UtilTest, CharacterLengthsStepByTheLeadByte) {
  // One, three and four bytes make up the 8, hence three characters.
  EXPECT_EQ(Util::CharsLen("a\xE3\x81\x82\xF0\x9F\x98\x80", 8), 3u);
  EXPECT_EQ(Util::CharsLen("a\xE3\x81", 3), 2u);  // a last one cut short counts
  EXPECT_EQ(Util::CharsLen("", 0), 0u);
  std::vector<std::string> chars;
  Util::SplitStringToUtf8Chars("a\xE3\x81\x82\xE3\x81", &chars);
  // The cut-short last character becomes a shorter piece, never read past.
  EXPECT_THAT(chars, ElementsAre("a", "\xE3\x81\x82", "\xE3\x81"));
}

TEST(UtilTest, CaseChangesCoverAsciiAndFullWidthOnly) {
  // The last letter, C3 89, lies outside both shifted ranges and stays as it is in either
  // direction.
  std::string s = "AbC\xEF\xBC\xA1\xC3\x89";  // AbCＡÉ
  Util::LowerString(&s);
  EXPECT_EQ(s, "abc\xEF\xBD\x81\xC3\x89");
  Util::UpperString(&s);
  EXPECT_EQ(s, "ABC\xEF\xBC\xA1\xC3\x89");
  // The first letter is raised and the rest lowered, so capitals further on are lost.
  s = "hELLO";
  Util::CapitalizeString(&s);
  EXPECT_EQ(s, "Hello");
  // The walk stops at a sequence that does not decode.
  s = "A\xFF" "B";
  // "A" was changed before the walk met FF; "B" behind it keeps its case.
  Util::LowerString(&s);
  EXPECT_EQ(s, "a\xFF" "B");
  // No character contradicts the test, so an empty text passes.
  EXPECT_TRUE(Util::IsLowerAscii(""));
  EXPECT_TRUE(Util::IsUpperAscii("AB"));
  EXPECT_FALSE(Util::IsUpperAscii("Ab"));
}

TEST(UtilTest, ScriptTypeOfTexts) {
  // The long-vowel mark has no type alone and takes the type of the kana before it. A stop between
  // digits keeps NUMBER, while a digit after letters makes a mixture.
  struct Case {
    const char* text;
    Util::ScriptType type;
  } cases[] = {
      {"\xE3\x83\xBC", Util::SCRIPT_OTHER},               // ー alone
      {"\xE3\x82\xAB\xE3\x83\xBC", Util::KATAKANA},       // カー
      {"\xE3\x81\x82\xE3\x83\xBC", Util::HIRAGANA},       // あー
      {"1.5", Util::NUMBER},
      {"1\xEF\xBC\x8E" "5", Util::NUMBER},                // full-width stop
      {"ab1", Util::SCRIPT_OTHER},
      {"\xE6\x97\xA5\xE6\x9C\xAC", Util::KANJI},
      {"\xE3\x80\x85", Util::KANJI},                      // 々
      {"\xF0\x9F\x98\x80", Util::EMOJI},
      {"", Util::SCRIPT_OTHER},
  };
  for (const Case& c : cases) EXPECT_EQ(Util::GetScriptType(c.text), c.type) << c.text;
  // Ends in U+30FC, which is KATAKANA on its own; IsScriptType accepts it among hiragana.
  EXPECT_TRUE(Util::IsScriptType("\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA\xE3\x83\xBC",
                                 Util::HIRAGANA));
  EXPECT_FALSE(Util::IsScriptType("\xE3\x82\xAB\xE3\x81\x82", Util::KATAKANA));
  // Holds for an empty text, whereas GetScriptType gives SCRIPT_OTHER for the same input.
  EXPECT_TRUE(Util::IsScriptType("", Util::KANJI));
  EXPECT_TRUE(Util::ContainsScriptType("ab\xE3\x82\xAB", Util::KATAKANA));
  EXPECT_FALSE(Util::ContainsScriptType("ab", Util::KATAKANA));
}

TEST(UtilTest, WidthAndKanaConversions) {
  std::string out;
  // Two characters become one: the sound mark is merged into the kana before it.
  Util::HiraganaToKatakana("\xE3\x81\x86\xE3\x82\x9B", &out);  // う゛
  EXPECT_EQ(out, "\xE3\x83\xB4");                              // ヴ
  // The half-width kana and its mark merge into one character, and the letter is widened by the
  // ASCII pass.
  Util::HalfWidthToFullWidth("\xEF\xBD\xB6\xEF\xBE\x9E" "A", &out);  // ｶﾞA
  EXPECT_EQ(out, "\xE3\x82\xAC\xEF\xBC\xA1");                        // ガＡ
  // The way back splits the voiced kana into two half-width characters again.
  Util::FullWidthToHalfWidth("\xE3\x82\xAC\xEF\xBC\xA1", &out);
  EXPECT_EQ(out, "\xEF\xBD\xB6\xEF\xBE\x9E" "A");
  Util::KatakanaToHiragana("\xE3\x83\xB5\xE3\x82\xAB", &out);  // ヵカ
  EXPECT_EQ(out, "\xE3\x83\xB5\xE3\x81\x8B");                  // ヵ stays
  Util::NormalizeVoicedSoundMark("x\xE3\x81\x86\xE3\x82\x9B", &out);
  EXPECT_EQ(out, "x\xE3\x82\x94");
  // A character cut short at the end is copied as far as it goes.
  Util::HiraganaToKatakana("\xE3\x81\x82\xE3\x81", &out);
  EXPECT_EQ(out, "\xE3\x82\xA2\xE3\x81");
}

TEST(UtilTest, SplitCsvFields) {
  // A final comma adds an empty field after a plain field but not after a quoted one. Blanks
  // before a field are skipped, a doubled quote stands for one, and a missing closing quote lets
  // the field run to the end.
  struct Case {
    const char* line;
    std::vector<std::string> fields;
  } cases[] = {
      {"a,b,", {"a", "b", ""}},
      {"\"a\"\"b\",c", {"a\"b", "c"}},
      {"x,\"a\",", {"x", "a"}},
      {"  a,\tb", {"a", "b"}},
      {"", {}},
      {"\"unterminated", {"unterminated"}},
      {",", {"", ""}},
  };
  for (const Case& c : cases) {
    // The stale entry must be gone afterwards, also for the empty line, which yields no fields.
    std::vector<std::string> fields = {"stale"};
    Util::SplitCSV(c.line, &fields);
    EXPECT_EQ(fields, c.fields) << c.line;
  }
}

TEST(UtilTest, EscapeStripAndChop) {
  EXPECT_EQ(Util::Escape("\x0A\xFF"), "\\x0A\\xFF");
  std::string out;
  // Only the ends are stripped; the blank between the letters stays.
  Util::StripWhiteSpaces(" \t\va b\r\n", &out);
  EXPECT_EQ(out, "a b");
  // All three trailing bytes go in one call, so the second call finds nothing and returns false.
  std::string s = "line\r\n\n";
  EXPECT_TRUE(Util::ChopReturns(&s));
  EXPECT_EQ(s, "line");
  EXPECT_FALSE(Util::ChopReturns(&s));
}

TEST(UtilTest, RandomStaysInRangeAndRepeatsWithTheSeed) {
  // With size 1 the scaled value stays below 1 and is cut to 0.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Util::Random(1), 0);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int r = Util::Random(255);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 255);
    seen.insert(r);
  }
  // 2000 draws over 255 values should reach nearly all of them; 200 leaves ample room for chance.
  EXPECT_GT(seen.size(), 200u);
  char a[16], b[16];
  Util::SetRandomSeed(7);
  Util::GetRandomSequence(a, sizeof(a));
  // Seeding again restarts the generator, so the second buffer repeats the first.
  Util::SetRandomSeed(7);
  Util::GetRandomSequence(b, sizeof(b));
  EXPECT_EQ(std::string(a, sizeof(a)), std::string(b, sizeof(b)));
}

TEST(NumberUtilTest, Numbers) {
  // Blanks around the number are accepted, but the trailing letter below makes the whole text fail
  // and give 0.
  EXPECT_EQ(NumberUtil::SimpleAtoi(" -42 "), -42);
  EXPECT_EQ(NumberUtil::SimpleAtoi("4x"), 0);
  EXPECT_TRUE(NumberUtil::IsDecimalInteger("0123"));
  EXPECT_FALSE(NumberUtil::IsDecimalInteger(""));
  EXPECT_FALSE(NumberUtil::IsDecimalInteger("-1"));
  EXPECT_TRUE(NumberUtil::IsArabicNumber("\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93"));  // １２３
  EXPECT_FALSE(NumberUtil::IsArabicNumber(""));
  EXPECT_FALSE(NumberUtil::IsArabicNumber("1a"));
}

TEST(ConstChar32IteratorTest, StopsAtTheFirstUndecodableCharacter) {
  std::vector<int> seen;
  // FF does not decode, so the "b" behind it is never delivered.
  for (ConstChar32Iterator it("a\xE3\x81\x82\xFF" "b"); !it.Done(); it.Next()) {
    seen.push_back(it.Get());
  }
  EXPECT_THAT(seen, ElementsAre('a', 0x3042));
  EXPECT_TRUE(ConstChar32Iterator("").Done());
}

}  // namespace
}  // namespace i18n_kenro
