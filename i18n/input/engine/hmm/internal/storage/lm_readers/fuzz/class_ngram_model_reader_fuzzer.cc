// Class n-gram model files from outside bytes. A model loads only when its
// word-to-class map holds an entry for every id of its internal class bigram
// model; then every look-up, of words, class tokens and class-coded ids,
// stays inside the map: scores are finite and never positive, orders 0 to
// 2, and next-word lists hold no class token.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/class_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/fuzz/language_model_fuzz.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

TOLVA_FUZZ_TARGET(class_ngram_model_reader_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  i18n_input::engine::hmm::ClassNGramModelReader reader;
  auto consumed = reader.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "");
  if (!consumed.ok()) return 0;
  // The internal model's end is rounded up to 8.
  FUZZ_CHECK(*consumed <= i18n_input::engine::buffer_utils::PaddedSize(bytes.size(), 8));
  // Class tokens, and coded ids with and without bit 23.
  const std::vector<uint32_t> probes = language_model_fuzz::ProbeIds(
      reader.MaxTermID(),
      {reader.UnkID(), reader.NoneID(), reader.SentenceEndID(), reader.first_class_id(),
       0x7FFFFFu, 0x800000u, 0xFFFFFFFFu},
      absl::string_view(bytes).substr(std::min<size_t>(*consumed, bytes.size())));
  language_model_fuzz::CheckBigramScores(reader, probes);
  std::vector<uint32_t> ids;
  std::vector<float> scores;
  std::vector<int> orders;
  for (size_t i = 0; i < probes.size(); ++i) {
    ids.clear();
    scores.clear();
    orders.clear();
    int found = -1;
    reader.LookupNGramNextWordsContinuedBackoff(&probes[i], 1, static_cast<int>(i % 4), &found,
                                                &ids, &scores, &orders);
    FUZZ_CHECK(found >= 0 && ids.size() == static_cast<size_t>(found) &&
               scores.size() == ids.size() && orders.size() == ids.size());
    for (size_t k = 0; k < ids.size(); ++k) {
      FUZZ_CHECK(!reader.IsClassToken(ids[k])) << ids[k];
      FUZZ_CHECK(std::isfinite(scores[k]) && scores[k] <= 0) << scores[k];
    }
    reader.StringPiece2WordID(reader.WordID2String(probes[i]));
    reader.GetWordClassId(probes[i]);
  }
  return 0;
}
