/*
 * Checks which resource directory is chosen and which are refused, against real directories built
 * under the test temp directory. The fixture tests build holders with known modes, change one
 * thing at a time and compare the path that FindResourceDirectory or PathForResource returns. The
 * rules on owner and mode are also tested as plain functions, which lets foreign owners be tried
 * without root. The last test alone uses Bundle::Main, and so depends on the process's environment
 * and the configured source tree.
 */
#include "platform/foundation/bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "gtest/gtest.h"

namespace platform::foundation {
namespace {

namespace fs = std::filesystem;

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / "bundle_test";
    // Clears what an interrupted earlier run may have left, as TearDown would not have run then.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A holder directory with a bundle and its profile table, whatever the
  // umask.
  fs::path MakeHolder(const fs::path& holder) {
    // Modes are set from the holder down. Directories above it that are created on the way keep
    // what the umask gives them, and they are judged as parents.
    const fs::path bundle = holder / "TolvaTranslate_resource.bundle";
    fs::create_directories(bundle);
    std::ofstream(bundle / "profiles_r29.json") << "{}";
    fs::permissions(holder, fs::perms(0755));
    fs::permissions(bundle, fs::perms(0755));
    fs::permissions(bundle / "profiles_r29.json", fs::perms(0644));
    return holder;
  }

  fs::path root_;
};

TEST_F(BundleTest, TheSettingWinsThenBesideTheExecutableThenTheSourceTree) {
  const fs::path exe_dir = root_ / "build" / "app";
  fs::create_directories(exe_dir);
  const fs::path source = MakeHolder(root_ / "src" / "sdk" / "resources");
  // Never created, so it stands for a place that does not exist.
  const fs::path none = root_ / "none";
  EXPECT_FALSE(Bundle::FindResourceDirectory(exe_dir.string(), nullptr, none.string()));

  EXPECT_EQ(Bundle::FindResourceDirectory(exe_dir.string(), nullptr, source.string()),
            source.string());
  // An empty setting behaves like a null one and the search goes on to the source tree.
  EXPECT_EQ(Bundle::FindResourceDirectory(exe_dir.string(), "", source.string()), source.string());

  // Now both default places exist, which shows that the one beside the executable comes first.
  MakeHolder(exe_dir / "resources");
  EXPECT_EQ(Bundle::FindResourceDirectory(exe_dir.string(), nullptr, source.string()),
            (exe_dir / "resources").string());

  const fs::path set = MakeHolder(root_ / "set");
  EXPECT_EQ(Bundle::FindResourceDirectory(exe_dir.string(), set.c_str(), source.string()),
            set.string());
  // A setting that names no bundle is not replaced by another place.
  EXPECT_FALSE(Bundle::FindResourceDirectory(exe_dir.string(), none.c_str(), source.string()));
}

// A copy of the app two levels below a planted resources/ directory does
// not take the planted bundle: its digests would decide which packages
// install.
TEST_F(BundleTest, ABundlePlantedAboveTheExecutableIsNotUsed) {
  MakeHolder(root_ / "resources");
  MakeHolder(root_ / "sdk" / "resources");
  const fs::path exe_dir = root_ / "copy" / "bin";
  fs::create_directories(exe_dir);
  // Neither candidate, copy/bin/resources or none, exists, so a result could only come from
  // searching upwards.
  EXPECT_EQ(Bundle::FindResourceDirectory(exe_dir.string(), nullptr, (root_ / "none").string()),
            std::nullopt);
}

TEST_F(BundleTest, HoldersBundlesAndResourcesOthersCanWriteAreRefused) {
  const fs::path exe_dir = root_ / "bin";
  const fs::path holder = MakeHolder(exe_dir / "resources");
  const fs::path bundle = holder / "TolvaTranslate_resource.bundle";
  const fs::path table = bundle / "profiles_r29.json";
  const fs::path source = MakeHolder(root_ / "source");
  // Each row gives write permission to the group, to others or to both, on either the holder or
  // the bundle inside it; one bad level is enough for refusal.
  struct Case {
    fs::path path;
    fs::perms perms;
  } cases[] = {
      {holder, fs::perms(0775)},
      {holder, fs::perms(0757)},
      {bundle, fs::perms(0777)},
      {bundle, fs::perms(0770)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + " " + std::to_string(static_cast<int>(c.perms)));
    fs::permissions(c.path, c.perms);
    // The refused place is passed over for the next one.
    EXPECT_EQ(Bundle::FindResourceDirectory(exe_dir.string(), nullptr, source.string()),
              source.string());
    // The same holder named by the setting has no next place to fall to, so the result is empty
    // although source is fine.
    EXPECT_EQ(Bundle::FindResourceDirectory(exe_dir.string(), holder.c_str(), source.string()),
              std::nullopt);
    // Restored so that the next row has a single fault.
    fs::permissions(c.path, fs::perms(0755));
  }
  // With the modes put back the holder is chosen again, so the refusals above came from the modes
  // and not from the layout.
  ASSERT_EQ(Bundle::FindResourceDirectory(exe_dir.string(), nullptr, source.string()),
            holder.string());

  // AtPath does no search, so what follows tests the check in PathForResource by itself.
  const Bundle resources = Bundle::AtPath(bundle.string());
  EXPECT_EQ(resources.PathForResource("profiles_r29", "json"), table.string());
  // 0664 adds write permission for the group, and 0646 below adds it for others.
  fs::permissions(table, fs::perms(0664));
  EXPECT_EQ(resources.PathForResource("profiles_r29", "json"), std::nullopt);
  fs::permissions(table, fs::perms(0646));
  EXPECT_EQ(resources.PathForResource("profiles_r29", "json"), std::nullopt);
  // A link leads to what it names, which is judged.
  fs::create_symlink(table, bundle / "linked.json");
  // The table still has mode 0646 here, so the link is refused because of its target.
  EXPECT_EQ(resources.PathForResource("linked", "json"), std::nullopt);
  fs::permissions(table, fs::perms(0644));
  // The path returned is the link's own, not its target's; FindResourceDirectory, by contrast,
  // returns a resolved path.
  EXPECT_EQ(resources.PathForResource("linked", "json"), (bundle / "linked.json").string());
  EXPECT_EQ(Bundle::AtPath("").PathForResource("profiles_r29", "json"), std::nullopt);
}

// Whoever may write a directory above the bundle may swap the bundle: a
// parent that group or others may write is refused unless it has the sticky
// bit, and so is one owned by another user than this one and root.
TEST_F(BundleTest, ParentsOthersCanWriteNeedTheStickyBit) {
  const fs::path exe_dir = root_ / "bin";
  fs::create_directories(exe_dir);
  const fs::path shared = root_ / "shared";
  const fs::path holder = MakeHolder(shared / "a" / "resources");
  // This directory is judged as a parent as well, so its mode is fixed whatever the umask; only
  // shared varies between rows.
  fs::permissions(shared / "a", fs::perms(0755));
  const fs::path source = MakeHolder(root_ / "source");
  const uid_t me = geteuid();
  // Differs from this user and from root: a run as root gets 1.
  const uid_t other = me + 1;
  // The rows apply to shared, two levels above the holder, so they also show that the walk goes
  // past the immediate parent. 0777 fails where 01777 passes, and a foreign owner fails with
  // either 0755 or 01777.
  struct Case {
    fs::perms perms;
    uid_t owner;
    bool accepted;
  } cases[] = {
      {fs::perms(0755), me, true},
      {fs::perms(0777), me, false},
      {fs::perms(0757), me, false},
      {fs::perms(0775), me, false},
      {fs::perms(0770), me, false},
      {fs::perms(01777), me, true},  // as /tmp
      {fs::perms(01757), me, true},
      {fs::perms(01775), me, true},
      {fs::perms(0755), 0, true},
      {fs::perms(0755), other, false},
      {fs::perms(01777), other, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.perms)) + " owner " + std::to_string(c.owner));
    // Only root can give a directory away; other runs judge the modes.
    if (c.owner != me && me != 0) continue;
    // A group of -1 leaves the group as it is.
    ASSERT_EQ(chown(shared.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    fs::permissions(shared, c.perms);
    // The holder is given as the setting, so a refusal shows as nullopt and is not hidden by a
    // fallback to source.
    EXPECT_EQ(Bundle::FindResourceDirectory(exe_dir.string(), holder.c_str(), source.string()),
              c.accepted ? std::optional<std::string>(holder.string()) : std::nullopt);
    // Reached through a link, the directories the link leads to are judged.
    const fs::path link = root_ / "link";
    fs::remove(link);
    fs::create_directory_symlink(holder, link);
    // The link sits directly in root_, outside shared, so only the walk over the resolved path can
    // meet the bad parent. An accepted link yields the holder's real path.
    EXPECT_EQ(Bundle::FindResourceDirectory(exe_dir.string(), link.c_str(), source.string()),
              c.accepted ? std::optional<std::string>(holder.string()) : std::nullopt);
  }
  // Returns the directory to this user with an ordinary mode before TearDown removes the tree.
  ASSERT_EQ(chown(shared.c_str(), me, static_cast<gid_t>(-1)), 0);
  fs::permissions(shared, fs::perms(0755));
}

// "lnk/.." leads the system to the directory above where the link points,
// while a lexical reading just drops both: the directory used must be the
// one judged, whichever of the two holds an unsafe bundle.
TEST_F(BundleTest, ASettingThroughALinkAndDotDotUsesTheDirectoryItJudged) {
  const fs::path exe_dir = root_ / "bin";
  fs::create_directories(exe_dir);
  fs::create_directories(root_ / "a");
  fs::create_directories(root_ / "b" / "sub");
  // With this link the setting below leads the system to b/holder, while dropping "lnk/.." from
  // the text gives a/holder.
  fs::create_directory_symlink(root_ / "b" / "sub", root_ / "a" / "lnk");
  const fs::path setting = root_ / "a" / "lnk" / ".." / "holder";
  const fs::path lexical = root_ / "a" / "holder";
  const fs::path physical = root_ / "b" / "holder";
  const fs::path source = MakeHolder(root_ / "source");
  constexpr int kMissing = -1;
  // Rows where the two modes differ tell the readings apart: {0777, 0755} must be accepted and
  // {0755, 0777} refused, since b/holder is the one used. With kMissing that holder is absent
  // altogether.
  struct Case {
    int lexical_mode;
    int physical_mode;
  } cases[] = {
      {0755, 0755}, {0777, 0755}, {0755, 0777}, {0777, 0777},
      {0775, 0755}, {kMissing, 0755}, {0755, kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lexical_mode) + " " + std::to_string(c.physical_mode));
    for (const auto& [holder, mode] : {std::pair(lexical, c.lexical_mode),
                                       std::pair(physical, c.physical_mode)}) {
      // Both holders are rebuilt for each row, so no mode carries over from the row before.
      fs::remove_all(holder);
      if (mode == kMissing) continue;
      MakeHolder(holder);
      fs::permissions(holder, fs::perms(mode));
    }
    const std::optional<std::string> found =
        Bundle::FindResourceDirectory(exe_dir.string(), setting.c_str(), source.string());
    // Judged exactly as the directory the system reaches, named directly.
    EXPECT_EQ(found,
              Bundle::FindResourceDirectory(exe_dir.string(), physical.c_str(), source.string()));
    if (found.has_value()) {
      // Naming the result as the setting gives the same path back, so it no longer depends on how
      // links or ".." are read.
      EXPECT_EQ(Bundle::FindResourceDirectory(exe_dir.string(), found->c_str(), source.string()),
                found);
    }
  }
}

TEST(CheckParentOwnerAndModeTest, TheStickyBitExcusesWritersButNotAnotherOwner) {
  const uid_t user = 1000;
  // The modes carry file type bits, as st_mode does. The row {1001, 01755} has no write bits for
  // group or others, so its refusal rests on the owner alone.
  struct Case {
    uid_t owner;
    mode_t mode;
    bool trusted;
  } cases[] = {
      {user, S_IFDIR | 0755, true},   {0, S_IFDIR | 0755, true},      {0, S_IFDIR | 01777, true},
      {user, S_IFDIR | 01775, true},  {user, S_IFDIR | 0775, false},  {0, S_IFDIR | 0770, false},
      {user, S_IFDIR | 0757, false},  {1001, S_IFDIR | 0755, false},  {1001, S_IFDIR | 01777, false},
      {1001, S_IFDIR | 01755, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.owner) + " " + std::to_string(c.mode));
    absl::Status status = CheckParentOwnerAndMode(c.owner, c.mode, user);
    EXPECT_EQ(status.ok(), c.trusted) << status;
    // The code matters as well as the failure: callers stay silent on NOT_FOUND, so a refusal with
    // that code would go unlogged.
    if (!c.trusted) EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  }
}

TEST(CheckResourceOwnerAndModeTest, OnlyTheUserOrRootOwnsAndOnlyTheOwnerWrites) {
  const uid_t user = 1000;
  // Root's 01777 directory is refused here but accepted as a parent in the test above: the sticky
  // bit does not excuse write bits on the resource itself. Modes with no write bit at all, such as
  // 0444, pass.
  struct Case {
    uid_t owner;
    mode_t mode;
    bool trusted;
  } cases[] = {
      {user, S_IFDIR | 0755, true},   {0, S_IFDIR | 0755, true},    {user, S_IFREG | 0600, true},
      {0, S_IFREG | 0444, true},      {user, S_IFDIR | 01755, true}, {1001, S_IFDIR | 0755, false},
      {1001, S_IFREG | 0400, false},  {user, S_IFDIR | 0775, false}, {user, S_IFDIR | 0757, false},
      {0, S_IFDIR | 01777, false},    {user, S_IFREG | 0620, false}, {user, S_IFREG | 0602, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.owner) + " " + std::to_string(c.mode));
    absl::Status status = CheckResourceOwnerAndMode(c.owner, c.mode, user);
    EXPECT_EQ(status.ok(), c.trusted) << status;
    if (!c.trusted) EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  }
  // Root trusts its own resources, and no other user's.
  EXPECT_TRUE(CheckResourceOwnerAndMode(0, S_IFDIR | 0755, 0).ok());
  // Root gets no wider allowance: for user 0 the owner must be 0, so a directory of user 1000 is
  // refused.
  EXPECT_FALSE(CheckResourceOwnerAndMode(user, S_IFDIR | 0755, 0).ok());
}

TEST(BundleMainTest, MainBundleFindsTheRepositoryResources) {
  const Bundle& main = Bundle::Main();
  EXPECT_EQ(main.identifier(), "com.ostrand.tolva.app");
  std::optional<std::string> sdk = main.PathForResource("TolvaTranslate_resource", "bundle");
  // An empty path in the failure message means that no holder was accepted; otherwise the bundle
  // inside the one shown failed its check.
  ASSERT_TRUE(sdk.has_value()) << main.resource_path();
  EXPECT_TRUE(Bundle::AtPath(*sdk).PathForResource("README", "txt").has_value());
  // With an empty extension no dot is added, so the name is looked up exactly as given.
  EXPECT_FALSE(main.PathForResource("no-such-resource", "").has_value());
}

}  // namespace
}  // namespace platform::foundation
