/*
 * Checks that ReadBytes joins fragments, leaves unread bytes in the source and reports a source
 * that ends early.
 */
#include "util/qtl/compacttrie_read_bytes.h"

#include <string>

#include "absl/strings/cord.h"
#include "gtest/gtest.h"
#include "strings/bytes/cord_reader.h"

namespace qtl::compacttrie_internal {
namespace {

TEST(ReadBytesTest, ReadsExactlyNAcrossFragments) {
  // Three external pieces: the reader hands them out one at a time.
  static const std::string kParts[] = {std::string(700, 'a'),
                                       std::string(700, 'b'),
                                       std::string(700, 'c')};
  absl::Cord cord;
  for (const std::string& part : kParts) {
    cord.Append(absl::MakeCordFromExternal(part, [](absl::string_view) {}));
  }
  TOLVAx_CordReader reader(cord);
  std::string dest(1500, '\0');
  ASSERT_TRUE(ReadBytes(&reader, dest.data(), dest.size()));
  // 1500 bytes take two whole pieces and 100 bytes of the third, so 2100 - 1500 = 600 must stay
  // available.
  EXPECT_EQ(dest, std::string(700, 'a') + std::string(700, 'b') +
                      std::string(100, 'c'));
  EXPECT_EQ(reader.Available(), 600u);
}

TEST(ReadBytesTest, ShortSourceAndEmptyRead) {
  TOLVAx_strings::ArrayByteSource source("xyz");
  char dest[5] = {};
  // A zero-length read succeeds and consumes nothing.
  EXPECT_TRUE(ReadBytes(&source, dest, 0));
  EXPECT_EQ(source.Available(), 3u);
  // Asking for 5 of 3 bytes fails, yet the three are copied and consumed.
  EXPECT_FALSE(ReadBytes(&source, dest, 5));
  EXPECT_EQ(std::string(dest, 3), "xyz");
  EXPECT_EQ(source.Available(), 0u);
}

}  // namespace
}  // namespace qtl::compacttrie_internal
