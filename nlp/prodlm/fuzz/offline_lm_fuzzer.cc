// A language-model segment opened as the n-gram store, in place (as the
// package loader does) and through a copying reader; a store that loads
// answers look-ups of word windows taken from its own bytes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "nlp/approx_map/fuzz/approx_fuzz_stream.h"
#include "nlp/prodlm/offline_lm_approx_map.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(offline_lm_fuzzer) {
  tolva_fuzz::QuietLogs();
  ApproxFuzzStream stream(data, size);
  const int pf = stream.padding_factor();
  // A package keeps the segment 8-aligned.
  std::vector<uint64_t> block(stream.bytes().size() / 8 + 1);
  std::memcpy(block.data(), stream.bytes().data(), stream.bytes().size());
  bool loaded = false;
  uint64_t used = 0;
  OfflineLMApproxMap lm(block.data(), stream.bytes().size(), pf, &loaded, &used);
  FUZZ_CHECK(used <= stream.bytes().size());
  lm.GetVocabFingerprintingName();
  uint32_t ids[6] = {};
  std::memcpy(ids, stream.bytes().data(), std::min(sizeof(ids), stream.bytes().size()));
  for (int n = 0; n <= 6; ++n) {
    int order = -1;
    float score = 0;
    uint64_t value = 0;
    const bool found = lm.LookupWithBackoff(ids, n, &order, &score);
    FUZZ_CHECK(!found || (loaded && order >= 1 && order <= n));
    // A key found without a value would be a look-up the decoder refuses.
    FUZZ_CHECK(found || order <= 0) << "order " << order << " not found";
    lm.Lookup(ids, n, &value);
  }
  if (!stream.in_place()) {
    OfflineLMApproxMap copied(nullptr, 0, pf, &loaded, &used);
    copied.Load(stream.reader(), pf);
  }
  return 0;
}
