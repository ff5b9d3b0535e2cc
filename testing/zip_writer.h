// Writes small zip archives for tests: files, directories and, to test
// refusals, entries with unsafe names or symbolic-link modes.
//
//   ASSERT_OK(testing_util::WriteZipArchive(path, {{"de_en/model.bin", "bytes"},
//                                                  {"de_en/empty/", ""}}));
#ifndef TOLVA_TESTING_ZIP_WRITER_H_
#define TOLVA_TESTING_ZIP_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"

namespace testing_util {

struct ZipEntry {
  // Stored exactly as given; a name ending in "/" is a directory.
  std::string name;
  std::string data;
  // Unix mode stored in the entry's external attributes (S_IFLNK | 0777
  // marks a symbolic link whose target is `data`); 0 stores none.
  uint32_t unix_mode = 0;
};

// Writes the entries, deflated, to a new archive at `path`.
absl::Status WriteZipArchive(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace testing_util

#endif  // TOLVA_TESTING_ZIP_WRITER_H_
