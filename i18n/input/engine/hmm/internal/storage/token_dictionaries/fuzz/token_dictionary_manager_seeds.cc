// Seed inputs of token_dictionary_manager_fuzzer: token-dictionary settings
// with every enrolled dictionary, with repeated kinds, unknown ids and
// iterator options, a data-id list, empty, and cut short.
#include <string>
#include <vector>

#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(TokenDictionaryManagerSeeds) {
  auto seed = [](const std::string& name, const std::string& bytes) {
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "token_dictionary_manager_fuzzer",
                     name, bytes);
  };
  // Returns the message and not its bytes, so that options can still be added before it is
  // serialized.
  auto setting = [](const std::vector<std::string>& ids) {
    i18n_input::engine::hmm::proto::TokenDictionaryDataSetting message;
    for (const std::string& id : ids) message.add_data_id(id);
    return message;
  };
  const std::string all = tolva_fuzz::DeterministicBytes(setting({"t15", "t19", "d25", "d15"}));
  seed("all", all);
  // The message ends with the three bytes of "d15"; without the last two, its length prefix
  // promises more than is left and the parse fails.
  seed("all_cut", all.substr(0, all.size() - 2));
  // d15 and t15 share a kind, so d15 stays and t15 is dropped; with d25 the category folds to -1
  // while the language stays 5.
  seed("direct_first", tolva_fuzz::DeterministicBytes(setting({"d15", "t15", "d25"})));
  // Only t19 names an enrolled dictionary, so the result is category 1 and language 9.
  seed("unknown_and_model", tolva_fuzz::DeterministicBytes(setting({"lm", "nope", "t19"})));
  auto with_options = setting({"d25", "t15"});
  auto* options = with_options.add_dictionary_iterator_options();
  options->set_data_id("d25");
  options->set_accept_epsilon(false);
  // Options for an id that the setting doesn't list.
  with_options.add_dictionary_iterator_options()->set_data_id("nope");
  seed("options", tolva_fuzz::DeterministicBytes(with_options));
  i18n_input::engine::hmm::proto::DataIdList list;
  list.add_data_id("d25");
  seed("data_id_list", tolva_fuzz::DeterministicBytes(list));
  seed("empty", "");
}
