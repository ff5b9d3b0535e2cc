/*
 * Runs the unzipper on small archives written into a scratch directory, and checks its size bound
 * as plain arithmetic. The archive tests each make their own root, write pkg.zip there, unpack
 * into "out" beside it and remove the root at the end. They check both the returned error and what
 * is left on disk.
 */
#include "sdk/files/tlv_unzipper.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "testing/packages/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using platform::foundation::ErrorPtr;
using platform::foundation::Url;

TEST(TLVUnzipperTest, UnpacksAndReportsRefusalsAsErrors) {
  // The process id keeps test processes that run at the same time out of each other's directories.
  const fs::path root = fs::path(::testing::TempDir()) / ("tlv_unzipper_" + std::to_string(getpid()));
  // A run that stopped early may have left files under the same process id, and the checks on
  // missing files need a clean start.
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string archive = (root / "pkg.zip").string();
  ASSERT_TRUE(tolva_testing::WriteZipFile(archive, {{"de_en/model.bin", "weights"}}).ok());

  ErrorPtr error;
  // "out" does not exist yet, so this also covers creating the destination and finding free space
  // through its parent.
  ASSERT_TRUE(TLVUnzipper::unzipFileAtURL(Url::FileUrl(archive), Url::FileUrl((root / "out").string()),
                                          &error));
  EXPECT_EQ(error, nullptr);
  std::ifstream in(root / "out/de_en/model.bin");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "weights");

  ASSERT_TRUE(tolva_testing::WriteZipFile(archive, {{"../evil", "x"}}).ok());
  EXPECT_FALSE(TLVUnzipper::unzipFileAtPath(archive, (root / "out").string(), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), TLVUnzipperErrorDomain);
  // 3 is absl::StatusCode::kInvalidArgument, passed through as a number.
  EXPECT_EQ(error->code(), 3);
  EXPECT_NE(error->LocalizedDescription().find("../evil"), std::string::npos);
  // From root/out the entry "../evil" would land here, one level above the destination.
  EXPECT_FALSE(fs::exists(root / "evil"));

  // A null error pointer is allowed: the caller then learns of the failure from the result alone.
  EXPECT_FALSE(TLVUnzipper::unzipFileAtPath((root / "missing.zip").string(),
                                            (root / "out").string(), nullptr));
  // Error texts name the archive as the caller asks, not by its file.
  TLVUnzipOptions named;
  named.archiveName = "the de package";
  EXPECT_FALSE(TLVUnzipper::unzipFileAtPath((root / "missing.zip").string(),
                                            (root / "out").string(), named, &error));
  ASSERT_NE(error, nullptr);
  // The error object still held the "../evil" refusal before this call, so the exact text also
  // shows that it was replaced.
  EXPECT_EQ(error->LocalizedDescription(), "Could not open \"the de package\" as a zip archive.");
  fs::remove_all(root);
}

TEST(TLVUnzipperTest, TheBoundIsTheCapWithinTheFreeSpace) {
  struct Case {
    int64_t cap;
    std::optional<uint64_t> free_space;
    int64_t bound;
  };
  // The rows cover a cap alone, free space below and above the cap, free space alone, neither, a
  // cap of zero, and free space too large for int64_t, which is clamped to INT64_MAX.
  const Case cases[] = {
      {6000 << 10, std::nullopt, 6000 << 10},
      {6000 << 10, 1000, 1000},
      {6000 << 10, uint64_t{1} << 40, 6000 << 10},
      {-1, 1000, 1000},
      {-1, std::nullopt, -1},
      {0, std::nullopt, 0},
      {-1, UINT64_MAX, INT64_MAX},
  };
  for (const Case& c : cases) {
    // Missing free space prints as 0 in the failure text, just like a real 0.
    EXPECT_EQ(TLVUnzipper::maxUnpackedSize(c.cap, c.free_space), c.bound)
        << c.cap << " " << c.free_space.value_or(0);
  }
}

// The bound is no ratio: a small archive may unpack to more than fifty times
// its size when the cap allows it.
TEST(TLVUnzipperTest, AnArchiveThatExpandsFarUnpacksWithinTheCap) {
  const fs::path root =
      fs::path(::testing::TempDir()) / ("tlv_unzipper_fifty_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string archive = (root / "pkg.zip").string();
  ASSERT_TRUE(tolva_testing::WriteZipFile(
                  archive, {{"dict.de_en_25/zeros.bin", std::string(64 << 10, '\0'), 0, 128}})
                  .ok());
  // 64 KiB times 128 is 8 MiB unpacked. The archive must be smaller than a fiftieth of that, about
  // 167 KB, or the test would not show a high ratio.
  ASSERT_LT(50 * fs::file_size(archive), uintmax_t{8} << 20);
  ErrorPtr error;
  TLVUnzipOptions options;
  // 16 MiB, twice what the entry needs, so the cap does not get in the way.
  options.maxUnpackedSize = 16 << 20;
  EXPECT_TRUE(TLVUnzipper::unzipFileAtPath(archive, (root / "out").string(), options, &error))
      << (error != nullptr ? error->Description() : "");
  EXPECT_EQ(fs::file_size(root / "out/dict.de_en_25/zeros.bin"), uintmax_t{8} << 20);
  fs::remove_all(root);
}

TEST(TLVUnzipperTest, AnArchiveThatWouldExpandFarIsRefusedAndLeavesNothing) {
  const fs::path root =
      fs::path(::testing::TempDir()) / ("tlv_unzipper_bomb_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string archive = (root / "pkg.zip").string();
  // About 300 KB that would unpack to 300 MB.
  ASSERT_TRUE(tolva_testing::WriteZipFile(
                  archive, {{"dict.de_en_25/zeros.bin", std::string(1 << 20, '\0'), 0, 300}})
                  .ok());
  ErrorPtr error;
  TLVUnzipOptions options;
  // 64 MiB is well below the 300 MiB of the entry, so the cap refuses it even on a disk with
  // plenty of room.
  options.maxUnpackedSize = 64 << 20;
  options.archiveName = "the de package";
  EXPECT_FALSE(TLVUnzipper::unzipFileAtPath(archive, (root / "out").string(), options, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), TLVUnzipperErrorDomain);
  EXPECT_EQ(error->code(), 8);  // resource exhausted
  // The text must not show the scratch path; paths belong in the log.
  EXPECT_EQ(error->LocalizedDescription().find(root.string()), std::string::npos);
  // "out" was not there before the call, so a refusal must not leave even an empty directory.
  EXPECT_FALSE(fs::exists(root / "out"));
  fs::remove_all(root);
}

}  // namespace
