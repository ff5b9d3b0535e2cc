// What the two LOUDS n-gram reader fuzz targets share: the label width the
// first byte picks, the load, and the walk over every history a loaded
// model hands out. Each target keeps its own checks of one look-up.
//
//   louds_model_fuzz::FuzzLoudsModel<LoudsNgramModelReader>(
//       data, size, [](const auto& reader, uint64_t history, uint64_t next,
//                      float score, int order) { FUZZ_CHECK(...); });
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_LOUDS_MODEL_FUZZ_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_LOUDS_MODEL_FUZZ_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/fuzz/language_model_fuzz.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/simple_array.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace louds_model_fuzz {

// Histories followed at the most.
inline constexpr size_t kMaxHistories = 128;

// Looks every probe up from the null and sentence-start histories and from
// every history those hand out, up to kMaxHistories; `check(history, word,
// next, score, order)` judges each look-up.
template <typename Reader, typename Check>
void WalkHistories(const Reader& reader, const std::vector<uint32_t>& probes, Check&& check) {
  std::deque<uint64_t> pending = {reader.NullHistory(), reader.SentenceStartHistory()};
  absl::flat_hash_set<uint64_t> seen(pending.begin(), pending.end());
  while (!pending.empty()) {
    const uint64_t history = pending.front();
    pending.pop_front();
    for (uint32_t w : probes) {
      uint64_t next = 0;
      int order = 0;
      const float score = reader.Lookup(history, w, &next, &order);
      check(history, w, next, score, order);
      if (seen.size() < kMaxHistories && seen.insert(next).second) pending.push_back(next);
    }
  }
}

// Loads the model after the first byte with the label width that byte
// picks (8-bit, 16-bit or bit-packed); a model that loads goes to
// `walk(reader, bytes after the model)`.
template <template <typename> class Reader, typename Walk>
void FuzzLoudsModel(const uint8_t* data, size_t size, Walk&& walk) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t width = in.Byte();
  const std::string bytes(in.Rest());
  const auto load_and_walk = [&](auto&& reader) {
    const i18n_input::engine::MemoryChunk chunk = tolva_testing::ChunkOf(bytes);
    auto consumed = reader.LoadFromMemoryChunk(chunk, "");
    if (!consumed.ok()) return;
    FUZZ_CHECK(*consumed <= bytes.size());
    walk(reader, absl::string_view(bytes).substr(*consumed));
  };
  using i18n_input::engine::hmm::FlatVector;
  using i18n_input::engine::hmm::SimpleArray;
  switch (width % 3) {
    case 0:
      load_and_walk(Reader<SimpleArray<unsigned char>>());
      break;
    case 1:
      load_and_walk(Reader<SimpleArray<unsigned short>>());
      break;
    default:
      load_and_walk(Reader<FlatVector<32>>());
  }
}

}  // namespace louds_model_fuzz

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_LOUDS_MODEL_FUZZ_H_
