/*
 * Runs the static text steps of OfflineDecoderBase through ExtendedPreprocessor and the
 * post-processors and compares whole results. Pre-processing tests build their own preprocessor
 * from component configs and pick components by short name; failure tests check the returned
 * status and, through a LogCapture opened before the call, what was logged. The word-merging tests
 * feed hand-made pieces and alignments small enough to add up by hand. Tables of cases print the
 * case with a mismatch, so a failing row can be found.
 */
#include "nlp/parlux/decoder/offline_decoder_base.h"

#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/str_replace.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/parlux/decode_out.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "testing/fixtures/log_capture.h"

namespace {

namespace languages = i18n::languages;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::Not;
using ::parlux::DecodeOut;

TEST(OfflineDecoderBaseTest, PostprocessUnknownLanguageKeepsEveryByte) {
  // The length 10 keeps the bytes after the NUL, which a plain C string would cut off at 3. The
  // \xff, \xfe and lone \xc3 are not valid UTF-8, so a pass through a UTF-8 reader could alter
  // them.
  for (const std::string& text :
       {std::string(), std::string("i do n't know ."), std::string("  a\tb  \n c "),
        std::string("\xff\xfe bad \xc3"), std::string("nul\0inside", 10)}) {
    absl::StatusOr<std::string> out =
        OfflineDecoderBase::Postprocess(languages::UNKNOWN_LANGUAGE, "source", text);
    ASSERT_TRUE(out.ok()) << out.status();
    EXPECT_EQ(*out, text);
  }
}

TEST(OfflineDecoderBaseTest, PostprocessUsesTheTargetLanguage) {
  // With an empty source there is no lower-case start to follow, so the sentence gets its capital.
  absl::StatusOr<std::string> english =
      OfflineDecoderBase::Postprocess(languages::ENGLISH, "", "i do n't know .");
  ASSERT_TRUE(english.ok()) << english.status();
  EXPECT_EQ(*english, "I don't know.");
  // A source that starts in lower case keeps the translation's first letter.
  english = OfflineDecoderBase::Postprocess(languages::ENGLISH, "ich weiß nicht .",
                                            "i do n't know .");
  ASSERT_TRUE(english.ok()) << english.status();
  EXPECT_EQ(*english, "i don't know.");
  absl::StatusOr<std::string> chinese =
      OfflineDecoderBase::Postprocess(languages::CHINESE, "Hello , world .", "你好 , 世界 .");
  ASSERT_TRUE(chinese.ok()) << chinese.status();
  EXPECT_EQ(*chinese, "你好，世界。");
}

TEST(OfflineDecoderBaseTest, PostprocessWithoutPostprocessorIsAnError) {
  LogCapture log;
  absl::StatusOr<std::string> out =
      OfflineDecoderBase::Postprocess(languages::NUM_LANGUAGES, "secret source", "secret text");
  ASSERT_FALSE(out.ok());
  EXPECT_THAT(out.status().message(), HasSubstr("No postprocessor for language: "));
  const std::vector<std::string> errors = log.Messages(absl::LogSeverity::kError);
  // This also keeps the next check from passing on an empty list, for which Each holds trivially.
  EXPECT_THAT(errors, testing::Contains(HasSubstr("No postprocessor for language: ")));
  EXPECT_THAT(errors, Each(Not(HasSubstr("secret"))));
}

TEST(OfflineDecoderBaseTest, PreprocessRunsTheTodoAndReturnsSurfaceText) {
  const nlp::ExtendedPreprocessor preprocessor("PreprocLowercaser/lc:activate_languages=", "",
                                               "", "", false, false);
  ASSERT_TRUE(preprocessor.status().ok()) << preprocessor.status();
  absl::StatusOr<std::string> out =
      OfflineDecoderBase::Preprocess(&preprocessor, languages::ENGLISH, "lc", "HELLO WoRlD");
  ASSERT_TRUE(out.ok()) << out.status();
  EXPECT_EQ(*out, "hello world");
  out = OfflineDecoderBase::Preprocess(&preprocessor, languages::ENGLISH, "", "HELLO WoRlD");
  ASSERT_TRUE(out.ok()) << out.status();
  EXPECT_EQ(*out, "HELLO WoRlD");
}

TEST(OfflineDecoderBaseTest, PreprocessFailuresAreErrorsWithoutTheText) {
  const nlp::ExtendedPreprocessor lowercaser("PreprocLowercaser/lc:activate_languages=", "", "",
                                             "", false, false);
  const nlp::ExtendedPreprocessor broken("NoSuchPreprocComponent/x", "", "", "", false, false);
  LogCapture log;
  EXPECT_FALSE(
      OfflineDecoderBase::Preprocess(&lowercaser, languages::ENGLISH, "nosuch", "secret text")
          .ok());
  EXPECT_FALSE(
      OfflineDecoderBase::Preprocess(&broken, languages::ENGLISH, "x", "secret text").ok());
  EXPECT_FALSE(
      OfflineDecoderBase::Preprocess(nullptr, languages::ENGLISH, "lc", "secret text").ok());
  const std::vector<std::string> errors = log.Messages(absl::LogSeverity::kError);
  // At least one error per failure is wanted, with room for further lines. Without the count, the
  // check for "secret" would pass on no messages.
  EXPECT_GE(errors.size(), 3u);
  EXPECT_THAT(errors, Each(Not(HasSubstr("secret"))));
}

// The words of the surface text, each with what the user wrote for it
// where that spells it alike, and what the source has before it: nothing,
// a space, or a white space other than a space as written, which parts
// words as a space does.
TEST(OfflineDecoderBaseTest, PreprocessWordsKeepWhatWasWrittenAndWhatStoodBetween) {
  const nlp::ExtendedPreprocessor preprocessor(
      "PreprocUniversalPreprocessing/upp:use_offline_settings=true,"
      "PreprocLowercaser/lc:activate_languages=",
      "", "", "", false, false);
  ASSERT_TRUE(preprocessor.status().ok()) << preprocessor.status();
  using Word = OfflineDecoderBase::Word;
  // Each expected word is {surface, written, separator before it}: "gpu" keeps the user's "GPU",
  // and "house" has "" because it touches the "(" in the text.
  const struct {
    const char* text;
    std::vector<Word> words;
  } cases[] = {
      {"The GPU (house)",
       {{"the", "The", " "},
        {"gpu", "GPU", " "},
        {"(", "(", " "},
        {"house", "house", ""},
        {")", ")", ""}}},
      {"C++ ok", {{"c", "C", " "}, {"++", "++", ""}, {"ok", "ok", " "}}},
      // Marks come back as written.
      {"\u201CIt\u201D", {{"\"", "\u201C", " "}, {"it", "It", ""}, {"\"", "\u201D", ""}}},
      {"\u3002dog \u2026", {{".dog", "\u3002dog", " "}, {"...", "\u2026", " "}}},
      // Space separators part words and stand between them as written;
      // a run of spaces is a space.
      {"a\u202Fb\u00A0\u00A0c \u3000d  e",
       {{"a", "a", " "},
        {"b", "b", "\u202F"},
        {"c", "c", "\u00A0\u00A0"},
        {"d", "d", " \u3000"},
        {"e", "e", " "}}},
  };
  for (const auto& c : cases) {
    absl::StatusOr<std::vector<Word>> words =
        OfflineDecoderBase::PreprocessWords(&preprocessor, languages::ENGLISH, "upp:lc", c.text);
    ASSERT_TRUE(words.ok()) << words.status();
    ASSERT_EQ(words->size(), c.words.size()) << c.text;
    for (size_t i = 0; i < c.words.size(); ++i) {
      EXPECT_EQ((*words)[i].surface, c.words[i].surface) << c.text << " " << i;
      EXPECT_EQ((*words)[i].written, c.words[i].written) << c.text << " " << i;
      // The first word has nothing before it, so its separator is not compared.
      if (i > 0) EXPECT_EQ((*words)[i].separator, c.words[i].separator) << c.text << " " << i;
    }
    // The same words as Preprocess gives for the text with its space
    // separators written as spaces.
    std::string spaced = c.text;
    // Preprocess does not itself replace separators, so it is done here for those used in the
    // table; a case with another one needs it added. One space per separator is enough, though
    // PreprocessWords writes one per byte, as the number of spaces does not change the words.
    for (const char* space : {"\u202F", "\u00A0", "\u3000"}) {
      spaced = absl::StrReplaceAll(spaced, {{space, " "}});
    }
    absl::StatusOr<std::string> surface =
        OfflineDecoderBase::Preprocess(&preprocessor, languages::ENGLISH, "upp:lc", spaced);
    ASSERT_TRUE(surface.ok());
    std::string joined;
    for (const Word& word : *words) joined += (joined.empty() ? "" : " ") + word.surface;
    EXPECT_EQ(joined, *surface);
  }
  EXPECT_FALSE(
      OfflineDecoderBase::PreprocessWords(nullptr, languages::ENGLISH, "upp", "secret").ok());
}

TEST(OfflineDecoderBaseTest, SpelledAlikeMatchesRunsOfMarksAndLettersButForCase) {
  using Offsets = std::vector<std::pair<size_t, size_t>>;
  const struct {
    const char* surface;
    const char* written;
    Offsets at;
  } cases[] = {
      {"", "", {{0, 0}}},
      {"gpu", "GPU", {{0, 0}, {3, 3}}},
      {"\"", "\u201C", {{0, 0}, {1, 3}}},
      {"...house", "\u2026house", {{0, 0}, {3, 3}, {8, 8}}},
      {".dog", "\u3002Dog", {{0, 0}, {1, 3}, {4, 6}}},
      // A combining mark after a mark is part of its run.
      {"(a", "(\u0301a", {{0, 0}, {1, 3}, {2, 4}}},
      // Not alike: other letters or digits, a mark for none, a run more.
      {"3.14", "\u0663\u066B\u0661\u0664", {}},
      {"house", "houses", {}},
      {"a", "(a", {}},
      {"a.b", "a b", {}},
  };
  // "a.b" has three runs and "a b" one, a space being no mark; "3.14" fails on its first run, as
  // digits have no case to fold.
  for (const auto& c : cases) {
    EXPECT_EQ(OfflineDecoderBase::SpelledAlike(c.surface, c.written), c.at) << c.written;
  }
}

// The phrase path writes a mark's spaces as the source has them: the
// target language's spacing leaves them, and does the rest.
TEST(OfflineDecoderBaseTest, PostprocessCanKeepTheTranslationsSpacesBesideMarks) {
  // Both outputs are for the same translation with an empty source, so only the spacing rule
  // differs. "(b)," holds a letter and is no mark token, so the third row comes out the same
  // either way.
  const struct {
    const char* translation;
    const char* by_language;
    const char* by_translation;
  } cases[] = {
      {"the 100 % is small .", "The 100% is small.", "The 100 % is small ."},
      {"a ( b ) , c", "A (b), c", "A ( b ) , c"},
      {"a (b), c", "A (b), c", "A (b), c"},
      {"\u201C a \u201D", "\u201CA\u201D", "\u201C A \u201D"},
  };
  for (const auto& c : cases) {
    absl::StatusOr<std::string> out =
        OfflineDecoderBase::Postprocess(languages::ENGLISH, "", c.translation);
    ASSERT_TRUE(out.ok()) << out.status();
    EXPECT_EQ(*out, c.by_language) << c.translation;
    out = OfflineDecoderBase::Postprocess(languages::ENGLISH, "", c.translation,
                                          OfflineDecoderBase::MarkSpaces::kTranslation);
    ASSERT_TRUE(out.ok()) << out.status();
    EXPECT_EQ(*out, c.by_translation) << c.translation;
  }
}

TEST(OfflineDecoderBaseTest, UndoWPMSegmentJoinsPiecesIntoWords) {
  EXPECT_EQ(OfflineDecoderBase::UndoWPMSegment("\u2581hel lo \u2581world"), "hello world");
  const std::vector<std::string> pieces = {"\u2581a", "b", "\u2581c"};
  EXPECT_EQ(OfflineDecoderBase::UndoWPMSegment(pieces), "ab c");
  EXPECT_EQ(OfflineDecoderBase::UndoWPMSegment(""), "");
}

TEST(OfflineDecoderBaseTest, MergedAlignmentSumsPiecesOverTargetPieceCount) {
  // One source word of three pieces, one target word of two.
  const std::vector<std::string> source = {"\u2581ab", "c", "d"};
  DecodeOut target;
  target.tokens = {"\u2581x", "y"};
  // Rows are source pieces and columns target pieces. The fourth row's 9s would raise the sum from
  // 7.875 to 25.875 if it were counted.
  target.align_prob = {{0.5f, 0.25f}, {1.0f, 2.0f}, {0.125f, 4.0f}, {9.0f, 9.0f}};
  std::vector<std::string> words;
  DecodeOut merged;
  ASSERT_TRUE(OfflineDecoderBase::UndoWPMSegmentWithAlign(source, target, &words, &merged).ok());
  EXPECT_THAT(words, testing::ElementsAre("abcd"));
  EXPECT_THAT(merged.tokens, testing::ElementsAre("xy"));
  // The end-marker row is not a source piece and stays out.
  ASSERT_EQ(merged.align_prob.size(), 1u);
  // 0.5 + 0.25 + 1 + 2 + 0.125 + 4 = 7.875, over 2 target pieces. These values are exact in
  // binary, so comparing floats for equality holds.
  EXPECT_THAT(merged.align_prob[0], testing::ElementsAre(7.875f / 2));
}

TEST(OfflineDecoderBaseTest, MergedAlignmentKeepsWordBoundaries) {
  // Source words "ab" (rows 0-1) and "c" (row 2); target words "x" (column
  // 0) and "yz" (columns 1-2).
  const std::vector<std::string> source = {"\u2581a", "b", "\u2581c"};
  DecodeOut target;
  target.tokens = {"\u2581x", "\u2581y", "z"};
  target.align_prob = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  // Old contents here and in `merged` show that the outputs are replaced, not appended to.
  std::vector<std::string> words = {"stale"};
  DecodeOut merged;
  merged.align_prob = {{42}};
  ASSERT_TRUE(OfflineDecoderBase::UndoWPMSegmentWithAlign(source, target, &words, &merged).ok());
  EXPECT_THAT(words, testing::ElementsAre("ab", "c"));
  EXPECT_THAT(merged.tokens, testing::ElementsAre("x", "yz"));
  ASSERT_EQ(merged.align_prob.size(), 2u);
  // Rows 0 and 1 are added: 5 for "x", and 16 over 2 pieces, 8, for "yz"; the row of "c" gives 7
  // and 8.5.
  EXPECT_THAT(merged.align_prob[0], testing::ElementsAre(1 + 4, (2 + 3 + 5 + 6) / 2.0f));
  EXPECT_THAT(merged.align_prob[1], testing::ElementsAre(7, (8 + 9) / 2.0f));
}

TEST(OfflineDecoderBaseTest, AlignmentThatDoesNotFitIsAnError) {
  const std::vector<std::string> source = {"\u2581a", "b", "\u2581c"};
  DecodeOut target;
  target.tokens = {"\u2581x", "y"};
  struct Case {
    const char* what;
    std::vector<std::vector<float>> align_prob;
  };
  // Three source and two target pieces need 3 rows of 2 columns. Only the middle row is short in
  // the last case, so checking the first row alone would not catch it.
  for (const Case& c : {Case{"no rows", {}},
                        Case{"a row short", {{1, 2}, {3, 4}}},
                        Case{"a short row", {{1, 2}, {3}, {5, 6}}}}) {
    target.align_prob = c.align_prob;
    std::vector<std::string> words;
    DecodeOut merged;
    merged.align_prob = {{42}};
    // Made anew per case, so the count is that case's alone: one failure, one error line.
    LogCapture log;
    EXPECT_FALSE(
        OfflineDecoderBase::UndoWPMSegmentWithAlign(source, target, &words, &merged).ok())
        << c.what;
    EXPECT_TRUE(merged.align_prob.empty()) << c.what;
    EXPECT_EQ(log.Messages(absl::LogSeverity::kError).size(), 1u) << c.what;
  }
}

TEST(OfflineDecoderBaseTest, EmptyPiecesGiveEmptyAlignment) {
  std::vector<std::string> words;
  DecodeOut merged;
  // No pieces need no rows, so an absent alignment fits and the merge succeeds.
  ASSERT_TRUE(OfflineDecoderBase::UndoWPMSegmentWithAlign({}, DecodeOut(), &words, &merged).ok());
  EXPECT_TRUE(words.empty());
  EXPECT_TRUE(merged.tokens.empty());
  EXPECT_TRUE(merged.align_prob.empty());
}

}  // namespace
