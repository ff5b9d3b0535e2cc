// Writers of zip packages for tests, through minizip's zip API.
//
//   ASSERT_TRUE(tolva_testing::WriteZipFile(path, {{"model/a.bin", bytes},
//                                                  {"empty_dir/", ""}}).ok());
//   absl::StatusOr<std::string> zip = tolva_testing::ZipBytes({{"x", "y"}});
//
// Entries are written in the order given, deflated unless `compress` is
// false, all dated 2020-01-01 so the same files give the same bytes. A name
// ending in "/" makes a directory entry (its bytes are ignored). Names are
// written as given, so a test can also make hostile packages ("../x", or a
// symbolic link through `unix_mode`).
#ifndef TESTING_ZIP_WRITER_H_
#define TESTING_ZIP_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"

namespace tolva_testing {

struct ZipEntry {
  std::string name;
  std::string data;
  // Unix mode stored in the entry's external attributes (S_IFLNK | 0777
  // marks a symbolic link whose target is `data`); 0 stores none.
  uint32_t unix_mode = 0;
  // The entry's content is `data` this many times in a row, so a test can
  // make a large entry (a package that expands far) without holding it.
  uint64_t repeat = 1;
};

using ZipEntries = std::vector<ZipEntry>;

// Writes a new zip file at `path`, replacing any file there; on failure no
// file is left.
absl::Status WriteZipFile(const std::string& path, const ZipEntries& entries, bool compress = true);

// The bytes of the zip file WriteZipFile() would write.
absl::StatusOr<std::string> ZipBytes(const ZipEntries& entries, bool compress = true);

}  // namespace tolva_testing

#endif  // TESTING_ZIP_WRITER_H_
