// Seed inputs of composed_ngram_model_reader_fuzzer: a main bigram model
// with a city model behind name headers and a bare name model, the same
// nested as the main model of another composed model, the name model
// replaced by a class n-gram model over class-coded ids, and a near miss whose
// last sub-chunk reaches past the end (refused at load).
#include <cstdint>
#include <string>

#include "testing/input_method_models/bigram_model_writer.h"
#include "testing/input_method_models/class_ngram_model_writer.h"
#include "testing/input_method_models/composed_ngram_model_writer.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/token_expander_writer.h"

namespace {

// The main model (first 5) knows ids 0..6, 5 and 6 being the class words of
// the ranges 20..29 and 30..39; an ancillary model knows `first` and the id
// after it.
std::string ComposedSeedBigram(uint32_t first, const char* word) {
  tolva_testing::BigramModelSpec spec;
  spec.words.assign(first + 2, "");
  spec.words[1] = "<unk>";
  spec.words[2] = "in";
  spec.words[first] = word;
  spec.unk_id = 1;
  spec.default_unigram = 80;
  spec.SetUnigram(2, 40, 10);
  spec.SetUnigram(first, 50, 5);
  spec.SetUnigram(first + 1, 60);
  spec.AddBigram(2, static_cast<uint16_t>(first), 20);
  spec.AddBigram(first, 2, 15);
  if (first < 20) {
    spec.AddBigram(2, 6, 25);
  } else {
    spec.AddBigram(first, static_cast<uint16_t>(first + 1), 10);
  }
  return tolva_testing::MakeBigramModel(spec);
}

// Class tokens 2 and 3 over the words <unk> and "in"; its words are the
// class-coded ids above its vocabulary.
std::string ComposedSeedClassModel() {
  tolva_testing::BigramModelSpec internal;
  internal.with_class_ids = true;
  internal.words = {"<unk>", "in", "", ""};
  internal.unk_id = 0;
  internal.first_class_id = 2;
  internal.last_class_id = 3;
  internal.SetUnigram(1, 40, 10);
  internal.SetUnigram(2, 20);
  internal.SetUnigram(3, 21);
  internal.AddBigram(1, 2, 15);
  internal.AddBigram(1, 3, 18);
  tolva_testing::ClassNGramModelSpec spec;
  spec.first_class_id = 2;
  spec.class_num = 2;
  for (uint32_t w = 0; w < 4; ++w) spec.SetWordClass(w, 2, 7);
  spec.internal_model = internal;
  return tolva_testing::MakeClassNGramModel(spec);
}

tolva_testing::ComposedNGramModelSpec ComposedSeedSpec() {
  tolva_testing::ComposedNGramModelSpec spec;
  spec.main_model = tolva_testing::WithNameHeader("BigramModelReader", ComposedSeedBigram(5, "x"));
  spec.ancillary_models.push_back(
      {20, 29, 5, tolva_testing::WithNameHeader("BigramModel", ComposedSeedBigram(25, "berlin"))});
  spec.ancillary_models.push_back({30, 39, 6, ComposedSeedBigram(33, "anna")});
  return spec;
}

}  // namespace

TOLVA_FUZZ_SEEDS(ComposedNGramModelSeeds) {
  const std::string composed = tolva_testing::MakeComposedNGramModel(ComposedSeedSpec());
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "composed_ngram_model_reader_fuzzer", "composed",
                   composed);
  tolva_testing::ComposedNGramModelSpec outer = ComposedSeedSpec();
  outer.main_model = tolva_testing::WithNameHeader("ComposedNGramModelReader", composed);
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "composed_ngram_model_reader_fuzzer", "nested",
                   tolva_testing::MakeComposedNGramModel(outer));
  tolva_testing::ComposedNGramModelSpec with_classes = ComposedSeedSpec();
  with_classes.ancillary_models[1] = {0x800000, 0x8FFFFF, 6,
                                      tolva_testing::WithNameHeader("ClassNGramModel",
                                                                    ComposedSeedClassModel())};
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "composed_ngram_model_reader_fuzzer", "class_ngram",
                   tolva_testing::MakeComposedNGramModel(with_classes));
  std::string past_end = composed;
  tolva_testing::SetComposedHeaderWord(9, static_cast<uint32_t>(composed.size()), &past_end);
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "composed_ngram_model_reader_fuzzer", "past_end",
                   past_end);
}
