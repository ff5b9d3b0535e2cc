// The user-dictionary accessor over a user-dictionary image from outside
// bytes, enrolled as the data manager's user dictionary beside a fixed token
// dictionary (source tokens "a", "b", "c") and reconversion expander ("x" is
// "a" or "b"). The first byte sets the accessor's setting: bit 0 keys of the
// target's own tokens, bit 1 keys in reading order, bit 2 a maximum target
// length of 4, bit 3 no second stage. Exported entries have one language per
// source token; a copy persists to the
// bytes of the original; a learnt word is exported; edits and a compaction
// keep the total count at or above 0.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_accessor.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_dictionary_images.h"
#include "testing/input_method_dictionaries/token_expander_writer.h"

namespace {

namespace accessor_fuzz_hmm = ::i18n_input::engine::hmm;

constexpr char kAccessorFuzzEngine[] = "E";
constexpr char kAccessorFuzzUser[] = "default_user";
constexpr int kAccessorFuzzCategory = 1;
constexpr int kAccessorFuzzLanguage = 5;

// The data manager with the token dictionary and the expander, and the
// settings that name them.
struct AccessorFuzzScene {
  accessor_fuzz_hmm::DataManager data;
  accessor_fuzz_hmm::SettingManager settings;
};

AccessorFuzzScene& AccessorFuzzSceneOnce() {
  static auto* scene = [] {
    namespace hmm = accessor_fuzz_hmm;
    auto* s = new AccessorFuzzScene;
    auto source = [](uint32_t index) {
      return hmm::token_utils::WithCategory(index, kAccessorFuzzCategory);
    };
    s->data.EnrollData("tokens", hmm::DataInfo(hmm::proto::TOKEN_DICTIONARY_DATA,
                                               tolva_testing::ChunkOf(
                                                   tolva_testing::TrieTokenDictionaryImage(
                                                       kAccessorFuzzCategory,
                                                       kAccessorFuzzLanguage,
                                                       {{"a", source(1)},
                                                        {"b", source(2)},
                                                        {"c", source(3)}}))));
    tolva_testing::InMemoryImage expander;
    expander.meta.set_type(hmm::proto::RECONVERSION);
    expander.meta.set_category(kAccessorFuzzCategory);
    expander.meta.set_language(kAccessorFuzzLanguage);
    expander.keys = {hmm::token_utils::MakeCharacterTokenId('x', kAccessorFuzzCategory)};
    expander.counts = {2};
    expander.target_ids = {source(1), source(2)};
    expander.scores = {std::log(0.3f), std::log(0.5f)};
    s->data.EnrollData("reconversion",
                       hmm::DataInfo(hmm::proto::TOKEN_EXPANDER_DICTIONARY_DATA,
                                     tolva_testing::ChunkOf(tolva_testing::WithNameHeader(
                                         "InMemoryTokenExpander",
                                         tolva_testing::InMemoryBody(expander)))));
    hmm::proto::TokenDictionaryDataSetting tokens;
    tokens.add_data_id("tokens");
    s->settings.EnrollSetting(kAccessorFuzzEngine, kAccessorFuzzUser,
                              hmm::proto::TOKEN_DICTIONARY_DATA_SETTING,
                              tokens.SerializeAsString());
    hmm::proto::DataIdList expanders;
    expanders.add_data_id("reconversion");
    s->settings.EnrollSetting(kAccessorFuzzEngine, kAccessorFuzzUser,
                              hmm::proto::TOKEN_EXPANDER_DATA_SETTING,
                              expanders.SerializeAsString());
    return s;
  }();
  return *scene;
}

std::string AccessorFuzzPersisted(const accessor_fuzz_hmm::MutableDictionaryAccessor& accessor) {
  i18n_input::engine::MemoryChunk out;
  i18n_input::engine::MemoryChunkStoragePersister persister(&out);
  FUZZ_CHECK(accessor.Persist(&persister)) << "a loaded dictionary persists";
  return tolva_testing::ChunkBytes(out);
}

}  // namespace

TOLVA_FUZZ_TARGET(mutable_dictionary_accessor_fuzzer) {
  namespace hmm = accessor_fuzz_hmm;
  if (size == 0) return 0;
  tolva_fuzz::QuietLogs();
  AccessorFuzzScene& scene = AccessorFuzzSceneOnce();
  const uint8_t mode = data[0];

  hmm::proto::MutableDictionaryAccessorSetting setting;
  setting.set_use_target_token_encoded_key((mode & 1) != 0);
  setting.set_use_reversed_token_key((mode & 2) == 0);
  setting.set_max_value_length((mode & 4) != 0 ? 4 : 0);
  setting.set_generate_key_combinations((mode & 8) != 0);
  scene.settings.EnrollSetting(kAccessorFuzzEngine, kAccessorFuzzUser,
                               hmm::proto::MUTABLE_DICTIONARY_ACCESSOR_SETTING,
                               setting.SerializeAsString());
  hmm::DataInfo info(hmm::proto::USER_DICTIONARY_DATA,
                     tolva_testing::ChunkOf(std::string(
                         reinterpret_cast<const char*>(data) + 1, size - 1)));
  hmm::proto::LoadOption option;
  option.set_default_token_category(kAccessorFuzzCategory);
  info.load_options = option.SerializeAsString();
  // Enrolling again drops the previous input's model.
  FUZZ_CHECK(scene.data.EnrollData("user", info));

  hmm::MutableDictionaryAccessor accessor(kAccessorFuzzEngine, kAccessorFuzzUser, "user",
                                          &scene.data, &scene.settings);
  std::vector<hmm::MutableDictionaryEntry> entries;
  accessor.Export(0, &entries);
  for (const hmm::MutableDictionaryEntry& e : entries) {
    FUZZ_CHECK(e.language_ids.size() == e.source_tokens.size()) << "one language per token";
  }
  for (const uint32_t filter : {1u, 2u, 4u}) {
    std::vector<hmm::MutableDictionaryEntry> kept;
    accessor.Export(filter, &kept);
    FUZZ_CHECK(kept.size() <= entries.size()) << "a filter only drops entries";
  }

  const std::string original = AccessorFuzzPersisted(accessor);
  FUZZ_CHECK(accessor.DuplicateDictionary()) << "a persisted dictionary loads as a copy";
  FUZZ_CHECK(AccessorFuzzPersisted(accessor) == original) << "the copy persists the same bytes";

  // A stored pair of a lower type, or of the same type and a count at least
  // as high, is left as it is (unmodified too), so the whole export is asked.
  if (accessor.InsertOrUpdate({"a"}, {kAccessorFuzzLanguage}, "x", 2, true, true)) {
    std::vector<hmm::MutableDictionaryEntry> all;
    FUZZ_CHECK(accessor.Export(0, &all)) << "an export after a learnt word";
    bool found = false;
    for (const hmm::MutableDictionaryEntry& e : all) {
      found |= e.target == "x" && e.source_tokens == std::vector<std::string>{"a"};
    }
    FUZZ_CHECK(found) << "the learnt word is exported";
  }
  accessor.InsertOrUpdate("x", 3, true);
  accessor.AddCount({"b"}, {kAccessorFuzzLanguage}, "xx", 2, true);
  accessor.DecreaseCount({"a"}, {kAccessorFuzzLanguage}, "x", 5);
  accessor.MarkAsUnmodified({"a"}, {kAccessorFuzzLanguage}, "x");
  accessor.Remove("x");
  accessor.Remove({}, {}, "xx");
  FUZZ_CHECK(accessor.GetDictionaryCount() >= 0) << "the total never goes below 0";
  accessor.Compact(4);
  FUZZ_CHECK(accessor.GetDictionaryCount() >= 0) << "the total never goes below 0";
  AccessorFuzzPersisted(accessor);
  return 0;
}
