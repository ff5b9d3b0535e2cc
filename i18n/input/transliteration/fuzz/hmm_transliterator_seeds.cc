// Seed inputs of hmm_transliterator_fuzzer: the Korean and Chinese demo
// engine data with words they read, a data scheme of another format
// version, a data file missing, and a setting scheme cut short.
#include <map>
#include <string>

#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/packages/demo_package/translit_demo_engines.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/input_method_models/small_engine_data_writer.h"

// Each seed follows the field order the fuzz target reads, so a change of that order must be made
// in both places. The damaged variants work on copies of the file maps, leaving the intact sets as
// they were.
TOLVA_FUZZ_SEEDS(HmmTransliteratorSeeds) {
  auto seed = [](const std::string& name, const std::map<std::string, std::string>& files,
                 const std::string& text) {
    // The target reads the file count from one byte, so a map of three files starts with byte 3,
    // and a seed can carry at most 255 files.
    std::string bytes(1, static_cast<char>(files.size()));
    for (const auto& [file, contents] : files) {
      bytes += tolva_fuzz::EncodeField(file) + tolva_fuzz::EncodeField(contents);
    }
    // The text goes last without field encoding, since the target takes whatever remains as text.
    tolva_fuzz::Seed("i18n/input/transliteration", "hmm_transliterator_fuzzer", name,
                     bytes + text);
  };
  const std::map<std::string, std::string> ko =
      tolva_testing::MakeEngineDataFiles(tolva_testing::KoTranslitDemoSpec());
  const std::map<std::string, std::string> zh =
      tolva_testing::MakeEngineDataFiles(tolva_testing::ZhTranslitDemoSpec());
  seed("korean", ko, "한국 서울");
  seed("chinese", zh, "中国你好人猫");

  std::map<std::string, std::string> version_3 = zh;
  i18n_input::engine::hmm::proto::DataScheme scheme;
  scheme.ParseFromString(version_3[tolva_testing::kEngineDataSchemeFile]);
  // The wrapper accepts version 2 only, so 3 takes the path that refuses the scheme before any
  // data is enrolled.
  scheme.set_format_version(3);
  version_3[tolva_testing::kEngineDataSchemeFile] = tolva_fuzz::DeterministicBytes(scheme);
  seed("version_3", version_3, "中国");

  std::map<std::string, std::string> missing = zh;
  missing.erase("tokens.bin");
  seed("missing_tokens", missing, "中国");

  std::map<std::string, std::string> cut = ko;
  // A reference into the map, so the resize shortens the stored file itself; 101 bytes would
  // become 50.
  std::string& settings = cut[tolva_testing::kEngineSettingSchemeFile];
  settings.resize(settings.size() / 2);
  seed("settings_cut", cut, "한국");
}
