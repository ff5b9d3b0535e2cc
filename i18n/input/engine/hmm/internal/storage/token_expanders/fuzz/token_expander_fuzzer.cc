// Token-expander bodies from outside bytes. Input: a mode byte (even: the
// direct-mapping format, odd: the in-memory format), then the body. A
// refused body leaves the expander as it was; a loaded one persists exactly
// GetSerializedSizeInBytes() bytes that load again and persist the same, and
// every position a look-up or an iterator reaches lies inside its tables.
#include <cstddef>
#include <cstdint>
#include <string>

#include "i18n/input/engine/hmm/internal/storage/token_expanders/direct_mapping_token_expander.h"
#include "i18n/input/engine/hmm/internal/storage/token_expanders/in_memory_token_expander.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::DirectMappingTokenExpander;
using i18n_input::engine::hmm::InMemoryTokenExpander;
using i18n_input::engine::hmm::scoped_destroyable_ptr;
using i18n_input::engine::hmm::TokenExpanderInterface;
using i18n_input::engine::hmm::TokenValue;

// Caps both the steps of one iteration and the keys visited per input, because a short body can
// describe long runs or many keys.
constexpr int kExpanderFuzzBudget = 64;

// Also checks the size promise on every call. It needs an expander that can persist: an in-memory
// one can while still empty, a direct-mapping one only once loaded.
std::string ExpanderBytes(const TokenExpanderInterface& expander) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  FUZZ_CHECK(expander.Persist(&persister)) << "a loaded expander persists";
  const std::string bytes = tolva_testing::ChunkBytes(out);
  FUZZ_CHECK(bytes.size() == expander.GetSerializedSizeInBytes());
  return bytes;
}

template <typename T>
void ExpanderRoundTrip(const T& expander) {
  // The first persisted bytes are the reference, not the input, because loading may drop things
  // such as a repeated key's later run. From then on the bytes must no longer change.
  const std::string bytes = ExpanderBytes(expander);
  T again;
  FUZZ_CHECK(again.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "").ok())
      << "persisted bytes load";
  FUZZ_CHECK(ExpanderBytes(again) == bytes) << "persisted bytes persist the same";
}

void ExpandAll(const TokenExpanderInterface& expander, uint64_t id) {
  scoped_destroyable_ptr<TokenExpanderInterface::Iterator> it(expander.GetIterator());
  // A direct-mapping expander that is not loaded has no iterator.
  if (it == nullptr) return;
  // 26 is the unknown language, which gets past the language filter; 0 is refused by tables made
  // for another language.
  for (int language : {0, 26}) {
    if (!it->Reset(TokenValue("", id, static_cast<int16_t>(language)))) continue;
    for (int n = 0; !it->Done() && n < kExpanderFuzzBudget; it->Next(), ++n) {
      TokenValue value;
      float score;
      FUZZ_CHECK(it->Get(&value, &score)) << "an iterator not done gives a value";
    }
  }
}

void FuzzDirectMapping(const MemoryChunk& chunk) {
  DirectMappingTokenExpander expander;
  if (!expander.LoadFromMemoryChunk(chunk, "").ok()) {
    // The unloaded state is checked through the iterator, since Persist fails on an unloaded
    // expander and gives no bytes to compare.
    FUZZ_CHECK(expander.GetIterator() == nullptr) << "a refused body leaves it unloaded";
    return;
  }
  ExpanderRoundTrip(expander);
  // Look-ups are cheap and cover 512 ids; only the first 64 are also expanded through an iterator.
  for (uint64_t v = 0; v < 512; ++v) {
    size_t position;
    uint32_t count;
    // A found run may be empty, and then position + count - 1 would name the position before it.
    // For position 40 and count 3 the check reads position 42, the last of the run.
    if (expander.FindByTokenId(v, &position, &count) && count > 0) {
      FUZZ_CHECK(expander.GetExpansionByPosition(position + count - 1, nullptr, nullptr))
          << "a found run lies inside the tables";
    }
    if (v < 64) ExpandAll(expander, v);
  }
}

void FuzzInMemory(const MemoryChunk& chunk) {
  InMemoryTokenExpander expander;
  // Taken before the load, as the state that a refused body has to leave unchanged.
  const std::string empty = ExpanderBytes(expander);
  if (!expander.LoadFromMemoryChunk(chunk, "").ok()) {
    FUZZ_CHECK(ExpanderBytes(expander) == empty) << "a refused body changes nothing";
    return;
  }
  ExpanderRoundTrip(expander);
  int n = 0;
  for (const auto& [key, range] : expander.ranges()) {
    if (++n > kExpanderFuzzBudget) break;
    ExpandAll(expander, key);
  }
  // Unless the body holds this very id, it has no entry and exercises the missing-key path, with
  // or without pass-through.
  ExpandAll(expander, ~uint64_t{0});
}

}  // namespace

TOLVA_FUZZ_TARGET(token_expander_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  // The mode byte must be taken before Rest(), or it would become part of the body.
  const uint8_t mode = in.Byte();
  const MemoryChunk chunk = tolva_testing::ChunkOf(in.Rest());
  if (mode % 2 == 0) {
    FuzzDirectMapping(chunk);
  } else {
    FuzzInMemory(chunk);
  }
  return 0;
}
