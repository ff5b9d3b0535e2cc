// Composed n-gram model files from outside bytes, with bigram and class
// n-gram sub-models (behind name headers or bare). A model loads only when
// its records and sub-chunks lie inside the bytes; then look-ups of main,
// class and ancillary words score finite and never positive, next words
// from the main model hold no class word, and a history packs the last
// word or, for an id without room, is empty.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/composed_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/fuzz/language_model_fuzz.h"
#include "i18n/input/schemas/engine_hmm_language_model.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::hmm::ComposedNGramModelReader;

// 12 bits: ids below 4095 pack.
constexpr int kComposedFuzzBits = 12;

std::vector<uint32_t> ComposedFuzzProbes(const ComposedNGramModelReader& reader,
                                         absl::string_view tail) {
  std::vector<uint32_t> probes = language_model_fuzz::ProbeIds(
      reader.MaxTermID(), {reader.UnkID(), reader.NoneID(), 4094, 4095}, tail);
  size_t definitions = 0;
  for (const auto& d : reader.ancillary_model_definitions()) {
    if (++definitions > 4) break;
    probes.insert(probes.end(), {d.first_word_id, d.last_word_id, d.last_word_id + 1,
                                 d.class_word_id});
  }
  return probes;
}

}  // namespace

TOLVA_FUZZ_TARGET(composed_ngram_model_reader_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  i18n_input::engine::hmm::proto::ComposedNGramModelParams params;
  params.mutable_common_params()->set_word_id_bits(kComposedFuzzBits);
  ComposedNGramModelReader reader(params);
  auto consumed = reader.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "");
  if (!consumed.ok()) {
    FUZZ_CHECK(reader.ancillary_model_definitions().empty());
    return 0;
  }
  FUZZ_CHECK(*consumed == bytes.size()) << *consumed;
  const std::vector<uint32_t> probes =
      ComposedFuzzProbes(reader, absl::string_view(bytes).substr(bytes.size() > 32 ? bytes.size() - 32 : 0));
  language_model_fuzz::CheckBigramScores(reader, probes);
  language_model_fuzz::CheckNGramsAndNextWords(reader, probes, false);

  std::set<uint32_t> class_words;
  for (const auto& d : reader.ancillary_model_definitions()) class_words.insert(d.class_word_id);
  std::vector<uint32_t> ids;
  std::vector<float> scores;
  uint64_t history = 0;
  for (uint32_t w : probes) {
    int found = -1;
    reader.LookupNGramNextWordsContinuedBackoff(&w, 1, 4, &found, &ids, &scores, nullptr);
    FUZZ_CHECK(found >= 0 && ids.size() == static_cast<size_t>(found));
    if (reader.GetAncillaryModelId(w) < 0) {
      for (uint32_t id : ids) FUZZ_CHECK(class_words.count(id) == 0) << id;
    }
    const float score = reader.Lookup(history, w, &history, nullptr);
    FUZZ_CHECK(std::isfinite(score) && score <= 0) << score;
    if (reader.StoredMaxOrder() < 2 || w >= 4095) {
      FUZZ_CHECK(history == 0) << history;
    } else {
      FUZZ_CHECK((history & 0xFFF) == uint64_t{w} + 1) << history;
    }
  }
  return 0;
}
