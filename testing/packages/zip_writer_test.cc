/*
 * Writes small archives to temporary files and reads them back with minizip's own reader, so
 * contents are compared after a real pass through the format. Each archive is deleted once it has
 * been read, before the contents are compared. The remaining tests cover equal bytes for equal
 * input and the error for a path that cannot be created.
 */
#include "testing/packages/zip_writer.h"

#include <minizip/unzip.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "gtest/gtest.h"

namespace tolva_testing {
namespace {

// Every entry of the zip at `path`, read back through minizip's unzip API.
std::map<std::string, std::string> ReadZip(const std::string& path) {
  std::map<std::string, std::string> out;
  unzFile zip = unzOpen64(path.c_str());
  // An archive that does not open gives an empty map, which the callers' comparisons then report.
  if (zip == nullptr) return out;
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    char name[512];
    unz_file_info64 info;
    unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
    std::string bytes(info.uncompressed_size, '\0');
    EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
    if (!bytes.empty()) {
      EXPECT_EQ(unzReadCurrentFile(zip, bytes.data(), bytes.size()),
                static_cast<int>(bytes.size()));
    }
    // minizip compares the CRC on closing, and only when the entry was read to its end, so the
    // full read above is needed for this check.
    EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << "CRC check of " << name;
    out[name] = bytes;
  }
  unzClose(zip);
  return out;
}

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TEST_TMPDIR");
  // The process id keeps test processes running at once apart; within one process the names must
  // differ.
  return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + std::to_string(getpid());
}

TEST(ZipWriterTest, EntriesReadBackCompressedOrStored) {
  // The binary entry gives its length because its first byte is zero and would otherwise end the
  // string at once.
  const ZipEntries entries = {{"de_en/model.bin", std::string(100000, 'x') + "end"},
                              {"de_en/", ""},
                              {"empty.txt", ""},
                              {"binary", std::string("\0\1\2\xff", 4)}};
  for (bool compress : {true, false}) {
    SCOPED_TRACE(compress);
    const std::string path = TempPath("zip_writer_test.zip");
    ASSERT_TRUE(WriteZipFile(path, entries, compress).ok());
    std::map<std::string, std::string> read = ReadZip(path);
    unlink(path.c_str());
    // Checked before the loop, since read[] inserts an empty string for a missing name: a lost
    // empty entry would pass the content check and change the size.
    EXPECT_EQ(read.size(), entries.size());
    for (const ZipEntry& e : entries) EXPECT_EQ(read[e.name], e.data) << e.name;
  }
}

TEST(ZipWriterTest, RepeatedContentIsWrittenWholeAndStaysSmallWhenCompressed) {
  const std::string path = TempPath("zip_writer_repeat.zip");
  ASSERT_TRUE(WriteZipFile(path, {{"zeros", std::string(1 << 16, '\0'), 0, 64},
                                  {"ab", "ab", 0, 3}})
                  .ok());
  std::map<std::string, std::string> read = ReadZip(path);
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  unlink(path.c_str());
  EXPECT_EQ(read["zeros"], std::string(64 << 16, '\0'));
  EXPECT_EQ(read["ab"], "ababab");
  // The content is 64 * 65536 = 4194304 bytes, yet the whole file must stay below 65536, the size
  // of a single copy.
  EXPECT_LT(size, 64 << 10);
}

TEST(ZipWriterTest, BytesAreTheSameForTheSameFiles) {
  absl::StatusOr<std::string> a = ZipBytes({{"a", "hello"}});
  absl::StatusOr<std::string> b = ZipBytes({{"a", "hello"}});
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
  // The signature of a local file header, with which the first entry starts.
  EXPECT_EQ(a->substr(0, 4), "PK\x03\x04");
}

TEST(ZipWriterTest, UnwritablePathIsAnError) {
  EXPECT_FALSE(WriteZipFile("/nonexistent-dir/x.zip", {{"a", "b"}}).ok());
}

}  // namespace
}  // namespace tolva_testing
