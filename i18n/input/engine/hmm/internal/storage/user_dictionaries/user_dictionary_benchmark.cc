// The user dictionaries over 50k (key, value) words beside absl::btree_map
// keyed by the pair and holding the same 32-bit payload word: inserting
// every word into an empty store (InsertOrUpdate), and compacting the 50k
// words to 45000 × 0.9 (Compact(45000) removes the 9,500 oldest, indirect
// and least used one by one) beside sorting the map's words by the same
// order and erasing the dropped ones from it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/btree_map.h"
#include "absl/log/check.h"
#include "absl/time/time.h"
#include "benchmark/benchmark.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "util/time/simulated_clock.h"
#include "testing/inputs/random_words.h"

namespace {

namespace hmm = i18n_input::engine::hmm;
using i18n_input::engine::MemoryChunk;

// The vector grows to exactly this many distinct pairs, so the map's size and the item counters
// can rely on it.
constexpr size_t kUserBenchWords = 50000;
// Day number counted from the Unix epoch. With ages of at most 29 days the stored days run from
// 19971 to 20000, which fit the 16 bits the payload word gives them.
constexpr int64_t kUserBenchToday = 20000;

struct UserBenchWord {
  std::string key;
  std::string value;
  int count;
  bool direct;
  int age;  // days before today, below the 62-day cut-off
};

// 50k distinct pairs over 20k keys of 2 to 6 letters; counts 1 to 1000.
const std::vector<UserBenchWord>& UserBenchWords() {
  // Built on first use and never freed, so the reference stays valid for the whole run. The fixed
  // seed gives the dictionaries and the map the same words in the same order.
  static const std::vector<UserBenchWord>* words = [] {
    std::mt19937 rng(99);
    std::vector<std::string> keys;
    for (int i = 0; i < 20000; ++i) keys.push_back(tolva_testing::RandomWord(&rng, 2, 6));
    absl::btree_map<std::pair<std::string, std::string>, bool> seen;
    auto* out = new std::vector<UserBenchWord>;
    while (out->size() < kUserBenchWords) {
      // Braced initialisation draws from the generator left to right, so the words are repeatable.
      // Three in four words come out direct, and ages lie between 0 and 29.
      UserBenchWord word{keys[rng() % keys.size()], tolva_testing::RandomWord(&rng, 2, 8),
                         static_cast<int>(1 + rng() % 1000), rng() % 4 != 0,
                         static_cast<int>(rng() % 30)};
      // A repeated pair is drawn again. Otherwise the stores would hold fewer than 50000 entries,
      // and compaction would start from an unknown size.
      if (!seen.emplace(std::make_pair(word.key, word.value), true).second) continue;
      out->push_back(std::move(word));
    }
    return out;
  }();
  return *words;
}

// One hour past midnight UTC of the day: age 0 gives 20000 × 86400 + 3600 = 1728003600 seconds.
absl::Time UserBenchDay(int age) {
  return absl::FromUnixSeconds((kUserBenchToday - age) * 86400 + 3600);
}

// The dictionary is handed the raw clock pointer before Initialize, so the caller's clock has to
// outlive it.
std::unique_ptr<hmm::UserDictionary> NewUserBenchDictionary(bool single_trie,
                                                             util::Clock* clock) {
  std::unique_ptr<hmm::UserDictionary> dict;
  if (single_trie) {
    dict = std::make_unique<hmm::SingleTrieUserDictionary>();
  } else {
    dict = std::make_unique<hmm::DoubleTrieUserDictionary>();
  }
  dict->set_clock(clock);
  CHECK(dict->Initialize(i18n_input::engine::hmm::proto::LoadOption()));
  return dict;
}

void InsertUserBenchWords(hmm::UserDictionary* dict, util::SimulatedClock* clock) {
  for (const UserBenchWord& w : UserBenchWords()) {
    // The day of an entry comes from the clock, so the clock is moved before each insert. This
    // small cost falls inside the measured time of the insert benchmark.
    clock->SetTime(UserBenchDay(w.age));
    CHECK(dict->InsertOrUpdate(w.key, w.value, w.count, true, w.direct, false, 0));
  }
}

void BM_UserDictionaryInsertOrUpdate(benchmark::State& state) {
  const bool single_trie = state.range(0) != 0;
  // Builds the shared word list before the loop, so the first iteration does not pay for it.
  UserBenchWords();
  util::SimulatedClock clock(UserBenchDay(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto dict = NewUserBenchDictionary(single_trie, &clock);
    state.ResumeTiming();
    InsertUserBenchWords(dict.get(), &clock);
    // Destruction of the filled dictionary is kept out of the measured time, as is its creation
    // above.
    state.PauseTiming();
    dict.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kUserBenchWords));
  state.SetLabel(single_trie ? "SingleTrieUserDictionary" : "DoubleTrieUserDictionary");
}
BENCHMARK(BM_UserDictionaryInsertOrUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The payload word the dictionary would store, beside the pair.
using UserBenchMap = absl::btree_map<std::pair<std::string, std::string>, uint64_t>;

// Day from bit 32 up, bit 31 set for modified, bit 30 for direct, the count in the low bits. A
// direct word of age 0 and count 5 gives 20000 << 32 | 1 << 31 | 1 << 30 | 5.
uint64_t UserBenchPayloadWord(const UserBenchWord& w) {
  return (uint64_t{static_cast<uint16_t>(kUserBenchToday - w.age)} << 32) |
         (uint64_t{1} << 31) | (w.direct ? uint64_t{1} << 30 : 0) |
         static_cast<uint64_t>(w.count);
}

void BM_BtreeMapInsert(benchmark::State& state) {
  UserBenchWords();
  for (auto _ : state) {
    UserBenchMap map;
    for (const UserBenchWord& w : UserBenchWords()) {
      map[std::make_pair(w.key, w.value)] = UserBenchPayloadWord(w);
    }
    // Keeps the compiler from treating the filled map as an unused result.
    benchmark::DoNotOptimize(map.size());
    state.PauseTiming();
    map.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kUserBenchWords));
}
BENCHMARK(BM_BtreeMapInsert)->Unit(benchmark::kMillisecond);

// Serialized bytes of a filled dictionary, built once for each kind and cached. An empty string
// means not built yet, and slot 1 holds the single trie.
const std::string& UserBenchImage(bool single_trie) {
  static std::string images[2];
  std::string& image = images[single_trie ? 1 : 0];
  if (image.empty()) {
    util::SimulatedClock clock(UserBenchDay(0));
    auto dict = NewUserBenchDictionary(single_trie, &clock);
    InsertUserBenchWords(dict.get(), &clock);
    MemoryChunk out;
    i18n_input::engine::MemoryChunkStoragePersister persister(&out);
    CHECK(dict->Persist(&persister));
    image.assign(reinterpret_cast<const char*>(out.GetConstBasePointer()), out.GetSize());
  }
  return image;
}

void BM_UserDictionaryCompact45000(benchmark::State& state) {
  const bool single_trie = state.range(0) != 0;
  const std::string& image = UserBenchImage(single_trie);
  // The image is copied once into a chunk that every iteration loads from.
  MemoryChunk chunk;
  CHECK(chunk.Resize(image.size()));
  std::copy(image.begin(), image.end(), chunk.GetBasePointer());
  util::SimulatedClock clock(UserBenchDay(0));
  for (auto _ : state) {
    state.PauseTiming();
    // Compact removes entries for good, so each iteration needs a fully loaded dictionary again.
    // Loading is much cheaper to set up than repeating 50000 inserts, and stays untimed.
    auto dict = NewUserBenchDictionary(single_trie, &clock);
    CHECK(dict->TryLoadFromMemoryChunk(chunk).ok());
    state.ResumeTiming();
    CHECK(dict->Compact(45000));
    state.PauseTiming();
    // 45000 × 0.9 = 40500, so 9500 of the 50000 words must be gone.
    CHECK_EQ(dict->Size(), 40500u);
    dict.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kUserBenchWords));
  state.SetLabel(single_trie ? "SingleTrieUserDictionary" : "DoubleTrieUserDictionary");
}
BENCHMARK(BM_UserDictionaryCompact45000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same selection over the map: read every word, sort by the same
// order (latest day, direct, larger count) and erase what falls past 40500.
void BM_BtreeMapCompact45000(benchmark::State& state) {
  // The untouched source map; each iteration compacts its own copy.
  UserBenchMap full;
  for (const UserBenchWord& w : UserBenchWords()) {
    full[std::make_pair(w.key, w.value)] = UserBenchPayloadWord(w);
  }
  // Points at the key inside the map instead of copying two strings. The pointer holds only while
  // the map is not changed.
  struct Item {
    const std::pair<std::string, std::string>* pair;
    uint64_t word;
  };
  for (auto _ : state) {
    state.PauseTiming();
    UserBenchMap map = full;
    state.ResumeTiming();
    std::vector<Item> items;
    items.reserve(map.size());
    for (const auto& [pair, word] : map) items.push_back(Item{&pair, word});
    // Compares the packed words field by field, because the modified bit at 31 must not take part
    // in the order.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      const uint64_t day_a = a.word >> 32;
      const uint64_t day_b = b.word >> 32;
      if (day_a != day_b) return day_a > day_b;
      const bool direct_a = (a.word >> 30) & 1;
      const bool direct_b = (b.word >> 30) & 1;
      if (direct_a != direct_b) return direct_a;
      return (a.word & 0x7FFFFFF) > (b.word & 0x7FFFFFF);
    });
    // The keys are copied out before the first erase, since erasing from a btree_map can move
    // other elements and leave the pointers in items dangling.
    std::vector<std::pair<std::string, std::string>> dropped;
    for (size_t i = 40500; i < items.size(); ++i) dropped.push_back(*items[i].pair);
    for (const auto& pair : dropped) map.erase(pair);
    state.PauseTiming();
    CHECK_EQ(map.size(), 40500u);
    map.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kUserBenchWords));
}
BENCHMARK(BM_BtreeMapCompact45000)->Unit(benchmark::kMillisecond);

}  // namespace
