/*
 * Checks the breadth-first look-up from enrolled dictionary images to the entries read back:
 * folding, ranking, path choice, categories, resets and pruners. The fixture enrolls images under
 * ids, lists the ids in a setting and refreshes the model, in that order. Tests then add lattice
 * edges, prepare a position and compare words, scores, spans and packed ids. The order of ids
 * given to the fixture sets the dictionary indexes that the tests find in the low 8 bits of entry
 * ids.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/generation/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace i18n_input::engine::hmm {
namespace generation_model_bfs_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using EntryData = GenerationModelInterface::EntryData;
using Options = GenerationModelInterface::BFSIteratorOptions;

const std::string kEngine = "bfs";
const std::string kUser = "default_user";

// One static dictionary pair: the key and word, with the quantized costs
// of the key and of the word.
struct BfsPair {
  std::string key;
  std::string word;
  uint8_t key_cost = 0;
  // A cost byte c reads back as the score -20 * c / 255, so 51 gives -4 and 0 gives 0.
  uint8_t word_cost = 0;
};

// Builds a dictionary and returns its persisted bytes. The category defaults to -1, which accepts
// inputs of every category.
std::string BfsStaticImage(const std::vector<BfsPair>& pairs, bool full_words = true,
                           int category = -1) {
  std::vector<DictionaryBuilderInterface::Entry> entries;
  for (const BfsPair& p : pairs) {
    entries.emplace_back(p.key, p.word, tolva_testing::ChunkOf(std::string(1, p.key_cost)),
                         tolva_testing::ChunkOf(std::string(1, p.word_cost)));
  }
  DictionaryBuilderInterface::Options options;
  options.key_options.trie_type_name = "MarisaTrie";
  options.value_options.trie_type_name = "MarisaTrie";
  options.values_are_full_words = full_words;
  options.supported_token_category = category;
  StaticDictionaryBuilder builder;
  std::unique_ptr<DictionaryInterface> dict(builder.Build(options, &entries));
  EXPECT_NE(dict, nullptr);
  // EXPECT_NE doesn't stop the function, so a failed build returns an empty string and the null
  // pointer is not dereferenced.
  return dict == nullptr ? std::string() : tolva_testing::PersistedBytes(*dict);
}

// Every pair once; the costs come from the counts.
std::string BfsUserImage(const std::vector<BfsPair>& pairs) {
  DoubleTrieUserDictionary dict;
  EXPECT_TRUE(dict.Initialize(proto::LoadOption()));
  for (const BfsPair& p : pairs) {
    // The cost fields of the pair are not used here; each pair goes in with a count of 1.
    EXPECT_TRUE(dict.InsertOrUpdate(p.key, p.word, 1, false, false, false, 0));
  }
  return tolva_testing::PersistedBytes(dict);
}

// One lattice edge from `from` to `to` spelling `text`.
BFSIteratorInput Edge(uint32_t from, int32_t to, absl::string_view text, float weight = 0) {
  BFSIteratorInput input;
  input.from = from;
  input.to = to;
  input.text = text;
  input.weight = weight;
  // One unit whatever the text, so an edge spelling "ab" counts the same as one spelling "a".
  input.input_units = 1;
  return input;
}

// One entry as a caller sees it, copied out because the iterator moves on.
struct Seen {
  std::string word;
  EntryData data;
  lib::lattice::Range span;
};

class GenerationModelBfsTest : public testing::Test {
 protected:
  void EnrollStatic(const std::string& id, const std::vector<BfsPair>& pairs,
                    bool full_words = true, int category = -1) {
    ASSERT_TRUE(data_.EnrollData(
        id, DataInfo(proto::STATIC_DICTIONARY_DATA,
                     tolva_testing::ChunkOf(BfsStaticImage(pairs, full_words, category)))));
  }
  void EnrollUser(const std::string& id, const std::vector<BfsPair>& pairs) {
    ASSERT_TRUE(data_.EnrollData(
        id, DataInfo(proto::USER_DICTIONARY_DATA, tolva_testing::ChunkOf(BfsUserImage(pairs)))));
  }
  // System dictionaries unless the id starts with "user".
  void Use(const std::vector<std::string>& ids) {
    proto::DictionaryDataSetting setting;
    for (const std::string& id : ids) {
      proto::DictionaryDataSetting::Item* item = setting.add_item();
      item->set_data_id(id);
      // rfind with start 0 can match just at the front, so this is a prefix test: "user" passes
      // and "sys" doesn't.
      const bool user = id.rfind("user", 0) == 0;
      item->set_dictionary_type(user ? proto::DictionaryDataSetting::USER_DICTIONARY
                                     : proto::DictionaryDataSetting::SYSTEM_DICTIONARY);
      item->set_data_source_type(user ? proto::USER_DICTIONARY : proto::SYSTEM_DICTIONARY);
    }
    ASSERT_TRUE(settings_.EnrollSetting(kEngine, kUser, proto::DECODING_DICTIONARY_DATA_SETTING,
                                        setting.SerializeAsString()));
    // The model is constructed before anything is enrolled, so it sees the dictionaries only after
    // this refresh.
    model_.RefreshData();
    ASSERT_EQ(model_.GetDictionaryNumber(), static_cast<int>(ids.size()));
  }
  // Every entry prepared at `position`, with its word and the span of its
  // path.
  static std::vector<Seen> Prepare(GenerationModelInterface::BFSIterator* it, int position) {
    std::vector<Seen> seen;
    for (it->PrepareEntries(position); !it->Done(); it->Next()) {
      Seen s;
      EXPECT_TRUE(it->GetWord(&s.word));
      EXPECT_TRUE(it->GetEntryData(&s.data));
      std::vector<lib::lattice::EdgeStub> path;
      EXPECT_TRUE(it->GetReversedLatticeEdgePath(s.data.path_id, &path));
      // Counts one vertex for each edge of the path: two edges ending at 2 give [0, 2]. It holds
      // only while each edge joins neighbouring vertices.
      s.span = lib::lattice::Range(position - static_cast<int>(path.size()), position);
      seen.push_back(s);
    }
    return seen;
  }
  static std::vector<std::string> Words(const std::vector<Seen>& seen) {
    std::vector<std::string> words;
    for (const Seen& s : seen) words.push_back(s.word);
    return words;
  }

  // Declared before model_, which is constructed from pointers to both.
  DataManager data_;
  SettingManager settings_;
  GenerationModel model_{&data_, &settings_, kEngine, kUser,
                         proto::DECODING_DICTIONARY_DATA_SETTING};
};

TEST_F(GenerationModelBfsTest, OneWordOverOneSpanIsOneEntryOverTwoSpansTwo) {
  // The system dictionary and the user dictionary both spell W with "ab" over [0, 2]. The user
  // dictionary alone also spells it with "b" over [1, 2].
  EnrollStatic("sys", {{"ab", "W", 0, 5}});
  EnrollUser("user", {{"ab", "W"}, {"b", "W"}});
  Use({"sys", "user"});
  scoped_destroyable_ptr<GenerationModelInterface::BFSIterator> it(
      model_.GetBFSTokenIterator(Options()));
  it->Add(-1, Edge(0, 1, "a", -1));
  it->Add(-1, Edge(1, 2, "b", -2));
  const std::vector<Seen> seen = Prepare(it.get(), 2);
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.word, "W");
    const bool both = s.span == lib::lattice::Range(0, 2);
    SCOPED_TRACE(both ? "[0, 2]" : "[1, 2]");
    EXPECT_EQ(s.data.single_source, !both);
    // Source bit 2 stands for the system dictionary and 8 for the user dictionary; folding joins
    // them by OR.
    EXPECT_EQ(s.data.source_mask, both ? 2u | 8u : 8u);
    EXPECT_NE(s.data.user_score, EntryData::kInvalidScore);
    EXPECT_EQ(s.data.system_score != EntryData::kInvalidScore, both);
    // Edge weights add up along the path: -1 and -2 make -3 over both edges, while "b" alone has
    // -2.
    EXPECT_FLOAT_EQ(s.data.path_weight, both ? -3 : -2);
    EXPECT_TRUE(s.data.key_exact_match);
  }
  EXPECT_NE(seen[0].span, seen[1].span);
}

TEST_F(GenerationModelBfsTest, MaxEntryCountKeepsTheBestEntriesOfEveryDictionary) {
  // Word i costs i in the first dictionary and i + 0.5 steps in the second.
  std::vector<BfsPair> first;
  std::vector<BfsPair> second;
  for (int i = 0; i < 6; ++i) {
    first.push_back({"a", "f" + std::to_string(i), 0, static_cast<uint8_t>(20 * i)});
    second.push_back({"a", "s" + std::to_string(i), 0, static_cast<uint8_t>(20 * i + 10)});
  }
  EnrollStatic("first", first);
  EnrollStatic("second", second);
  Use({"first", "second"});
  // The word costs interleave as 0, 10, 20, 30 and so on, so the best-first order is f0, s0, f1.
  // Reading in list order would give f0, f1, f2 instead.
  const struct {
    int32_t max_entry_count;
    std::vector<std::string> words;
  } cases[] = {
      {3, {"f0", "s0", "f1"}},
      {1, {"f0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max_entry_count);
    Options options;
    options.max_entry_count = c.max_entry_count;
    scoped_destroyable_ptr<GenerationModelInterface::BFSIterator> it(
        model_.GetBFSTokenIterator(options));
    it->Add(-1, Edge(0, 1, "a"));
    EXPECT_EQ(Words(Prepare(it.get(), 1)), c.words);
    // Preparing again gives the same list.
    EXPECT_EQ(Words(Prepare(it.get(), 1)), c.words);
  }
  scoped_destroyable_ptr<GenerationModelInterface::BFSIterator> unbounded(
      model_.GetBFSTokenIterator(Options()));
  unbounded->Add(-1, Edge(0, 1, "a"));
  // Without a limit all six words of both dictionaries come back.
  EXPECT_EQ(Prepare(unbounded.get(), 1).size(), 12u);
}

TEST_F(GenerationModelBfsTest, EqualRankingScoresReadFullWordsFirst) {
  // The dictionary of partial words is listed first and has the same costs, so list order alone
  // would put "p" ahead. The limit of 1 shows which one the tie rule reads first.
  EnrollStatic("parts", {{"a", "p", 3, 7}}, /*full_words=*/false);
  EnrollStatic("words", {{"a", "w", 3, 7}});
  Use({"parts", "words"});
  Options options;
  options.max_entry_count = 1;
  scoped_destroyable_ptr<GenerationModelInterface::BFSIterator> it(
      model_.GetBFSTokenIterator(options));
  it->Add(-1, Edge(0, 1, "a"));
  const std::vector<Seen> seen = Prepare(it.get(), 1);
  ASSERT_THAT(Words(seen), ElementsAre("w"));
  // Index 1 is the second dictionary listed, "words".
  EXPECT_EQ(seen[0].data.entry_id & 255, 1u);
  EXPECT_TRUE(seen[0].data.full_word);
}

TEST_F(GenerationModelBfsTest, AnExactKeyTakesThePathWhateverItsWeight) {
  // Over a-x the first and third dictionaries hold only a longer key; the
  // second spells W exactly over the single edge ab.
  EnrollStatic("prefix", {{"axz", "W"}});
  EnrollStatic("exact", {{"ab", "W"}});
  EnrollStatic("later", {{"axy", "W"}});
  Use({"prefix", "exact", "later"});
  Options options;
  // Prefix look-up lets the path "ax" match the longer keys "axz" and "axy", though neither is
  // spelled to its end.
  options.lookup_type = DictionaryInterface::kPrefixMatch;
  scoped_destroyable_ptr<GenerationModelInterface::BFSIterator> it(
      model_.GetBFSTokenIterator(options));
  it->Add(-1, Edge(0, 1, "a", -1));
  it->Add(-1, Edge(1, 2, "x", -1));
  // The exact path weighs -5 against -1 - 1 = -2 for the prefix path, so a choice by weight alone
  // would go the other way.
  it->Add(-1, Edge(0, 2, "ab", -5));
  // Read without Prepare(), whose span counts one vertex per edge; the edge "ab" covers two.
  std::vector<EntryData> entries;
  for (it->PrepareEntries(2); !it->Done(); it->Next()) {
    EntryData data;
    ASSERT_TRUE(it->GetEntryData(&data));
    entries.push_back(data);
  }
  ASSERT_EQ(entries.size(), 1u);
  const EntryData& entry = entries[0];
  EXPECT_TRUE(entry.key_exact_match);
  EXPECT_FLOAT_EQ(entry.path_weight, -5);
  // The path comes from item 1, while the entry id checked below still names dictionary 0: path
  // and word are chosen separately.
  EXPECT_EQ(entry.path_id & 255, 1u);
  EXPECT_FALSE(entry.single_source);
  // Equal value scores: the first system dictionary's entry stays.
  EXPECT_EQ(entry.entry_id & 255, 0u);
  std::vector<lib::lattice::EdgeStub> path;
  ASSERT_TRUE(it->GetReversedLatticeEdgePath(entry.path_id, &path));
  EXPECT_EQ(path.size(), 1u);
  float weight = 0;
  ASSERT_TRUE(it->GetPathWeight(entry.path_id, &weight));
  EXPECT_FLOAT_EQ(weight, -5);
  // A path id naming no dictionary answers false.
  EXPECT_FALSE(it->GetPathWeight((entry.path_id & ~uint64_t{255}) | 7, &weight));
  // Puts another item number in the low 8 bits. The merger holds items 0 to 2, so 3 is the first
  // that names none.
  EXPECT_FALSE(it->GetReversedLatticeEdgePath((entry.path_id & ~uint64_t{255}) | 3, &path));
}

TEST_F(GenerationModelBfsTest, SystemDictionariesKeepTheFirstOfEqualValueScores) {
  // The three cases are a tie, a cheaper second dictionary and a cheaper first one. Just the
  // second case moves the entry to dictionary 1.
  const struct {
    uint8_t first_cost;
    uint8_t second_cost;
    uint64_t dictionary;
  } cases[] = {{9, 9, 0}, {9, 4, 1}, {4, 9, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.first_cost} << " " << int{c.second_cost});
    // The costs in the id, as in "one9_4", keep the images of different cases apart in the shared
    // data manager.
    const std::string one = absl::StrCat("one", c.first_cost, "_", c.second_cost);
    const std::string two = absl::StrCat("two", c.first_cost, "_", c.second_cost);
    EnrollStatic(one, {{"k", "W", 0, c.first_cost}});
    EnrollStatic(two, {{"k", "W", 0, c.second_cost}});
    Use({one, two});
    scoped_destroyable_ptr<GenerationModelInterface::BFSIterator> it(
        model_.GetBFSTokenIterator(Options()));
    it->Add(-1, Edge(0, 1, "k"));
    const std::vector<Seen> seen = Prepare(it.get(), 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].data.entry_id & 255, c.dictionary);
    // The lower cost gives the higher score: costs 9 and 4 give -20 * 4 / 255, about -0.31.
    EXPECT_FLOAT_EQ(seen[0].data.system_score,
                    -20.0f * std::min(c.first_cost, c.second_cost) / 255);
    // Both sources are system dictionaries and set the same bit, so the mask stays 2.
    EXPECT_EQ(seen[0].data.source_mask, 2u);
  }
}

TEST_F(GenerationModelBfsTest, InputsReachTheDictionariesOfTheirCategory) {
  EnrollStatic("one", {{"a", "one"}}, true, /*category=*/1);
  EnrollStatic("two", {{"a", "two"}}, true, /*category=*/2);
  EnrollStatic("any", {{"b", "any"}}, true, /*category=*/-1);
  Use({"one", "two", "any"});
  scoped_destroyable_ptr<GenerationModelInterface::BFSIterator> it(
      model_.GetBFSTokenIterator(Options()));
  // Category 2 reaches "two" and "any" but not "one", though "one" holds the key "a" as well.
  it->Add(2, Edge(0, 1, "a"));
  // Gives "any" a key it holds. "two" receives this input too but has no key "b".
  it->Add(2, Edge(0, 1, "b"));
  EXPECT_THAT(Words(Prepare(it.get(), 1)), ElementsAre("two", "any"));
  // An input of category -1 reaches all three dictionaries; "any" has no key "a" and so adds
  // nothing at 2.
  it->Add(-1, Edge(1, 2, "a"));
  EXPECT_THAT(Words(Prepare(it.get(), 2)), ElementsAre("one", "two"));
  // Forgetting from 2 keeps what ends at 1.
  it->ResetFrom(2);
  // Position 2 is empty since its only edge ended there. The edges ending at 1 lie before the
  // reset point, so position 1 can be prepared again.
  EXPECT_THAT(Words(Prepare(it.get(), 2)), IsEmpty());
  EXPECT_THAT(Words(Prepare(it.get(), 1)), ElementsAre("two", "any"));
}

TEST_F(GenerationModelBfsTest, WordLookUpSpellsTheWordsOfDictionariesThatOfferIt) {
  EnrollStatic("sys", {{"k", "ab", 3, 51}});
  EnrollUser("user", {{"k", "ab"}});
  Use({"sys", "user"});
  scoped_destroyable_ptr<GenerationModelInterface::BFSIterator> it(
      model_.GetBFSWordIterator(Options()));
  // The edges spell the word "ab" and not its key "k", because word look-up matches on values.
  it->Add(-1, Edge(0, 1, "a", -1));
  it->Add(-1, Edge(1, 2, "b", -1));
  const std::vector<Seen> seen = Prepare(it.get(), 2);
  ASSERT_THAT(Words(seen), ElementsAre("ab"));
  // Word cost 51 gives -20 * 51 / 255 = -4.
  EXPECT_FLOAT_EQ(seen[0].data.system_score, -4.0f);
  // The user dictionary holds the same word but adds nothing to word look-up, so its score stays
  // unset and the entry has a single source.
  EXPECT_EQ(seen[0].data.user_score, EntryData::kInvalidScore);
  EXPECT_FLOAT_EQ(seen[0].data.path_weight, -2);
  EXPECT_TRUE(seen[0].data.single_source);
}

// Pruners that drop every path, or none, and log the positions they are
// reset from.
class BfsTestPrunerFactory : public BFSPrunerFactoryInterface {
 public:
  class Pruner : public BFSPrunerInterface {
   public:
    // Copies the prune flag when created, so changing the factory's flag later doesn't affect
    // pruners already made. The factory pointer is kept for logging resets.
    explicit Pruner(BfsTestPrunerFactory* factory) : factory_(factory), prune_(factory->prune) {}
    bool CanPrune(int, int, float) const override { return prune_; }
    void ResetFrom(int vertex) override { factory_->resets.push_back(vertex); }

   private:
    BfsTestPrunerFactory* factory_;
    bool prune_;
  };

  // Counts the call even when it returns null, so a test can tell that it was asked without making
  // a pruner.
  BFSPrunerInterface* CreatePruner() override {
    ++created;
    return make ? new Pruner(this) : nullptr;
  }

  bool prune = true;
  bool make = true;
  int created = 0;
  // Filled by all pruners of this factory, one value for each pruner that is reset.
  std::vector<int> resets;
};

TEST_F(GenerationModelBfsTest, EveryDictionarySearchGetsAPrunerOfItsOwn) {
  EnrollStatic("sys", {{"a", "W"}});
  EnrollUser("user", {{"a", "V"}});
  Use({"sys", "user"});
  scoped_destroyable_ptr<GenerationModelInterface::BFSIterator> it(
      model_.GetBFSTokenIterator(Options()));
  BfsTestPrunerFactory pruning;
  it->SetPrunerFactory(&pruning);
  // One call for each dictionary in the merger.
  EXPECT_EQ(pruning.created, 2);
  it->Add(-1, Edge(0, 1, "a"));
  EXPECT_THAT(Words(Prepare(it.get(), 1)), IsEmpty());
  it->ResetFrom(0);
  // A single reset reaches both pruners, and each logs position 0.
  EXPECT_THAT(pruning.resets, ElementsAre(0, 0));

  // A factory that makes nothing leaves the pruners in place.
  BfsTestPrunerFactory none;
  none.make = false;
  it->SetPrunerFactory(&none);
  EXPECT_EQ(none.created, 2);
  // The reset from 0 forgot the earlier edge, so it has to be added again. An empty result now
  // shows that the first pruners are still at work and not that input is missing.
  it->Add(-1, Edge(0, 1, "a"));
  EXPECT_THAT(Words(Prepare(it.get(), 1)), IsEmpty());

  BfsTestPrunerFactory keeping;
  keeping.prune = false;
  it->SetPrunerFactory(&keeping);
  // Clears the edge added while the dropping pruners were in force, so the next one is judged by
  // the new pruners alone.
  it->ResetFrom(0);
  it->Add(-1, Edge(0, 1, "a"));
  EXPECT_THAT(Words(Prepare(it.get(), 1)), UnorderedElementsAre("W", "V"));
  // The two resets come from the pruners made by this factory, which shows that they replaced the
  // first ones.
  EXPECT_THAT(keeping.resets, ElementsAre(0, 0));
}

}  // namespace generation_model_bfs_test
}  // namespace i18n_input::engine::hmm
