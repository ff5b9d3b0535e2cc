// Seed inputs of bloom_filter_blacklist_fuzzer: a blacklist with words in
// every filter, followed by words to ask about, and one of empty filters.
#include <memory>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "i18n/input/engine/hmm/internal/storage/word_attributes/bloom_filter_blacklist.h"
#include "i18n/input/engine/lib/existence_filter.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "util/hash/fingerprint2011.h"

namespace {

using i18n_input::engine::ExistenceFilter;
using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::BloomFilterBlacklist;

std::unique_ptr<ExistenceFilter> BlacklistSeedFilter(int n, const std::vector<std::string>& words) {
  auto filter = std::make_unique<ExistenceFilter>();
  // At this looser rate a word may hit a filter it was not put in, so the seeds promise no exact
  // flags.
  filter->InitializeWithOptimalParameters(n, 0.01);
  // The words must be hashed as the blacklist hashes them on look-up, or they would not be found.
  for (const std::string& w : words) filter->Insert(Fingerprint2011(w.data(), w.size()));
  return filter;
}

std::string BlacklistSeedBytes(const BloomFilterBlacklist& blacklist) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  // A failed persist aborts here instead of yielding a useless seed.
  CHECK(blacklist.Persist(&persister));
  return tolva_testing::ChunkBytes(out);
}

}  // namespace

TOLVA_FUZZ_SEEDS(BloomFilterBlacklistSeeds) {
  BloomFilterBlacklist words;
  // The gate lists every word of the other filters, because a word missing from it gets no flag.
  // Barring chance hits, "word" gives 1, "stop" 4, "blocked" 2 + 4 = 6 and "a" 0.
  words.InitializeWithFilters(BlacklistSeedFilter(5, {"word", "blocked", "stop", "ctx", "a"}),
                              BlacklistSeedFilter(2, {"ctx", "word"}),
                              BlacklistSeedFilter(1, {"blocked"}),
                              BlacklistSeedFilter(2, {"stop", "blocked"}));
  // The fuzzer cuts the trailing bytes into slices of five, so these 20 become "block", "words",
  // "ctx  " and "stop ".
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "bloom_filter_blacklist_fuzzer", "words",
                   BlacklistSeedBytes(words) + "blockwordsctx  stop ");
  BloomFilterBlacklist empty;
  // Filters for zero words are still real filters; a blacklist with none set refuses to persist,
  // which would trip the CHECK.
  empty.InitializeWithFilters(BlacklistSeedFilter(0, {}), BlacklistSeedFilter(0, {}),
                              BlacklistSeedFilter(0, {}), BlacklistSeedFilter(0, {}));
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "bloom_filter_blacklist_fuzzer", "empty",
                   BlacklistSeedBytes(empty));
}
