// The token dictionary manager's merged iterators over three members beside
// the same manager over one: depth-first look-ups of 1,000 keys that all
// lie in the first member (the other two hold as many other keys), and
// breadth-first look-ups of 1,000 one-character inputs over direct
// dictionaries, the first of which holds every character.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_dictionary_images.h"

namespace i18n_input::engine::hmm {
namespace {

// The number of keys in each trie member and of look-ups in one iteration, so the reported item
// rate counts single look-ups in both kinds of benchmark.
constexpr int kTokenManagerBenchKeys = 1000;

// Three letters or more, distinct for distinct (member, i).
std::string TokenManagerBenchKey(int member, int i) {
  // The first letter names the member, so no key of one member equals a key of another.
  std::string key(1, static_cast<char>('a' + member));
  // Appends the base-26 digits of i + 1, lowest first: member 1 with i = 999 has 1000 = 12 + 12 *
  // 26 + 1 * 676 and gives "bmmb". Starting from i itself would give i = 0 no digit at all.
  for (int n = i + 1; n > 0; n /= 26) key += static_cast<char>('a' + n % 26);
  return key;
}

// Owns the dictionaries and the settings of both engines. The managers keep pointers to `data` and
// `settings`, so this object has to outlive them.
struct TokenManagerBench {
  DataManager data;
  SettingManager settings;
  std::vector<std::string> keys;

  TokenManagerBench() {
    // Members (1, 5), (1, 9), (2, 5): the first is the single member.
    const std::pair<int, int> kinds[] = {{1, 5}, {1, 9}, {2, 5}};
    // The three (category, language) pairs must differ: a manager keeps just the earlier of two
    // members with the same pair, which would leave "three" with fewer to merge.
    for (int m = 0; m < 3; ++m) {
      std::vector<std::pair<std::string, uint64_t>> tokens;
      for (int i = 0; i < kTokenManagerBenchKeys; ++i) {
        tokens.emplace_back(TokenManagerBenchKey(m, i),
                            token_utils::WithCategory(i + 1, kinds[m].first));
      }
      Enroll(absl::StrCat("trie", m), tolva_testing::TrieTokenDictionaryImage(
                                          kinds[m].first, kinds[m].second, tokens));
      // The run starts at 'a' and is 26 characters long for the first member, 13 (a to m) for the
      // others. Inputs from n to z therefore find an entry in the first member alone.
      Enroll(absl::StrCat("direct", m), tolva_testing::DirectTokenDictionaryImage(
                                            kinds[m].first, kinds[m].second,
                                            {{0x61, m == 0 ? 26u : 13u}}));
    }
    // Keys of member 0 serve both engines, so "one" and "three" yield the same tokens and differ
    // in the work of merging.
    for (int i = 0; i < kTokenManagerBenchKeys; ++i) keys.push_back(TokenManagerBenchKey(0, i));
    Members("one", {"trie0"}, {"direct0"});
    Members("three", {"trie0", "trie1", "trie2"}, {"direct0", "direct1", "direct2"});
  }

  void Enroll(const std::string& id, const std::string& image) {
    data.EnrollData(id, DataInfo(proto::TOKEN_DICTIONARY_DATA, tolva_testing::ChunkOf(image)));
  }
  // Engine `engine` reads the tries depth-first and the direct
  // dictionaries breadth-first (the forward setting).
  void Members(const std::string& engine, const std::vector<std::string>& tries,
               const std::vector<std::string>& directs) {
    proto::TokenDictionaryDataSetting setting;
    for (const std::string& id : tries) setting.add_data_id(id);
    // Enrolled for the default user. The managers below run as "u", who has no setting here, and
    // so get this one.
    settings.EnrollSetting(engine, "default_user", proto::TOKEN_DICTIONARY_DATA_SETTING,
                           setting.SerializeAsString());
    // add_data_id appends, so without the Clear the forward setting would list the tries too.
    setting.Clear();
    for (const std::string& id : directs) setting.add_data_id(id);
    settings.EnrollSetting(engine, "default_user", proto::FORWARD_TOKEN_DICTIONARY_DATA_SETTING,
                           setting.SerializeAsString());
  }
};

TokenManagerBench& TokenManagerBenchData() {
  // Built on the first call and never deleted. The benchmarks call this before their timed loops,
  // which keeps the building out of the measurement.
  static TokenManagerBench* bench = new TokenManagerBench;
  return *bench;
}

void TokenManagerBenchDepthFirst(benchmark::State& state, const std::string& engine) {
  TokenManagerBench& bench = TokenManagerBenchData();
  // The false selects the plain setting, hence the tries.
  TokenDictionaryManager manager(&bench.data, &bench.settings, engine, "u", false);
  manager.RefreshData();
  scoped_destroyable_ptr<TokenDictionaryIterator> it(manager.GetIterator());
  uint64_t found = 0;
  for (auto _ : state) {
    for (const std::string& key : bench.keys) {
      it->PushSource(-1, kUnknownLanguage, key);
      for (TokenValue value; !it->Done(); it->Next()) {
        if (it->GetTokenValue(&value)) found += value.token_id();
      }
      // Undoes the push; otherwise the next key would be matched as a continuation of this one.
      it->Pop();
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * bench.keys.size());
}

void TokenManagerBenchBreadthFirst(benchmark::State& state, const std::string& engine) {
  TokenManagerBench& bench = TokenManagerBenchData();
  // The true selects the forward setting, hence the direct dictionaries.
  TokenDictionaryManager manager(&bench.data, &bench.settings, engine, "u", true);
  manager.RefreshData();
  scoped_destroyable_ptr<TokenDictionaryBFSIterator> it(manager.GetBFSIterator());
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  uint64_t found = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTokenManagerBenchKeys; ++i) {
      TokenDictionaryBFSIterator::TokenDictBFSIteratorInput input;
      input.from = 0;
      input.to = 1;
      // A view into `letters`, which outlives the loop. With i = 999 the remainder is 11, the
      // letter 'l'.
      input.text = absl::string_view(letters).substr(i % 26, 1);
      input.input_units = 1;
      it->Add(input);
      // Gathers the entries that end at vertex 1, so it has to follow the Add of the edge 0 to 1.
      it->PrepareEntries(1);
      for (TokenValue value; !it->Done(); it->Next()) {
        if (it->GetTokenValue(&value)) found += value.token_id();
      }
      // Drops the edge again, so the next input can use the same two vertices without meeting this
      // one's entries.
      it->ResetFrom(0);
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kTokenManagerBenchKeys);
}

void BM_TokenManagerDepthFirstOneMember(benchmark::State& state) {
  TokenManagerBenchDepthFirst(state, "one");
}
void BM_TokenManagerDepthFirstThreeMembers(benchmark::State& state) {
  TokenManagerBenchDepthFirst(state, "three");
}
void BM_TokenManagerBreadthFirstOneMember(benchmark::State& state) {
  TokenManagerBenchBreadthFirst(state, "one");
}
void BM_TokenManagerBreadthFirstThreeMembers(benchmark::State& state) {
  TokenManagerBenchBreadthFirst(state, "three");
}
BENCHMARK(BM_TokenManagerDepthFirstOneMember);
BENCHMARK(BM_TokenManagerDepthFirstThreeMembers);
BENCHMARK(BM_TokenManagerBreadthFirstOneMember);
BENCHMARK(BM_TokenManagerBreadthFirstThreeMembers);

}  // namespace
}  // namespace i18n_input::engine::hmm
