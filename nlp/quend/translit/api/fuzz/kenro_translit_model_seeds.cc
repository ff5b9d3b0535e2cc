// Seed inputs of kenro_translit_model_fuzzer: the demo packages' reading
// model with kana, kanji, katakana and pieces it cannot read, and a model
// cut short.
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/cjk_data/kenro_demo_model.h"

TOLVA_FUZZ_SEEDS(KenroTranslitModelSeeds) {
  const std::string model = tolva_testing::KenroDemoModelData();
  const struct {
    const char* name;
    std::string input;
  } kSeeds[] = {
      {"words", tolva_fuzz::EncodeField(model) +
                    "きょうは 東京\nまっちゃ  ゔぁいおりん う゛ぁ ラーメン #っっ 日本語 abc\xE3\x81"},
      {"truncated", tolva_fuzz::EncodeField(model.substr(0, model.size() / 2)) + "東京"},
  };
  for (const auto& seed : kSeeds) {
    tolva_fuzz::Seed("nlp/quend/translit/api", "kenro_translit_model_fuzzer", seed.name,
                     seed.input);
  }
}
