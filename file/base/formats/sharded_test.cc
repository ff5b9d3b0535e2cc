#include "file/base/formats/sharded.h"

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "file/base/interface/file_factory.h"
#include "file/base/options/options.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/fake_file_factory.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ShardedFileSpecTest, ParsesCountSuffixAndExtension) {
  struct Case {
    std::string spec;
    std::string base;
    int num_shards;
    std::string suffix;
    std::string extension;
  };
  for (const Case& c : {
           Case{"data@3", "data", 3, "", ""},
           Case{"data@3_part.txt", "data", 3, "_part", ".txt"},
           Case{"dir/data@010.tar.gz", "dir/data", 10, "", ".tar.gz"},
           Case{"a@b@7", "a@b", 7, "", ""},
           // The last "@" wins when the text after the first continues with
           // "." and ends in a further "@" and count.
           Case{"a@1.b@2", "a@1.b", 2, "", ""},
       }) {
    SCOPED_TRACE(c.spec);
    auto parsed = file::ParseShardedFileSpecPure(c.spec);
    ASSERT_TRUE(parsed.ok()) << parsed.status();
    EXPECT_EQ(parsed->base_name, c.base);
    EXPECT_EQ(parsed->num_shards, c.num_shards);
    EXPECT_EQ(parsed->suffix, c.suffix);
    EXPECT_EQ(parsed->extension, c.extension);
    // Generating gives the spec back up to the count's leading zeros.
    EXPECT_EQ(file::ParseShardedFileSpecPure(file::GenerateShardedFileSpec(*parsed))->base_name,
              c.base);
  }
}

TEST(ShardedFileSpecTest, RefusesInvalidSpecs) {
  for (const char* spec : {"data@0", "data@000", "data", "data@", "data@-1"}) {
    auto parsed = file::ParseShardedFileSpecPure(spec);
    EXPECT_EQ(parsed.status().code(), absl::StatusCode::kInvalidArgument) << spec;
    EXPECT_EQ(parsed.status().message(),
              std::string("'") + spec + "' is not a valid sharded file spec.");
  }
  auto large = file::ParseShardedFileSpecPure("data@99999999999");
  EXPECT_EQ(large.status().code(), absl::StatusCode::kOutOfRange);
  EXPECT_EQ(large.status().message(),
            "'data@99999999999' is not a valid sharded file spec. '99999999999' is too large to "
            "represent as an integer.");
}

TEST(ShardedFileSpecTest, SuffixOnlyThroughAllowSuffix) {
  auto allowed = file::ParseShardedFileSpecAllowSuffix("data@3_part.txt", file::Defaults());
  ASSERT_TRUE(allowed.ok());
  EXPECT_EQ(allowed->suffix, "_part");
  auto refused = file::ParseShardedFileSpec("data@3_part.txt", file::Defaults());
  EXPECT_EQ(refused.status().message(),
            "'data@3_part.txt' is not a valid sharded file spec, suffix is not allowed.");
  std::string base = "kept";
  int count = -1;
  EXPECT_FALSE(file::ParseShardedFileSpec("data@3_part.txt", &base, &count, file::Defaults()));
  EXPECT_EQ(base, "kept");
  EXPECT_EQ(count, -1);
  std::string extension;
  ASSERT_TRUE(file::ParseShardedFileSpec("d@4.txt", &base, &count, &extension, file::Defaults()));
  EXPECT_EQ(base, "d");
  EXPECT_EQ(count, 4);
  EXPECT_EQ(extension, "txt");
}

TEST(ShardedFileSpecTest, Generates) {
  EXPECT_EQ(file::GenerateShardedFileSpec("data", 0, "x", "txt"), "data@*_x.txt");
  EXPECT_EQ(file::GenerateShardedFileSpec("data", 4, "_x", ""), "data@4_x");
  EXPECT_EQ(file::GenerateShardedFileSpec("data", 4), "data@4");
  EXPECT_EQ(file::GenerateShardedFilename("data", 3, 10, "txt"), "data-00003-of-00010.txt");
  EXPECT_EQ(file::GenerateShardedFilename("data", 7, 123456), "data-000007-of-123456");
  EXPECT_EQ(file::GenerateShardedFilename("data", 7, 2000000000), "data-0000000007-of-2000000000");
  EXPECT_EQ(file::GenerateShardedFilePattern("data", 10, file::Defaults()),
            "data-?????-of-00010");
  EXPECT_EQ(file::GenerateShardedFilePattern("data", 10, "txt", file::Defaults()),
            "data-?????-of-00010.txt");
  EXPECT_EQ(file::GenerateShardedFilePattern("data", 123456, file::Defaults()),
            "data-?????*-of-123456");
  EXPECT_EQ(file::NormalizeToShardedFilePattern("data@10", file::Defaults()),
            "data-?????-of-00010");
  EXPECT_EQ(file::NormalizeToShardedFilePattern("plain.txt", file::Defaults()), "plain.txt");
  EXPECT_THAT(file::GenerateShardedFilenames("d", 3, "gz"),
              ElementsAre("d-00000-of-00003.gz", "d-00001-of-00003.gz", "d-00002-of-00003.gz"));
  EXPECT_TRUE(file::GenerateShardedFilenames("d", 0).empty());
  std::vector<std::string> names = {"stale"};
  ASSERT_TRUE(file::GenerateShardedFilenames("d@2", &names, file::Defaults()));
  EXPECT_THAT(names, ElementsAre("d-00000-of-00002", "d-00001-of-00002"));
  EXPECT_FALSE(file::GenerateShardedFilenames("d@0", &names, file::Defaults()));
}

TEST(ShardedFilenameTest, ParsesAndRefuses) {
  auto parsed = file::ParseShardedFilenameAllowSuffix("dir/data-00003-of-00010_x.txt");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->base_name, "dir/data");
  EXPECT_EQ(parsed->shard, 3u);
  EXPECT_EQ(parsed->num_shards, 10u);
  EXPECT_EQ(parsed->suffix, "_x");
  EXPECT_EQ(parsed->extension, ".txt");
  // Generation and parsing agree.
  auto round = file::ParseShardedFilename(file::GenerateShardedFilename("b", 9, 1234567, "gz"));
  ASSERT_TRUE(round.ok());
  EXPECT_EQ(round->shard, 9u);
  EXPECT_EQ(round->num_shards, 1234567u);

  struct Refusal {
    std::string name;
    std::string message;
  };
  for (const Refusal& c : {
           Refusal{"data-00010-of-00010",
                   "filename is not sharded: 'data-00010-of-00010', shard=10 >= 10"},
           Refusal{"data-00000-of-00000", "filename is not sharded: 'data-00000-of-00000'"},
           Refusal{"data-99999999999999999999-of-00010",
                   "filename is not sharded: 'data-99999999999999999999-of-00010'"},
           Refusal{"data-00001-of-00002_x",
                   "filename is not sharded: 'data-00001-of-00002_x', suffixes are not supported"},
       }) {
    auto refused = file::ParseShardedFilename(c.name);
    EXPECT_EQ(refused.status().code(), absl::StatusCode::kInvalidArgument) << c.name;
    EXPECT_EQ(refused.status().message(), c.message);
  }
  std::string base;
  int shard = 0;
  int count = 0;
  std::string extension;
  ASSERT_TRUE(file::ParseShardedFilename("d-00001-of-00002.txt", &base, &shard, &count, &extension));
  EXPECT_EQ(base, "d");
  EXPECT_EQ(shard, 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(extension, "txt");
}

TEST(ShardedFilenameTest, Basename) {
  int shard = -1;
  int count = -1;
  EXPECT_EQ(file::ShardedBasenameWithNumShards("/dir/data-00002-of-00005.txt", &shard, &count),
            "data");
  EXPECT_EQ(shard, 2);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(file::ShardedBasenameWithNumShards("/dir/plain.txt", &shard, &count), "plain.txt");
  EXPECT_EQ(shard, 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(file::ShardedBasename("/dir/data-99999999999-of-00005"),
            "data-99999999999-of-00005");
}

class DetectShardsTest : public ::testing::Test {
 protected:
  void SetUp() override { FileFactory::RegisterFactoryPrefix(fake_, "/shards/"); }
  void TearDown() override { delete FileFactory::UnRegisterFactoryPrefix("/shards/"); }
  FakeFileFactory* fake_ = new FakeFileFactory("/shards");
};

TEST_F(DetectShardsTest, FindsTheCountOfTheFirstShard) {
  fake_->AddFile("/shards/d-00000-of-00003.txt", "");
  fake_->AddFile("/shards/d-00001-of-00003.txt", "");
  fake_->AddFile("/shards/other-00000-of-00009.txt", "");
  auto count = file::DetectNumberOfShards("/shards//d", "", ".txt", file::Defaults());
  ASSERT_TRUE(count.ok()) << count.status();
  EXPECT_EQ(*count, 3);
  auto spec = file::ParseShardedFileSpec("/shards/d@*.txt", file::Defaults());
  ASSERT_TRUE(spec.ok());
  EXPECT_EQ(spec->num_shards, 3);
  EXPECT_EQ(file::GenerateShardedFilePattern("/shards/d", 0, "txt", file::Defaults()),
            "/shards/d-?????-of-00003.txt");
}

TEST_F(DetectShardsTest, Failures) {
  int count = -1;
  EXPECT_EQ(file::DetectNumberOfShards("/shards/d", "", "", file::Defaults()).status().message(),
            "No matched path contained the shard count.");
  auto absent = file::ParseShardedFileSpec("/shards/d@*", file::Defaults());
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->num_shards.has_value());
  EXPECT_EQ(file::GenerateShardedFilePattern(*absent, file::Defaults()),
            "/shards/d-?????*-of-?????*");

  fake_->AddFile("/shards/d-000000-of-00003", "");
  EXPECT_EQ(file::DetectNumberOfShards("/shards/d", "", "", file::Defaults()).status().message(),
            "No matched path contained the shard count.");
  fake_->AddFile("/shards/d-00000-of-00003", "");
  fake_->AddFile("/shards/d-00000-of-00004", "");
  EXPECT_EQ(file::DetectNumberOfShards("/shards/d", "", "", file::Defaults()).status().message(),
            "Multiple matched paths");
  EXPECT_FALSE(file::DetectNumberOfShards("/shards/d", &count, file::Defaults()));
  EXPECT_EQ(count, -1);
  fake_->AddFile("/shards/e-00000-of-99999999999", "");
  EXPECT_EQ(file::DetectNumberOfShards("/shards/e", "", "", file::Defaults()).status().message(),
            "Failed to parse shard count integer.");
}

}  // namespace
