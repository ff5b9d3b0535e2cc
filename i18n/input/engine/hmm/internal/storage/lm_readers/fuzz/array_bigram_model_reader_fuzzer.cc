// Array bigram model files from outside bytes. A model loads only when its
// three arrays lie inside the bytes after its word-id table; then every
// look-up, of words inside and outside the vocabulary, stays inside them:
// scores are finite and never positive, orders 0 to 2.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/array_bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/fuzz/language_model_fuzz.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

TOLVA_FUZZ_TARGET(array_bigram_model_reader_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  i18n_input::engine::hmm::ArrayBigramModelReader reader;
  auto consumed = reader.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "");
  if (!consumed.ok()) return 0;
  FUZZ_CHECK(*consumed <= bytes.size());
  FUZZ_CHECK(reader.VocSize() > 0);
  const std::vector<uint32_t> probes = language_model_fuzz::ProbeIds(
      reader.MaxTermID(), {reader.UnkID(), reader.NoneID(), 0xFFFFFFFFu},
      absl::string_view(bytes).substr(*consumed));
  language_model_fuzz::CheckBigramScores(reader, probes);
  for (uint32_t w : probes) reader.StringPiece2WordID(reader.WordID2String(w));
  return 0;
}
