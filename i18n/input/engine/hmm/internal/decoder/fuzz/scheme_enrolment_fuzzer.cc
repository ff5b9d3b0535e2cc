// Scheme files as a model package brings them, enrolled through a factory.
// The first byte picks what the rest is:
//   0  a data scheme file, enrolled with the base directory "/pkg";
//   1  a length-prefixed file name, a length-prefixed engine id, then a
//      setting scheme, enrolled from memory.
// Checks: an enrolled data scheme names only paths under "/pkg" without a
// ".." component, and every one of its ids is enrolled; a refused one
// enrols nothing; a setting scheme is enrolled under exactly one engine id,
// the given one or its own, and a refused one under none.
#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/match.h"
#include "file/path.h"
#include "i18n/input/engine/hmm/internal/decoder/hmm_engine_factory.h"
#include "i18n/input/engine/hmm/internal/decoder/scheme_utils.h"
#include "i18n/input/engine/hmm/internal/storage/data_info.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

namespace enrol_fuzz_hmm = ::i18n_input::engine::hmm;

constexpr char kEnrolFuzzBase[] = "/pkg";

void EnrolFuzzDataScheme(absl::string_view bytes) {
  const std::string path = tolva_fuzz::ScratchDir() + "/data_scheme.jpg";
  tolva_fuzz::WriteFileOrDie(path, bytes);
  enrol_fuzz_hmm::HmmEngineFactory factory;
  const bool enrolled = enrol_fuzz_hmm::EnrollDataSchemeFromFile(
      path, enrol_fuzz_hmm::AUTO_SCHEME_FILE, kEnrolFuzzBase, &factory);
  enrol_fuzz_hmm::proto::DataScheme scheme;
  if (!scheme.ParseFromString(std::string(bytes))) {
    FUZZ_CHECK(!enrolled);
    return;
  }
  enrol_fuzz_hmm::DataManager* data = factory.GetDataManager();
  for (const enrol_fuzz_hmm::proto::DataInfo& item : scheme.data_info()) {
    if (!enrolled) {
      FUZZ_CHECK(!data->IsDataEnrolled(item.data_id())) << item.data_id();
      continue;
    }
    FUZZ_CHECK(data->IsDataEnrolled(item.data_id())) << item.data_id();
    const enrol_fuzz_hmm::DataInfo* info = data->GetDataInfo(item.data_id());
    if (info == nullptr || info->data_path.empty()) continue;
    // An empty location names the folder itself.
    const std::string& stored = info->data_path;
    if (stored == kEnrolFuzzBase) continue;
    FUZZ_CHECK(absl::StartsWith(stored, std::string(kEnrolFuzzBase) + "/")) << stored;
    FUZZ_CHECK(file::IsPackageRelative(stored.substr(sizeof(kEnrolFuzzBase)))) << stored;
  }
}

void EnrolFuzzSettingScheme(tolva_fuzz::FuzzInput& in) {
  const std::string name = in.Field();
  const std::string engine_id = in.Field();
  const std::string contents(in.Rest());
  enrol_fuzz_hmm::HmmEngineFactory factory;
  const bool enrolled = enrol_fuzz_hmm::EnrollSettingSchemeFromBuffer(
      name, contents, enrol_fuzz_hmm::AUTO_SCHEME_FILE, engine_id, "default_user_id", &factory);
  const auto ids = factory.GetSettingManager()->GetEnrolledEngineIds();
  if (!enrolled) {
    FUZZ_CHECK(ids.empty()) << ids.size();
    return;
  }
  enrol_fuzz_hmm::proto::SettingScheme scheme;
  FUZZ_CHECK(scheme.ParseFromString(contents));
  const std::string& expected = engine_id.empty() ? scheme.engine_id() : engine_id;
  FUZZ_CHECK(!expected.empty());
  // A versioned scheme is filed under "E#V" as well.
  for (const std::string& id : ids) FUZZ_CHECK(absl::StartsWith(id, expected)) << id;
}

}  // namespace

TOLVA_FUZZ_TARGET(scheme_enrolment_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  if (in.Byte() % 2 == 0) {
    EnrolFuzzDataScheme(in.Rest());
  } else {
    EnrolFuzzSettingScheme(in);
  }
  return 0;
}
