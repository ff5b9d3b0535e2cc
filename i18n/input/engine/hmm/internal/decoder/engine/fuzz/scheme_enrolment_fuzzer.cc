// Scheme files as a model package brings them, enrolled through a factory.
// The first byte picks what the rest is:
//   0  a data scheme file, enrolled with the base directory of a package
//      that holds "dictionary.bin" and "data/tokens.bin", a link
//      "outside.bin" and a directory "link" leading out of it;
//   1  a length-prefixed file name, a length-prefixed engine id, then a
//      setting scheme, enrolled from memory.
// Checks: no entry is enrolled by a path, every file enrolled is one of the
// package's own (never what a link outside names), and an enrolled scheme
// has every one of its ids enrolled. A scheme refused as a whole (it does
// not parse, is of another format version, or names a file that is not the
// package's) enrols nothing; otherwise each entry is enrolled on its own, so
// the valid entries beside a refused one are enrolled and the answer is
// false. A setting scheme is enrolled under exactly one engine id, the given
// one or its own, and a refused one under none.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "absl/strings/match.h"
#include "file/package_dir.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine_factory.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/scheme_utils.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

namespace enrol_fuzz_hmm = ::i18n_input::engine::hmm;

// The package's directory, made once: two files of its own, and two links
// to a file beside it.
const std::string& EnrolFuzzPackage() {
  static const std::string* const package = [] {
    const std::string root = tolva_fuzz::ScratchDir() + "/enrol";
    std::error_code ignored;
    std::filesystem::create_directories(root + "/outside", ignored);
    std::filesystem::create_directories(root + "/pkg/data", ignored);
    tolva_fuzz::WriteFileOrDie(root + "/outside/secret.bin", "secret");
    tolva_fuzz::WriteFileOrDie(root + "/pkg/dictionary.bin", "dictionary");
    tolva_fuzz::WriteFileOrDie(root + "/pkg/data/tokens.bin", "tokens");
    std::filesystem::create_symlink("../outside/secret.bin", root + "/pkg/outside.bin", ignored);
    std::filesystem::create_directory_symlink("../outside", root + "/pkg/link", ignored);
    return new std::string(root + "/pkg");
  }();
  return *package;
}

// Whether the scheme is refused before any of its entries is enrolled.
bool EnrolFuzzRefusedWhole(const enrol_fuzz_hmm::proto::DataScheme& scheme) {
  if (scheme.has_format_version() &&
      scheme.format_version() != enrol_fuzz_hmm::DataManager::kFormatVersion) {
    return true;
  }
  for (const enrol_fuzz_hmm::proto::DataInfo& item : scheme.data_info()) {
    switch (item.location_type()) {
      case enrol_fuzz_hmm::proto::ABSOLUTE_PATH_LOCATION:
        return true;
      case enrol_fuzz_hmm::proto::RELATIVE_PATH_LOCATION:
      case enrol_fuzz_hmm::proto::SHARED_DATA_HMM_ENGINE_RELATIVE_PATH_LOCATION:
        if (!file::CheckPackageName(item.location()).ok()) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

// Whether `fd` is open on a file of the package (found by its inode).
bool EnrolFuzzIsPackageFile(int fd) {
  struct stat opened;
  if (fstat(fd, &opened) != 0) return false;
  for (const char* name : {"dictionary.bin", "data/tokens.bin"}) {
    struct stat own;
    if (stat((EnrolFuzzPackage() + "/" + name).c_str(), &own) == 0 &&
        own.st_ino == opened.st_ino && own.st_dev == opened.st_dev) {
      return true;
    }
  }
  return false;
}

void EnrolFuzzDataScheme(absl::string_view bytes) {
  const std::string path = tolva_fuzz::ScratchDir() + "/data_scheme.jpg";
  tolva_fuzz::WriteFileOrDie(path, bytes);
  enrol_fuzz_hmm::HmmEngineFactory factory;
  const bool enrolled = enrol_fuzz_hmm::EnrollDataSchemeFromFile(
      path, enrol_fuzz_hmm::AUTO_SCHEME_FILE, EnrolFuzzPackage(), &factory);
  enrol_fuzz_hmm::proto::DataScheme scheme;
  if (!scheme.ParseFromString(std::string(bytes))) {
    FUZZ_CHECK(!enrolled);
    return;
  }
  const bool refused_whole = EnrolFuzzRefusedWhole(scheme);
  if (refused_whole) FUZZ_CHECK(!enrolled);
  enrol_fuzz_hmm::DataManager* data = factory.GetDataManager();
  for (const enrol_fuzz_hmm::proto::DataInfo& item : scheme.data_info()) {
    if (refused_whole) {
      FUZZ_CHECK(!data->IsDataEnrolled(item.data_id())) << item.data_id();
      continue;
    }
    if (enrolled) FUZZ_CHECK(data->IsDataEnrolled(item.data_id())) << item.data_id();
    // Enrolled beside a refused entry or not, an entry reads only the
    // package's own files.
    if (!data->IsDataEnrolled(item.data_id())) continue;
    const enrol_fuzz_hmm::DataInfo* info = data->GetDataInfo(item.data_id());
    if (info == nullptr) continue;
    FUZZ_CHECK(info->data_path.empty()) << "enrolled by path: " << info->data_path;
    if (info->fd >= 0) FUZZ_CHECK(EnrolFuzzIsPackageFile(info->fd)) << item.location();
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
