/*
 * Checks the unzipper through real archives written to a temporary directory named after the
 * process id, so that test processes running side by side do not share files. The tests cover a
 * normal unpack, the refusal of an entry that climbs out of its destination, a missing archive,
 * and the limit on how far an archive may expand. Refusals are checked by error domain, code and
 * text as well as by what is left on disk.
 */
#include "sdk/tlv_unzipper.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "testing/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using platform::foundation::ErrorPtr;
using platform::foundation::Url;

TEST(TLVUnzipperTest, UnpacksAndReportsRefusalsAsErrors) {
  const fs::path root = fs::path(::testing::TempDir()) / ("tlv_unzipper_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string archive = (root / "pkg.zip").string();
  ASSERT_TRUE(tolva_testing::WriteZipFile(archive, {{"de_en/model.bin", "weights"}}).ok());

  ErrorPtr error;
  ASSERT_TRUE(TLVUnzipper::unzipFileAtURL(Url::FileUrl(archive), Url::FileUrl((root / "out").string()),
                                          &error));
  EXPECT_EQ(error, nullptr);
  std::ifstream in(root / "out/de_en/model.bin");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "weights");

  ASSERT_TRUE(tolva_testing::WriteZipFile(archive, {{"../evil", "x"}}).ok());
  // The same error variable was still null after the first unpack, so a non-null value below can
  // only come from this refusal.
  EXPECT_FALSE(TLVUnzipper::unzipFileAtPath(archive, (root / "out").string(), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), TLVUnzipperErrorDomain);
  EXPECT_EQ(error->code(), 3);
  EXPECT_NE(error->LocalizedDescription().find("../evil"), std::string::npos);
  EXPECT_FALSE(fs::exists(root / "evil"));

  // A caller that wants no details may pass a null error pointer.
  EXPECT_FALSE(TLVUnzipper::unzipFileAtPath((root / "missing.zip").string(),
                                            (root / "out").string(), nullptr));
  fs::remove_all(root);
}

TEST(TLVUnzipperTest, ArchivesMayUnpackToTwentyTimesTheirSizeWithinTheFreeSpace) {
  // 300 << 10 is 307,200 bytes; twenty times that is 6,144,000, or 6000 << 10.
  EXPECT_EQ(TLVUnzipper::maxUnpackedSizeForArchiveOfSize(300 << 10, std::nullopt), 6000 << 10);
  EXPECT_EQ(TLVUnzipper::maxUnpackedSizeForArchiveOfSize(300 << 10, 1000), 1000);
  EXPECT_EQ(TLVUnzipper::maxUnpackedSizeForArchiveOfSize(300 << 10, uint64_t{1} << 40), 6000 << 10);
  EXPECT_EQ(TLVUnzipper::maxUnpackedSizeForArchiveOfSize(0, std::nullopt), 0);
  // Twenty times this size does not fit in int64_t, so the limit stops at INT64_MAX instead of
  // wrapping.
  EXPECT_EQ(TLVUnzipper::maxUnpackedSizeForArchiveOfSize(INT64_MAX / 2, std::nullopt), INT64_MAX);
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
  EXPECT_FALSE(TLVUnzipper::unzipFileAtPath(archive, (root / "out").string(), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), TLVUnzipperErrorDomain);
  EXPECT_EQ(error->code(), 8);  // resource exhausted
  EXPECT_EQ(error->LocalizedDescription().find(root.string()), std::string::npos);
  // A refusal must not leave even the destination directory behind.
  EXPECT_FALSE(fs::exists(root / "out"));
  fs::remove_all(root);
}

}  // namespace
