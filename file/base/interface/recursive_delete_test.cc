/*
 * Drives file::RecursivelyDelete against a fake factory serving names under /fake/, and checks the
 * status, the two counts and what is left of the tree. A test sets up files and directories, may
 * arm a Delete failure for one path, makes the call, then reads the factory back. The counts start
 * at -1, so an expected 0 shows that the call really wrote them.
 */
#include "file/base/interface/recursive_delete.h"

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "file/base/options/file_properties.pb.h"
#include "file/base/options/options.h"
#include "file/base/interface/path_operations.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/fake_file_factory.h"
#include "util/status/status_proto_util.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// GoogleTest builds a new fixture object for each test, so every test starts with a fake factory
// of its own.
class RecursiveDeleteTest : public ::testing::Test {
 protected:
  ScopedFakeFileFactory fake_{"/fake/"};
};

TEST_F(RecursiveDeleteTest, DeleteRecursedPayloadIsFinal) {
  fake_->AddDir("/fake/t");
  // The marker travels in a message set attached to the status. Its counts, 2 and 5, do not fit
  // the single directory created above, so they can only reach the caller from the payload.
  proto2::bridge::MessageSet payloads;
  file::DeleteRecursed* counts =
      payloads.MutableExtension(file::DeleteRecursed::message_set_extension);
  counts->set_undeleted_directories(2);
  counts->set_undeleted_files(5);
  absl::Status failure =
      util::MakeStatus(util::CanonicalErrorSpace(), 7 /* PERMISSION_DENIED */, "partly", &payloads);
  // A second payload under another key shows that only the marker is dropped, not everything
  // attached to the status.
  failure.SetPayload("other", absl::Cord("kept"));
  fake_->FailOn("Delete", "/fake/t", failure);

  int dirs = -1, files = -1;
  const absl::Status s = file::RecursivelyDelete("/fake/t", &dirs, &files, file::Defaults());
  EXPECT_EQ(dirs, 2);
  EXPECT_EQ(files, 5);
  EXPECT_EQ(s.code(), absl::StatusCode::kPermissionDenied);
  EXPECT_EQ(s.message(), "partly");
  EXPECT_FALSE(util::HasPayloadWithType<file::DeleteRecursed>(s));
  EXPECT_EQ(s.GetPayload("other"), absl::Cord("kept"));
  EXPECT_TRUE(fake_->LastOptions("Delete").delete_().recursive());
  EXPECT_EQ(fake_->Calls("Match"), 0);  // no walk
}

TEST_F(RecursiveDeleteTest, WalksATreeWithGlobCharactersInItsNames) {
  // The characters *, [ and ? are legal in names but special in glob patterns. A directory name
  // put into a pattern unescaped could miss its own children, which would then show up in the
  // final listing.
  for (const char* dir : {"/fake/t", "/fake/t/d*[x", "/fake/t/d*[x/sub?", "/fake/t/e"}) {
    fake_->AddDir(dir);
  }
  for (const char* f : {"/fake/t/f", "/fake/t/d*[x/g", "/fake/t/d*[x/sub?/.h", "/fake/t/e/i"}) {
    fake_->AddFile(f, "");
  }
  fake_->AddFile("/fake/t2", "neighbour");  // matched by no escaped pattern
  int dirs = -1, files = -1;
  ASSERT_TRUE(file::RecursivelyDelete("/fake/t", &dirs, &files, file::Defaults()).ok());
  EXPECT_EQ(dirs, 0);
  EXPECT_EQ(files, 0);
  EXPECT_THAT(fake_->Listing(), ElementsAre("/fake/t2"));
  // The walk uses the caller's options, without the recursive flag.
  EXPECT_FALSE(fake_->LastOptions("Delete").delete_().recursive());
}

TEST_F(RecursiveDeleteTest, FailuresAreCountedAndTheWalkGoesOn) {
  for (const char* dir : {"/fake/t", "/fake/t/a", "/fake/t/b"}) fake_->AddDir(dir);
  for (const char* f : {"/fake/t/a/x", "/fake/t/b/y"}) fake_->AddFile(f, "");
  fake_->FailOn("Delete", "/fake/t/a/x", absl::PermissionDeniedError("x is held"));
  int dirs = -1, files = -1;
  const absl::Status s = file::RecursivelyDelete("/fake/t", &dirs, &files, file::Defaults());
  // The status is the one armed for x, not one about a directory that could not be emptied.
  EXPECT_EQ(s, absl::PermissionDeniedError("x is held"));
  EXPECT_EQ(files, 1);
  EXPECT_EQ(dirs, 2);  // /fake/t/a and /fake/t keep a child
  EXPECT_THAT(fake_->Listing(), ElementsAre("/fake/t/", "/fake/t/a/", "/fake/t/a/x"));
}

TEST_F(RecursiveDeleteTest, SingleFileAndMissingPath) {
  fake_->AddFile("/fake/one", "1");
  int dirs = -1, files = -1;
  ASSERT_TRUE(file::RecursivelyDelete("/fake/one", &dirs, &files, file::Defaults()).ok());
  EXPECT_THAT(fake_->Listing(), IsEmpty());
  EXPECT_EQ(dirs + files, 0);
  // Reset, so that the zeros below show the counts are written for a missing path too.
  dirs = files = -1;
  EXPECT_EQ(file::RecursivelyDelete("/fake/none", &dirs, &files, file::Defaults()),
            absl::NotFoundError("/fake/none"));
  EXPECT_EQ(dirs, 0);
  EXPECT_EQ(files, 0);
}

}  // namespace
