/*
 * Runs RemoveTree against real files, links and directories, and SplitLastEntry against a table of
 * spellings. Apart from that table, the tests build a scene in a scratch directory, remove
 * something, and check both that it is gone and that its surroundings survive. Where a link could
 * be left behind, absence is checked through symlink_status, because a plain exists follows the
 * link and reports a dangling one as missing. Two tests change the working directory, which the
 * whole process shares, and put it back by hand, so an early return between the two changes would
 * affect later tests.
 */
#include "file/remove_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "absl/strings/str_cat.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/deep_tree.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"

namespace file {
namespace {

namespace fs = std::filesystem;

TEST(RemoveTreeTest, RemovesATreeDeeperThanTheDescriptorsAllowed) {
  tolva_testing::ScratchDir dir;
  const std::string deep = dir.Path("deep");
  ASSERT_TRUE(tolva_testing::MakeDeepTree(deep, 2100));
  // Counted before the walk and again after it, so a descriptor leaked on the way down or up shows
  // as a difference.
  const int before = tolva_testing::OpenDescriptorCount();
  {
    // A walk that keeps one descriptor per level runs out after 32.
    tolva_testing::DescriptorLimit limit(32);
    std::error_code ec;
    fs::remove_all(deep, ec);
    // The control: the library's own removal must fail under this limit, or the success of
    // RemoveTree on the next line would prove nothing about descriptors.
    EXPECT_EQ(ec, std::errc::too_many_files_open) << "the limit bites";
    EXPECT_TRUE(RemoveTree(deep).ok());
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(deep)));
  EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before);
}

TEST(RemoveTreeTest, RemovesLinksWithoutFollowingThem) {
  tolva_testing::ScratchDir dir;
  const std::string kept = dir.Write("outside/kept.txt", "kept");
  dir.Write("tree/a/b/file", "x");
  // A name that merely starts with a dot must go too; the listing skips just "." and "..", and a
  // skipped file would leave its directory impossible to remove.
  dir.Write("tree/a/empty/.hidden", "");
  fs::create_directories(dir.Path("tree/c/d/e"));
  fs::create_directory_symlink(dir.Path("outside"), dir.Path("tree/a/b/to-dir"));
  fs::create_symlink(kept, dir.Path("tree/c/to-file"));
  // A FIFO has to be unlinked without being opened, since opening one for reading blocks until a
  // writer appears.
  ASSERT_EQ(mkfifo(dir.Path("tree/c/d/fifo").c_str(), 0600), 0);

  ASSERT_TRUE(RemoveTree(dir.Path("tree")).ok());

  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path("tree"))));
  EXPECT_TRUE(fs::exists(kept));
  // A link at the path itself is removed, not what it names.
  fs::create_directory_symlink(dir.Path("outside"), dir.Path("link"));
  ASSERT_TRUE(RemoveTree(dir.Path("link")).ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path("link"))));
  EXPECT_TRUE(fs::exists(kept));
}

// Every spelling of a path names the entry itself: a link there goes, and
// what it names stays whole.
TEST(RemoveTreeTest, NoSpellingOfThePathFollowsALinkAtItsEnd) {
  // The longest spelling shows the stripping loop at work: "x/.//./" becomes "x/.//.", "x/./",
  // "x/." and at last "x".
  const std::vector<std::string> spellings = {"x", "x/", "x/.", "x//", "x/./", "x/.//./"};
  enum class Kind { kLinkToDirectory, kLinkToFile, kDanglingLink, kDirectory, kFile };
  const std::vector<Kind> kinds = {Kind::kLinkToDirectory, Kind::kLinkToFile,
                                   Kind::kDanglingLink, Kind::kDirectory, Kind::kFile};
  for (const Kind kind : kinds) {
    for (const std::string& spelling : spellings) {
      for (const bool relative : {false, true}) {
        const std::string label = absl::StrCat(static_cast<int>(kind), " ", spelling,
                                               relative ? " relative" : " absolute");
        // Made anew for each of the 60 combinations, because every successful round removes x.
        tolva_testing::ScratchDir dir;
        const std::string kept = dir.Write("target/sub/kept.txt", "kept");
        const std::string x = dir.Path("x");
        switch (kind) {
          case Kind::kLinkToDirectory:
            fs::create_directory_symlink(dir.Path("target"), x);
            break;
          case Kind::kLinkToFile:
            fs::create_symlink(kept, x);
            break;
          case Kind::kDanglingLink:
            fs::create_symlink(dir.Path("none"), x);
            break;
          case Kind::kDirectory:
            dir.Write("x/a/b", "x");
            break;
          case Kind::kFile:
            dir.Write("x", "x");
            break;
        }
        absl::Status status;
        if (relative) {
          // Restored right after the call and before the checks, so the next round does not start
          // inside this round's directory.
          const fs::path was = fs::current_path();
          fs::current_path(dir.path());
          status = RemoveTree("./" + spelling);
          fs::current_path(was);
        } else {
          status = RemoveTree(dir.Path(spelling));
        }
        EXPECT_TRUE(status.ok()) << label << ": " << status;
        // For the dangling link, following it would report nothing there even if the link had
        // stayed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(x))) << label;
        EXPECT_EQ(ReadFileBytes(kept), "kept") << label;
      }
    }
  }
}

// Links above the entry are the caller's path; only the entry goes.
TEST(RemoveTreeTest, LinksAboveTheEntryAreFollowed) {
  tolva_testing::ScratchDir dir;
  dir.Write("real/x/file", "x");
  const std::string other = dir.Write("real/other", "o");
  fs::create_directory_symlink(dir.Path("real"), dir.Path("via"));
  // The middle spelling keeps its inner "." in the parent, which ends in "via/.", while the other
  // two are stripped to a parent ending in "via". Opening either parent goes through the link.
  for (const std::string spelling : {"via/x/.", "via/./x", "via/x/"}) {
    // The round before removed this directory through the link, so it is put back.
    dir.Write("real/x/file", "x");
    EXPECT_TRUE(RemoveTree(dir.Path(spelling)).ok()) << spelling;
    EXPECT_FALSE(fs::exists(dir.Path("real/x"))) << spelling;
    EXPECT_TRUE(fs::is_symlink(dir.Path("via"))) << spelling;
    EXPECT_EQ(ReadFileBytes(other), "o") << spelling;
  }
}

TEST(RemoveTreeTest, EverySpellingSplitsIntoItsDirectoryAndEntry) {
  struct Case {
    std::string path;
    std::string parent;  // empty: no entry of its own
    std::string name;
  };
  // Only the end of a path is normalized: "a/../x" keeps "a/.." as its parent for the system to
  // resolve. In "//x/." the suffix goes first, then the slashes above "x" are stripped to nothing,
  // which stands for the root "/". "./." shrinks to "." and is refused.
  const std::vector<Case> cases = {
      {"x", ".", "x"},          {"x/", ".", "x"},           {"x/.", ".", "x"},
      {"x//", ".", "x"},        {"x/./", ".", "x"},         {"x/.//./", ".", "x"},
      {"./x/", ".", "x"},       {"/x", "/", "x"},           {"//x/.", "/", "x"},
      {"/a/b/x/", "/a/b", "x"}, {"a//b//x", "a//b", "x"},   {"a/./x/.", "a/.", "x"},
      {"a/../x", "a/..", "x"},  {".x/", ".", ".x"},         {"...", ".", "..."},
      {"a/..b", "a", "..b"},    {"", "", ""},               {"/", "", ""},
      {"//", "", ""},           {"/.", "", ""},             {"/./", "", ""},
      {".", "", ""},            {"./", "", ""},             {"./.", "", ""},
      {"..", "", ""},           {"../", "", ""},            {"x/..", "", ""},
      {"/x/../.", "", ""},
  };
  for (const Case& c : cases) {
    std::string parent;
    std::string name;
    const bool split = internal::SplitLastEntry(c.path, &parent, &name);
    EXPECT_EQ(split, !c.parent.empty()) << c.path;
    // On refusal the split returns before writing either output, so there is nothing to compare.
    if (!split) continue;
    EXPECT_EQ(parent, c.parent) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

TEST(RemoveTreeTest, PathsThatNameNoEntryOfTheirOwnAreRefused) {
  tolva_testing::ScratchDir dir;
  const std::string kept = dir.Write("x/kept.txt", "kept");
  const fs::path was = fs::current_path();
  fs::current_path(dir.Path("x"));
  // Only paths inside the scratch directory: where the rule broke, the
  // entry named would be removed.
  const std::vector<std::string> paths = {".",  "./", "./.", "..", "../",
                                          "../x/..", dir.Path("x/..")};
  // The checks here do not abort the test, so the loop always reaches the line that restores the
  // working directory.
  for (const std::string& path : paths) {
    int error_number = 0;
    const absl::Status status = RemoveTree(path, &error_number);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << path << ": " << status;
    EXPECT_EQ(error_number, EINVAL) << path;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(status.message()).rfind("Could not remove " + path, 0), 0u) << status;
  }
  fs::current_path(was);
  EXPECT_EQ(ReadFileBytes(kept), "kept");
}

TEST(RemoveTreeTest, FilesAndNothingAtAllAreRemovedToo) {
  tolva_testing::ScratchDir dir;
  const std::string file = dir.Write("file", "x");
  EXPECT_TRUE(RemoveTree(file).ok());
  EXPECT_FALSE(fs::exists(file));
  // The entry is now missing from a parent that exists; the next call covers a parent that is
  // missing itself.
  EXPECT_TRUE(RemoveTree(file).ok());
  EXPECT_TRUE(RemoveTree(dir.Path("none/deeper")).ok());
}

TEST(RemoveTreeTest, AnItemThatCannotGoFailsWithItsErrorAndKeepsTheRest) {
  if (geteuid() == 0) GTEST_SKIP() << "root removes entries of read-only directories";
  tolva_testing::ScratchDir dir;
  dir.Write("tree/locked/file", "x");
  dir.Write("tree/other", "y");
  // Unlinking needs write permission on the containing directory, so the file inside is stuck,
  // while read and search permission still let the walk enter. Whether "tree/other" is already
  // gone by then depends on listing order, so it is not checked.
  ASSERT_EQ(chmod(dir.Path("tree/locked").c_str(), 0555), 0);

  int error_number = 0;
  const absl::Status status = RemoveTree(dir.Path("tree"), &error_number);

  EXPECT_EQ(status.code(), absl::StatusCode::kPermissionDenied) << status;
  EXPECT_EQ(error_number, EACCES);
  EXPECT_THAT(std::string(status.message()),
              ::testing::StartsWith("Could not remove " + dir.Path("tree")));
  EXPECT_TRUE(fs::exists(dir.Path("tree/locked/file")));
  ASSERT_EQ(chmod(dir.Path("tree/locked").c_str(), 0755), 0);
  EXPECT_TRUE(RemoveTree(dir.Path("tree")).ok());
}

}  // namespace
}  // namespace file
