#include "nlp/word_piece/word_piece_model.h"

#include <climits>
#include <string>
#include <vector>

#include "absl/log/globals.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/word_piece/word_piece_model.pb.h"
#include "nlp/word_piece/word_piece_model_testing.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// Units a=1, b=2, c=3, d=4; merges (a,b)->7, (b,c)->5, (a,a)->9 "x",
// (c,d)->6; exceptions "abc!" and words fully matching [0-9]+.
WordPieceTestModel AbcWordPieceModel() {
  WordPieceTestModel m;
  m.Unit("a", 1).Unit("b", 2).Unit("c", 3).Unit("d", 4);
  m.Symbol(5, "bc").Symbol(6, "cd").Symbol(7, "ab").Symbol(9, "x");
  m.Merge(1, 2, 7).Merge(2, 3, 5).Merge(1, 1, 9).Merge(3, 4, 6);
  m.Exception("abc!").RegexException("[0-9]+");
  return m;
}

std::vector<int32_t> WordPieceIds(const WordPieceModel& model,
                                  const std::string& word,
                                  int32_t max_symbols = 0) {
  std::vector<int32_t> ids;
  EXPECT_TRUE(model.EncodeSingle(word, &ids, max_symbols)) << word;
  return ids;
}

TEST(WordPieceModelTest, MergesTheLowestMergedIdFirst) {
  WordPieceModel model;
  ASSERT_TRUE(model.LoadFromPbStr(AbcWordPieceModel().Serialized()));
  // (b,c)->5 beats (a,b)->7; (a,5) is no merge.
  EXPECT_THAT(WordPieceIds(model, "abc"), ElementsAre(1, 5));
  // One pass merges without overlap, leftmost first.
  EXPECT_THAT(WordPieceIds(model, "aaa"), ElementsAre(9, 1));
  EXPECT_THAT(WordPieceIds(model, "aaaa"), ElementsAre(9, 9));
  std::vector<std::string> texts;
  ASSERT_TRUE(model.EncodeSingle("aaa", &texts, 0));
  EXPECT_THAT(texts, ElementsAre("x", "a"));
  ASSERT_TRUE(model.EncodeSingle("abcd", &texts, 0));
  EXPECT_THAT(texts, ElementsAre("a", "bc", "d"));  // 5 first, then no (5,d)

  // Exceptions: one id -1, and the word itself as text.
  EXPECT_THAT(WordPieceIds(model, "abc!"),
              ElementsAre(WordPieceModel::kExceptionId));
  ASSERT_TRUE(model.EncodeSingle("abc!", &texts, 0));
  EXPECT_THAT(texts, ElementsAre("abc!"));
  // Regex exceptions need the whole word to match.
  EXPECT_THAT(WordPieceIds(model, "2024"),
              ElementsAre(WordPieceModel::kExceptionId));
  EXPECT_TRUE(model.IsMatchingAnyExceptions("2024"));
  EXPECT_FALSE(model.IsMatchingAnyExceptions("a2024"));

  // One unit: no merge; no units: nothing.
  EXPECT_THAT(WordPieceIds(model, "c"), ElementsAre(3));
  EXPECT_THAT(WordPieceIds(model, ""), IsEmpty());
}

TEST(WordPieceModelTest, EqualMergedIdsAndLimits) {
  // (a,b) and (c,d) both merge into 5: all (a,b) in one step, then (c,d).
  WordPieceTestModel m;
  m.Unit("a", 1).Unit("b", 2).Unit("c", 3).Unit("d", 4).Symbol(5, "ab|cd");
  m.Symbol(INT32_MAX, "big")
      .Merge(1, 2, 5)
      .Merge(3, 4, 5)
      .Merge(5, 5, INT32_MAX);
  m.Symbol(8, "aa").Merge(1, 1, 8);
  WordPieceModel model;
  ASSERT_TRUE(model.LoadFromPbStr(m.Serialized()));
  absl::SetVLogLevel("word_piece_model", 1);
  {
    LogCapture log;
    EXPECT_THAT(WordPieceIds(model, "abcdab"), ElementsAre(5, 5, 5));
    int steps = 0;
    for (const std::string& message : log.Messages()) {
      if (message.find("replacing pair") == 0) ++steps;
    }
    EXPECT_EQ(steps, 2);
  }
  absl::SetVLogLevel("word_piece_model", 0);
  // A merge into the int32 maximum never applies.
  EXPECT_THAT(WordPieceIds(model, "abab"), ElementsAre(5, 5));
  // max_symbols N leaves merges into N and above.
  EXPECT_THAT(WordPieceIds(model, "aab", 6), ElementsAre(1, 5));
  EXPECT_THAT(WordPieceIds(model, "aab", 5), ElementsAre(1, 1, 2));
  EXPECT_THAT(WordPieceIds(model, "aa", 8), ElementsAre(1, 1));
  EXPECT_THAT(WordPieceIds(model, "aa", 9), ElementsAre(8));
}

TEST(WordPieceModelTest, BasicUnits) {
  WordPieceModel model;
  WordPieceTestModel m = AbcWordPieceModel();
  m.Unit("bc", 5).Separators("|");
  ASSERT_TRUE(model.LoadFromPbStr(m.Serialized()));
  std::vector<std::string> units;
  model.GetBasicStrings("|a||bc|", &units);
  EXPECT_THAT(units, ElementsAre("a", "bc"));
  // A word of separators alone has nothing to encode: refused, not empty.
  std::vector<int32_t> ids = {7};
  EXPECT_FALSE(model.EncodeSingle("|||", &ids, 0));
  EXPECT_THAT(WordPieceIds(model, ""), IsEmpty());

  // Without separators: characters, bad bytes repaired first.
  m.Separators("");
  ASSERT_TRUE(model.LoadFromPbStr(m.Serialized()));
  model.GetBasicStrings("a\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80\xFF", &units);
  EXPECT_THAT(units, ElementsAre("a", "\xC3\xA9", "\xE6\x9D\xB1",
                                 "\xF0\x9F\x98\x80", " "));
}

TEST(WordPieceModelTest, ReplaceSymbolPairs) {
  WordPieceModel model;
  ASSERT_TRUE(model.LoadFromPbStr(AbcWordPieceModel().Serialized()));
  std::vector<int32_t> ids = {1, 2, 3, 4, 1, 2};
  EXPECT_TRUE(model.ReplaceSymbolPairs(&ids, {{1, 2}, {3, 4}}));
  EXPECT_THAT(ids, ElementsAre(7, 6, 7));
  ids = {1, 1, 1, 1, 1};
  EXPECT_TRUE(model.ReplaceSymbolPair(&ids, {1, 1}));
  EXPECT_THAT(ids, ElementsAre(9, 9, 1));
  ids = {2, 1};
  EXPECT_FALSE(model.ReplaceSymbolPair(&ids, {1, 2}));
  EXPECT_THAT(ids, ElementsAre(2, 1));
  ids = {1};
  EXPECT_FALSE(model.ReplaceSymbolPair(&ids, {1, 1}));
}

TEST(WordPieceModelTest, UnknownUnitsLogTheWordOnlyVerbosely) {
  WordPieceModel model;
  ASSERT_TRUE(model.LoadFromPbStr(AbcWordPieceModel().Serialized()));
  const std::string word = "ab\xC3\xA9secret";
  for (int verbosity : {0, 1}) {
    absl::SetVLogLevel("word_piece_model", verbosity);
    LogCapture log;
    std::vector<int32_t> ids;
    EXPECT_FALSE(model.EncodeSingle(word, &ids, 0));
    EXPECT_THAT(ids, ElementsAre(1, 2));  // the units before the unknown one
    std::vector<std::string> texts = {"kept"};
    EXPECT_FALSE(model.EncodeSingle(word, &texts, 0));
    EXPECT_THAT(texts, ElementsAre("kept"));
    const std::vector<std::string> errors =
        log.Messages(absl::LogSeverity::kError);
    EXPECT_THAT(errors, Contains("letter (unit) not in symbolset"));
    EXPECT_THAT(errors,
                Contains(HasSubstr("cannot encode a basic input symbol")));
    for (const std::string& message : errors) {
      EXPECT_THAT(message,
                  AllOf(Not(HasSubstr("secret")), Not(HasSubstr("\xC3\xA9"))));
    }
    const std::vector<std::string> info =
        log.Messages(absl::LogSeverity::kInfo);
    if (verbosity == 0) {
      EXPECT_THAT(info, IsEmpty());
    } else {
      EXPECT_THAT(
          info, Contains("letter (unit) '\xC3\xA9' U+00E9 from input '" + word +
                         "' not in symbolset"));
      EXPECT_THAT(info,
                  Contains("cannot encode a basic input symbol from input '" +
                           word + "', see previous errors"));
    }
  }
  absl::SetVLogLevel("word_piece_model", 0);
}

TEST(WordPieceModelTest, MalformedModelsFailToLoadAndChangeNothing) {
  struct Case {
    const char* name;
    WordPieceTestModel model;
  };
  std::vector<Case> cases;
  cases.push_back({"repeated merge", AbcWordPieceModel().Merge(1, 2, 5)});
  cases.push_back(
      {"repeated exception", AbcWordPieceModel().Exception("abc!")});
  {
    WordPieceTestModel m = AbcWordPieceModel();
    (*m.pb().mutable_string2symbol())["e"] = 42;
    cases.push_back({"unit without symbol", m});
  }
  cases.push_back(
      {"merge without symbol", AbcWordPieceModel().Merge(4, 4, 43)});
  // Symbols longer than any sentence a model takes, made by merges or
  // listed as units.
  cases.push_back({"symbol of 1025 bytes",
                   AbcWordPieceModel().Symbol(10, std::string(1025, 'x'))});
  cases.push_back({"unit of 1 MiB",
                   AbcWordPieceModel().Unit(std::string(1 << 20, 'e'), 11)});
  // Symbols that are not text.
  cases.push_back({"symbol of invalid UTF-8",
                   AbcWordPieceModel().Symbol(10, "He\xECllo")});
  cases.push_back({"unit holding a NUL",
                   AbcWordPieceModel().Unit(std::string("e\0", 2), 11)});
  // A model larger than any vocabulary, of symbols within the bound.
  {
    WordPieceTestModel m = AbcWordPieceModel();
    for (int i = 0; i < 5000; ++i) {
      m.Symbol(100 + i, absl::StrCat(i, std::string(996, 'y')));
    }
    cases.push_back({"5,000 symbols of 1,000 bytes", m});
  }

  WordPieceModel model;
  ASSERT_TRUE(model.LoadFromPbStr(AbcWordPieceModel().Serialized()));
  for (Case& c : cases) {
    EXPECT_FALSE(model.LoadFromPbStr(c.model.Serialized())) << c.name;
    EXPECT_FALSE(model.InitFromPb(c.model.pb())) << c.name;
    EXPECT_THAT(WordPieceIds(model, "abc"), ElementsAre(1, 5)) << c.name;
  }

  // Required fields 1 and 6 (6 may be empty), and bytes that do not parse.
  WordPieceTestModel m = AbcWordPieceModel();
  m.pb().clear_basic_separators();
  EXPECT_FALSE(model.LoadFromPbStr(m.pb().SerializePartialAsString()));
  m = AbcWordPieceModel();
  m.pb().clear_model_i32();
  EXPECT_FALSE(model.LoadFromPbStr(m.pb().SerializePartialAsString()));
  EXPECT_FALSE(model.LoadFromPbStr("\x12\xFF garbage"));
  EXPECT_THAT(WordPieceIds(model, "aaaa"), ElementsAre(9, 9));
}

TEST(WordPieceModelTest, SymbolsAndRegexExceptions) {
  WordPieceModel model;
  std::vector<std::string> texts = {"stale"};
  EXPECT_FALSE(model.GetSymbolVec(&texts));
  EXPECT_THAT(texts, IsEmpty());
  ASSERT_TRUE(model.LoadFromPbStr(AbcWordPieceModel().Serialized()));
  ASSERT_TRUE(model.GetSymbolVec(&texts));
  EXPECT_THAT(texts,
              UnorderedElementsAre("a", "b", "c", "d", "bc", "cd", "ab", "x"));
  std::vector<std::pair<std::string, int64_t>> with_values;
  ASSERT_TRUE(model.GetSymbolVec(&with_values));
  EXPECT_THAT(with_values, Contains(std::pair<std::string, int64_t>("bc", 5)));

  // A pattern RE2 rejects stays in the list and matches nothing; the later
  // one still counts.
  model.SetRegexExceptions({"(", "a+"});
  EXPECT_TRUE(model.IsMatchingAnyExceptions("aaa"));
  EXPECT_FALSE(model.IsMatchingAnyExceptions("("));
  EXPECT_FALSE(model.IsMatchingAnyExceptions("2024"));  // replaced
}

}  // namespace
}  // namespace nlp
