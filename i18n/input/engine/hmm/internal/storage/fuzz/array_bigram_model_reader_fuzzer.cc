// Array bigram model files from outside bytes. A model loads only when its
// three arrays lie inside the bytes after its word-id table; then every
// look-up, of words inside and outside the vocabulary, stays inside them:
// scores are finite and never positive, orders 0 to 2.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/array_bigram_model_reader.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::hmm::ArrayBigramModelReader;

std::vector<uint32_t> ArrayBigramProbes(const ArrayBigramModelReader& reader,
                                        absl::string_view trailing) {
  std::vector<uint32_t> probes;
  const uint32_t max_term_id = reader.MaxTermID();
  for (uint32_t w = 0; w <= max_term_id && probes.size() < 16; ++w) probes.push_back(w);
  for (uint32_t w : {max_term_id, max_term_id + 1, reader.UnkID(), reader.NoneID(), 0xFFFFFFFFu}) {
    probes.push_back(w);
  }
  for (size_t i = 0; i + 4 <= trailing.size() && probes.size() < 32; i += 4) {
    uint32_t w;
    std::memcpy(&w, trailing.data() + i, 4);
    probes.push_back(w);
  }
  return probes;
}

}  // namespace

TOLVA_FUZZ_TARGET(array_bigram_model_reader_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ArrayBigramModelReader reader;
  auto consumed = reader.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "");
  if (!consumed.ok()) return 0;
  FUZZ_CHECK(*consumed <= bytes.size());
  FUZZ_CHECK(reader.VocSize() > 0);
  const std::vector<uint32_t> probes =
      ArrayBigramProbes(reader, absl::string_view(bytes).substr(*consumed));
  for (size_t i = 0; i < probes.size(); ++i) {
    for (size_t j = 0; j < probes.size(); ++j) {
      const uint32_t words[] = {probes[i], probes[j]};
      for (int n = 1; n <= 2; ++n) {
        int order = -1;
        const float score = reader.LookupNGram(words + 2 - n, n, nullptr, &order);
        FUZZ_CHECK(std::isfinite(score) && score <= 0) << score;
        FUZZ_CHECK(order >= 0 && order <= n) << order;
      }
    }
    reader.StringPiece2WordID(reader.WordID2String(probes[i]));
  }
  return 0;
}
