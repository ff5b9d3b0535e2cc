// The tables that tolva_embed_files writes: entries in order, the bytes of
// each file 16-byte aligned with a zero byte after them, and their MD5.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "absl/strings/string_view.h"
#include "file/memfile/file_memfile_test_table.h"
#include "gtest/gtest.h"
#include "openssl/evp.h"

namespace {

// Falls back to the current directory when the variable is unset. A file that cannot be opened
// reads as empty, which then shows as a size mismatch for entries that have bytes.
std::string SourceFile(const std::string& relative) {
  const char* root = std::getenv("TOLVA_SOURCE_DIR");
  std::ifstream in(std::string(root == nullptr ? "." : root) + "/file/memfile/" + relative,
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Returns the raw digest bytes, not hex, so they compare directly with the table's 16-byte field.
std::string Md5(absl::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), length);
}

TEST(EmbeddedTableTest, EntriesCarryBytesAlignmentTerminatorAndDigest) {
  struct Case {
    const char* entry;
    const char* source;
  };
  const Case cases[] = {{"tables/a.txt", "testdata/a.txt"},
                        {"tables/sub/empty", "testdata/sub/empty"},
                        {"tables/sub/block.bin", "testdata/sub/block.bin"}};
  const FileToc* toc = file_memfile_test_table_create();
  // Asserted before the loop, since the indices below rely on exactly three entries and a
  // terminator.
  ASSERT_EQ(file_memfile_test_table_size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.entry);
    const std::string expected = SourceFile(c.source);
    ASSERT_STREQ(toc[i].name, c.entry);
    // Stops on a mismatch, because the next checks use this size to read the data.
    ASSERT_EQ(toc[i].size, expected.size());
    EXPECT_EQ(absl::string_view(toc[i].data, toc[i].size), expected);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(toc[i].data) % 16, 0u);
    EXPECT_EQ(toc[i].data[toc[i].size], '\0');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(toc[i].digest), 16), Md5(expected));
  }
  // The terminator is all zeros.
  EXPECT_EQ(toc[3].name, nullptr);
  // Code that walks a table stops at the null name.
  EXPECT_EQ(toc[3].data, nullptr);
  EXPECT_EQ(toc[3].size, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(toc[3].digest), 16), std::string(16, '\0'));
}

}  // namespace
