// Seed inputs of bigram_model_reader_fuzzer: a small bigram model with hits,
// a code-0 bigram and words without codes, the same over a class table, one
// without stored bigrams, and one whose first run ends beyond the stored
// bigrams (refused at load).
#include <cstdint>
#include <cstring>
#include <string>

#include "testing/input_method_models/bigram_model_writer.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

// A word's id is its index in words, so the ids below run from 0 to 6 and none_id 7 lies just past
// them.
tolva_testing::BigramModelSpec BigramSeedSpec() {
  tolva_testing::BigramModelSpec spec;
  spec.words = {"<s>", "<unk>", "das", "haus", "ist", "klein", "</s>"};
  spec.sentence_start_id = 0;
  spec.sentence_end_id = 6;
  spec.unk_id = 1;
  spec.none_id = 7;
  // Ids 5 and 6 get no SetUnigram call and are left to these defaults.
  spec.default_unigram = 90;
  spec.default_backoff = 15;
  spec.SetUnigram(0, 20, 5);
  spec.SetUnigram(1, 100, 30);
  spec.SetUnigram(2, 250, 200);
  spec.SetUnigram(3, 250);
  spec.SetUnigram(4, 60);
  spec.AddBigram(0, 2, 12);
  // A pair that is present with code 0, unlike (2, 3), which is never added.
  spec.AddBigram(2, 4, 0);
  // Followers of 4 are added out of id order, and 3 and 0 tie at 40; the fuzzer's best-first check
  // accepts equal scores.
  spec.AddBigram(4, 3, 40);
  spec.AddBigram(4, 0, 40);
  spec.AddBigram(4, 2, 9);
  spec.AddBigram(1, 3, 3);
  return spec;
}

}  // namespace

TOLVA_FUZZ_SEEDS(BigramModelSeeds) {
  tolva_testing::BigramModelSpec spec = BigramSeedSpec();
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "bigram_model_reader_fuzzer", "bigram",
                   tolva_testing::MakeBigramModel(spec));
  tolva_testing::BigramModelSpec classes = spec;
  classes.with_class_ids = true;
  // Class ids 8 to 10 start above none_id 7, so max_term_id has to grow to cover them; only 9 gets
  // a unigram, and it serves as both second and first word of a bigram.
  classes.max_term_id = 10;
  classes.first_class_id = 8;
  classes.last_class_id = 10;
  classes.SetUnigram(9, 70, 8);
  classes.AddBigram(2, 9, 17);
  classes.AddBigram(9, 3, 21);
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "bigram_model_reader_fuzzer", "class_bigram",
                   tolva_testing::MakeBigramModel(classes));
  tolva_testing::BigramModelSpec unigrams = spec;
  unigrams.bigrams.clear();
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "bigram_model_reader_fuzzer", "no_bigrams",
                   tolva_testing::MakeBigramModel(unigrams) + std::string("\x03\0\0\0", 4));
  std::string beyond = tolva_testing::MakeBigramModel(spec);
  const uint32_t far_offset = 1000;
  // Skips the word-id table and the first 4-byte value after it, then overwrites the second, where
  // the first run ends: 1000 against six stored bigrams. The table size must come from the same
  // spec that built the bytes, or the write lands elsewhere.
  std::memcpy(beyond.data() + tolva_testing::BigramWordIdTableBytes(spec).size() + 4, &far_offset,
              4);
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "bigram_model_reader_fuzzer", "offset_beyond_entries",
                   beyond);
}
