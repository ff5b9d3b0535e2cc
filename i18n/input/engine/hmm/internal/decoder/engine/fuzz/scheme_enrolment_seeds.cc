// Seed inputs of scheme_enrolment_fuzzer: a package data scheme with
// relative entries, one with an entry that leaves the package, one with an
// absolute entry, one with an entry whose file is missing beside valid
// ones, cut short; setting schemes named by the caller, by
// themselves, by nobody, and in text form.
#include <string>

#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(SchemeEnrolmentSeeds) {
  namespace proto = ::i18n_input::engine::hmm::proto;
  auto seed = [](const std::string& name, char mode, const std::string& bytes) {
    tolva_fuzz::Seed("i18n/input/engine/hmm/internal/decoder/engine", "scheme_enrolment_fuzzer",
                     name, std::string(1, mode) + bytes);
  };
  proto::DataScheme scheme;
  scheme.set_format_version(2);
  auto add = [&scheme](const std::string& id, proto::DataLocationType type,
                       const std::string& location) {
    proto::DataInfo* entry = scheme.add_data_info();
    entry->set_data_id(id);
    entry->set_data_type(proto::STATIC_DICTIONARY_DATA);
    entry->set_location_type(type);
    entry->set_location(location);
  };
  add("dictionary", proto::RELATIVE_PATH_LOCATION, "dictionary.bin");
  add("tokens", proto::SHARED_DATA_HMM_ENGINE_RELATIVE_PATH_LOCATION, "data/tokens.bin");
  const std::string package = tolva_fuzz::DeterministicBytes(scheme);
  seed("package", 0, package);
  seed("package_cut", 0, package.substr(0, package.size() / 2));
  add("missing", proto::RELATIVE_PATH_LOCATION, "data/missing.bin");
  seed("package_missing", 0, tolva_fuzz::DeterministicBytes(scheme));
  scheme.mutable_data_info()->RemoveLast();
  add("escaping", proto::RELATIVE_PATH_LOCATION, "data/../../etc/passwd");
  seed("escaping", 0, tolva_fuzz::DeterministicBytes(scheme));
  scheme.mutable_data_info()->RemoveLast();
  add("absolute", proto::ABSOLUTE_PATH_LOCATION, "/models/lm.bin");
  seed("absolute", 0, tolva_fuzz::DeterministicBytes(scheme));

  proto::SettingScheme settings;
  settings.set_engine_id("ko-ko");
  settings.mutable_decoder_setting()->set_max_input_length(64);
  settings.mutable_version_setting()->set_version("3.2");
  const std::string named = tolva_fuzz::DeterministicBytes(settings);
  auto setting_seed = [&](const std::string& name, const std::string& file,
                          const std::string& engine_id, const std::string& bytes) {
    seed(name, 1, tolva_fuzz::EncodeField(file) + tolva_fuzz::EncodeField(engine_id) + bytes);
  };
  setting_seed("setting_given_id", "setting_scheme.jpg", "zh-zh", named);
  setting_seed("setting_own_id", "setting_scheme.jpg", "", named);
  setting_seed("setting_no_id", "setting_scheme.bin", "", "");
  setting_seed("setting_text", "setting_scheme.textpb", "ko-ko", named);
}
