// LOUDS reverse n-gram model files from outside bytes, read with the label
// width that the first byte picks. A model loads only when its parts fit
// one another; then every look-up from every history it hands out stays
// inside the model: history slots are its own context nodes, stored scores
// are finite and never positive, next-word lists hold at most the asked
// count.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/fuzz/language_model_fuzz.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/fuzz/louds_model_fuzz.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_reverse_ngram_model_reader.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(louds_reverse_ngram_model_reader_fuzzer) {
  louds_model_fuzz::FuzzLoudsModel<i18n_input::engine::hmm::LoudsReverseNgramModelReader>(
      data, size, [](const auto& reader, absl::string_view trailing) {
        const uint64_t nodes = reader.trie()->num_nodes();
        const auto history_in_model = [nodes](uint64_t h) {
          return (h & 0xFFFFFFFFu) < nodes && (h >> 32) < nodes;
        };
        const std::vector<uint32_t> probes = language_model_fuzz::LoudsProbeIds(
            reader.MaxTermID(), {0xFFFFFFFFu, 256u, 65536u}, trailing);
        FUZZ_CHECK(history_in_model(reader.SentenceStartHistory()));
        louds_model_fuzz::WalkHistories(
            reader, probes, [&](uint64_t, uint32_t w, uint64_t next, float score, int order) {
              FUZZ_CHECK(history_in_model(next)) << "a history slot is a context node";
              FUZZ_CHECK(order >= 1 && order <= 3) << order;
              if (w != reader.UnkID()) FUZZ_CHECK(std::isfinite(score) && score <= 0) << score;
            });
        language_model_fuzz::CheckNGramsAndNextWords(reader, probes,
                                                     /*reader_gives_orders=*/true);
      });
  return 0;
}
