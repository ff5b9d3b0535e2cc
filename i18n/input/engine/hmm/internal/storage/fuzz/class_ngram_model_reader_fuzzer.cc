// Class n-gram model files from outside bytes. A model loads only when its
// word-to-class map holds an entry for every id of its internal class bigram
// model; then every look-up, of words, class tokens and class-coded ids,
// stays inside the map: scores are finite and never positive, orders 0 to
// 2, and next-word lists hold no class token.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/class_ngram_model_reader.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/memory_chunk_bytes.h"

namespace {

using i18n_input::engine::hmm::ClassNGramModelReader;

// Gathers at most 32 ids, repeats included: low ids first, then ids on the edges of the reader's
// ranges, then ids taken from the input itself. With a max_term_id of 3 that is 4 + 9 = 13 ids,
// which leaves room for 19 from the trailing bytes.
std::vector<uint32_t> ClassNGramProbes(const ClassNGramModelReader& reader,
                                       absl::string_view trailing) {
  std::vector<uint32_t> probes;
  const uint32_t max_term_id = reader.MaxTermID();
  // The size cap also ends the loop when max_term_id is 0xFFFFFFFF, where w <= max_term_id could
  // never turn false.
  for (uint32_t w = 0; w <= max_term_id && probes.size() < 16; ++w) probes.push_back(w);
  for (uint32_t w : {max_term_id, max_term_id + 1, reader.UnkID(), reader.NoneID(),
                     reader.SentenceEndID(), reader.first_class_id(), 0x7FFFFFu, 0x800000u,
                     0xFFFFFFFFu}) {
    probes.push_back(w);
  }
  // Bytes the loader did not consume let the input choose its own ids. A tail of fewer than four
  // bytes is dropped, and memcpy avoids a misaligned read.
  for (size_t i = 0; i + 4 <= trailing.size() && probes.size() < 32; i += 4) {
    uint32_t w;
    std::memcpy(&w, trailing.data() + i, 4);
    probes.push_back(w);
  }
  return probes;
}

}  // namespace

TOLVA_FUZZ_TARGET(class_ngram_model_reader_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ClassNGramModelReader reader;
  auto consumed = reader.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "");
  if (!consumed.ok()) return 0;
  // The loader may count padding, so consumed can pass the end of bytes. The std::min below is
  // therefore needed, because substr rejects a start beyond the end.
  FUZZ_CHECK(*consumed <= i18n_input::engine::buffer_utils::PaddedSize(bytes.size(), 8));
  const std::vector<uint32_t> probes = ClassNGramProbes(
      reader, absl::string_view(bytes).substr(std::min<size_t>(*consumed, bytes.size())));
  std::vector<uint32_t> ids;
  std::vector<float> scores;
  std::vector<int> orders;
  // Every ordered pair is tried, a probe with itself included, so 32 probes make 1024 pairs and
  // 2048 look-ups.
  for (size_t i = 0; i < probes.size(); ++i) {
    for (size_t j = 0; j < probes.size(); ++j) {
      const uint32_t words[] = {probes[i], probes[j]};
      for (int n = 1; n <= 2; ++n) {
        int order = -1;
        // The pointer moves so that the n-gram always ends at words[1]: n = 1 passes probes[j]
        // alone, n = 2 passes both ids.
        const float score = reader.LookupNGram(words + 2 - n, n, nullptr, &order);
        FUZZ_CHECK(std::isfinite(score) && score <= 0) << score;
        FUZZ_CHECK(order >= 0 && order <= 2) << order;
      }
    }
    // The vectors are reused between probes and must start empty, since the checks below compare
    // their whole size with the count for this probe.
    ids.clear();
    scores.clear();
    orders.clear();
    int found = -1;
    // The third argument cycles through 0, 1, 2 and 3, so probe 5 passes 1. Because found starts
    // at -1, a call that never sets it fails the check that follows.
    reader.LookupNGramNextWordsContinuedBackoff(&probes[i], 1, static_cast<int>(i % 4), &found,
                                                &ids, &scores, &orders);
    FUZZ_CHECK(found >= 0 && ids.size() == static_cast<size_t>(found) &&
               scores.size() == ids.size() && orders.size() == ids.size());
    for (size_t k = 0; k < ids.size(); ++k) {
      FUZZ_CHECK(!reader.IsClassToken(ids[k])) << ids[k];
      FUZZ_CHECK(std::isfinite(scores[k]) && scores[k] <= 0) << scores[k];
    }
    // The results are dropped on purpose: these calls only have to survive any id, and no round
    // trip from id to string and back is asserted.
    reader.StringPiece2WordID(reader.WordID2String(probes[i]));
    reader.GetWordClassId(probes[i]);
  }
  return 0;
}
