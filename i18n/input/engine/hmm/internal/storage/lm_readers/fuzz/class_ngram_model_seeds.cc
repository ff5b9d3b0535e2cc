// Seed inputs of class_ngram_model_reader_fuzzer: a small model with direct
// and class bigrams, the same with its class tokens before the words, and a
// near miss whose map is one entry short of the internal model.
#include <cstdint>
#include <string>

#include "testing/input_method_models/bigram_model_writer.h"
#include "testing/input_method_models/class_ngram_model_writer.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

// Words <s>, <unk>, das and haus, and two class tokens at ids first_class
// and first_class + 1 (0 or 4).
tolva_testing::ClassNGramModelSpec ClassNGramSeedSpec(uint32_t first_class) {
  const uint32_t word0 = first_class == 0 ? 2 : 0;
  const uint32_t start = word0, unk = word0 + 1, das = word0 + 2, haus = word0 + 3;
  tolva_testing::BigramModelSpec bigrams;
  bigrams.with_class_ids = true;
  bigrams.words.assign(6, "");
  bigrams.words[start] = "<s>";
  bigrams.words[unk] = "<unk>";
  bigrams.words[das] = "das";
  bigrams.words[haus] = "haus";
  bigrams.sentence_start_id = start;
  bigrams.unk_id = unk;
  bigrams.none_id = 6;
  bigrams.first_class_id = first_class;
  bigrams.last_class_id = first_class + 1;
  bigrams.default_unigram = 90;
  bigrams.SetUnigram(start, 50, 8);
  bigrams.SetUnigram(unk, 80, 20);
  bigrams.SetUnigram(das, 40, 10);
  bigrams.SetUnigram(haus, 30, 15);
  bigrams.SetUnigram(first_class, 20);
  bigrams.SetUnigram(first_class + 1, 21);
  bigrams.AddBigram(start, static_cast<uint16_t>(das), 12);
  bigrams.AddBigram(start, static_cast<uint16_t>(first_class), 15);
  bigrams.AddBigram(das, static_cast<uint16_t>(haus), 25);
  bigrams.AddBigram(das, static_cast<uint16_t>(first_class + 1), 40);

  tolva_testing::ClassNGramModelSpec spec;
  spec.first_class_id = first_class;
  spec.class_num = 2;
  for (uint32_t w = 0; w < 6; ++w) spec.SetWordClass(w, first_class, 0);
  spec.SetWordClass(das, first_class, 10);
  spec.SetWordClass(haus, first_class + 1, 12);
  spec.SetWordClass(unk, first_class + 1, 0);
  spec.internal_model = bigrams;
  return spec;
}

}  // namespace

TOLVA_FUZZ_SEEDS(ClassNGramModelSeeds) {
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "class_ngram_model_reader_fuzzer", "classes_last",
                   tolva_testing::MakeClassNGramModel(ClassNGramSeedSpec(4)));
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "class_ngram_model_reader_fuzzer", "classes_first",
                   tolva_testing::MakeClassNGramModel(ClassNGramSeedSpec(0)));
  tolva_testing::ClassNGramModelSpec short_map = ClassNGramSeedSpec(4);
  short_map.class_offsets.pop_back();
  short_map.emission_codes.pop_back();
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "class_ngram_model_reader_fuzzer", "short_map",
                   tolva_testing::MakeClassNGramModel(short_map));
}
