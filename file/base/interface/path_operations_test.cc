/*
 * Exercises the by-name file operations through a fake factory that serves /fake/. The tests put
 * files and directories in place with AddFile and AddDir, inject failures with FailOn, and then
 * check the returned status along with the fake's listing, call counts and last options, which
 * show what reached the factory. Several of them turn on the difference between a status's own
 * space code and its canonical code. The path-depth tests at the end work on strings alone and use
 * no factory.
 */
#include "file/base/interface/path_operations.h"

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "file/base/options/file_properties.pb.h"
#include "file/base/options/options.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/fake_file_factory.h"
#include "util/status/file_op_error_space.h"
#include "util/status/status.h"
#include "util/status/status_proto_util.h"

namespace {

using ::testing::ElementsAre;

// A status in the space "file", whose space code differs from its
// canonical code.
absl::Status FileSpaceError(file::ErrorCode code) {
  return util::MakeStatus(file::ErrorSpace(), code, "refused");
}

class PathOperationsTest : public ::testing::Test {
 protected:
  // googletest builds the fixture anew for each test, so files, injected failures and call counts
  // start fresh; the marker test relies on this when it expects exactly one CreateDir call.
  ScopedFakeFileFactory fake_{"/fake/"};
};

TEST_F(PathOperationsTest, UnservedNamesAndPatterns) {
  const std::vector<std::string> only_fake = {"/fake"};
  const file::Options options = file::AllowedPrefixes(only_fake);
  EXPECT_EQ(file::Delete("/elsewhere/a", options),
            absl::InvalidArgumentError("FileFactory not found for file: /elsewhere/a"));
  // Stat cleans the name before the lookup, so the message shows /elsewhere/a without the double
  // and trailing slashes.
  EXPECT_EQ(file::Stat("/elsewhere//a/", options).status(),
            absl::InvalidArgumentError("FileFactory not found for file: /elsewhere/a"));
  std::vector<std::string> names;
  EXPECT_EQ(file::Match("/elsewhere/*", &names, options),
            absl::InvalidArgumentError("FileFactory not found for pattern: /elsewhere/*"));
}

TEST_F(PathOperationsTest, ExistsGetSizeIsDirectory) {
  fake_->AddFile("/fake/f", "12345");
  fake_->AddDir("/fake/d");
  EXPECT_TRUE(file::Exists("/fake/f", file::Defaults()).ok());
  // Exists is answered by a Stat call with an empty mask: it asks for no field, only whether the
  // name is there.
  EXPECT_EQ(fake_->LastOptions("Stat").stat().mask(), 0u);
  EXPECT_TRUE(absl::IsNotFound(file::Exists("/fake/missing", file::Defaults())));

  int64_t size = 0;
  EXPECT_TRUE(file::GetSize("/fake/f", &size, file::Defaults()).ok());
  EXPECT_EQ(size, 5);
  EXPECT_EQ(file::GetSize("/fake/d", &size, file::Defaults()),
            absl::FailedPreconditionError("/fake/d is a directory."));
  // The 5 from the call before is overwritten, so a caller that ignores the status does not read a
  // stale size.
  EXPECT_EQ(size, -1);

  EXPECT_TRUE(file::IsDirectory("/fake/d", file::Defaults()).ok());
  EXPECT_EQ(file::IsDirectory("/fake/f", file::Defaults()),
            absl::FailedPreconditionError("/fake/f exists, but is not a directory"));
  // Taken before the root is asked about, so that an unchanged count proves no Stat call was made
  // for it.
  const int stats = fake_->Calls("Stat");
  EXPECT_TRUE(file::IsDirectory("/fake/", file::Defaults()).ok());  // a root, asked of nobody
  EXPECT_EQ(fake_->Calls("Stat"), stats);
}

TEST_F(PathOperationsTest, ReadableComparesCanonicalCodes) {
  fake_->AddFile("/fake/f", "x");
  fake_->AddFile("/fake/locked", "x");
  // The file itself is there, so only the injected Open failure can make it unreadable.
  fake_->FailOn("Open", "/fake/locked", FileSpaceError(file::PERMISSION_DENIED));
  EXPECT_TRUE(file::Readable("/fake/f", file::Defaults()).ok());
  EXPECT_TRUE(absl::IsNotFound(file::Readable("/fake/missing", file::Defaults())));
  // The space code of PERMISSION_DENIED equals NOT_FOUND's canonical number.
  EXPECT_EQ(file::Readable("/fake/locked", file::Defaults()),
            absl::FailedPreconditionError("File is not readable: refused"));
}

TEST_F(PathOperationsTest, CreateDir) {
  // The empty name and a factory root are errors here, while RecursivelyCreateDir reports success
  // for both.
  EXPECT_EQ(file::CreateDir("", file::Defaults()),
            absl::AlreadyExistsError("Current directory . already exists"));
  EXPECT_EQ(file::CreateDir("/fake/", file::Defaults()),
            absl::AlreadyExistsError("Path /fake/ is a file factory root directory"));
  EXPECT_TRUE(file::CreateDir("/fake/a", file::Defaults()).ok());
  EXPECT_TRUE(absl::IsAlreadyExists(file::CreateDir("/fake/a", file::Defaults())));
}

TEST_F(PathOperationsTest, RecursivelyCreateDir) {
  fake_->AddDir("/fake/a");
  // Only /fake/a exists, so both b and c have to be made; the listing shows directories with a
  // trailing slash.
  ASSERT_TRUE(file::RecursivelyCreateDir("/fake/a/b/c", file::Defaults()).ok());
  EXPECT_THAT(fake_->Listing(), ElementsAre("/fake/a/", "/fake/a/b/", "/fake/a/b/c/"));
  // The request carries the recursive flag, which lets a factory make the parents by itself.
  EXPECT_TRUE(fake_->LastOptions("CreateDir").create_dir().recursive());
  EXPECT_TRUE(file::RecursivelyCreateDir("/fake/a/b", file::Defaults()).ok());  // exists
  EXPECT_TRUE(file::RecursivelyCreateDir("/fake/", file::Defaults()).ok());
  EXPECT_TRUE(file::RecursivelyCreateDir("", file::Defaults()).ok());

  fake_->AddFile("/fake/file", "");
  // The error names the parent that is in the way, /fake/file, not the requested /fake/file/x.
  EXPECT_EQ(file::RecursivelyCreateDir("/fake/file/x", file::Defaults()),
            absl::FailedPreconditionError("/fake/file exists, but is not a directory"));
}

TEST_F(PathOperationsTest, RecursivelyCreateDirComparesCanonicalCodes) {
  // WRONG_TYPE (6) and PERMISSION_DENIED (5) carry the canonical numbers of
  // ALREADY_EXISTS and NOT_FOUND as their space codes: neither may be taken
  // for an existing directory or a missing parent.
  for (file::ErrorCode code : {file::WRONG_TYPE, file::PERMISSION_DENIED}) {
    fake_->FailOn("CreateDir", "/fake/x", FileSpaceError(code));
    // The fake lives through both rounds, so calls are counted from here and not from zero.
    const int calls = fake_->Calls("CreateDir");
    const absl::Status s = file::RecursivelyCreateDir("/fake/x", file::Defaults());
    EXPECT_EQ(s, FileSpaceError(code)) << code;
    // One call means no parent was tried. Reading PERMISSION_DENIED's 5 as NOT_FOUND would start a
    // walk up to the parent and raise the count.
    EXPECT_EQ(fake_->Calls("CreateDir"), calls + 1) << code;
  }
}

TEST_F(PathOperationsTest, CreateDirRecursedMarkerIsFinal) {
  proto2::bridge::MessageSet payloads;
  // Naming the extension is enough to make it present; the marker has no field set, and its
  // presence alone carries the meaning.
  payloads.MutableExtension(file::CreateDirRecursed::message_set_extension);
  const absl::Status marked = util::MakeStatus(util::CanonicalErrorSpace(), 5 /* NOT_FOUND */,
                                               "parents done", &payloads);
  // Checks the setup: without the payload this would be a plain NOT_FOUND, and the test would be
  // about something else.
  ASSERT_TRUE(util::HasPayloadWithType<file::CreateDirRecursed>(marked));
  fake_->FailOn("CreateDir", "/fake/p/q", marked);
  const absl::Status s = file::RecursivelyCreateDir("/fake/p/q", file::Defaults());
  EXPECT_EQ(s.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(s.message(), "parents done");
  // The marker is taken off before the status reaches the caller, while code and message stay.
  EXPECT_FALSE(util::HasPayloadWithType<file::CreateDirRecursed>(s));
  EXPECT_EQ(fake_->Calls("CreateDir"), 1);  // no walk up to /fake/p
}

TEST_F(PathOperationsTest, MatchSortsOnlyWhatItAdds) {
  fake_->AddFile("/fake/b", "");
  fake_->AddFile("/fake/a", "");
  fake_->AddFile("/fake/c", "");
  // Deliberately out of order, and both sort after "/fake/": sorting the whole vector would move
  // them to the end.
  std::vector<std::string> names = {"z", "y"};
  ASSERT_TRUE(file::Match("/fake/*", &names, file::Defaults()).ok());
  EXPECT_THAT(names, ElementsAre("z", "y", "/fake/a", "/fake/b", "/fake/c"));

  std::vector<std::pair<std::string, FileStat>> pairs;
  ASSERT_TRUE(file::MatchAndStat("/fake/[ab]", &pairs, file::Defaults()).ok());
  // Has to stop the test on a mismatch, because the next lines index the vector.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].first, "/fake/a");
  EXPECT_EQ(pairs[1].first, "/fake/b");

  ASSERT_TRUE(file::DeleteMatching("/fake/[bc]", file::Defaults()).ok());
  EXPECT_THAT(fake_->Listing(), ElementsAre("/fake/a"));
}

TEST_F(PathOperationsTest, RenameAndSnapshot) {
  fake_->AddFile("/fake/a", "A");
  ASSERT_TRUE(file::Rename("/fake/a", "/fake/b", file::Defaults()).ok());
  EXPECT_EQ(fake_->Contents("/fake/b"), "A");
  fake_->AddDir("/fake/d");
  EXPECT_EQ(file::SnapshotFile("/fake/d", "/fake/e", file::Defaults()),
            absl::FailedPreconditionError("/fake/d is a directory"));
  // A plain file gets past the directory check, so the answer is now UNIMPLEMENTED and not
  // FAILED_PRECONDITION.
  EXPECT_TRUE(absl::IsUnimplemented(file::SnapshotFile("/fake/b", "/fake/e", file::Defaults())));
}

TEST(PathDepthTest, CountPathDepth) {
  // In "a/../../b" the depth goes 1, 0, stays 0 at the second "..", then 1 for b; without the
  // floor at 0 it would end at 0.
  const struct {
    const char* path;
    int depth;
  } kCases[] = {{"/a/./b/", 2}, {"../..", 0}, {"a/../../b", 1}, {"", 0}, {"/", 0}, {"a//b", 2}};
  for (const auto& c : kCases) EXPECT_EQ(file::CountPathDepth(c.path), c.depth) << c.path;
}

TEST(PathDepthTest, BreadthFirstSplit) {
  const std::vector<std::string> paths = {"/a/b", "/c", "/d/e", "/f"};
  // The old content must be replaced, not added to. Depth 1 holds indices 1 and 3, depth 2 holds 0
  // and 2, and no empty group stands for depth 0.
  std::vector<std::vector<int>> groups = {{9}};
  file::BreadthFirstSplitIndex(paths, &groups);
  EXPECT_THAT(groups, ElementsAre(ElementsAre(1, 3), ElementsAre(0, 2)));
  std::vector<std::vector<std::string>> named;
  file::BreadthFirstSplit(paths, &named);
  EXPECT_THAT(named, ElementsAre(ElementsAre("/c", "/f"), ElementsAre("/a/b", "/d/e")));
}

}  // namespace
