// Seed inputs of sort_reordering_fuzzer.
#include <limits>
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/translator_data/sort_reordering_model.h"

TOLVA_FUZZ_SEEDS(SortReorderingSeeds) {
  // Puts the words in an encoded field and the image behind it unframed, matching the fuzzer's
  // Field() and then Rest().
  auto seed = [](const std::string& name, const std::string& words, const std::string& image) {
    tolva_fuzz::Seed("nlp/pomar/components/reordering/sort/mobile", "sort_reordering_fuzzer", name,
                     tolva_fuzz::EncodeField(words) + image);
  };
  using tolva_testing::SortReorderingModelImage;
  // The scores stand for shift, swap and append in that order: swap wins here, append in the next
  // seed.
  seed("reversing", "the small house is red", SortReorderingModelImage({0, 2, 1}));
  seed("keeping", "a b c", SortReorderingModelImage({0, 1, 2}));
  constexpr float kMinusInf = -std::numeric_limits<float>::infinity();
  // Minus infinity cannot beat PredictAction's starting score, so each choice falls back to the
  // default action.
  seed("allows_nothing", "a b c d", SortReorderingModelImage({kMinusInf, kMinusInf, kMinusInf}));
  tolva_testing::SortReorderingModelOptions features;
  features.features = "stack.token.word-byte";
  seed("stack_feature", "x y z", SortReorderingModelImage({1, 0, 2}, features));
  tolva_testing::SortReorderingModelOptions without_network;
  without_network.without_network = true;
  // Without a network the reorderer is not valid and answers with the identity order.
  seed("without_network", "a b", SortReorderingModelImage({}, without_network));
}
