// Seed inputs of double_level_language_model_reader_fuzzer: a word bigram
// model over a syllable bigram model, the same with other history widths
// (40/24 loads, 16/32 is refused), one nested inside another, and one whose
// word model is a LOUDS reverse trigram model.
#include <cstdint>
#include <string>

#include "i18n/input/schemas/engine_hmm_language_model.pb.h"
#include "testing/input_method_models/bigram_model_writer.h"
#include "testing/input_method_models/double_level_language_model_writer.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_models/louds_ngram_model_writer.h"

namespace {
// Builds whole model files in memory and hands each one to Seed under a single target name.
// DoubleLevelSeedBigrams describes the word and syllable models, DoubleLevelSeedParams makes the
// message that names their types, and MakeDoubleLevelLanguageModel joins message and models. The
// type names in the message have to agree with the bytes passed beside it. The first result is
// kept, because the nested seed uses it again as its high-level model.
constexpr char kDoubleLevelTarget[] = "double_level_language_model_reader_fuzzer";

// Ids follow the order of `words`, so `a` is 3 and `b` is 4. The bigrams give one full sentence,
// start-a-b-end (0 3, 3 4, 4 1), and the unknown word after the start (0 2). The largest unigram
// values, at w = 4, are 90 and 5, so the casts lose nothing.
tolva_testing::BigramModelSpec DoubleLevelSeedBigrams(const char* a, const char* b) {
  tolva_testing::BigramModelSpec spec;
  spec.words = {"<s>", "</s>", "<unk>", a, b};
  spec.sentence_start_id = 0;
  spec.sentence_end_id = 1;
  spec.unk_id = 2;
  for (uint32_t w = 0; w < 5; ++w) {
    spec.SetUnigram(w, static_cast<uint8_t>(20 * w + 10), static_cast<uint8_t>(w + 1));
  }
  spec.AddBigram(0, 3, 7);
  spec.AddBigram(0, 2, 9);
  spec.AddBigram(3, 4, 12);
  spec.AddBigram(4, 1, 5);
  return spec;
}

// Leaves both history widths unset; callers set them on the returned message.
i18n_input::engine::hmm::proto::DoubleLevelLanguageModelParams DoubleLevelSeedParams(
    const char* high) {
  i18n_input::engine::hmm::proto::DoubleLevelLanguageModelParams params;
  params.set_high_level_model_type(high);
  params.set_low_level_model_type("BigramModel");
  params.mutable_common_params()->set_use_sentence_start_history(true);
  return params;
}

}  // namespace

TOLVA_FUZZ_SEEDS(DoubleLevelLanguageModelSeeds) {
  const std::string words = tolva_testing::MakeBigramModel(DoubleLevelSeedBigrams("das", "haus"));
  const std::string syllables = tolva_testing::MakeBigramModel(DoubleLevelSeedBigrams("ha", "us"));
  const std::string plain = tolva_testing::MakeDoubleLevelLanguageModel(
      DoubleLevelSeedParams("BigramModel"), words, syllables);
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, kDoubleLevelTarget, "bigrams", plain);
  auto widths = DoubleLevelSeedParams("BigramModel");
  widths.set_high_level_history_bits(40);
  widths.set_low_level_history_bits(24);
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, kDoubleLevelTarget, "widths_40_24",
                   tolva_testing::MakeDoubleLevelLanguageModel(widths, words, syllables));
  // Both fields are overwritten, so nothing of 40/24 stays in the message. This pair adds up to 48
  // bits, the one before to 64.
  widths.set_high_level_history_bits(16);
  widths.set_low_level_history_bits(32);
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, kDoubleLevelTarget, "widths_16_32",
                   tolva_testing::MakeDoubleLevelLanguageModel(widths, words, syllables));
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, kDoubleLevelTarget, "nested",
                   tolva_testing::MakeDoubleLevelLanguageModel(
                       DoubleLevelSeedParams("DoubleLevelLanguageModel"), plain, syllables));
  tolva_testing::LoudsNgramModelSpec louds;
  louds.words = {"<s>", "</s>", "<unk>", "der", "hund"};
  louds.sentence_start_id = 0;
  louds.sentence_end_id = 1;
  louds.unk_id = 2;
  for (uint32_t w = 0; w < 5; ++w) {
    louds.ngrams.push_back({{w}, static_cast<uint8_t>(15 * w + 8), static_cast<uint8_t>(w + 2)});
  }
  // Both bigrams inside the trigram 0 3 4 are present, 0 3 and 3 4. The trigram, of the highest
  // order, is given a cost but no backoff.
  louds.ngrams.push_back({{0, 3}, 21, 4});
  louds.ngrams.push_back({{3, 4}, 18, 6});
  louds.ngrams.push_back({{0, 3, 4}, 11});
  // The 16 in the type name goes with LoudsLabels::k16; change one and the other must follow.
  tolva_fuzz::Seed(TOLVA_SEED_FOLDER, kDoubleLevelTarget, "louds_reverse_words",
                   tolva_testing::MakeDoubleLevelLanguageModel(
                       DoubleLevelSeedParams("LoudsReverse16NgramModel"),
                       tolva_testing::MakeLoudsReverseNgramModel(louds,
                                                                 tolva_testing::LoudsLabels::k16),
                       syllables));
}
