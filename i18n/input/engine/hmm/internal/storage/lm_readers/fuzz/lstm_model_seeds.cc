// Seed inputs of lstm_model_fuzzer: settings naming the usable models, a
// vocabulary without a sentence start, unknown ids, cut short, and empty.
#include <string>

#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(LstmModelSeeds) {
  namespace proto = i18n_input::engine::hmm::proto;
  auto seed = [](const std::string& name, const std::string& bytes) {
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "lstm_model_fuzzer", name, bytes);
  };
  auto setting = [](const char* vocabulary, const char* network) {
    proto::PredictionLstmModelDataSetting message;
    message.set_vocabulary_data_id(vocabulary);
    message.set_model_data_id(network);
    message.set_context_threshold(2);
    message.set_score_threshold(-3.5f);
    return tolva_fuzz::DeterministicBytes(message);
  };
  const std::string usable = setting("vocab", "net");
  seed("usable", usable);
  seed("usable_cut", usable.substr(0, usable.size() - 3));
  seed("no_sentence_start", setting("nostart", "net"));
  seed("swapped", setting("net", "vocab"));
  seed("unknown", setting("nope", "net"));
  seed("empty", "");
}
