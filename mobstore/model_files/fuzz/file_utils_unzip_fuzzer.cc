// Archive bytes through FileUtils::Unzip, the engine's zip extraction.
// Beyond crashes, checks its promises: nothing is written outside the
// destination, no link is made, and on success every file entry named is a
// file below the destination.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "mobstore/model_files/file_utils.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

TOLVA_FUZZ_TARGET(file_utils_unzip_fuzzer) {
  tolva_fuzz::QuietLogs();
  const tolva_fuzz::ExtractionScene scene = tolva_fuzz::FreshExtractionScene(
      absl::string_view(reinterpret_cast<const char*>(data), size));
  const fs::path destination = scene.destination;

  const absl::StatusOr<std::vector<std::string>> names =
      translating::offline::mobstore::FileUtils::GetInstance()->Unzip(scene.archive,
                                                                      scene.destination);

  FUZZ_CHECK(tolva_fuzz::CountEntries(scene.outside) == 0)
      << "an entry was written outside the destination";
  tolva_fuzz::CheckNothingBesideDestination(scene);
  for (fs::recursive_directory_iterator it(destination), end; it != end; ++it) {
    FUZZ_CHECK(!it->is_symlink()) << "the archive made a symbolic link";
  }
  if (!names.ok()) return 0;
  for (const std::string& name : *names) {
    if (name.empty() || name.back() == '/') continue;
    FUZZ_CHECK(fs::is_regular_file(destination / name)) << "entry " << name << " is no file";
  }
  return 0;
}
