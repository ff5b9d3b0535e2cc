// Seed inputs of generation_model_fuzzer: dictionary-data settings with
// every enrolled dictionary, with unknown and repeated ids, cut short, a
// generation-model setting, and empty.
#include <string>
#include <vector>

#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(GenerationModelSeeds) {
  namespace proto = i18n_input::engine::hmm::proto;
  auto seed = [](const std::string& name, const std::string& bytes) {
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "generation_model_fuzzer", name,
                     bytes);
  };
  struct SeedItem {
    int type;
    const char* id;
    int source;
  };
  // Type and source are plain ints cast to the enums, so a seed can hold any number without naming
  // an enumerator.
  auto setting = [](const std::vector<SeedItem>& items) {
    proto::DictionaryDataSetting message;
    for (const SeedItem& i : items) {
      auto* item = message.add_item();
      item->set_dictionary_type(static_cast<proto::DictionaryDataSetting::DictionaryType>(i.type));
      item->set_data_id(i.id);
      item->set_data_source_type(static_cast<proto::DataSourceType>(i.source));
    }
    return tolva_fuzz::DeterministicBytes(message);
  };
  const std::string all = setting({{1, "sys", 1}, {1, "part", 1}, {2, "user", 2}});
  seed("all", all);
  // The cut falls inside the last item, whose length prefix then promises more bytes than remain.
  // Parsing fails, and the fuzzer expects a model with no dictionaries.
  seed("all_cut", all.substr(0, all.size() - 3));
  // The fuzzer keeps user, sys and sys, in that order, and drops nope and lm. The repeated id may
  // resolve to its earlier index, 1 instead of 2.
  seed("unknown_and_repeated",
       setting({{2, "user", 2}, {1, "nope", 0}, {3, "lm", 3}, {1, "sys", 4}, {1, "sys", 1}}));
  proto::GenerationModelSetting tuning;
  auto* dict = tuning.add_dictionary_setting();
  dict->set_data_id("user");
  dict->set_base_count(4);
  dict->set_expected_prob_to_beat(0.5f);
  // A second entry for the same id, with its count and probability left unset.
  tuning.add_dictionary_setting()->set_data_id("user");
  // The fuzzer compares this number with the model's user_word_id().
  tuning.set_interpolated_dictionary_payload(9);
  seed("tuning", tolva_fuzz::DeterministicBytes(tuning));
  seed("empty", "");
}
