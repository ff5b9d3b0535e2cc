/*
 * Checks the forward LOUDS n-gram readers against a hand-made trigram model small enough to work
 * out each score by hand. The typed suite builds that model from TrigramSpec, writes it with the
 * label width of the reader under test and loads it before each test. Expected scores come from Q
 * and the spec's cost codes, expected histories from the node numbers in parts_. Later tests load
 * altered, cut or damaged copies into fresh readers to pin the error messages. A last, untyped
 * test covers creation through the model factory.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_ngram_model_reader.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_models/louds_ngram_model_writer.h"

namespace i18n_input::engine::hmm {
namespace louds_ngram_model_reader_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::LoudsLabels;
using ::tolva_testing::LoudsNgramModelParts;
using ::tolva_testing::LoudsNgramModelSpec;
using ::tolva_testing::LoudsNodeOf;

// The value the reader gives for an id that was not set, and also the largest 32-bit id.
constexpr uint32_t kNoId = 0xFFFFFFFFu;
// Word ids of the test vocabulary.
constexpr uint32_t kStart = 0, kEnd = 1, kUnk = 2, kDas = 3, kHaus = 4, kIst = 5, kKlein = 6;
// One past the last word, so it is set in the model and yet not a valid word id.
constexpr uint32_t kNone = 7;

// A stored cost decoded as the default quantizer does: 256 levels over 0-20.
float Q(int code) { return 20.0f / 255.0f * static_cast<float>(code); }

// Unigram w costs 10 (w + 1) with backoff w + 2; bigrams and trigrams as
// listed.
LoudsNgramModelSpec TrigramSpec() {
  LoudsNgramModelSpec spec;
  spec.words = {"<s>", "</s>", "<unk>", "das", "haus", "ist", "klein"};
  spec.sentence_start_id = kStart;
  spec.sentence_end_id = kEnd;
  spec.unk_id = kUnk;
  spec.none_id = kNone;
  // For example "das", id 3, gets cost code 40 and backoff code 5, and "haus", id 4, gets 50 and
  // 6.
  for (uint32_t w = 0; w <= kKlein; ++w) {
    spec.ngrams.push_back({{w}, static_cast<uint8_t>(10 * (w + 1)), static_cast<uint8_t>(w + 2)});
  }
  // "das ist" is left out on purpose of the look-ups below: from "das", "ist" can be reached only
  // by backing off.
  spec.ngrams.push_back({{kStart, kDas}, 20, 5});
  spec.ngrams.push_back({{kStart, kHaus}, 25, 3});
  spec.ngrams.push_back({{kStart, kIst}, 50, 1});
  spec.ngrams.push_back({{kDas, kHaus}, 30, 6});
  spec.ngrams.push_back({{kHaus, kIst}, 40, 7});
  // Both trigrams have their last two words stored as a bigram, so the history after each is a
  // bigram node. They carry no backoff code, being of the top order.
  spec.ngrams.push_back({{kStart, kDas, kHaus}, 15});
  spec.ngrams.push_back({{kDas, kHaus, kIst}, 12});
  return spec;
}

template <typename Reader>
class LoudsNgramModelReaderTest : public testing::Test {
 protected:
  // Ties the reader type to the label width its file must be written with; a type that is neither
  // the 8-bit nor the 16-bit reader gets the compact labels.
  static constexpr LoudsLabels Width() {
    if constexpr (std::is_same_v<Reader, Louds8NgramModelReader>) return LoudsLabels::k8;
    if constexpr (std::is_same_v<Reader, Louds16NgramModelReader>) return LoudsLabels::k16;
    return LoudsLabels::kCompact;
  }

  void SetUp() override {
    // The parts are kept beside the reader, since Node looks up expected histories in them and the
    // damage test copies them.
    parts_ = tolva_testing::BuildLoudsNgramModel(TrigramSpec());
    ASSERT_TRUE(Load(Write(parts_), &reader_).ok());
  }

  std::string Write(const LoudsNgramModelParts& parts) const {
    return tolva_testing::WriteLoudsNgramModel(parts, Width());
  }
  // A successful load must also report that it consumed the whole model, which shows that no
  // trailing part was skipped.
  static absl::Status Load(const std::string& bytes, Reader* reader) {
    absl::StatusOr<uint64_t> consumed = reader->LoadFromMemoryChunk(ChunkOf(bytes), "");
    if (consumed.ok()) EXPECT_EQ(*consumed, bytes.size());
    return consumed.status();
  }
  // Gives the node the reader should return as history. The root is node 0, so the check for a
  // positive number also catches an n-gram missing from the model.
  uint64_t Node(const std::vector<uint32_t>& ngram) const {
    const int node = LoudsNodeOf(parts_, ngram);
    EXPECT_GT(node, 0);
    return static_cast<uint64_t>(node);
  }

  LoudsNgramModelParts parts_;
  Reader reader_;
};

using Readers =
    testing::Types<Louds8NgramModelReader, Louds16NgramModelReader, CompactLoudsNgramModelReader>;
TYPED_TEST_SUITE(LoudsNgramModelReaderTest, Readers);

TYPED_TEST(LoudsNgramModelReaderTest, UnigramsFromTheEmptyHistoryAreNodesWPlusOne) {
  for (uint32_t w = 0; w <= kKlein; ++w) {
    // A starting value that no look-up here returns, so a history left unwritten would show.
    uint64_t history = 99;
    // For "das", id 3, the score is -Q(40) and the history is node 4.
    EXPECT_FLOAT_EQ(this->reader_.Lookup(0, w, &history, nullptr), -Q(10 * (w + 1))) << w;
    EXPECT_EQ(history, w + 1);
  }
}

TYPED_TEST(LoudsNgramModelReaderTest, WordsBeyondTheVocabularyScoreTheBackoffsMinusFifty) {
  // The first id past the vocabulary, one far beyond, and the largest: for kNoId, w + 1 would wrap
  // to 0, the root.
  for (uint32_t w : {kKlein + 1, 1000u, kNoId}) {
    uint64_t history = 99;
    EXPECT_FLOAT_EQ(this->reader_.Lookup(0, w, &history, nullptr), -50.0f) << w;
    EXPECT_EQ(history, 0u);
    // From "das haus": its backoff, then that of "haus".
    history = 99;
    // Both backoff codes happen to be 6, that of "das haus" and that of "haus" (4 + 2), so the
    // score is -2 Q(6) - 50.
    EXPECT_FLOAT_EQ(this->reader_.Lookup(this->Node({kDas, kHaus}), w, &history, nullptr),
                    -Q(6) - Q(kHaus + 2) - 50.0f)
        << w;
    EXPECT_EQ(history, 0u);
  }
}

TYPED_TEST(LoudsNgramModelReaderTest, HistoriesFollowTheTrieAndBackOff) {
  uint64_t history = this->reader_.SentenceStartHistory();
  // The sentence start is an ordinary unigram history: word 0, hence node 1.
  EXPECT_EQ(history, kStart + 1);
  float total = this->reader_.Lookup(history, kDas, &history, nullptr);
  // The bigram "<s> das" is stored, so its cost stands alone, without a backoff cost.
  EXPECT_FLOAT_EQ(total, -Q(20));
  EXPECT_EQ(history, this->Node({kStart, kDas}));
  // The trigram is of the top order: its backoff node stands as history.
  EXPECT_FLOAT_EQ(this->reader_.Lookup(history, kHaus, &history, nullptr), -Q(15));
  EXPECT_EQ(history, this->Node({kDas, kHaus}));
  // Scored by the trigram "das haus ist", which is reachable only because the previous step left
  // the bigram "das haus" as its history.
  EXPECT_FLOAT_EQ(this->reader_.Lookup(history, kIst, &history, nullptr), -Q(12));
  EXPECT_EQ(history, this->Node({kHaus, kIst}));
  // "haus ist klein": back off twice to the unigram.
  EXPECT_FLOAT_EQ(this->reader_.Lookup(history, kKlein, &history, nullptr),
                  -Q(7) - Q(kIst + 2) - Q(70));
  // Even after a bigram history, a word found only as a unigram leaves just its own node: 6 + 1 =
  // 7.
  EXPECT_EQ(history, kKlein + 1);
  // "<s> das ist": back off to "das", then to the unigram.
  EXPECT_FLOAT_EQ(this->reader_.Lookup(this->Node({kStart, kDas}), kIst, &history, nullptr),
                  -Q(5) - Q(kDas + 2) - Q(60));
  // The charges were 5 for "<s> das", 3 + 2 = 5 for "das" and 60 for the unigram "ist".
  EXPECT_EQ(history, kIst + 1);
}

TYPED_TEST(LoudsNgramModelReaderTest, LookupNGramKeepsOnlyTheLastMaxOrderWords) {
  uint64_t history = 0;
  // The last word is the one scored; those before it form the context.
  const uint32_t trigram[] = {kStart, kDas, kHaus};
  EXPECT_FLOAT_EQ(this->reader_.LookupNGram(trigram, 3, &history, nullptr), -Q(15));
  EXPECT_EQ(history, this->Node({kDas, kHaus}));
  // With a highest order of 3, "klein ist" falls away and the rest scores like the plain trigram.
  const uint32_t longer[] = {kKlein, kIst, kStart, kDas, kHaus};
  EXPECT_FLOAT_EQ(this->reader_.LookupNGram(longer, 5, &history, nullptr), -Q(15));
  // The context's own backoff costs are not counted.
  const uint32_t backed_off[] = {kKlein, kDas, kHaus};
  EXPECT_FLOAT_EQ(this->reader_.LookupNGram(backed_off, 3, &history, nullptr), -Q(30));
  const uint32_t unigram[] = {kIst};
  // Both outputs are optional: null is accepted for the history and for the order.
  EXPECT_FLOAT_EQ(this->reader_.LookupNGram(unigram, 1, nullptr, nullptr), -Q(60));
  // No word at all: the unknown word's score from no history; the order is
  // not written.
  history = 7;
  int order = 9;
  EXPECT_FLOAT_EQ(this->reader_.LookupNGram(trigram, 0, &history, &order), -50.0f);
  EXPECT_EQ(history, 0u);
  EXPECT_EQ(order, 9);
}

TYPED_TEST(LoudsNgramModelReaderTest, NextWordsComeFromTheLongestContextsFirst) {
  int count = -1;
  // The lists start with a stale entry each, to show which ones a call clears.
  std::vector<uint32_t> ids = {9};
  std::vector<float> scores = {9};
  std::vector<int> orders = {9};
  const uint32_t start[] = {kStart};
  // Asking for no words still empties the result lists.
  this->reader_.LookupNGramNextWordsContinuedBackoff(start, 1, 0, &count, &ids, &scores, &orders);
  EXPECT_EQ(count, 0);
  EXPECT_THAT(ids, IsEmpty());
  this->reader_.LookupNGramNextWordsContinuedBackoff(start, 0, 5, &count, &ids, &scores, &orders);
  EXPECT_EQ(count, 0) << "the root's unigrams are never offered";

  // "<s>" has three continuations; the best two are kept.
  this->reader_.LookupNGramNextWordsContinuedBackoff(start, 1, 2, &count, &ids, &scores, &orders);
  // "ist" with code 50 is the costliest of the three and drops out.
  EXPECT_EQ(count, 2);
  EXPECT_THAT(ids, UnorderedElementsAre(kDas, kHaus));
  EXPECT_THAT(scores, UnorderedElementsAre(-Q(20), -Q(25)));
  EXPECT_THAT(orders, ElementsAre(9)) << "orders are left alone";

  // "<s> das": "haus" from the trigram; the bigram "das haus" is not offered
  // again; then nothing more above the root.
  const uint32_t start_das[] = {kKlein, kStart, kDas};
  this->reader_.LookupNGramNextWordsContinuedBackoff(start_das, 3, 5, &count, &ids, &scores,
                                                     &orders);
  EXPECT_EQ(count, 1);
  EXPECT_THAT(ids, ElementsAre(kHaus));
  EXPECT_THAT(scores, ElementsAre(-Q(15)));
  const uint32_t das_haus[] = {kDas, kHaus};
  // "ist" follows both "das haus" and "haus"; the trigram's code 12 must win over the bigram's 40.
  this->reader_.LookupNGramNextWordsContinuedBackoff(das_haus, 2, 5, &count, &ids, &scores,
                                                     &orders);
  EXPECT_THAT(ids, ElementsAre(kIst));
  EXPECT_THAT(scores, ElementsAre(-Q(12)));
  // "das ist" has no node: the walk backs off to "ist", which has no
  // continuation, and then reaches the root.
  const uint32_t ist[] = {kDas, kIst};
  this->reader_.LookupNGramNextWordsContinuedBackoff(ist, 2, 5, &count, &ids, &scores, &orders);
  EXPECT_EQ(count, 0);
}

// The next-word collection is scratch kept per thread: threads asking for
// the next words of different contexts at once each get their own answer,
// and so does every call after one that kept more words.
TYPED_TEST(LoudsNgramModelReaderTest, NextWordsServeSeveralThreadsAtOnce) {
  struct Case {
    std::vector<uint32_t> context;
    int k;
    // A multiset, because the order of the returned words is not part of what is checked.
    std::multiset<std::pair<uint32_t, float>> expected;
  };
  // The same context appears with k = 5 and then k = 1, so words kept by the larger call would
  // show up in the smaller one's answer.
  const std::vector<Case> cases = {
      {{kStart}, 5, {{kDas, -Q(20)}, {kHaus, -Q(25)}, {kIst, -Q(50)}}},
      {{kStart}, 1, {{kDas, -Q(20)}}},
      {{kStart, kDas}, 5, {{kHaus, -Q(15)}}},
      {{kDas, kHaus}, 5, {{kIst, -Q(12)}}},
      {{kDas, kIst}, 5, {}},
  };
  const auto next_words = [this](const Case& c) {
    int count = -1;
    std::vector<uint32_t> ids;
    std::vector<float> scores;
    this->reader_.LookupNGramNextWordsContinuedBackoff(
        c.context.data(), static_cast<int>(c.context.size()), c.k, &count, &ids, &scores, nullptr);
    std::multiset<std::pair<uint32_t, float>> got;
    // Stops at the shorter list, so lists of unequal length cause no read past the end; the count
    // check below then compares against the pairs formed.
    for (size_t i = 0; i < ids.size() && i < scores.size(); ++i) got.emplace(ids[i], scores[i]);
    EXPECT_EQ(count, static_cast<int>(got.size()));
    return got;
  };
  // One pass on a single thread first, so a plain wrong answer is told apart from one caused by
  // threads overlapping.
  for (const Case& c : cases) EXPECT_EQ(next_words(c), c.expected) << c.context.size() << c.k;

  // One counter per thread: each thread writes only its own element, so no lock is needed.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Each thread starts at another case, so that the threads' calls
        // overlap with different contexts.
        const Case& c = cases[(static_cast<size_t>(t) + static_cast<size_t>(i)) % cases.size()];
        // Scores are compared as exact floats here, so Q has to round just as the reader's
        // decoding does.
        if (next_words(c) != c.expected) ++mismatches[t];
      }
    });
  }
  // All threads must be finished before the counters are read, and before the locals they refer to
  // go away.
  for (std::thread& t : threads) t.join();
  EXPECT_THAT(mismatches, testing::Each(0));
}

TYPED_TEST(LoudsNgramModelReaderTest, TheUnknownWordPenaltyIsAddedOnlyWhenAsked) {
  // The fixture's model does not ask for the penalty, so the unknown word costs its unigram code
  // 30 alone.
  EXPECT_FLOAT_EQ(this->reader_.Lookup(0, kUnk, nullptr, nullptr), -Q(30));
  LoudsNgramModelSpec spec = TrigramSpec();
  spec.apply_unk_penalty = true;
  TypeParam with_default;
  ASSERT_TRUE(this->Load(tolva_testing::MakeLoudsNgramModel(spec, this->Width()), &with_default)
                  .ok());
  // Without a penalty of its own the model gets the default of -14.
  EXPECT_FLOAT_EQ(with_default.Lookup(0, kUnk, nullptr, nullptr), -Q(30) - 14.0f);
  // The word after the unknown one, "das", keeps its plain cost, so the penalty is tied to that
  // single id.
  EXPECT_FLOAT_EQ(with_default.Lookup(0, kUnk + 1, nullptr, nullptr), -Q(40));
  // The penalty is a negative number that is added to the score, not a cost that is subtracted.
  spec.unk_penalty = -3.0f;
  TypeParam with_own;
  ASSERT_TRUE(this->Load(tolva_testing::MakeLoudsNgramModel(spec, this->Width()), &with_own).ok());
  EXPECT_FLOAT_EQ(with_own.Lookup(0, kUnk, nullptr, nullptr), -Q(30) - 3.0f);
}

TYPED_TEST(LoudsNgramModelReaderTest, IdsAndSpellingsComeFromTheWordIdTable) {
  const TypeParam& r = this->reader_;
  EXPECT_EQ(r.MaxTermID(), kKlein);
  EXPECT_EQ(r.VocSize(), kKlein + 1);
  EXPECT_EQ(r.SentenceStartID(), kStart);
  EXPECT_EQ(r.SentenceEndID(), kEnd);
  EXPECT_EQ(r.UnkID(), kUnk);
  EXPECT_EQ(r.NoneID(), kNone);
  // This id is not set in TrigramSpec.
  EXPECT_EQ(r.UnkNotInTestvocID(), kNoId);
  EXPECT_EQ(r.StoredMaxOrder(), 3);
  EXPECT_EQ(r.NullHistory(), 0u);
  EXPECT_EQ(r.String2WordID("haus"), kHaus);
  // A spelling outside the vocabulary maps to the unknown word.
  EXPECT_EQ(r.StringPiece2WordID("gross"), kUnk);
  EXPECT_EQ(r.WordID2String(kIst), "ist");
  EXPECT_EQ(r.WordID2String(kStart), "") << "special ids have no spelling";
  EXPECT_TRUE(r.IsHistorySupported());
  EXPECT_TRUE(r.has_lookup_nextwords());
  EXPECT_TRUE(r.IsValidWordId(kKlein));
  EXPECT_FALSE(r.IsValidWordId(kNone));

  // A reader that was never loaded has kNoId as its highest id, so even id 7 passes as valid. The
  // validity check says something about a word only after a load.
  TypeParam empty;
  EXPECT_EQ(empty.MaxTermID(), kNoId);
  EXPECT_EQ(empty.VocSize(), 0u);
  EXPECT_EQ(empty.SentenceStartID(), kNoId);
  EXPECT_TRUE(empty.IsValidWordId(kNone));
}

// Cuts the file at each length from 0 to one byte short. The set must hold exactly the six
// messages below, so each reading step is reached by some cut and no cut fails in another way.
TYPED_TEST(LoudsNgramModelReaderTest, EveryTruncationFailsWithItsStep) {
  const std::string bytes = this->Write(this->parts_);
  std::set<std::string> messages;
  for (size_t size = 0; size < bytes.size(); ++size) {
    TypeParam reader;
    const absl::Status status = this->Load(bytes.substr(0, size), &reader);
    ASSERT_FALSE(status.ok()) << size;
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
    messages.insert(std::string(status.message()));
  }
  EXPECT_THAT(messages, UnorderedElementsAre(
                            "[LoudsNgramModelReader] Can't read meta data string.",
                            "[LoudsNgramModelReader] Failed to read ngram score chunk.",
                            "[LoudsNgramModelReader] Failed to read backoff score chunk.",
                            "[LoudsNgramModelReader] Failed to read louds trie.",
                            "[LoudsNgramModelReader] Failed to read backoff node table.",
                            "[LoudsNgramModelReader] Failed to read word id table."));
  TypeParam reader;
  // Replaces the first eight bytes and keeps the rest, so the metadata can be read but not parsed.
  // The explicit length 8 is needed because the literal contains zero bytes.
  EXPECT_EQ(this->Load(std::string("\x01\0\0\0\xff\0\0\0", 8) + bytes.substr(8), &reader),
            absl::InternalError("[LoudsNgramModelReader] Parse meta data failed."));
}

// Model files are package data: parts that do not fit one another would
// make look-ups read past them or back off forever.
TYPED_TEST(LoudsNgramModelReaderTest, PartsThatDoNotFitAreRefused) {
  // There is one label per trie node, the root included.
  const size_t nodes = this->parts_.labels.size();
  const int last = this->parts_.metadata.last_backoff_node();
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture; the node count is handed in
    // instead.
    void (*damage)(LoudsNgramModelParts*, size_t nodes);
    const char* message;
  };
  const Case cases[] = {
      {"one cost short", [](LoudsNgramModelParts* p, size_t) { p->ngram_costs.pop_back(); },
       "ngram scores for"},
      {"one backoff cost short",
       [](LoudsNgramModelParts* p, size_t) { p->backoff_costs.pop_back(); },
       "backoff scores up to last_backoff_node"},
      {"the last backoff node past the nodes",
       [](LoudsNgramModelParts* p, size_t n) {
         // The node number n is one past the last node. The backoff costs grow to n + 1 entries to
         // match it, so that the check of their count passes and the one on the node number is
         // what fails.
         p->metadata.set_last_backoff_node(static_cast<int>(n));
         p->backoff_costs.resize(n + 1);
       },
       "is not below the"},
      {"a backoff table one too long",
       [](LoudsNgramModelParts* p, size_t) { p->backoff_nodes.push_back(0); },
       "entries for"},
      {"a backoff table one too short",
       [](LoudsNgramModelParts* p, size_t) { p->backoff_nodes.pop_back(); }, "entries for"},
      {"a backoff node past the nodes",
       [](LoudsNgramModelParts* p, size_t n) { p->backoff_nodes[3] = static_cast<uint32_t>(n); },
       "past the"},
      {"a node backing off to itself",
       [](LoudsNgramModelParts* p, size_t) { p->backoff_nodes[9] = 9; }, "not an earlier node"},
      {"a vocabulary beyond the unigrams",
       [](LoudsNgramModelParts* p, size_t n) {
         // Word n - 1 would need unigram node n, which the trie does not have. Only the word table
         // is exchanged; the other parts stay as they were.
         LoudsNgramModelSpec bigger = TrigramSpec();
         bigger.max_term_id = static_cast<uint32_t>(n) - 1;
         p->word_id_table = tolva_testing::BuildLoudsNgramModel(bigger).word_id_table;
       },
       "has no unigram"},
  };
  // One case edits backoff entry 9, a node past the unigrams' 1 to 7; this makes sure that it
  // exists and has a backoff cost.
  ASSERT_GT(last, 9);
  for (const Case& c : cases) {
    // Each case damages its own copy, so exactly one thing is wrong at a time.
    LoudsNgramModelParts damaged = this->parts_;
    c.damage(&damaged, nodes);
    TypeParam reader;
    const absl::Status status = this->Load(this->Write(damaged), &reader);
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal) << c.name;
    EXPECT_THAT(status.message(), HasSubstr("[LoudsNgramModelReader] ")) << c.name;
    EXPECT_THAT(status.message(), HasSubstr(c.message)) << c.name;
    // A refused model must not leave its trie behind in the reader.
    EXPECT_EQ(reader.trie(), nullptr) << c.name;
  }
}

TYPED_TEST(LoudsNgramModelReaderTest, LoadsFromAFile) {
  tolva_testing::ScratchDir dir;
  TypeParam reader;
  EXPECT_TRUE(reader.LoadFromFile(dir.Write("lm.bin", this->Write(this->parts_)), "").ok());
  // A unigram score shows that the file's contents arrived, not just that loading reported
  // success.
  EXPECT_FLOAT_EQ(reader.Lookup(0, kIst, nullptr, nullptr), -Q(60));
  TypeParam missing;
  EXPECT_EQ(missing.LoadFromFile(dir.Path("none.bin"), ""),
            absl::InternalError("[LoudsNgramModelReader] Create memory chunk failed."));
}

TEST(LoudsNgramModelReadersTest, EachWidthIsCreatedByNameOrAliasWithItsType) {
  struct Case {
    const char* name;
    const char* alias;
  };
  for (const Case& c : {Case{"Louds8NgramModelReader", "Louds8NgramModel"},
                        Case{"Louds16NgramModelReader", "Louds16NgramModel"},
                        Case{"CompactLoudsNgramModelReader", "CompactLoudsNgramModel"}}) {
    // The factory returns a raw pointer, which the test takes ownership of.
    std::unique_ptr<DataModelInterface> by_name(DataModelFactory::CreateByTypeName(c.name));
    std::unique_ptr<DataModelInterface> by_alias(DataModelFactory::CreateByTypeName(c.alias));
    ASSERT_NE(by_name, nullptr) << c.name;
    ASSERT_NE(by_alias, nullptr) << c.alias;
    // typeid on the dereferenced pointers compares the types of the created objects, not the
    // interface type.
    EXPECT_EQ(typeid(*by_name), typeid(*by_alias));
    LanguageModelReaderBase* lm = LanguageModelReaderBase::AsLanguageModel(by_alias.get());
    ASSERT_NE(lm, nullptr);
    // The type name a reader reports is the alias, without "Reader", even though the class is
    // registered under the longer name too.
    EXPECT_EQ(lm->LMType(), c.alias);
  }
}

}  // namespace louds_ngram_model_reader_test
}  // namespace i18n_input::engine::hmm
