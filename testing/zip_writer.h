// Writers of zip packages for tests, through minizip's zip API.
//
//   ASSERT_TRUE(tolva_testing::WriteZipFile(path, {{"model/a.bin", bytes},
//                                                  {"empty_dir/", ""}}).ok());
//   absl::StatusOr<std::string> zip = tolva_testing::ZipBytes({{"x", "y"}});
//
// Entries are written in the order given, deflated unless `compress` is
// false, all dated 2020-01-01 so the same files give the same bytes. A name
// ending in "/" makes a directory entry (its bytes are ignored). Names are
// written as given, so a test can also make hostile packages ("../x").
#ifndef TESTING_ZIP_WRITER_H_
#define TESTING_ZIP_WRITER_H_

#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"

namespace tolva_testing {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Writes a new zip file at `path`, replacing any file there.
absl::Status WriteZipFile(const std::string& path, const ZipEntries& entries, bool compress = true);

// The bytes of the zip file WriteZipFile() would write.
absl::StatusOr<std::string> ZipBytes(const ZipEntries& entries, bool compress = true);

}  // namespace tolva_testing

#endif  // TESTING_ZIP_WRITER_H_
