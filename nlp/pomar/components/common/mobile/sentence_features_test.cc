/*
 * Runs sentence feature functions from a one-line feature description through to the ids they give
 * for a token. SentenceFeatureRig takes the description through parsing, set-up, workspace
 * requests and initialisation; its Values call then builds a fresh workspace set from the rig's
 * registry, preprocesses the sentence if asked and extracts at one focus. The results are compared
 * with ids worked out by hand or hashed separately. The last test drives CharNgramExtractor
 * directly, without a sentence.
 */
#include "nlp/pomar/components/common/mobile/sentence_features.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/hash.h"
#include "testing/inputs/guarded_buffer.h"

namespace nlp_pomar {
namespace mobile {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

Sentence MakeSentence(std::initializer_list<std::pair<const char*, Token::BreakLevel>> words) {
  Sentence sentence;
  for (const auto& [word, level] : words) {
    Token* token = sentence.add_token();
    token->set_word(word);
    token->set_first_byte(0);
    token->set_last_byte(0);
    token->set_break_level(level);
  }
  return sentence;
}

Sentence MakeSentence(std::initializer_list<const char*> words) {
  Sentence sentence;
  for (const char* word : words) {
    Token* token = sentence.add_token();
    token->set_word(word);
    token->set_first_byte(0);
    token->set_last_byte(0);
  }
  return sentence;
}

// A sentence extractor after its whole set-up.
struct SentenceFeatureRig {
  SentenceExtractor extractor;
  WorkspaceRegistry registry;
  bool ok = false;
  std::string log;

  // The && stops at the first failure, and workspaces are requested, before Init, only if Parse
  // and Setup both held. There is no early return, because the stderr capture has to be ended on
  // failure too; the log then holds the reason.
  explicit SentenceFeatureRig(const std::string& fel) {
    TaskContext context;
    testing::internal::CaptureStderr();
    ok = extractor.Parse(fel) && extractor.Setup(&context);
    if (ok) {
      extractor.RequestWorkspaces(&registry);
      ok = extractor.Init(&context);
    }
    log = testing::internal::GetCapturedStderr();
  }

  // With preprocess false the workspace slots exist but stay empty, so a function that would read
  // a stored result has to compute it from the sentence. A new set per call keeps one call's
  // results out of the next.
  std::vector<FeatureValue> Values(const Sentence& sentence, int focus,
                                   bool preprocess = true) const {
    WorkspaceSet workspaces;
    workspaces.Reset(registry);
    if (preprocess) extractor.Preprocess(&workspaces, &sentence);
    FeatureVector features;
    extractor.ExtractFeatures(workspaces, sentence, focus, &features);
    std::vector<FeatureValue> values;
    for (int i = 0; i < features.size(); ++i) values.push_back(features.value(i));
    return values;
  }
};

TEST(SentenceFeatureRegistryTest, ListsItsNames) {
  EXPECT_THAT(SentenceFeature::registry()->Names(),
              UnorderedElementsAre("offset", "capitalization", "hashed-char-ngrams", "word-byte"));
  EXPECT_STREQ(SentenceFeature::registry()->kind(), "sentence+index feature function");
}

TEST(CapitalizationTest, CategoriesWithoutUtf8) {
  // The accented word is written as two literals since a hex escape would otherwise swallow the a
  // as another digit.
  const Sentence s = MakeSentence({{"hello", Token::SPACE_BREAK},
                                   {"HELLO", Token::SPACE_BREAK},
                                   {"hELLO", Token::SENTENCE_BREAK},
                                   {"Hello", Token::SPACE_BREAK},
                                   {"123", Token::SPACE_BREAK},
                                   {"", Token::SPACE_BREAK},
                                   {"\xC3\x89" "a", Token::SPACE_BREAK},
                                   {"Hello", Token::LINE_BREAK}});
  const Sentence first = MakeSentence({"Hello"});
  SentenceFeatureRig rig("capitalization");
  ASSERT_TRUE(rig.ok) << rig.log;
  // Ids seen here: 0 lowercase only, 1 uppercase only, 2 mixed, 3 mixed at a sentence start, 4 no
  // letters. "hELLO" gets 3 through its SENTENCE_BREAK, while the last "Hello" gets 2 because
  // LINE_BREAK opens no sentence. Without utf8 the two bytes of the accented letter are no
  // letters, which leaves a lone a and 0.
  const std::vector<int> expected = {0, 1, 3, 2, 4, 4, 0, 2};
  for (int i = 0; i < s.token_size(); ++i) {
    // From the workspace and computed on the spot alike.
    EXPECT_THAT(rig.Values(s, i), ElementsAre(expected[i])) << i;
    EXPECT_THAT(rig.Values(s, i, false), ElementsAre(expected[i])) << i;
  }
  // The first token counts as a sentence start with no break level set, so the word that gave 2
  // above gives 3.
  EXPECT_THAT(rig.Values(first, 0), ElementsAre(3));
  EXPECT_THAT(rig.Values(s, -1), ElementsAre(5));
  EXPECT_THAT(rig.Values(s, s.token_size()), ElementsAre(5));
  EXPECT_EQ(rig.extractor.feature_types()[0]->GetDomainSize(), 5);
}

TEST(CapitalizationTest, Utf8CountsUnicodeLetters) {
  const Sentence s = MakeSentence({"x", "\xC3\x89" "a", "\xC3\xA9", "\xC3\x89\xC3\x89", "a\xC3"});
  SentenceFeatureRig rig("capitalization(utf8=true)");
  ASSERT_TRUE(rig.ok) << rig.log;
  EXPECT_THAT(rig.Values(s, 1), ElementsAre(2));
  EXPECT_THAT(rig.Values(s, 2), ElementsAre(0));
  EXPECT_THAT(rig.Values(s, 3), ElementsAre(1));
  // A character cut off by the end of the word is no letter.
  EXPECT_THAT(rig.Values(s, 4), ElementsAre(0));
}

TEST(OffsetTest, MovesTheFocusOfItsNestedFunctions) {
  const Sentence s = MakeSentence({"ab", "Cd", "EF"});
  // Braces apply one offset to two functions, giving three values in all. At focus 0 the first
  // looks at index -1 and yields 5, the others at index 2, "EF", and yield 'E' and 1. Only the
  // shifted index has to be inside the sentence: focus -2 plus 2 reads "ab".
  SentenceFeatureRig rig("offset(-1).capitalization offset(2) { word-byte capitalization }");
  ASSERT_TRUE(rig.ok) << rig.log;
  EXPECT_THAT(rig.Values(s, 0), ElementsAre(5, 'E', 1));
  EXPECT_THAT(rig.Values(s, 1), ElementsAre(0, 256, 5));
  EXPECT_THAT(rig.Values(s, -2), ElementsAre(5, 'a', 0));
  std::vector<std::string> names;
  for (const FeatureType* t : rig.extractor.feature_types()) names.push_back(t->name());
  EXPECT_THAT(names, ElementsAre("offset(-1).capitalization", "offset(2).word-byte",
                                 "offset(2).capitalization"));

  // Nested offsets add up: 2147483647 + 2 is more than an int holds, and the result must still
  // count as outside the sentence, hence 256.
  SentenceFeatureRig far("offset(2147483647).offset(2).word-byte");
  ASSERT_TRUE(far.ok) << far.log;
  EXPECT_THAT(far.Values(s, 0), ElementsAre(256));
}

TEST(WordByteTest, PositionsFromEitherEnd) {
  const Sentence s = MakeSentence({"abc"});
  struct Case {
    const char* fel;
    FeatureValue expected;
  };
  // Negative positions count from the end, so in "abc" -1 is 'c' and -3 is 'a'. Positions 3 and -4
  // miss the word and give 256, the id just past the byte values.
  for (const Case& c : {Case{"word-byte", 'a'}, Case{"word-byte(-1)", 'c'},
                        Case{"word-byte(2)", 'c'}, Case{"word-byte(3)", 256},
                        Case{"word-byte(-4)", 256}, Case{"word-byte(-3)", 'a'}}) {
    SentenceFeatureRig rig(c.fel);
    ASSERT_TRUE(rig.ok) << rig.log;
    EXPECT_THAT(rig.Values(s, 0), ElementsAre(c.expected)) << c.fel;
    EXPECT_THAT(rig.Values(s, 1), ElementsAre(256)) << c.fel;
  }
  // A byte above 127 must come out as 255, not as a negative char value.
  const Sentence high = MakeSentence({"\xFF"});
  SentenceFeatureRig rig("word-byte");
  EXPECT_THAT(rig.Values(high, 0), ElementsAre(255));
  EXPECT_EQ(rig.extractor.feature_types()[0]->GetDomainSize(), 257);
}

std::vector<FeatureValue> ExpectedNgramIds(std::initializer_list<const char*> ngrams,
                                           uint32_t id_dim) {
  std::vector<FeatureValue> ids;
  for (const char* g : ngrams) {
    ids.push_back(utils::Hash32(g, std::string(g).size(), 0xBEEF) % id_dim);
  }
  return ids;
}

TEST(HashedCharNgramsTest, HashesEachNgram) {
  const Sentence s = MakeSentence({"cat", "\xC3\xA9t\xC3\xA9"});
  SentenceFeatureRig terminated("hashed-char-ngrams(include_terminators=true,id_dim=997)");
  ASSERT_TRUE(terminated.ok) << terminated.log;
  // "^cat$" has three windows of three characters. The next word checks that size counts
  // characters and not bytes: its first n-gram is three characters in four bytes.
  EXPECT_THAT(terminated.Values(s, 0), ElementsAreArray(ExpectedNgramIds({"^ca", "cat", "at$"}, 997)));
  EXPECT_THAT(terminated.Values(s, 1),
              ElementsAreArray(ExpectedNgramIds(
                  {"^\xC3\xA9t", "\xC3\xA9t\xC3\xA9", "t\xC3\xA9$"}, 997)));
  EXPECT_THAT(terminated.Values(s, 2), IsEmpty());

  SentenceFeatureRig four("hashed-char-ngrams(size=4)");
  EXPECT_THAT(four.Values(s, 0), IsEmpty());
  SentenceFeatureRig four_terminated("hashed-char-ngrams(size=4,include_terminators=true)");
  EXPECT_THAT(four_terminated.Values(s, 0),
              ElementsAreArray(ExpectedNgramIds({"^cat", "cat$"}, 10000)));

  SentenceFeatureRig outside("hashed-char-ngrams(use_outside=true)");
  ASSERT_TRUE(outside.ok);
  EXPECT_EQ(outside.extractor.feature_types()[0]->GetDomainSize(), 10001);
  // Hashed ids lie in 0 to 9999, so 10000 can mark a focus outside the sentence without a clash,
  // at the price of one more id in the domain.
  EXPECT_THAT(outside.Values(s, -1), ElementsAre(10000));
  EXPECT_THAT(outside.Values(s, 2), ElementsAre(10000));
  EXPECT_EQ(four.extractor.feature_types()[0]->GetDomainSize(), 10000);
}

TEST(HashedCharNgramsTest, SizesAndDimensionsBelowOneFailSetUp) {
  for (const char* fel : {"hashed-char-ngrams(size=0)", "hashed-char-ngrams(size=-2)",
                          "hashed-char-ngrams(id_dim=0)", "offset(1).hashed-char-ngrams(id_dim=-5)"}) {
    SentenceFeatureRig rig(fel);
    EXPECT_FALSE(rig.ok) << fel;
    EXPECT_THAT(rig.log, HasSubstr("check failed:")) << fel;
  }
}

TEST(CharNgramExtractorTest, StaysInsideTheWord) {
  struct Case {
    const char* word;
    int size;
    std::vector<std::string> ngrams;
  };
  // A word of n characters gives n - size + 1 n-grams, or none when it is shorter: 4 - 2 + 1 = 3
  // for "abcd", none for "ab" with size 3.
  const Case cases[] = {
      {"abcd", 2, {"ab", "bc", "cd"}},
      {"ab", 3, {}},
      {"", 1, {}},
      // A continuation byte in lead position is a character of its own.
      {"\x80" "a", 1, {"\x80", "a"}},
      // Lead bytes that claim more than is left end at the word's end.
      {"a\xE3\x81", 2, {"a\xE3\x81"}},
      {"ab\xF0", 1, {"a", "b", "\xF0"}},
      {"\xF0\x9F", 1, {"\xF0\x9F"}},
  };
  for (const Case& c : cases) {
    GuardedBuffer word(c.word);
    std::vector<std::string> ngrams;
    CharNgramExtractor(c.size).ProcessWord(
        word.view(), [&](absl::string_view g) { ngrams.emplace_back(g); });
    EXPECT_EQ(ngrams, c.ngrams) << c.word;
  }
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
