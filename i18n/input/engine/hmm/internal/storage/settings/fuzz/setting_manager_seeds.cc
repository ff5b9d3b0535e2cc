// Seed inputs of setting_manager_fuzzer: setting schemes with every setting,
// with a default and a non-default version, one empty setting, and cut short.
#include <string>

#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/seed_support.h"
#include "testing/protos/proto_fill.h"

TOLVA_FUZZ_SEEDS(SettingManagerSeeds) {
  auto seed = [](const std::string& name, const std::string& bytes) {
    tolva_fuzz::Seed(TOLVA_SEED_FOLDER, "setting_manager_fuzzer", name,
                     bytes);
  };
  i18n_input::engine::hmm::proto::SettingScheme full;
  tolva_testing::FillEveryField(&full, 3);
  full.mutable_version_setting()->set_version("2");
  full.mutable_version_setting()->set_is_default_version(true);
  const std::string full_bytes = tolva_fuzz::DeterministicBytes(full);
  seed("full_default_version", full_bytes);
  seed("full_cut", full_bytes.substr(0, full_bytes.size() / 2));
  full.mutable_version_setting()->set_is_default_version(false);
  seed("full_other_version", tolva_fuzz::DeterministicBytes(full));

  i18n_input::engine::hmm::proto::SettingScheme one;
  one.mutable_decoder_setting();
  seed("empty_decoder_setting", tolva_fuzz::DeterministicBytes(one));
  seed("empty", "");
}
