// Seed inputs of offline_lm_fuzzer: language-model segments with test tables
// and Bloomier filters of each subtype.
#include <cstdint>
#include <string>

#include "absl/strings/str_cat.h"
#include "nlp/approx_map/fuzz/approx_fuzz_stream.h"
#include "testing/fuzz/seed_support.h"
#include "testing/translator_data/lm_segment_writer.h"

TOLVA_FUZZ_SEEDS(LanguageModelSeeds) {
  for (int kind = 0; kind <= 4; ++kind) {
    LmSegmentSpec spec;
    spec.metadata = QuantizedLmMetadata(3);
    spec.map.table_type = kind == 0 ? 4 : 0;
    spec.map.bloomier_subtype = kind;
    spec.map.shared_value_table = kind % 2 == 0;
    // One-hash filters span at least 65,536 cells: narrow ones keep the
    // seeds small.
    spec.map.fingerprint_bits = kind >= 3 ? 1 : 16;
    // The n-grams' words are the segment's first bytes: the target looks
    // windows of them up.
    // ("SANDOM00" as two words).
    constexpr uint32_t kLow = 0x444E4153, kHigh = 0x30304D4F;
    spec.map.ngrams = {{{kLow}, 1}, {{2}, 2}, {{kHigh}, 3}, {{kLow, kHigh}, 7}};
    for (int pf : {1, 8}) {
      if (kind >= 3 && pf == 1) continue;
      tolva_fuzz::Seed("nlp/prodlm", "offline_lm_fuzzer",
                       absl::StrCat("kind", kind, "_pf", pf),
                       std::string(1, ApproxFuzzStream::Mode(pf, kind != 1)) +
                           MakeLmSegment(spec, pf));
    }
  }
}
