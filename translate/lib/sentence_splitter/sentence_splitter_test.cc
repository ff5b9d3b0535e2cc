/*
 * Checks how text is cut, mostly by comparing strings: SplitterRender turns the typed ranges into
 * a form such as S'One.'G' 'S'Two', so that one literal shows every cut and its type. The
 * remaining tests call the conversions, the table look-ups, the message interface and the
 * white-space delimiter directly. Long-sentence behaviour depends on process-wide flags, which
 * that test changes and then writes back.
 */
#include "translate/lib/sentence_splitter/sentence_splitter.h"

#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "base/flags/commandlineflags.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "translate/lib/sentence_splitter/utf8_whitespace_delimiter.h"

DECLARE_V1_bool(force_breaking_long_sentences);
DECLARE_V1_int32(long_sentence_limit);

namespace translate::sentence_splitter {
namespace {

using ::testing::ElementsAre;

// Renders the ranges as S'..' (sentence) and G'..' (gap) pieces.
std::string SplitterRender(absl::string_view code, absl::string_view text,
                           bool preserve_newlines = false) {
  SentenceSplitterOptions options;
  options.language_code = std::string(code);
  options.preserve_newlines = preserve_newlines;
  std::string out;
  int64_t total = 0;
  for (const auto& [piece, type] : SentenceSplitter::SplitWithTypes(options, text)) {
    absl::StrAppend(&out, type == SentenceSplitter::RANGE_SENTENCE ? "S'" : "G'", piece, "'");
    total += piece.size();
  }
  // The pieces must tile the text, so a lost or doubled byte shows up as a wrong sum.
  EXPECT_EQ(total, static_cast<int64_t>(text.size())) << text;
  return out;
}

// In the expected string, two S pieces in a row mean that no text lies between the sentences; G''
// is a range of length zero, which empty input gives.
struct SplitterCase {
  const char* code;
  std::string text;
  std::string expected;
};

// Rows set real sentence ends against near misses: "arrived." ends a sentence while "Dr.", "J."
// and "2." do not, and a stop inside open quotes or brackets does not cut there. Closing quotes
// and citations such as [1][2] stay with the sentence before them.
TEST(SentenceSplitterTest, RangesByLanguage) {
  const SplitterCase cases[] = {
      {"en", "Dr. Smith arrived. He sat.", "S'Dr. Smith arrived.'G' 'S'He sat.'"},
      {"en", "  Hi there.  ", "G'  'S'Hi there.'G'  '"},
      {"en", "", "G''"},
      {"en", " \t\n", "G' \t\n'"},
      {"en", "J. Smith arrived.", "S'J. Smith arrived.'"},
      {"en", "He came 2. Then", "S'He came 2. Then'"},
      {"en", "Wait.. what", "S'Wait.. what'"},
      {"en", "\"Stop.\" Go", "S'\"Stop.\"'G' 'S'Go'"},
      {"en", "\u201CStop.\u201D Go", "S'\u201CStop.\u201D'G' 'S'Go'"},
      {"fr", "\u00ABStop.\u00BB Va", "S'\u00ABStop.\u00BB'G' 'S'Va'"},
      {"en", "He said \"no. never\" ok.", "S'He said \"no. never\" ok.'"},
      {"en", "A (b. c) d.", "S'A (b. c) d.'"},
      {"en", "Known.[1][2] Next", "S'Known.[1][2]'G' 'S'Next'"},
      {"en", "One; two", "S'One;'G' 'S'two'"},
      {"de", "Das ist z.B. gut. Ja", "S'Das ist z.B. gut.'G' 'S'Ja'"},
      {"ko", "\uC88B\uC544\uC694\u2026\uADF8\uB798\uC694",
       "S'\uC88B\uC544\uC694\u2026'S'\uADF8\uB798\uC694'"},
      // A word ending in the ellipsis leaves no empty word behind.
      {"ko", "\uC88B\uC544\uC694\u2026 \uADF8\uB798\uC694\u2026",
       "S'\uC88B\uC544\uC694\u2026'G' 'S'\uADF8\uB798\uC694\u2026'"},
      {"hy", "\u0532\u0561\u0580\u0587: \u0531\u0575\u0578",
       "S'\u0532\u0561\u0580\u0587:'G' 'S'\u0531\u0575\u0578'"},
      {"am", "\u1230\u120B\u121D:: \u12A5\u123A", "S'\u1230\u120B\u121D::'G' 'S'\u12A5\u123A'"},
      {"zh", "\u4EF7\u683C\u662F3\uFF0E5\u5143\u3002\u597D\u7684",
       "S'\u4EF7\u683C\u662F3\uFF0E5\u5143\u3002'S'\u597D\u7684'"},
      {"zh", "\u300C\u597D\u3002\u300D\u5BF9\u3002", "S'\u300C\u597D\u3002\u300D\u5BF9\u3002'"},
      {"zh", " \u597D\u3002  \u5BF9", "S' \u597D\u3002'G'  'S'\u5BF9'"},
      {"ja", "\u306F\u3044\uFF01\u3044\u3044\u3048", "S'\u306F\u3044\uFF01'S'\u3044\u3044\u3048'"},
      // Thai without Thai letters takes the English rules.
      {"th", "Dr. Smith arrived. He sat.", "S'Dr. Smith arrived.'G' 'S'He sat.'"},
      // Ill-formed bytes count as "?" but the ranges cover the original.
      {"en", "Bad\xff Next", "S'Bad\xff'G' 'S'Next'"},
      // Unknown codes take the word strategy.
      {"qqq", "One. Two", "S'One.'G' 'S'Two'"},
  };
  for (const SplitterCase& c : cases) {
    EXPECT_EQ(SplitterRender(c.code, c.text), c.expected) << c.code << ": " << c.text;
  }
}

// long_a has 13 Thai letters, short_b has 2. A space between two long chunks becomes a gap, but
// after a comma, or between two short chunks, it stays inside the sentence. Spaces at the ends of
// the text are gaps.
TEST(SentenceSplitterTest, ThaiChunks) {
  const std::string long_a = "\u0E01\u0E02\u0E04\u0E07\u0E08\u0E09\u0E0A\u0E0B\u0E0C\u0E0D"
                             "\u0E0E\u0E0F\u0E10";
  const std::string short_b = "\u0E01\u0E02";
  EXPECT_EQ(SplitterRender("th", long_a + " " + long_a), "S'" + long_a + "'G' 'S'" + long_a + "'");
  EXPECT_EQ(SplitterRender("th", long_a + ", " + long_a), "S'" + long_a + ", " + long_a + "'");
  EXPECT_EQ(SplitterRender("th", " " + short_b + " " + short_b + " "),
            "G' 'S'" + short_b + " " + short_b + "'G' '");
}

// With the option on, the line feed opens the next sentence and no gap is left; with it off, the
// same byte is a gap of length 1.
TEST(SentenceSplitterTest, PreserveNewlines) {
  EXPECT_EQ(SplitterRender("en", "Hello.\nWorld", true), "S'Hello.'S'\nWorld'");
  EXPECT_EQ(SplitterRender("en", "Hello.\nWorld", false), "S'Hello.'G'\n'S'World'");
  EXPECT_EQ(SplitterRender("zh", "\u597D\u3002\n\u5BF9", true), "S'\u597D\u3002'S'\n\u5BF9'");
}

TEST(SentenceSplitterTest, LongSentencesLoseQuoteProtectionAndCanBeForced) {
  const int32_t saved_limit = FLAGS_long_sentence_limit;
  const bool saved_force = FLAGS_force_breaking_long_sentences;
  // At its stop, "Abcdefghijk. with the opening quote is 13 characters long, past the limit of 10,
  // so the open quote no longer holds off the cut. The second text has only 4 characters at its
  // stop and stays whole.
  FLAGS_long_sentence_limit = 10;
  // The quote is open, but the sentence has reached the limit.
  EXPECT_EQ(SplitterRender("en", "\"Abcdefghijk. Lm"), "S'\"Abcdefghijk.'G' 'S'Lm'");
  EXPECT_EQ(SplitterRender("en", "\"Ab. Cd"), "S'\"Ab. Cd'");

  FLAGS_long_sentence_limit = 1000;
  FLAGS_force_breaking_long_sentences = true;
  std::string text;
  // The text has no space or end mark, so the cuts can come only from the forced limit. Characters
  // of 2 and 1 bytes alternate to show that the limit counts characters: 1,000 of them take 500 *
  // 2 + 500 * 1 = 1,500 bytes.
  for (int i = 0; i < 2500; ++i) text += (i % 2 == 0) ? "\u00E9" : "a";
  std::vector<absl::string_view> sentences;
  SentenceSplitter::BreakTextWithStringPiece(text, i18n::languages::ENGLISH, &sentences);
  ASSERT_EQ(sentences.size(), 3u);
  EXPECT_EQ(sentences[0].size(), 1500u);  // 1,000 characters
  EXPECT_EQ(sentences[1].size(), 1500u);
  EXPECT_EQ(sentences[2].size(), 750u);   // 500 characters
  FLAGS_long_sentence_limit = saved_limit;
  FLAGS_force_breaking_long_sentences = saved_force;
}

TEST(SentenceSplitterTest, Conversions) {
  std::vector<std::pair<int32_t, bool>> pairs;
  SentenceSplitter::BreakText("Dr. Smith arrived. He sat.", i18n::languages::ENGLISH, &pairs);
  // "Dr. Smith arrived." is 18 bytes, the space 1 and "He sat." 7; true marks sentence text.
  EXPECT_THAT(pairs, ElementsAre(std::make_pair(18, true), std::make_pair(1, false),
                                 std::make_pair(7, true)));
  // The old element must be gone afterwards: this overload replaces what the vector held.
  std::vector<std::string> strings = {"stale"};
  SentenceSplitter::BreakText("A b. C d.", i18n::languages::ENGLISH, &strings);
  EXPECT_THAT(strings, ElementsAre("A b.", "C d."));
  SentenceSplitterOptions options{"en", false};
  EXPECT_THAT(SentenceSplitter::Split(options, " x. y "), ElementsAre("x.", "y"));
}

TEST(SentenceSplitterTest, Tables) {
  // Nothing is split in this test, so run alone it would find the tables not yet built.
  SentenceSplitter::InitOnce();
  EXPECT_TRUE(SentenceSplitter::IsAbbreviation(i18n::languages::ENGLISH, "Dr."));
  EXPECT_TRUE(SentenceSplitter::IsAbbreviation(i18n::languages::ENGLISH, "Mt."));
  EXPECT_FALSE(SentenceSplitter::IsAbbreviation(i18n::languages::ENGLISH, "dr."));
  EXPECT_TRUE(SentenceSplitter::IsSentenceEnd("\u1361", "\u1361", i18n::languages::ENGLISH));
  // Doubling does not work for every mark: two U+1361 end a sentence, two full stops do not, in
  // line with the "Wait.. what" row above.
  EXPECT_FALSE(SentenceSplitter::IsSentenceEnd(".", ".", i18n::languages::ENGLISH));
  EXPECT_TRUE(SentenceSplitter::IsSentenceEnd("", "\u0964", i18n::languages::HINDI));
  EXPECT_FALSE(SentenceSplitter::LanguageHasOrdinalPeriod(i18n::languages::FRENCH));
  EXPECT_TRUE(SentenceSplitter::LanguageHasOrdinalPeriod(i18n::languages::GERMAN));
  EXPECT_TRUE(SentenceSplitter::ContainsSEAText("ab\u0E01"));
  EXPECT_FALSE(SentenceSplitter::ContainsSEAText("abc"));
  // Words are cut after each ellipsis, so one that ends in it yields an empty last piece, while
  // "c" passes through whole. Code that turns these pieces into ranges must allow for the empty
  // ones.
  const absl::string_view words[] = {"a\u2026b\u2026", "c"};
  EXPECT_THAT(SentenceSplitter::SplitKoreanWordsOnNonSpaceDelimiters(words),
              ElementsAre("a\u2026", "b\u2026", "", "c"));
}

TEST(SentenceSplitterTest, MessageInterface) {
  translating::util::SentenceSplitterInput input;
  input.set_text("Dr. Smith arrived. He sat.");
  input.set_language_code("en");
  translating::util::SentenceSplitterOutput output = SentenceSplitter::BreakTextPassedByProto(input);
  EXPECT_EQ(output.status().code(), 0);
  ASSERT_EQ(output.ranges_size(), 3);
  EXPECT_EQ(output.ranges(1).length(), 1);
  // The message's enum is numbered differently: SENTENCE_TEXT is 2 where RANGE_SENTENCE is 1, so
  // types have to be mapped, not cast.
  EXPECT_EQ(output.ranges(1).type(), translating::util::SentenceSplitterOutput::BETWEEN_SENTENCES);
  EXPECT_EQ(output.ranges(2).type(), translating::util::SentenceSplitterOutput::SENTENCE_TEXT);

  // Here an unknown code is an error without ranges, while SplitWithTypes takes the word strategy
  // for the same "qqq".
  input.set_language_code("qqq");
  output = SentenceSplitter::BreakTextPassedByProto(input);
  EXPECT_EQ(output.status().message(), "Unknown language code: qqq");
  EXPECT_EQ(output.status().code(), 3);  // invalid argument
  EXPECT_EQ(output.ranges_size(), 0);
}

TEST(SentenceSplitterTest, MessagesWireForm) {
  translating::util::SentenceSplitterOutput::Range range;
  EXPECT_EQ(range.SerializeAsString(), "");
  range.set_type(translating::util::SentenceSplitterOutput::SENTENCE_TEXT);
  range.set_length(5);
  // Fields are written in field-number order, whatever the order of the setters: length 5 first,
  // then type 2.
  EXPECT_EQ(range.SerializeAsString(), std::string("\x08\x05\x10\x02", 4));
  EXPECT_EQ(translating::util::SentenceSplitterOutput::RangeType_Name(3), "");
  translating::util::SentenceSplitterOutput::RangeType type;
  ASSERT_TRUE(translating::util::SentenceSplitterOutput::RangeType_Parse("SENTENCE_TEXT", &type));
  EXPECT_EQ(type, 2);

  translating::util::SentenceSplitterOutput a, b;
  a.add_ranges()->set_length(1);
  b.add_ranges()->set_length(2);
  b.add_ranges()->set_length(3);
  a.MergeFrom(b);
  ASSERT_EQ(a.ranges_size(), 3);
  EXPECT_EQ(a.ranges(0).length(), 1);
}

TEST(SentenceSplitterTest, WhitespaceDelimiter) {
  // The space and the three-byte U+3000 are two delimiters, hence the empty piece between them.
  std::vector<absl::string_view> pieces =
      absl::StrSplit("a \u3000b\nc", UTF8WhitespaceDelimiter(false));
  EXPECT_THAT(pieces, ElementsAre("a", "", "b", "c"));
  pieces = absl::StrSplit("a\nb c", UTF8WhitespaceDelimiter(true));
  EXPECT_THAT(pieces, ElementsAre("a\nb", "c"));
}

}  // namespace
}  // namespace translate::sentence_splitter
