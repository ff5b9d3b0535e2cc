/*
 * Runs the reversed-context n-gram reader on one seven-word trigram model, once for each of three
 * label widths. A spec of quantized costs becomes model parts, the parts become bytes, and the
 * fixture loads those bytes into its reader. The parts are kept so that tests can look up a
 * context's node or write a damaged copy. Expected scores are sums of codes from the spec, so a
 * change to a cost there changes the expectations of several tests.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_reverse_ngram_model_reader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_models/louds_ngram_model_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/fixtures/scratch_dir.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::LoudsLabels;
using ::tolva_testing::LoudsNgramModelSpec;
using ::tolva_testing::LoudsReverseNgramModelParts;
using ::tolva_testing::LoudsReverseNodeOf;

// Ids are positions in the spec's word list, so the two must keep the same order. kRevNone is one
// past the last word and serves as the model's none id.
constexpr uint32_t kRevStart = 0, kRevEnd = 1, kRevUnk = 2, kRevDas = 3, kRevHaus = 4,
                   kRevIst = 5, kRevKlein = 6, kRevNone = 7;

// Turns a one-byte code back into a cost: 0 to 255 spread evenly over 0 to 20, so 51 gives 4.0.
// Scores are negated costs, hence the minus signs in the expectations.
float RevQ(int code) { return 20.0f / 255.0f * static_cast<float>(code); }

// Unigram w costs 10 (w + 1) with backoff w + 2, except "klein" (51, so
// exactly 4.0); bigrams and trigrams as listed.
LoudsNgramModelSpec ReverseTrigramSpec() {
  LoudsNgramModelSpec spec;
  spec.words = {"<s>", "</s>", "<unk>", "das", "haus", "ist", "klein"};
  spec.sentence_start_id = kRevStart;
  spec.sentence_end_id = kRevEnd;
  spec.unk_id = kRevUnk;
  spec.none_id = kRevNone;
  for (uint32_t w = 0; w <= kRevKlein; ++w) {
    const uint8_t cost = w == kRevKlein ? 51 : static_cast<uint8_t>(10 * (w + 1));
    spec.ngrams.push_back({{w}, cost, static_cast<uint8_t>(w + 2)});
  }
  spec.ngrams.push_back({{kRevStart, kRevDas}, 20, 5});
  // No trigram starts with "<s> haus", yet the pair has a backoff of 3, which next-word prediction
  // must charge on its way to "haus ist".
  spec.ngrams.push_back({{kRevStart, kRevHaus}, 25, 3});
  spec.ngrams.push_back({{kRevStart, kRevIst}, 50, 1});
  spec.ngrams.push_back({{kRevDas, kRevHaus}, 30, 6});
  spec.ngrams.push_back({{kRevHaus, kRevIst}, 40, 7});
  // Trigrams are the highest order here and never act as a context, so they are given no backoff.
  spec.ngrams.push_back({{kRevStart, kRevDas, kRevHaus}, 15});
  spec.ngrams.push_back({{kRevDas, kRevHaus, kRevIst}, 12});
  return spec;
}

// parts_ describes the model that reader_ holds. A test that needs another model writes other
// parts and loads them into a reader of its own.
template <typename Reader>
class LoudsReverseNgramModelReaderTest : public testing::Test {
 protected:
  // The writer must use the label width that the reader type expects. The FlatVector reader is the
  // one that falls through to kCompact.
  static constexpr LoudsLabels Width() {
    if constexpr (std::is_same_v<Reader, LoudsReverse8NgramModelReader>) return LoudsLabels::k8;
    if constexpr (std::is_same_v<Reader, LoudsReverse16NgramModelReader>) return LoudsLabels::k16;
    return LoudsLabels::kCompact;
  }

  // After a failed assertion here gtest skips the test body, so no look-up runs on an unloaded
  // reader.
  void SetUp() override {
    parts_ = tolva_testing::BuildLoudsReverseNgramModel(ReverseTrigramSpec());
    ASSERT_TRUE(Load(Write(parts_), &reader_).ok());
  }

  std::string Write(const LoudsReverseNgramModelParts& parts) const {
    return tolva_testing::WriteLoudsReverseNgramModel(parts, Width());
  }
  // Returns the status instead of asserting, so that tests of refused models can use it too. On
  // success the reported size must be that of the whole image.
  static absl::Status Load(const std::string& bytes, Reader* reader) {
    absl::StatusOr<uint64_t> consumed = reader->LoadFromMemoryChunk(ChunkOf(bytes), "");
    if (consumed.ok()) EXPECT_EQ(*consumed, bytes.size());
    return consumed.status();
  }
  // Node ids follow from the trie's numbering, so they are looked up rather than written down.
  // Node 0 is the root, the empty context, so a result of 0 fails the test.
  uint64_t Node(const std::vector<uint32_t>& context) const {
    const int node = LoudsReverseNodeOf(parts_, context);
    EXPECT_GT(node, 0);
    return static_cast<uint64_t>(node);
  }
  // The history of the last word (its context node) and the last two.
  uint64_t History(uint32_t last) const { return Node({last}); }
  // The low half names {last} and the high half {before, last}. With a single context word the
  // high half stays 0.
  uint64_t History(uint32_t before, uint32_t last) const {
    return Node({last}) | (Node({before, last}) << 32);
  }

  // Source of the node ids and of the copies that tests damage.
  LoudsReverseNgramModelParts parts_;
  Reader reader_;
};

using ReverseReaders = testing::Types<LoudsReverse8NgramModelReader, LoudsReverse16NgramModelReader,
                                      CompactLoudsReverseNgramModelReader>;
// The fixture is a dependent base class, so the test bodies must reach its members through this->.
TYPED_TEST_SUITE(LoudsReverseNgramModelReaderTest, ReverseReaders);

// History 0 names the root in both halves, so the unigram list alone is searched and no backoff is
// charged. An id outside the model scores -50 and leaves history 0, so the next word starts
// without context.
TYPED_TEST(LoudsReverseNgramModelReaderTest, UnigramsAndAbsentWordsFromTheEmptyHistory) {
  // Neither 99 is an expected result, so a call that left its outputs unwritten would fail.
  uint64_t history = 99;
  int order = 99;
  EXPECT_FLOAT_EQ(this->reader_.Lookup(0, kRevKlein, &history, &order), -4.0f);
  EXPECT_EQ(order, 1);
  EXPECT_EQ(history, this->History(kRevKlein));
  for (uint32_t w : {kRevNone, 1000u, 0xFFFFFFFFu}) {
    history = 99;
    order = 99;
    EXPECT_FLOAT_EQ(this->reader_.Lookup(0, w, &history, &order), -50.0f) << w;
    EXPECT_EQ(order, 1);
    EXPECT_EQ(history, 0u);
  }
}

// Walks "<s> das haus ist klein" with one variable as input and output: each look-up starts from
// the history the previous one returned, so a wrong history also spoils the scores after it.
TYPED_TEST(LoudsReverseNgramModelReaderTest, HistoriesPackTwoContextsAndBackOff) {
  uint64_t history = this->reader_.SentenceStartHistory();
  EXPECT_EQ(history, this->History(kRevStart));
  int order = 0;
  EXPECT_FLOAT_EQ(this->reader_.Lookup(history, kRevDas, &history, &order), -RevQ(20));
  EXPECT_EQ(order, 2);
  EXPECT_EQ(history, this->History(kRevStart, kRevDas));
  EXPECT_FLOAT_EQ(this->reader_.Lookup(history, kRevHaus, &history, &order), -RevQ(15));
  EXPECT_EQ(order, 3);
  // A full context drops its oldest word.
  EXPECT_EQ(history, this->History(kRevDas, kRevHaus));
  EXPECT_FLOAT_EQ(this->reader_.Lookup(history, kRevIst, &history, &order), -RevQ(12));
  EXPECT_EQ(order, 3);
  EXPECT_EQ(history, this->History(kRevHaus, kRevIst));
  // "haus ist klein": back off twice to the unigram.
  EXPECT_FLOAT_EQ(this->reader_.Lookup(history, kRevKlein, &history, &order),
                  -RevQ(7) - RevQ(kRevIst + 2) - 4.0f);
  // Neither "haus ist klein" nor "ist klein" is stored, so two backoffs are paid: 7 for "haus ist"
  // and 5 + 2 = 7 for "ist".
  EXPECT_EQ(order, 1);
  EXPECT_EQ(history, this->History(kRevKlein));
  // "ist" opens the list of the node after "das": it is not found there.
  EXPECT_FLOAT_EQ(this->reader_.Lookup(this->History(kRevDas), kRevIst, nullptr, &order),
                  -RevQ(kRevDas + 2) - RevQ(60));
  EXPECT_EQ(order, 1);
  // A history slot naming no node ends the context.
  EXPECT_FLOAT_EQ(this->reader_.Lookup(uint64_t{1} << 40 | 0xFFFFu, kRevDas, nullptr, &order),
                  -RevQ(40));
}

// The context is matched from its newest word back. The walk ends at the first older word without
// a node, and words beyond that have no effect.
TYPED_TEST(LoudsReverseNgramModelReaderTest, LookupNGramSearchesTheReversedContext) {
  uint64_t history = 0;
  int order = 0;
  const uint32_t trigram[] = {kRevStart, kRevDas, kRevHaus};
  EXPECT_FLOAT_EQ(this->reader_.LookupNGram(trigram, 3, &history, &order), -RevQ(15));
  EXPECT_EQ(order, 3);
  EXPECT_EQ(history, this->History(kRevDas, kRevHaus));
  // Only as deep as the trie goes.
  const uint32_t longer[] = {kRevKlein, kRevIst, kRevStart, kRevDas, kRevHaus};
  EXPECT_FLOAT_EQ(this->reader_.LookupNGram(longer, 5, nullptr, &order), -RevQ(15));
  EXPECT_EQ(order, 3);
  // "klein das" is not a context, so there is no backoff to pay for it: the score is the bigram's
  // 30 alone.
  const uint32_t backed_off[] = {kRevKlein, kRevDas, kRevHaus};
  EXPECT_FLOAT_EQ(this->reader_.LookupNGram(backed_off, 3, nullptr, &order), -RevQ(30));
  EXPECT_EQ(order, 2);
  const uint32_t unigram[] = {kRevIst};
  EXPECT_FLOAT_EQ(this->reader_.LookupNGram(unigram, 1, nullptr, &order), -RevQ(60));
  EXPECT_EQ(order, 1);
  // No word at all: the unknown word's score from no history, order 0.
  history = 7;
  EXPECT_FLOAT_EQ(this->reader_.LookupNGram(trigram, 0, &history, &order), -50.0f);
  EXPECT_EQ(history, 0u);
  EXPECT_EQ(order, 0);
}

// Moving to a shorter context adds the backoff of the one left behind. A word already offered is
// not offered again with its lower-order score.
TYPED_TEST(LoudsReverseNgramModelReaderTest, NextWordsComeFromTheLongestContextsFirst) {
  // Stale values, to show that the vectors are emptied even when nothing is offered.
  int count = -1;
  std::vector<uint32_t> ids = {9};
  std::vector<float> scores = {9};
  std::vector<int> orders = {9};
  const uint32_t start[] = {kRevStart};
  this->reader_.LookupNGramNextWordsContinuedBackoff(start, 0, 5, &count, &ids, &scores, &orders);
  EXPECT_EQ(count, 0) << "the unigrams are never offered";
  EXPECT_THAT(ids, IsEmpty());
  EXPECT_THAT(orders, IsEmpty());
  this->reader_.LookupNGramNextWordsContinuedBackoff(start, 1, 0, &count, &ids, &scores, &orders);
  EXPECT_EQ(count, 0);

  // "<s>" has three continuations; the best two are kept.
  this->reader_.LookupNGramNextWordsContinuedBackoff(start, 1, 2, &count, &ids, &scores, &orders);
  // Costs 20 and 25 stay and "ist" at 50 is dropped. The order of the kept words is left open,
  // hence the unordered matchers.
  EXPECT_EQ(count, 2);
  EXPECT_THAT(ids, UnorderedElementsAre(kRevDas, kRevHaus));
  EXPECT_THAT(scores, UnorderedElementsAre(-RevQ(20), -RevQ(25)));
  EXPECT_THAT(orders, ElementsAre(2, 2));

  // "<s> das": "haus" from the trigram, not again from "das haus".
  const uint32_t start_das[] = {kRevKlein, kRevStart, kRevDas};
  this->reader_.LookupNGramNextWordsContinuedBackoff(start_das, 3, 5, &count, &ids, &scores,
                                                     &orders);
  // Through the bigram "haus" would cost 5 + 30 = 35; the trigram's 15 is the score that must
  // remain.
  EXPECT_EQ(count, 1);
  EXPECT_THAT(ids, ElementsAre(kRevHaus));
  EXPECT_THAT(scores, ElementsAre(-RevQ(15)));
  EXPECT_THAT(orders, ElementsAre(3));
  // "<s> haus" has no trigram: its backoff cost, then the bigram "haus ist".
  const uint32_t start_haus[] = {kRevStart, kRevHaus};
  this->reader_.LookupNGramNextWordsContinuedBackoff(start_haus, 2, 5, &count, &ids, &scores,
                                                     &orders);
  EXPECT_THAT(ids, ElementsAre(kRevIst));
  EXPECT_THAT(scores, ElementsAre(-RevQ(3) - RevQ(40)));
  EXPECT_THAT(orders, ElementsAre(2));
  // A most recent word without a context node: nothing.
  const uint32_t none[] = {kRevStart, 1000u};
  // With 8-bit labels 1000 is cut to 232, which is no context label in this model either.
  this->reader_.LookupNGramNextWordsContinuedBackoff(none, 2, 5, &count, &ids, &scores, &orders);
  EXPECT_EQ(count, 0);
}

// The penalty is a negative number added to the unknown word's own unigram score. A spec that sets
// none gives -14 here.
TYPED_TEST(LoudsReverseNgramModelReaderTest, TheUnknownWordAlwaysGainsThePenalty) {
  EXPECT_FLOAT_EQ(this->reader_.Lookup(0, kRevUnk, nullptr, nullptr), -RevQ(30) - 14.0f);
  LoudsNgramModelSpec spec = ReverseTrigramSpec();
  spec.unk_penalty = -3.5f;
  TypeParam reader;
  ASSERT_TRUE(
      this->Load(tolva_testing::MakeLoudsReverseNgramModel(spec, this->Width()), &reader).ok());
  EXPECT_FLOAT_EQ(reader.Lookup(0, kRevUnk, nullptr, nullptr), -RevQ(30) - 3.5f);
  const uint32_t unk_after_start[] = {kRevStart, kRevUnk};
  // The penalty comes on top of a backoff too: codes 2 for leaving "<s>" and 30 for the unigram,
  // then 3.5.
  EXPECT_FLOAT_EQ(reader.LookupNGram(unk_after_start, 2, nullptr, nullptr),
                  -RevQ(kRevStart + 2) - RevQ(30) - 3.5f);
  EXPECT_FLOAT_EQ(reader.Lookup(0, kRevHaus, nullptr, nullptr), -RevQ(50));
}

TYPED_TEST(LoudsReverseNgramModelReaderTest, IdsAndUnsupportedCallsAnswerAsTheInterfaceSays) {
  const TypeParam& r = this->reader_;
  EXPECT_EQ(r.MaxTermID(), kRevKlein);
  EXPECT_EQ(r.VocSize(), kRevKlein + 1);
  EXPECT_EQ(r.SentenceEndID(), kRevEnd);
  EXPECT_EQ(r.StringPiece2WordID("haus"), kRevHaus);
  EXPECT_EQ(r.WordID2String(kRevIst), "ist");
  EXPECT_FALSE(r.IsValidWordId(kRevNone));
  EXPECT_TRUE(r.IsValidWordId(kRevDas));
  EXPECT_EQ(r.StoredMaxOrder(), 3);
  // Capture must start before the unsupported calls; the list at the end fixes their messages and
  // their order.
  LogCapture log;
  uint64_t history = 5;
  EXPECT_FALSE(r.FindHistory(history, nullptr, nullptr));
  const uint32_t words[] = {kRevDas};
  EXPECT_EQ(r.GetHistoryFromNGram(words, 1), 0u);
  this->reader_.SetMaxOrder(2);
  EXPECT_EQ(r.UsedMaxOrder(), 3);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("FindHistory is not implemented.",
                          "GetHistoryFromNGram is not implemented.",
                          "SetMaxOrder is not implemented."));
}

// Each damage breaks the agreement between parts, and the load must answer with an internal error
// that carries the reader's prefix.
TYPED_TEST(LoudsReverseNgramModelReaderTest, PartsThatDoNotFitFailTheLoad) {
  struct Damage {
    const char* name;
    void (*apply)(LoudsReverseNgramModelParts*);
  };
  const Damage damages[] = {
      {"a backoff cost missing", [](LoudsReverseNgramModelParts* p) { p->backoff_costs.pop_back(); }},
      {"a backoff cost too many", [](LoudsReverseNgramModelParts* p) { p->backoff_costs += 'x'; }},
      {"a node count missing",
       [](LoudsReverseNgramModelParts* p) { p->last_word_counts.pop_back(); }},
      {"counts beyond the last words",
       [](LoudsReverseNgramModelParts* p) { p->last_word_counts[0] += 1000; }},
      {"an n-gram cost missing", [](LoudsReverseNgramModelParts* p) { p->ngram_costs.pop_back(); }},
      {"a trie without nodes",
       [](LoudsReverseNgramModelParts* p) {
         p->labels.clear();
         // One 0 bit means zero nodes, while the single 1 bit still counts as a child, which
         // LoudsTrie::Load refuses.
         p->louds_bits = {true, false};
       }},
  };
  for (const Damage& d : damages) {
    // A fresh copy for each case, so that damages do not add up and hide one another.
    LoudsReverseNgramModelParts parts = this->parts_;
    d.apply(&parts);
    TypeParam reader;
    const absl::Status status = this->Load(this->Write(parts), &reader);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal) << d.name;
    EXPECT_THAT(std::string(status.message()),
                StartsWith("[LoudsReverseNgramModelReader] "))
        << d.name;
  }
  // Every cut of a good model fails with the reader's own error.
  const std::string good = this->Write(this->parts_);
  // Items are 8-aligned, so steps of 8 reach the boundaries where a whole part is absent. Cut 0 is
  // the empty image, and the full size is left out.
  for (size_t cut = 0; cut < good.size(); cut += 8) {
    TypeParam reader;
    const absl::Status status = this->Load(good.substr(0, cut), &reader);
    EXPECT_THAT(std::string(status.message()),
                StartsWith("[LoudsReverseNgramModelReader] "))
        << cut;
  }
}

// The factory name comes from LMType() of an unloaded reader. The dynamic_cast shows that the
// factory built this reader type, which the static_cast further down relies on.
TYPED_TEST(LoudsReverseNgramModelReaderTest, RegisteredByNameAndAliasAndReadsFiles) {
  const std::string alias = TypeParam().LMType();
  std::unique_ptr<DataModelInterface> model(DataModelFactory::CreateByTypeName(alias));
  ASSERT_NE(dynamic_cast<TypeParam*>(model.get()), nullptr) << alias;
  tolva_testing::ScratchDir dir;
  const std::string path = dir.Write("model.bin", this->Write(this->parts_));
  ASSERT_TRUE(model->LoadFromFile(path, "").ok());
  EXPECT_FLOAT_EQ(static_cast<TypeParam*>(model.get())->Lookup(0, kRevKlein, nullptr, nullptr),
                  -4.0f);
  const absl::Status missing = model->LoadFromFile(dir.Path("absent.bin"), "");
  EXPECT_EQ(missing.message(), "[LoudsReverseNgramModelReader] Create memory chunk failed.");
}

TYPED_TEST(LoudsReverseNgramModelReaderTest, ThreadsShareOneReader) {
  const uint32_t sentence[] = {kRevStart, kRevDas, kRevHaus, kRevIst, kRevKlein};
  // The history is local to each call, so the threads share just the reader and the constant
  // sentence.
  const auto score_sentence = [this, &sentence] {
    uint64_t history = this->reader_.SentenceStartHistory();
    float total = 0;
    for (int i = 1; i < 5; ++i) total += this->reader_.Lookup(history, sentence[i], &history, nullptr);
    return total;
  };
  const float expected = score_sentence();
  std::vector<std::thread> threads;
  // Sized before the threads start: each writes its own slot and nothing reallocates.
  std::vector<float> totals(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop changes it while threads run. The rest is captured by reference
    // and stays alive until the joins.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) totals[t] = score_sentence();
    });
  }
  for (std::thread& t : threads) t.join();
  // The same additions in the same order must give exactly the same float, so no tolerance is
  // used.
  EXPECT_THAT(totals, testing::Each(expected));
  // The codes add up to 61, about 4.78, and klein's 4.0 brings the total to about -8.78.
  EXPECT_FLOAT_EQ(expected, -RevQ(20) - RevQ(15) - RevQ(12) - RevQ(7) - RevQ(7) - 4.0f);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
