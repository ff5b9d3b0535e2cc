/*
 * Checks the lookup layer under the compound splitter from the bottom up: the word mapper, the
 * hashed vocabulary that uses it, then the scorer built on both. Vocabularies are assembled in
 * memory with small counts and round weights, so that expected costs can be worked out by hand.
 * The scorer tests fill in a vocabulary message first and then call Build, which replaces the
 * fixture's scorer. They pass a joint length limit of 0, under which only the empty string is a
 * linking element by length.
 */
#include "nlp/morphology/compound_splitting/compound_splitter_scorer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/morphology/compound_splitting/hashed_vocabulary.h"
#include "nlp/morphology/compound_splitting/word_mapper.h"
#include "testing/translator_data/compound_vocabulary_writer.h"

namespace nlp {
namespace {

using ::i18n::languages::GERMAN;
using ::testing::DoubleEq;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::tolva_testing::MakeCompoundVocabulary;
using ::tolva_testing::PackedCompoundWord;

// Each call makes a new mapper, which the caller must keep alive for as long as a vocabulary or
// scorer borrows it.
std::unique_ptr<WordMapper> Mapper() { return WordMapper::Create("ALL/lc=yes").value(); }

TEST(WordMapperTest, LowercasesAndKnowsOneMapping) {
  EXPECT_EQ(Mapper()->MapWord(GERMAN, "HAUSTÜR"), "haustür");
  EXPECT_EQ(WordMapper::Create("ALL/lc=no").status().code(), absl::StatusCode::kInvalidArgument);
}

TEST(HashedVocabularyTest, LooksUpMappedWordsAndTheLargerOfSharedKeys) {
  // Three of the four entries, "haus" twice and "Haus", are expected to share one key, with the
  // counts 100, 7 and 0xFFFFFF. The largest is neither first nor last in the list, so position
  // alone cannot explain the result.
  CompoundVocabulary vocabulary = MakeCompoundVocabulary(GERMAN, {{"haus", 100}}, 3, 20);
  // The same key again with a smaller and a larger count.
  vocabulary.add_hashed_words(PackedCompoundWord("haus", 7));
  vocabulary.add_hashed_words(PackedCompoundWord("Haus", 0xFFFFFF));
  vocabulary.add_hashed_words(PackedCompoundWord("tür", 50));
  const std::unique_ptr<WordMapper> mapper = Mapper();
  HashedVocabulary words(GERMAN, vocabulary, mapper.get());
  // The size counts entries, not distinct keys, so the repeated ones are included.
  EXPECT_EQ(words.size(), 4u);
  EXPECT_EQ(words.GetMinimalWordLength(), 3);
  EXPECT_EQ(words.GetMaximalWordLength(), 20);
  // Starts at a value that none of the lookups should return.
  uint32_t count = 1;
  EXPECT_TRUE(words.HasWord("HAUS", &count));
  EXPECT_EQ(count, 0xFFFFFFu);
  EXPECT_TRUE(words.HasWord("Tür", &count));
  EXPECT_EQ(count, 50u);
  EXPECT_FALSE(words.HasWord("boot", &count));
  // A miss in a list with entries resets the count to 0, unlike a miss in an empty list further
  // down.
  EXPECT_EQ(count, 0u);
  std::vector<uint64_t> raw(vocabulary.hashed_words().begin(), vocabulary.hashed_words().end());
  // Print is expected to give the packed entries in ascending order, with the repeats still there.
  std::sort(raw.begin(), raw.end());
  EXPECT_EQ(words.Print(), raw);

  // Without a mapper words are hashed as given.
  HashedVocabulary unmapped(GERMAN, vocabulary, nullptr);
  // The stored key is that of the lowercase form, so only the lowercase spelling finds it when
  // nothing maps the query.
  EXPECT_TRUE(unmapped.HasWord("haus"));
  EXPECT_FALSE(unmapped.HasWord("Haus"));

  // An empty list leaves the count alone.
  HashedVocabulary empty(GERMAN, MakeCompoundVocabulary(GERMAN, {}, 3, 20), mapper.get());
  count = 9;
  EXPECT_FALSE(empty.HasWord("haus", &count));
  EXPECT_EQ(count, 9u);
}

// Holds a mapper and the scorer that borrows it; each test calls Build before using scorer_.
class ScorerTest : public ::testing::Test {
 protected:
  void Build(const CompoundVocabulary& vocabulary) {
    absl::StatusOr<std::unique_ptr<CompoundSplitterScorer>> scorer =
        CompoundSplitterScorer::Create(vocabulary, mapper_.get(), 0);
    // A failed assertion returns from this helper only, and scorer_ then stays as it was.
    ASSERT_TRUE(scorer.ok()) << scorer.status();
    scorer_ = *std::move(scorer);
  }

  // Declared before scorer_ so that it is destroyed after it, since members go in reverse order.
  std::unique_ptr<WordMapper> mapper_ = Mapper();
  std::unique_ptr<CompoundSplitterScorer> scorer_;
};

TEST_F(ScorerTest, NeedsAMapper) {
  EXPECT_EQ(CompoundSplitterScorer::Create(MakeCompoundVocabulary(GERMAN, {}, 3, 20), nullptr, 0)
                .status()
                .code(),
            absl::StatusCode::kInvalidArgument);
}

TEST_F(ScorerTest, CostsOfWordsLinkingElementsAndEndings) {
  CompoundVocabulary vocabulary =
      MakeCompoundVocabulary(GERMAN, {{"haus", 100}, {"tür", 50}, {"null", 0}}, 3, 20);
  // Three different weights show which of them went into a sum: "haus" costs 10 - ln 100, about
  // 5.39, and "türen" as a last part 3 + 10 - ln 50, about 9.09.
  vocabulary.mutable_weights()->set_word_cost(10);
  vocabulary.mutable_weights()->set_joint_morpheme_cost(2);
  vocabulary.mutable_weights()->set_end_morpheme_cost(3);
  vocabulary.mutable_morphemes()->add_joint_morphemes("s");
  vocabulary.mutable_morphemes()->add_end_morphemes("en");
  vocabulary.mutable_morphemes()->add_end_morphemes("n");
  Build(vocabulary);
  constexpr double kMax = CompoundSplitterScorer::kMaxCost;
  EXPECT_THAT(scorer_->Costs("haus", false, false), DoubleEq(10 - std::log(100.0)));
  // Outside the middle "s" is looked up like any other word, and it is not in the vocabulary.
  EXPECT_EQ(scorer_->Costs("s", false, false), kMax);
  EXPECT_EQ(scorer_->Costs("s", true, false), 2);
  // The word list is not asked for a linking element in the middle.
  EXPECT_EQ(scorer_->Costs("", true, false), 2);
  // Endings only count on a last part.
  EXPECT_EQ(scorer_->Costs("türen", false, false), kMax);
  EXPECT_THAT(scorer_->Costs("türen", false, true), DoubleEq(3 + 10 - std::log(50.0)));
  // A count of 0 costs infinitely much.
  EXPECT_TRUE(std::isinf(scorer_->Costs("null", false, false)));

  // The empty string is not in the list; it passes because its length 0 is within the limit of 0,
  // while "x" has length 1.
  EXPECT_TRUE(scorer_->HasJointMorpheme(""));
  EXPECT_FALSE(scorer_->HasJointMorpheme("x"));
  EXPECT_TRUE(scorer_->HasEndMorpheme("n"));

  std::string found;
  uint32_t count = 0;
  EXPECT_TRUE(scorer_->HasWordUsingEndMorphemes("türen", &found, &count));
  EXPECT_EQ(found, "tür");
  EXPECT_EQ(count, 50u);
  EXPECT_TRUE(scorer_->HasWordUsingEndMorphemes("haus", &found, &count));
  EXPECT_EQ(found, "haus");
  // `found` still holds "haus" from the call before, so this also shows that a miss clears it.
  EXPECT_FALSE(scorer_->HasWordUsingEndMorphemes("boot", &found, &count));
  EXPECT_EQ(found, "");
  EXPECT_EQ(count, 0u);
}

TEST_F(ScorerTest, CandidateFormsInTableOrder) {
  CompoundVocabulary vocabulary = MakeCompoundVocabulary(GERMAN, {}, 5, 20);
  vocabulary.mutable_weights()->set_substitution_cost(1.5);
  CompoundMorphemes* m = vocabulary.mutable_morphemes();
  // The entries are added out of order on purpose: the expected forms follow byte order, "en"
  // before "n" and "" before "e".
  for (const char* s : {"n", "en", "hunden"}) m->add_stemmer_suffixes(s);
  for (const char* g : {"e", ""}) m->add_generation_suffixes(g);
  for (const char* s : {"n/r", "/x", "en/en", "n/"}) m->add_substitutions(s);
  Build(vocabulary);
  std::vector<std::pair<std::string, double>> forms;
  // Ending "en" leaves "hund", which gives only "hunde"; "n" leaves "hunde", which gives "hunde"
  // and "hundee". The substitutions then append "x", drop the "n", and turn "n" into "r", each at
  // 1.5.
  scorer_->NormalizeWord("hunden", &forms);
  // "hunden" is no stemmer suffix of itself; "hund" is below the minimal
  // length; a substitution giving the word itself is skipped.
  EXPECT_THAT(forms, ElementsAre(Pair("hunden", 0), Pair("hunde", 0), Pair("hunde", 0),
                                 Pair("hundee", 0), Pair("hundenx", 1.5), Pair("hunde", 1.5),
                                 Pair("hunder", 1.5)));
}

TEST_F(ScorerTest, TheLongestSeparableAffixFits) {
  CompoundVocabulary vocabulary = MakeCompoundVocabulary(GERMAN, {}, 3, 20);
  // Three prefixes are nested, so "unhaus" fits both "u" and "un" and must give the longer one.
  for (const char* p : {"u/o", "un/ohne", "unter", "x/"}) {
    vocabulary.mutable_morphemes()->add_separable_prefixes(p);
  }
  vocabulary.mutable_morphemes()->add_separable_suffixes("chen/klein");
  Build(vocabulary);
  EXPECT_THAT(scorer_->GetLongestSeparablePrefix("unhaus"), Pair("un", "ohne"));
  EXPECT_THAT(scorer_->GetLongestSeparablePrefix("unter"), Pair("unter", "unter"));
  EXPECT_THAT(scorer_->GetLongestSeparablePrefix("uhr"), Pair("u", "o"));
  // The prefix is found but replaced by nothing, which differs from the pair of two empty strings
  // for no match.
  EXPECT_THAT(scorer_->GetLongestSeparablePrefix("xy"), Pair("x", ""));
  EXPECT_THAT(scorer_->GetLongestSeparablePrefix("Unhaus"), Pair("", ""));
  EXPECT_THAT(scorer_->GetLongestSeparableSuffix("häuschen"), Pair("chen", "klein"));
  EXPECT_THAT(scorer_->GetLongestSeparableSuffix("haus"), Pair("", ""));
}

}  // namespace
}  // namespace nlp
