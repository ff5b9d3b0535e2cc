// Archive bytes through FileUtils::Unzip, the engine's zip extraction.
// Beyond crashes, checks its promises: nothing is written outside the
// destination, no link is made, and on success every file entry named is a
// file below the destination.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "testing/fuzz/fuzz_support.h"
#include "translating/offline/mobstore/file_utils.h"

namespace {

namespace fs = std::filesystem;

// Counts everything below `dir` without throwing: an error ends the walk and gives the count so
// far, so a missing directory counts as 0.
size_t CountUnzipEntries(const fs::path& dir) {
  std::error_code error;
  size_t n = 0;
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    ++n;
  }
  return n;
}

}  // namespace

TOLVA_FUZZ_TARGET(file_utils_unzip_fuzzer) {
  tolva_fuzz::QuietLogs();
  const fs::path root = tolva_fuzz::ScratchDir();
  const fs::path archive = root / "archive.zip";
  const fs::path outside = root / "outside";
  const fs::path destination = root / "out" / "de_en";
  std::error_code ignored;
  // Every input starts from an empty tree; files left by the one before would be blamed on this
  // one.
  fs::remove_all(root / "out", ignored);
  fs::remove_all(outside, ignored);
  fs::create_directories(outside);
  // Made up front because the walk over the destination below throws if it does not exist, and an
  // archive may fail before it creates anything.
  fs::create_directories(destination);
  tolva_fuzz::WriteFileOrDie(archive.string(),
                             absl::string_view(reinterpret_cast<const char*>(data), size));

  const absl::StatusOr<std::vector<std::string>> names =
      translating::offline::mobstore::FileUtils::GetInstance()->Unzip(archive.string(),
                                                                      destination.string());

  // These checks come before the status is looked at, since a failed extraction may have written
  // files too.
  FUZZ_CHECK(CountUnzipEntries(outside) == 0) << "an entry was written outside the destination";
  size_t entries = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(name == "archive.zip" || name == "out" || name == "outside")
        << "written beside the destination: " << name;
    ++entries;
  }
  // The names were checked one by one; the count also notices when one of the three has
  // disappeared.
  FUZZ_CHECK(entries == 3);
  for (fs::recursive_directory_iterator it(destination), end; it != end; ++it) {
    FUZZ_CHECK(!it->is_symlink()) << "the archive made a symbolic link";
  }
  // A failure carries no names, so there is nothing more to compare.
  if (!names.ok()) return 0;
  for (const std::string& name : *names) {
    // The same condition by which Unzip lists an entry without writing a file.
    if (name.empty() || name.back() == '/') continue;
    // is_regular_file follows links, but the walk above has already ruled them out.
    FUZZ_CHECK(fs::is_regular_file(destination / name)) << "entry " << name << " is no file";
  }
  return 0;
}
