#include "testing/fuzz/seed_support.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace tolva_fuzz {
namespace {

class SeedSupportTest : public tolva_testing::ThreadsafeDeathTest {
 protected:
  void SetUp() override {
    root_ = scratch_.path();
    std::filesystem::create_directories(root_ / "a/b/fuzz/corpus/t");
    std::filesystem::create_directories(root_ / "b/fuzz/corpus/u");
    SetSeedSourceDir(root_.string());
  }
  // One of its own, so that runs of other checkouts at the same time never
  // share it.
  tolva_testing::ScratchDir scratch_;
  std::filesystem::path root_;
};

TEST_F(SeedSupportTest, WriterFolderFollowsTheWritersFile) {
  const struct {
    std::string file;
    std::string folder;
  } cases[] = {
      {"a/b/fuzz/x_seeds.cc", "a/b"},
      // As a compiler names it from a build folder, or absolutely.
      {"../../../a/b/fuzz/x_seeds.cc", "a/b"},
      {"/home/me/tree/a/b/fuzz/x_seeds.cc", "a/b"},
      {"./a/b/./fuzz/x_seeds.cc", "a/b"},
      // The longest tail that is a fuzz folder of the tree wins.
      {"/src/b/fuzz/x_seeds.cc", "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(WriterFolder(c.file.c_str()), c.folder) << c.file;
}

TEST_F(SeedSupportTest, WritesIntoTheCommittedCorpusFolderOnly) {
  Seed("a/b", "t", "one", "bytes");
  std::ifstream in(root_ / "a/b/fuzz/corpus/t/seed_one", std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "bytes");

  // A folder from before a move, or a target without a corpus: never created.
  EXPECT_EXIT(Seed("a", "t", "one", "x"), ::testing::ExitedWithCode(1),
              "not a fuzz target's corpus folder");
  EXPECT_EXIT(Seed("a/b", "v", "one", "x"), ::testing::ExitedWithCode(1),
              "not a fuzz target's corpus folder");
  EXPECT_FALSE(std::filesystem::exists(root_ / "a/fuzz"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "a/b/fuzz/corpus/v"));
}

TEST_F(SeedSupportTest, AWriterOutsideAnyFuzzFolderStops) {
  EXPECT_EXIT(WriterFolder("a/b/x_seeds.cc"), ::testing::ExitedWithCode(1), "no fuzz/ folder");
  EXPECT_EXIT(WriterFolder("c/fuzz/x_seeds.cc"), ::testing::ExitedWithCode(1),
              "no fuzz/ folder");
}

}  // namespace
}  // namespace tolva_fuzz
