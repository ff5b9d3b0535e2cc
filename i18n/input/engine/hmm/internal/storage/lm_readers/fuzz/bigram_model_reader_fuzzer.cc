// Bigram model files from outside bytes, read by the plain and the class
// bigram reader alike. A model loads only when its offsets, codes and runs
// lie inside the bytes after its word-id table and no run reaches outside
// the stored bigrams; then every look-up, of words with and without codes,
// stays inside them: scores are finite and never positive, orders 0 to 2,
// and next words come best first.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/bigram_model_reader.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::hmm::BigramModelReader;
using i18n_input::engine::hmm::ClassBigramModelReader;

std::vector<uint32_t> BigramFuzzProbes(const BigramModelReader& reader,
                                       absl::string_view trailing) {
  std::vector<uint32_t> probes;
  const uint32_t n = reader.bigram_num_limit();
  for (uint32_t w = 0; w < n && probes.size() < 16; ++w) probes.push_back(w);
  for (uint32_t w : {n - 1, n, reader.MaxTermID(), reader.MaxTermID() + 1, reader.UnkID(),
                     reader.NoneID(), reader.SentenceStartID(), reader.SentenceEndID(),
                     0xFFFFFFFFu}) {
    probes.push_back(w);
  }
  for (size_t i = 0; i + 4 <= trailing.size() && probes.size() < 40; i += 4) {
    uint32_t w;
    std::memcpy(&w, trailing.data() + i, 4);
    probes.push_back(w);
  }
  return probes;
}

void FuzzBigramReader(BigramModelReader& reader, const std::string& bytes) {
  auto consumed = reader.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "");
  if (!consumed.ok()) {
    FUZZ_CHECK(reader.bigram_num_limit() == 0);
    return;
  }
  // The whole chunk, its data section rounded up to 8.
  FUZZ_CHECK(*consumed >= bytes.size() && *consumed < bytes.size() + 8) << *consumed;
  const std::vector<uint32_t> probes =
      BigramFuzzProbes(reader, absl::string_view(bytes).substr(bytes.size() / 2));
  for (size_t i = 0; i < probes.size(); ++i) {
    for (size_t j = 0; j < probes.size(); ++j) {
      const uint32_t words[] = {probes[i], probes[j]};
      for (int n = 1; n <= 2; ++n) {
        int order = -1;
        uint64_t history = 0;
        const float score = reader.LookupNGram(words + 2 - n, n, &history, &order);
        FUZZ_CHECK(std::isfinite(score) && score <= 0) << score;
        FUZZ_CHECK(order >= 0 && order <= n) << order;
        FUZZ_CHECK(history == words[1]);
      }
      int order = -1;
      FUZZ_CHECK(reader.Lookup(probes[i], probes[j], nullptr, &order) <= 0);
    }
    const uint32_t word = probes[i];
    int count = -1;
    std::vector<uint32_t> ids;
    std::vector<float> scores;
    reader.LookupNGramNextWordsContinuedBackoff(&word, 1, static_cast<int>(i % 4), &count, &ids,
                                                &scores, nullptr);
    FUZZ_CHECK(count >= 0);
    if (count > 0) {
      FUZZ_CHECK(ids.size() == static_cast<size_t>(count) && scores.size() == ids.size());
      for (size_t k = 1; k < scores.size(); ++k) FUZZ_CHECK(scores[k] <= scores[k - 1]);
    }
    reader.StringPiece2WordID(reader.WordID2String(word));
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(bigram_model_reader_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  BigramModelReader plain;
  FuzzBigramReader(plain, bytes);
  ClassBigramModelReader with_classes;
  FuzzBigramReader(with_classes, bytes);
  return 0;
}
