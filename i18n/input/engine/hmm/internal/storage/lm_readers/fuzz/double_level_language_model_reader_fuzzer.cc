// Double-level model files from outside bytes: parameters and two inner
// models of any registered type, possibly nested. A model loads only with
// history widths that split 64 bits and two inner language models that
// load; then it reads no further than its bytes, and look-ups of word and
// syllable ids, walked from the null and the sentence-start history, keep
// its promises: n-grams with a syllable score 0 and leave the outputs
// alone, next words are word (odd) ids, as many as counted.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/double_level_language_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/fuzz/language_model_fuzz.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::hmm::DoubleLevelLanguageModelReader;
using i18n_input::engine::hmm::LanguageModelReaderBase;

// Word ids of both levels: the inner models' probes, as odd and even ids.
std::vector<uint32_t> DoubleLevelProbes(const DoubleLevelLanguageModelReader& reader,
                                        absl::string_view trailing) {
  const LanguageModelReaderBase& high = *reader.high_level_model();
  const LanguageModelReaderBase& low = *reader.low_level_model();
  std::vector<uint32_t> probes;
  for (uint32_t w : language_model_fuzz::ProbeIds(
           std::min<uint32_t>(high.MaxTermID(), 8),
           {high.UnkID(), high.SentenceStartID(), high.SentenceEndID()}, trailing)) {
    probes.push_back(2 * w + 1);
  }
  for (uint32_t w : language_model_fuzz::ProbeIds(
           std::min<uint32_t>(low.MaxTermID(), 8),
           {low.UnkID(), low.SentenceStartID(), low.SentenceEndID()}, {})) {
    probes.push_back(2 * w);
  }
  return probes;
}

void WalkDoubleLevel(const DoubleLevelLanguageModelReader& reader,
                     const std::vector<uint32_t>& probes, uint64_t start) {
  uint64_t history = start;
  // Inner readers differ in what they promise of scores and orders: the
  // walk has only to stay inside the models, whatever history it carries.
  for (uint32_t w : probes) reader.Lookup(history, w, &history, nullptr);
}

}  // namespace

TOLVA_FUZZ_TARGET(double_level_language_model_reader_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  DoubleLevelLanguageModelReader reader;
  auto consumed = reader.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "");
  if (!consumed.ok()) return 0;
  FUZZ_CHECK(*consumed <= bytes.size()) << *consumed;
  FUZZ_CHECK(reader.high_level_model() != nullptr && reader.low_level_model() != nullptr);
  FUZZ_CHECK(DoubleLevelLanguageModelReader::CheckHistoryWidths(reader.params()).ok());
  const std::vector<uint32_t> probes =
      DoubleLevelProbes(reader, absl::string_view(bytes).substr(*consumed));
  WalkDoubleLevel(reader, probes, reader.NullHistory());
  WalkDoubleLevel(reader, probes, reader.SentenceStartHistory());
  std::vector<uint32_t> ids;
  std::vector<float> scores;
  std::vector<int> orders;
  for (size_t i = 0; i + 1 < probes.size(); ++i) {
    const uint32_t* pair = &probes[i];
    uint64_t history = 7;
    int order = 7;
    const float score = reader.LookupNGram(pair, 2, &history, &order);
    if ((pair[0] & 1) == 0 || (pair[1] & 1) == 0) {
      FUZZ_CHECK(score == 0.0f && history == 7 && order == 7);
    }
    int count = -1;
    ids.clear();
    reader.LookupNGramNextWordsContinuedBackoff(pair, 1, 3, &count, &ids, &scores, &orders);
    FUZZ_CHECK(count >= 0 && ids.size() == static_cast<size_t>(count)) << count;
    for (uint32_t id : ids) FUZZ_CHECK((id & 1) == 1) << id;
    reader.StringPiece2WordID(reader.WordID2String(probes[i]));
  }
  return 0;
}
