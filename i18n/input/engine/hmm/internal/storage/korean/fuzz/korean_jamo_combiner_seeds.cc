// Seed inputs of korean_jamo_combiner_fuzzer: a kind byte, then a block.
#include <map>
#include <string>
#include <utility>

#include "i18n/input/engine/hmm/internal/storage/korean/korean_data_utils.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_jamo_combiner.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

TOLVA_FUZZ_SEEDS(KoreanJamoCombinerSeeds) {
  using i18n_input::engine::hmm::KoreanDataUtils;
  using i18n_input::engine::hmm::KoreanJamoCombiner;
  // Builds one input by persisting the combiner and putting the kind byte in front. That byte must
  // match the combiner's own type, since the fuzzer picks the type from it before loading.
  auto seed = [](const std::string& name, char kind, const KoreanJamoCombiner& combiner) {
    i18n_input::engine::MemoryChunk image;
    i18n_input::engine::MemoryChunkStoragePersister persister(&image);
    combiner.Persist(&persister);
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "korean_jamo_combiner_fuzzer", name,
                     std::string(1, kind) + tolva_testing::ChunkBytes(image));
  };
  KoreanJamoCombiner leads(KoreanDataUtils::LEAD_JAMO);
  leads.Init({{{"\u1100", "\u1100"}, "\u1101"}, {{"\u1103", "\u1103"}, "\u1104"}});
  seed("leads", 0, leads);
  KoreanJamoCombiner vowels(KoreanDataUtils::VOWEL_JAMO);
  vowels.Init({{{"\u1169", "\u1161"}, "\u116A"}, {{"\u116E", "\u1165"}, "\u116F"}});
  seed("vowels", 1, vowels);
  KoreanJamoCombiner tails(KoreanDataUtils::OTHER_JAMO);
  // The results have tail indexes 3, 9 and 28. The last one, U+11C3, lies past the modern tails,
  // so it exercises a combined jamo that a precomposed syllable cannot hold.
  tails.Init({{{"\u11A8", "\u11BA"}, "\u11AA"},
              {{"\u11AF", "\u11A8"}, "\u11B0"},
              {{"\u11A8", "\u11AF"}, "\u11C3"}});
  seed("tails", 2, tails);
  // Init is not called here, so this seeds the block of a combiner without pairs.
  seed("empty", 0, KoreanJamoCombiner(KoreanDataUtils::LEAD_JAMO));
}
