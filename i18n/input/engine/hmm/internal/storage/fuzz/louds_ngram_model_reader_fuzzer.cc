// LOUDS n-gram model files from outside bytes, read with the label width
// that the first byte picks. A model loads only when its parts fit one
// another; then every look-up from every history it hands out stays inside
// the model: histories are its own nodes, stored scores are finite and never
// positive, next-word lists hold at most the asked count.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/fuzz/language_model_fuzz.h"
#include "i18n/input/engine/hmm/internal/storage/louds_ngram_model_reader.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::hmm::CompactLoudsNgramModelReader;
using i18n_input::engine::hmm::Louds16NgramModelReader;
using i18n_input::engine::hmm::Louds8NgramModelReader;

constexpr size_t kMaxHistories = 128;

template <typename Reader>
void WalkLoudsModel(const Reader& reader, absl::string_view trailing) {
  const size_t nodes = reader.trie()->num_nodes();
  const bool penalty = reader.metadata().apply_unk_penalty();
  const std::vector<uint32_t> probes = language_model_fuzz::LoudsProbeIds(
      reader.MaxTermID(), {reader.UnkID(), 0xFFFFFFFFu, 256u, 65536u}, trailing);

  std::deque<uint64_t> pending = {reader.NullHistory(), reader.SentenceStartHistory()};
  absl::flat_hash_set<uint64_t> seen(pending.begin(), pending.end());
  FUZZ_CHECK(reader.SentenceStartHistory() < nodes);
  while (!pending.empty()) {
    const uint64_t history = pending.front();
    pending.pop_front();
    for (uint32_t w : probes) {
      uint64_t next = 0;
      const float score = reader.Lookup(history, w, &next, nullptr);
      FUZZ_CHECK(next < nodes) << "a history is a node";
      if (!penalty) FUZZ_CHECK(std::isfinite(score) && score <= 0) << score;
      if (seen.size() < kMaxHistories && seen.insert(next).second) pending.push_back(next);
    }
  }
  language_model_fuzz::CheckNGramsAndNextWords(reader, probes, /*reader_gives_orders=*/false);
}

template <typename Reader>
void FuzzLoudsModel(const std::string& bytes) {
  Reader reader;
  const MemoryChunk chunk = tolva_testing::ChunkOf(bytes);
  auto consumed = reader.LoadFromMemoryChunk(chunk, "");
  if (!consumed.ok()) return;
  FUZZ_CHECK(*consumed <= bytes.size());
  WalkLoudsModel(reader, absl::string_view(bytes).substr(*consumed));
}

}  // namespace

TOLVA_FUZZ_TARGET(louds_ngram_model_reader_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t width = in.Byte();
  const std::string model(in.Rest());
  switch (width % 3) {
    case 0:
      FuzzLoudsModel<Louds8NgramModelReader>(model);
      break;
    case 1:
      FuzzLoudsModel<Louds16NgramModelReader>(model);
      break;
    default:
      FuzzLoudsModel<CompactLoudsNgramModelReader>(model);
  }
  return 0;
}
