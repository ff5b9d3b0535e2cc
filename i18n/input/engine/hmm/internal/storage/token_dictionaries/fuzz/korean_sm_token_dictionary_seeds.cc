// Seed inputs of korean_sm_token_dictionary_fuzzer: a key count, the keys,
// then a dictionary body.
#include <string>

#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/korean_sm_token_dictionary.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_dictionaries/korean_sm_token_dictionary_writer.h"

TOLVA_FUZZ_SEEDS(KoreanSMTokenDictionarySeeds) {
  using i18n_input::engine::hmm::KoreanSMTokenDictionary;
  using i18n_input::engine::hmm::proto::KoreanSMTokenDictionaryMetaData;
  auto seed = [](const std::string& name, const std::string& keys,
                 const KoreanSMTokenDictionary& dict) {
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "korean_sm_token_dictionary_fuzzer",
                     name,
                     std::string(1, static_cast<char>(keys.size())) + keys +
                         tolva_testing::KoreanSMTokenDictionaryBody(dict));
  };
  // Letters by their offset from U+3131: ㄱ 0, ㄲ 1, ㄴ 3, ㄹ 8, ㅅ 20, ㅌ 27,
  // ㅏ 30, ㅓ 34, ㅗ 38, ㅡ 48, ㅣ 50.
  const std::string typed = {0, 30, 3, 30, 8, 0, 20, 38, 30, 50};
  seed("general", typed,
       *tolva_testing::BuildKoreanSMTokenDictionary(2, 9, KoreanSMTokenDictionaryMetaData::GENERAL));
  seed("romaja", {20, 27, 34, 1, 48, static_cast<char>(0x80)},
       *tolva_testing::BuildKoreanSMTokenDictionary(-1, 26, KoreanSMTokenDictionaryMetaData::ROMAJA));
  seed("no_rules", typed, KoreanSMTokenDictionary());
}
