// Test writer of generation-model data: static word dictionaries of (key,
// word) pairs with one-byte key and word costs, and their enrolment as the
// system dictionaries of an engine's decoding dictionary setting.
//
//   std::string image = tolva_testing::StaticWordDictionaryImage({{"ab", "AB", 0, 16}});
//   tolva_testing::EnrollSystemDictionaries(&data, &settings, "engine", "default_user",
//                                           {{"sys", image}});
//   GenerationModel model(&data, &settings, "engine", "default_user",
//                         proto::DECODING_DICTIONARY_DATA_SETTING);
//   model.RefreshData();  // one system dictionary
#ifndef TESTING_GENERATION_MODEL_IMAGES_H_
#define TESTING_GENERATION_MODEL_IMAGES_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/setting_manager.h"

namespace tolva_testing {

struct StaticDictionaryWord {
  std::string key;
  std::string word;
  uint8_t key_cost = 0;
  uint8_t word_cost = 16;
};

// Marisa key and value tries; aborts when the dictionary cannot be built.
std::string StaticWordDictionaryImage(const std::vector<StaticDictionaryWord>& words);

// Enrolls each (data id, image) as static dictionary data and the decoding
// dictionary setting that lists them, in order, as system dictionaries.
// False when an enrolment is refused.
bool EnrollSystemDictionaries(i18n_input::engine::hmm::DataManager* data,
                              i18n_input::engine::hmm::SettingManager* settings,
                              const std::string& engine_id, const std::string& user_id,
                              const std::vector<std::pair<std::string, std::string>>& images);

}  // namespace tolva_testing

#endif  // TESTING_GENERATION_MODEL_IMAGES_H_
