// Blacklist files from outside bytes. A loaded blacklist answers only the
// flags it can (0, 1, 2, 4, 5 or 6), consumes no more than it was given,
// persists to exactly the bytes it consumed but for the ignored high words
// of num_hashes, and the persisted form loads with the same answers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/word_attributes/bloom_filter_blacklist.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::BloomFilterBlacklist;

// Words to ask about: fixed ones and slices of the bytes after the model.
std::vector<std::string> BlacklistFuzzProbes(absl::string_view trailing) {
  std::vector<std::string> probes = {"", "a", "word", "blocked", "stop"};
  for (size_t i = 0; i < trailing.size() && probes.size() < 32; i += 5) {
    probes.emplace_back(trailing.substr(i, 5));
  }
  return probes;
}

}  // namespace

TOLVA_FUZZ_TARGET(bloom_filter_blacklist_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  BloomFilterBlacklist blacklist;
  auto consumed = blacklist.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "");
  if (!consumed.ok()) return 0;
  FUZZ_CHECK(*consumed <= bytes.size());
  MemoryChunk stored;
  MemoryChunkStoragePersister persister(&stored);
  FUZZ_CHECK(blacklist.Persist(&persister));
  FUZZ_CHECK(stored.GetSize() == *consumed) << stored.GetSize() << " " << *consumed;
  BloomFilterBlacklist reloaded;
  auto reconsumed = reloaded.LoadFromMemoryChunk(stored, "");
  FUZZ_CHECK(reconsumed.ok() && *reconsumed == *consumed);
  for (const std::string& word :
       BlacklistFuzzProbes(absl::string_view(bytes).substr(*consumed))) {
    const int flag = blacklist.GetSensitiveFlag(word);
    FUZZ_CHECK(flag >= 0 && flag <= 6 && flag != 3) << flag;
    FUZZ_CHECK(reloaded.GetSensitiveFlag(word) == flag);
  }
  return 0;
}
