// Archive bytes through ExtractZipArchive. Beyond crashes, checks the
// extractor's promises: nothing is written outside the destination (not
// even through symbolic links already there), no link is ever made, and a
// refused archive leaves nothing of itself behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "platform/zip/zip_extractor.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

// Entries below `dir`, symbolic links included, not following them.
size_t CountEntries(const fs::path& dir) {
  std::error_code error;
  size_t n = 0;
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    ++n;
  }
  return n;
}

}  // namespace

TOLVA_FUZZ_TARGET(zip_extractor_fuzzer) {
  tolva_fuzz::QuietLogs();
  const fs::path root = tolva_fuzz::ScratchDir();
  const fs::path archive = root / "archive.zip";
  const fs::path outside = root / "outside";
  const fs::path destination = root / "out" / "de_en";
  std::error_code ignored;
  fs::remove_all(root / "out", ignored);
  fs::remove_all(outside, ignored);
  fs::create_directories(outside / "dir");
  fs::create_directories(destination);
  // Links an entry may meet by name: the extractor must replace them, never
  // write through them.
  fs::create_symlink(outside / "file", destination / "a", ignored);
  fs::create_symlink(outside / "dir", destination / "d", ignored);
  const size_t links = 2;
  tolva_fuzz::WriteFileOrDie(archive.string(),
                             absl::string_view(reinterpret_cast<const char*>(data), size));

  const absl::Status status =
      platform::zip::ExtractZipArchive(archive.string(), destination.string());

  FUZZ_CHECK(CountEntries(outside) == 1) << "an entry was written outside the destination";
  FUZZ_CHECK(!fs::exists(outside / "file")) << "an entry was written through a link";
  size_t entries = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(name == "archive.zip" || name == "out" || name == "outside")
        << "left behind: " << name;
    ++entries;
  }
  FUZZ_CHECK(entries == 3);
  size_t made_links = 0;
  for (fs::recursive_directory_iterator it(destination), end; it != end; ++it) {
    if (it->is_symlink()) ++made_links;
  }
  FUZZ_CHECK(made_links <= links) << "the archive made a symbolic link";
  if (!status.ok()) {
    // Only the two links put there before may remain.
    FUZZ_CHECK(CountEntries(destination) == links) << status << " left entries behind";
  }
  return 0;
}
