/*
 * Exercises the file classes on real files in a scratch directory: written text is read back,
 * paths that cannot be opened end the process with the path quoted, and a mapping both shows and
 * changes its file.
 */
#include "i18n/cjk/ja/i18n_kenro/base/file.h"

#include <cstring>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"

namespace i18n_kenro {
namespace {

using ::testing::ElementsAre;

TEST(FileTest, WrittenLinesReadBack) {
  tolva_testing::ScratchDir dir;
  const std::string path = dir.Path("lines.txt");
  {
    // The inner scope destroys the writer, which flushes its buffer before the file is read.
    WritableFile out(path);
    EXPECT_TRUE(out.WriteLine("one"));
    EXPECT_TRUE(out.WriteString("two"));
    // Six bytes: the line feed that ends "two" and the five letters of "three".
    EXPECT_TRUE(out.Write("\nthree", 6));
  }
  ReadableFile in(path);
  std::string line;
  ASSERT_TRUE(in.ReadLine(&line));
  EXPECT_EQ(line, "one");
  std::string rest;
  EXPECT_TRUE(in.ReadAll(&rest));
  EXPECT_EQ(rest, "two\nthree");
}

TEST(FileDeathTest, UnopenableFilesStopWithThePath) {
  EXPECT_DEATH(ReadableFile("/nonexistent/kenro"), "\"/nonexistent/kenro\": ");
  EXPECT_DEATH(WritableFile("/nonexistent/kenro"), "\"/nonexistent/kenro\": ");
}

TEST(MmapTest, MapsReadOnlyAndReadWrite) {
  tolva_testing::ScratchDir dir;
  const std::string path = dir.Write("image", "abcd");
  Mmap map;
  ASSERT_TRUE(map.Open(path, "r"));
  EXPECT_EQ(std::string(map.begin(), map.size()), "abcd");
  // Replaces the read-only mapping without a Close(); the store below needs the writable one.
  ASSERT_TRUE(map.Open(path, "r+"));
  map.begin()[0] = 'x';
  map.Close();
  EXPECT_EQ(map.begin(), nullptr);
  EXPECT_EQ(map.size(), 0u);
  ReadableFile in(path);
  std::string contents;
  in.ReadAll(&contents);
  EXPECT_EQ(contents, "xbcd");  // shared with the file
}

TEST(MmapTest, FailuresWarnAndLeaveNothingMapped) {
  tolva_testing::ScratchDir dir;
  const std::string path = dir.Write("image", "abcd");
  const std::string empty = dir.Write("empty", "");
  LogCapture log;
  Mmap map;
  // Three separate failures: the mode is refused before the path is tried, the missing file fails
  // in open(), and the empty one gets as far as mmap().
  EXPECT_FALSE(map.Open(path, "w"));
  EXPECT_FALSE(map.Open(dir.Path("missing"), "r"));
  EXPECT_FALSE(map.Open(empty, "r"));
  EXPECT_EQ(map.begin(), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("unknown open mode: " + path, "open failed: " + dir.Path("missing"),
                          "mmap() failed: " + empty));
}

}  // namespace
}  // namespace i18n_kenro
