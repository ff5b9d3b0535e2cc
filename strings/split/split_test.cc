/*
 * Checks the splitters on literal inputs, comparing the pieces, the return value and, where a
 * function has one, the place where parsing stopped. Output containers often start with a junk or
 * "kept" entry, or are cleared by hand between calls, which tells functions that append from those
 * that clear first. The cursor tests run several calls over one text, so each call depends on the
 * position the one before it left. Calls that write into their input get local char arrays instead
 * of literals.
 */
#include "strings/split/split.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace TOLVAx_strings {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// The first input reads a\,b,c\\d,\x. The escaped comma joins a and b, the doubled backslash
// shrinks to one, and the backslash before x stays because x is neither a delimiter nor a
// backslash. "kept" must survive, as the function appends.
TEST(SplitWithEscapingTest, Variants) {
  std::vector<std::string> pieces = {"kept"};
  SplitStringWithEscaping("a\\,b,c\\\\d,\\x", ',', &pieces);
  EXPECT_THAT(pieces, ElementsAre("kept", "a,b", "c\\d", "\\x"));

  pieces.clear();
  SplitStringWithEscaping(",,a,,", ',', &pieces);
  EXPECT_THAT(pieces, ElementsAre("a"));
  pieces.clear();
  SplitStringWithEscaping("end\\", ',', &pieces);
  EXPECT_THAT(pieces, ElementsAre("end\\"));

  // The same delimiters now count as piece boundaries even with nothing between them, so "a," has
  // two pieces and "" has one. In the CharSet case only the unescaped semicolon splits; the
  // escaped one loses its backslash.
  pieces.clear();
  SplitStringWithEscapingAllowEmpty("a,", ',', &pieces);
  EXPECT_THAT(pieces, ElementsAre("a", ""));
  pieces.clear();
  SplitStringWithEscapingAllowEmpty("", ',', &pieces);
  EXPECT_THAT(pieces, ElementsAre(""));
  pieces.clear();
  SplitStringWithEscapingAllowEmpty("a;b\\;c,,d", absl::CharSet(",;"), &pieces);
  EXPECT_THAT(pieces, ElementsAre("a", "b;c", "", "d"));

  std::set<std::string> set;
  SplitStringWithEscapingToSet("b,a,,b", ',', &set);
  EXPECT_THAT(set, ElementsAre("a", "b"));
}

// Both overloads need their own check: a backslash given alone and one hidden among other
// delimiters in a set.
TEST(SplitWithEscapingDeathTest, BackslashDelimiter) {
  std::vector<std::string> pieces;
  EXPECT_DEATH(SplitStringWithEscaping("a", '\\', &pieces),
               "is not allowed as a delimiter");
  EXPECT_DEATH(SplitStringWithEscaping("a", absl::CharSet(",\\"), &pieces),
               "is not allowed as a delimiter");
}

TEST(KeyValueTest, KeyValues) {
  std::string key = "junk";
  std::vector<std::string> values = {"junk"};
  // The junk in key and values shows that a failing call still clears both. "k=" fails after the
  // key was found, so "k" remains; "novalue" fails before that and leaves the key empty.
  EXPECT_FALSE(SplitStringIntoKeyValues("k=", "=", "", &key, &values));
  EXPECT_EQ(key, "k");
  EXPECT_THAT(values, IsEmpty());
  EXPECT_FALSE(SplitStringIntoKeyValues("novalue", "=", "", &key, &values));
  EXPECT_EQ(key, "");

  EXPECT_TRUE(SplitStringIntoKeyValues("=v", "=", "", &key, &values));
  EXPECT_EQ(key, "");
  EXPECT_THAT(values, ElementsAre("v"));
  // The key ends at the first space, and the whole run " = = " is then skipped because each of its
  // bytes is a key/value delimiter.
  EXPECT_TRUE(SplitStringIntoKeyValues("k = = v", " =", "", &key, &values));
  EXPECT_EQ(key, "k");
  EXPECT_THAT(values, ElementsAre("v"));
  EXPECT_TRUE(SplitStringIntoKeyValues("k:a,,b;c", ":", ",;", &key, &values));
  EXPECT_THAT(values, ElementsAre("a", "b", "c"));
  // The value part ",;" is not empty, but it holds only delimiters, so no value remains and the
  // call fails.
  EXPECT_FALSE(SplitStringIntoKeyValues("k:,;", ":", ",;", &key, &values));
  EXPECT_EQ(key, "k");
}

TEST(KeyValueTest, Pairs) {
  std::vector<std::pair<std::string, std::string>> pairs = {{"junk", "junk"}};
  EXPECT_TRUE(SplitStringIntoKeyValuePairs("a=1,b=2,,", "=", ",", &pairs));
  EXPECT_THAT(pairs, ElementsAre(Pair("a", "1"), Pair("b", "2")));
  // Failing pieces still take a slot, which keeps results in step with the input: "b" has no "="
  // and gives two empty strings, while "c=" keeps its key.
  EXPECT_FALSE(SplitStringIntoKeyValuePairs("a=1,b,c=", "=", ",", &pairs));
  EXPECT_THAT(pairs, ElementsAre(Pair("a", "1"), Pair("", ""), Pair("c", "")));
  EXPECT_TRUE(SplitStringIntoKeyValuePairs("", "=", ",", &pairs));
  EXPECT_THAT(pairs, IsEmpty());
  EXPECT_TRUE(SplitStringIntoKeyValuePairs("a=1,2", "=", "", &pairs));
  EXPECT_THAT(pairs, ElementsAre(Pair("a", "1,2")));
}

// Empty keys and values are legal, unlike in the splitters above; only the number of colons in an
// entry decides. "a:1,x,b:2" delivers a, stops at x and never reaches b.
TEST(KeyValueTest, DictionaryParse) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<std::pair<std::string, std::string>> want;
  };
  const Case cases[] = {
      {"a:1,b:2", true, {{"a", "1"}, {"b", "2"}}},
      {"a:1,", true, {{"a", "1"}}},
      {"", true, {}},
      {"a:,:b", true, {{"a", ""}, {"", "b"}}},
      {"a:1:2", false, {}},
      {"x", false, {}},
      {"a:1,x,b:2", false, {{"a", "1"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> pairs;
    EXPECT_EQ(DictionaryParse(c.text, &pairs), c.ok) << c.text;
    EXPECT_EQ(pairs, c.want) << c.text;
  }
  int calls = 0;
  EXPECT_TRUE(DictionaryParse("k:v", [&](absl::string_view k, absl::string_view v) {
    EXPECT_EQ(k, "k");
    EXPECT_EQ(v, "v");
    ++calls;
  }));
  EXPECT_EQ(calls, 1);
}

TEST(TokenizerTest, StringTokens) {
  // The loop ends because taking "c", the last token, sets the cursor to null. The empty token
  // between the two semicolons does not end it.
  const char* cursor = "a,b;;c";
  std::vector<std::string> tokens;
  while (cursor != nullptr) tokens.push_back(SplitOneStringToken(&cursor, ",;"));
  EXPECT_THAT(tokens, ElementsAre("a", "b", "", "c"));
  EXPECT_EQ(SplitOneStringToken(&cursor, ","), "");
}

TEST(TokenizerTest, NumericTokens) {
  // One cursor crosses three calls. The base-0 form reads 0x10 as 16, and the last number ends at
  // the NUL, so the cursor turns null and a further call fails.
  const char* cursor = "0x10, -5,7";
  int32_t v = 0;
  EXPECT_TRUE(SplitOneInt32Token(&cursor, ",", &v));
  EXPECT_EQ(v, 16);
  EXPECT_TRUE(SplitOneIntToken(&cursor, ",", &v));  // strtol skips the space
  EXPECT_EQ(v, -5);
  EXPECT_TRUE(SplitOneDecimalInt32Token(&cursor, ",", &v));
  EXPECT_EQ(v, 7);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_FALSE(SplitOneInt32Token(&cursor, ",", &v));

  const char* bad = "12x,3";
  const char* const bad_start = bad;
  EXPECT_FALSE(SplitOneInt32Token(&bad, ",", &v));
  EXPECT_EQ(v, 12);  // stored although the call failed
  EXPECT_EQ(bad, bad_start);
  const char* empty = ",3";
  EXPECT_FALSE(SplitOneInt32Token(&empty, ",", &v));

  // Each call below consumes one token, so the calls must stay in the order of the text.
  // 4294967296 is one above the largest uint32 and comes back clamped, and the decimal form reads
  // 010 as 10, not as octal 8.
  const char* text = "010 ff 4294967296 1e3 2.5 -1 18446744073709551615 ff";
  uint32_t u32 = 0;
  EXPECT_TRUE(SplitOneDecimalUint32Token(&text, " ", &u32));
  EXPECT_EQ(u32, 10u);
  EXPECT_TRUE(SplitOneHexUint32Token(&text, " ", &u32));
  EXPECT_EQ(u32, 255u);
  EXPECT_TRUE(SplitOneUint32Token(&text, " ", &u32));
  EXPECT_EQ(u32, 0xFFFFFFFFu);
  double d = 0;
  EXPECT_TRUE(SplitOneDoubleToken(&text, " ", &d));
  EXPECT_EQ(d, 1000);
  float f = 0;
  EXPECT_TRUE(SplitOneFloatToken(&text, " ", &f));
  EXPECT_EQ(f, 2.5f);
  int64_t i64 = 0;
  EXPECT_TRUE(SplitOneDecimalInt64Token(&text, " ", &i64));
  EXPECT_EQ(i64, -1);
  uint64_t u64 = 0;
  EXPECT_TRUE(SplitOneDecimalUint64Token(&text, " ", &u64));
  EXPECT_EQ(u64, std::numeric_limits<uint64_t>::max());
  EXPECT_TRUE(SplitOneHexUint64Token(&text, " ", &u64));
  EXPECT_EQ(u64, 255u);
  EXPECT_EQ(text, nullptr);

  // The base-0 form takes the leading 0 as octal, so 010 is 8 here.
  const char* octal = "010;0x7fffffffffffffff";
  EXPECT_TRUE(SplitOneUint64Token(&octal, ";", &u64));
  EXPECT_EQ(u64, 8u);
  EXPECT_TRUE(SplitOneInt64Token(&octal, ";", &i64));
  EXPECT_EQ(i64, std::numeric_limits<int64_t>::max());
  // 3000000000 is a valid number too large for int32: the call succeeds and stores the maximum.
  const char* big = "3000000000";
  EXPECT_TRUE(SplitOneDecimalIntToken(&big, ",", &v));
  EXPECT_EQ(v, std::numeric_limits<int32_t>::max());
}

TEST(SplitRangeTest, Table) {
  struct Case {
    const char* text;
    bool ok;
    int from;
    int to;
  };
  const Case cases[] = {
      {"3-7 tail", true, 3, 7}, {"3-", true, 3, -1},      {"-7", true, -1, 7},
      {"5", true, 5, -1},       {"x-7", false, -1, -1},   {"3-x", false, -1, -1},
      {"", true, -1, -1},       {" 3-7", true, -1, -1},   {"99999999999-1", false, -1, -1},
  };
  // Both outputs start at -1, so a -1 in the table means "not written". In "3-x" the good 3 is not
  // stored either, and " 3-7" succeeds with nothing set because the text before its first space is
  // empty.
  for (const Case& c : cases) {
    int from = -1, to = -1;
    EXPECT_EQ(SplitRange(c.text, &from, &to), c.ok) << c.text;
    EXPECT_EQ(from, c.from) << c.text;
    EXPECT_EQ(to, c.to) << c.text;
  }
}

TEST(SplitLeadingValuesTest, StopsAtNonNumber) {
  const char* text = " 1 -2\t99999999999 x";
  std::vector<int32_t> values;
  const char* stop = SplitLeadingDec32Values(text, &values);
  EXPECT_THAT(values, ElementsAre(1, -2, 2147483647));
  // The 11-digit number fills offsets 6 to 16, so 17 is the space right after it: the whitespace
  // before the failed "x" is not consumed.
  EXPECT_EQ(stop, text + 17);

  const char* glued = "4 5x 6";
  std::vector<int64_t> values64;
  stop = SplitLeadingDec64Values(glued, &values64);
  EXPECT_THAT(values64, ElementsAre(4, 5));
  // The 5 is kept although "x" is glued to it; parsing stops at that "x" and never sees the 6.
  EXPECT_EQ(stop, glued + 3);
  values64.clear();
  SplitLeadingDec64Values("99999999999", &values64);
  EXPECT_THAT(values64, ElementsAre(99999999999));
}

TEST(StructuredLineTest, ViewForm) {
  const char* pairs = "()\"\"";
  std::vector<absl::string_view> cols;
  EXPECT_TRUE(SplitStructuredLine("a,(b,c),\"d,e\"", ',', pairs, &cols));
  EXPECT_THAT(cols, ElementsAre("a", "(b,c)", "\"d,e\""));
  cols.clear();
  EXPECT_FALSE(SplitStructuredLine("a)", ',', pairs, &cols));
  cols.clear();
  EXPECT_FALSE(SplitStructuredLine("a,(b", ',', pairs, &cols));
  cols.clear();
  EXPECT_TRUE(SplitStructuredLine("a,(\"x,y\"),", ',', pairs, &cols));
  EXPECT_THAT(cols, ElementsAre("a", "(\"x,y\")", ""));

  cols.clear();
  // Without escapes the first ")" closes the pair, so the second is unexpected. The escaping form
  // steps over the first one, and its columns keep their backslashes because they are views of the
  // input.
  EXPECT_FALSE(SplitStructuredLine("(a\\)b),c", ',', pairs, &cols));
  cols.clear();
  EXPECT_TRUE(SplitStructuredLineWithEscapes("(a\\)b),c\\,d", ',', pairs, &cols));
  EXPECT_THAT(cols, ElementsAre("(a\\)b)", "c\\,d"));
  cols.clear();
  EXPECT_TRUE(SplitStructuredLine("a|b", '|', "x", &cols));  // odd byte pairs with itself
  EXPECT_THAT(cols, ElementsAre("a", "b"));
}

TEST(StructuredLineTest, CStringForm) {
  // The array must be writable, as the commas at offsets 1 and 7 become NULs while those inside
  // pairs stay.
  char line[] = "a,(b,c),\"d,e\"";
  std::vector<char*> cols;
  EXPECT_EQ(SplitStructuredLine(line, ',', "()\"\"", &cols), nullptr);
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_STREQ(cols[0], "a");
  EXPECT_STREQ(cols[1], "(b,c)");
  EXPECT_STREQ(cols[2], "\"d,e\"");

  char bad[] = "x,a)";
  cols.clear();
  // Offset 3 is the stray ")". The column before it was already delivered, which the next check
  // relies on.
  EXPECT_EQ(SplitStructuredLine(bad, ',', "()", &cols), bad + 3);
  EXPECT_EQ(cols.front(), bad);
  char open[] = "(a";
  cols.clear();
  EXPECT_EQ(SplitStructuredLineWithEscapes(open, ',', "()", &cols), open + 2);
  EXPECT_DEATH(SplitStructuredLine(line, ',', "()", nullptr), "cols != nullptr");
}

TEST(SplitStringToLinesTest, Table) {
  const char* text = "the quick brown fox jumps over the lazy dog";
  std::vector<std::string> lines;
  SplitStringToLines(text, 10, 0, &lines);
  // " brown fox" fills exactly 10 bytes, its leading space included.
  EXPECT_THAT(lines, ElementsAre("the quick", " brown fox", " jumps", " over the", " lazy dog"));
  lines.clear();
  SplitStringToLines(text, 10, 2, &lines);
  // " brown fox..." would take 13 bytes, so the last line falls back to the break before "fox".
  EXPECT_THAT(lines, ElementsAre("the quick", " brown..."));
  lines.clear();
  SplitStringToLines("abcdefghijklmnop", 5, 0, &lines);
  EXPECT_THAT(lines, ElementsAre("abcde", "fghij", "klmno", "p"));
  lines.clear();
  SplitStringToLines(text, 0, 0, &lines);
  EXPECT_THAT(lines, IsEmpty());
  SplitStringToLines("short", 10, 1, &lines);
  EXPECT_THAT(lines, ElementsAre("short"));

  // Long lines only look back 12 bytes for a space.
  lines.clear();
  // The only space lies 18 bytes before the limit of 20, too far back, so the word is cut.
  SplitStringToLines("ab cdefghijklmnopqrstuvwxyz", 20, 0, &lines);
  EXPECT_THAT(lines, ElementsAre("ab cdefghijklmnopqrs", "tuvwxyz"));
}

TEST(SplitStringToLinesTest, ClipString) {
  const std::pair<int, std::string> cases[] = {
      {12, "hello..."}, {30, "hello wonderful world"}, {3, "hel"}, {0, ""}, {5, "he..."},
  };
  // At 12, "hello won..." would fit but cut a word, so the break moves back to the space. At 3
  // there is no room for text plus dots, and at 30 the 21-byte string stays whole.
  for (const auto& [length, want] : cases) {
    std::string s = "hello wonderful world";
    ClipString(&s, length);
    EXPECT_EQ(s, want) << length;
  }
}

TEST(CsvTest, SplitInPlace) {
  char line[] = " a , \"b\"\"c\" ,d,";
  std::vector<char*> fields;
  SplitCSVLine(line, &fields);
  // The assertion stops the test before a short result could be indexed out of range. The fourth
  // field comes from the final comma.
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_STREQ(fields[0], "a");
  EXPECT_STREQ(fields[1], "b\"c");
  EXPECT_STREQ(fields[2], "d");
  EXPECT_STREQ(fields[3], "");

  struct Case {
    const char* line;
    char delimiter;
    std::vector<std::string> want;
  };
  // In the tab case the tab is whitespace as well as the delimiter; trimming takes the space after
  // b but leaves the tab to split.
  const Case cases[] = {
      {"", ',', {""}},
      {"   ", ',', {""}},
      {"\"x,y\"junk,z", ',', {"x,y", "z"}},
      {"\"open", ',', {"open"}},
      {"a\tb \t", '\t', {"a", "b", ""}},
      {"\"q\"|r", '|', {"\"q\"", "r"}},  // quotes only count with commas
      {"1,,2", ',', {"1", "", "2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> out = {"kept"};
    SplitCSVLineWithDelimiterForStrings(c.line, c.delimiter, &out);
    // Removing the first entry leaves just the new fields. Had the call cleared the vector, a real
    // field would be erased here and the comparison would fail.
    out.erase(out.begin());
    EXPECT_EQ(out, c.want) << c.line;
  }
}

}  // namespace
}  // namespace TOLVAx_strings
