// Seed inputs of class_ngram_model_reader_fuzzer: a small model with direct
// and class bigrams, one whose class tokens come first, and a near miss
// whose map is one entry short of the internal model.
#include <cstdint>
#include <string>

#include "testing/bigram_model_writer.h"
#include "testing/class_ngram_model_writer.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

constexpr char kClassNGramFolder[] = "i18n/input/engine/hmm/internal/storage";

// Words <s>, <unk>, das, haus and class tokens from `first_class`; the class
// tokens take ids first_class and first_class + 1.
tolva_testing::ClassNGramModelSpec ClassNGramSeedSpec(uint32_t first_class) {
  // TODO fill with the bigram writer
  tolva_testing::ClassNGramModelSpec spec;
  return spec;
}

}  // namespace

TOLVA_FUZZ_SEEDS(ClassNGramModelSeeds) {
  tolva_fuzz::Seed(kClassNGramFolder, "class_ngram_model_reader_fuzzer", "classes_last",
                   tolva_testing::MakeClassNGramModel(ClassNGramSeedSpec(4)));
}
