// What the language-model reader fuzz targets share: the word ids to probe
// a loaded model with, and the checks of its scores and next-word lists.
//
//   const std::vector<uint32_t> probes = language_model_fuzz::ProbeIds(
//       reader.MaxTermID(), {reader.UnkID(), reader.NoneID()}, trailing_bytes);
//   language_model_fuzz::CheckBigramScores(reader, probes);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_LANGUAGE_MODEL_FUZZ_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_LANGUAGE_MODEL_FUZZ_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/language_model_reader_base.h"
#include "testing/fuzz/fuzz_support.h"

namespace language_model_fuzz {

// The first ids of the vocabulary, its largest and the one above it, the
// `special` ids, and ids read from the bytes after the model: 32 at most.
inline std::vector<uint32_t> ProbeIds(uint32_t max_term_id, std::initializer_list<uint32_t> special,
                                      absl::string_view trailing) {
  std::vector<uint32_t> probes;
  for (uint32_t w = 0; w <= max_term_id && probes.size() < 16; ++w) probes.push_back(w);
  probes.push_back(max_term_id);
  probes.push_back(max_term_id + 1);
  probes.insert(probes.end(), special.begin(), special.end());
  for (size_t i = 0; i + 4 <= trailing.size() && probes.size() < 32; i += 4) {
    uint32_t w;
    std::memcpy(&w, trailing.data() + i, 4);
    probes.push_back(w);
  }
  return probes;
}

// Every probe alone and after every probe: scores finite and never
// positive, orders 0 to the number of words.
inline void CheckBigramScores(const i18n_input::engine::hmm::LanguageModelReaderBase& lm,
                              const std::vector<uint32_t>& probes) {
  for (uint32_t first : probes) {
    for (uint32_t second : probes) {
      const uint32_t words[] = {first, second};
      for (int n = 1; n <= 2; ++n) {
        int order = -1;
        const float score = lm.LookupNGram(words + 2 - n, n, nullptr, &order);
        FUZZ_CHECK(std::isfinite(score) && score <= 0) << score;
        FUZZ_CHECK(order >= 0 && order <= n) << order;
      }
    }
  }
}

// For the LOUDS readers: the first 24 ids, the largest and the one above it,
// `extra`, and ids read from the bytes after the model, taken modulo the
// largest + 3 so that they land near the vocabulary: 40 at most.
inline std::vector<uint32_t> LoudsProbeIds(uint32_t max_term_id,
                                           std::initializer_list<uint32_t> extra,
                                           absl::string_view trailing) {
  std::vector<uint32_t> probes;
  for (uint32_t w = 0; w <= max_term_id && probes.size() < 24; ++w) probes.push_back(w);
  probes.push_back(max_term_id);
  probes.push_back(max_term_id + 1);
  probes.insert(probes.end(), extra.begin(), extra.end());
  for (size_t i = 0; i + 4 <= trailing.size() && probes.size() < 40; i += 4) {
    uint32_t w;
    std::memcpy(&w, trailing.data() + i, 4);
    probes.push_back(w % (max_term_id + 3));
  }
  return probes;
}

// N-grams of up to six leading probes, and the next words after them: at
// most the asked 3, with as many scores (and orders, when the reader gives
// them), each finite and never positive; every probe's word is looked up
// again.
inline void CheckNGramsAndNextWords(const i18n_input::engine::hmm::LanguageModelReaderBase& lm,
                                    const std::vector<uint32_t>& probes, bool reader_gives_orders) {
  std::vector<uint32_t> ids;
  std::vector<float> scores;
  std::vector<int> orders;
  for (size_t n = 0; n + 1 < probes.size() && n < 6; ++n) {
    lm.LookupNGram(probes.data(), static_cast<int>(n + 1), nullptr, nullptr);
    int count = -1;
    lm.LookupNGramNextWordsContinuedBackoff(probes.data(), static_cast<int>(n), 3, &count, &ids,
                                            &scores, &orders);
    FUZZ_CHECK(count >= 0 && count <= 3 && ids.size() == static_cast<size_t>(count) &&
               scores.size() == ids.size());
    if (reader_gives_orders) FUZZ_CHECK(orders.size() == ids.size());
    for (float s : scores) FUZZ_CHECK(std::isfinite(s) && s <= 0);
  }
  for (uint32_t w : probes) lm.StringPiece2WordID(lm.WordID2String(w));
}

}  // namespace language_model_fuzz

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_FUZZ_LANGUAGE_MODEL_FUZZ_H_
