#include "platform/foundation/bundle.h"

#include <filesystem>
#include <string>

#include "gtest/gtest.h"

namespace platform::foundation {
namespace {

namespace fs = std::filesystem;

TEST(BundleTest, SettingWinsThenTheNearestHolderAboveTheExecutable) {
  fs::path root = fs::path(::testing::TempDir()) / "bundle_test";
  fs::remove_all(root);
  fs::path exe_dir = root / "build" / "app";
  fs::create_directories(exe_dir);
  EXPECT_FALSE(Bundle::FindResourceDirectory(exe_dir.string(), nullptr).has_value());

  fs::create_directories(root / "sdk" / "resources" / "TolvaTranslate_resource.bundle");
  EXPECT_EQ(Bundle::FindResourceDirectory(exe_dir.string(), nullptr),
            (root / "sdk" / "resources").string());
  EXPECT_EQ(Bundle::FindResourceDirectory(exe_dir.string(), ""),
            (root / "sdk" / "resources").string());

  fs::create_directories(root / "build" / "resources" / "TolvaTranslate_resource.bundle");
  EXPECT_EQ(Bundle::FindResourceDirectory(exe_dir.string(), nullptr),
            (root / "build" / "resources").string());

  EXPECT_EQ(Bundle::FindResourceDirectory(exe_dir.string(), "/elsewhere"), "/elsewhere");
  fs::remove_all(root);
}

TEST(BundleTest, MainBundleFindsTheRepositoryResources) {
  const Bundle& main = Bundle::Main();
  EXPECT_EQ(main.identifier(), "com.ostrand.tolva.app");
  std::optional<std::string> sdk = main.PathForResource("TolvaTranslate_resource", "bundle");
  ASSERT_TRUE(sdk.has_value()) << main.resource_path();
  EXPECT_TRUE(Bundle::AtPath(*sdk).PathForResource("README", "txt").has_value());
  EXPECT_FALSE(main.PathForResource("no-such-resource", "").has_value());
}

}  // namespace
}  // namespace platform::foundation
