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
#include "file/zip/zip_extractor.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

TOLVA_FUZZ_TARGET(zip_extractor_fuzzer) {
  tolva_fuzz::QuietLogs();
  const tolva_fuzz::ExtractionScene scene = tolva_fuzz::FreshExtractionScene(
      absl::string_view(reinterpret_cast<const char*>(data), size));
  const fs::path outside = scene.outside;
  const fs::path destination = scene.destination;
  // Links an entry may meet by name: the extractor must replace them, never
  // write through them.
  std::error_code ignored;
  fs::create_directories(outside / "dir");
  fs::create_symlink(outside / "file", destination / "a", ignored);
  fs::create_symlink(outside / "dir", destination / "d", ignored);
  const size_t links = 2;

  const absl::Status status = file::zip::ExtractZipArchive(scene.archive, scene.destination).status();

  FUZZ_CHECK(tolva_fuzz::CountEntries(scene.outside) == 1)
      << "an entry was written outside the destination";
  FUZZ_CHECK(!fs::exists(outside / "file")) << "an entry was written through a link";
  tolva_fuzz::CheckNothingBesideDestination(scene);
  size_t made_links = 0;
  for (fs::recursive_directory_iterator it(destination), end; it != end; ++it) {
    if (it->is_symlink()) ++made_links;
  }
  FUZZ_CHECK(made_links <= links) << "the archive made a symbolic link";
  if (!status.ok()) {
    // Only the two links put there before may remain.
    FUZZ_CHECK(tolva_fuzz::CountEntries(scene.destination) == links)
        << status << " left entries behind";
  }
  return 0;
}
