/*
 * Tests how a closer and a remover own an open file: when the file gets closed, with which
 * options, and which status or bool the caller sees. A fake in-memory file bumps a counter that
 * belongs to the test, so a close can still be checked after the file object has deleted itself.
 * The remover and factory tests run against a fake file system mounted at "/fake/".
 */
#include "file/base/interface/file_closer.h"

#include <string>
#include <utility>

#include "absl/status/status.h"
#include "file/base/options/options.h"
#include "file/memfile/memory_file.h"
#include "gtest/gtest.h"
#include "testing/fixtures/fake_file_factory.h"

namespace {

// Counts its closes in *closes and answers `close_status`; records the
// options of the last close.
class CountingMemFile : public MemFile {
 public:
  CountingMemFile(absl::string_view name, int* closes, absl::Status close_status,
               file::Options* last_options = nullptr)
      : MemFile(name, "", 0, nullptr, DISALLOW_MMAP),
        closes_(closes),
        close_status_(std::move(close_status)),
        last_options_(last_options) {}
  // Deletes the object, as the closers under test rely on Close to end the file's life.
  absl::Status Close(const file::Options& options) override {
    ++*closes_;
    if (last_options_ != nullptr) *last_options_ = options;
    // Copied to a local first, because close_status_ is gone once the object is deleted.
    absl::Status status = close_status_;
    delete this;
    return status;
  }

 private:
  int* const closes_;
  const absl::Status close_status_;
  file::Options* const last_options_;
};

TEST(FileCloserTest, ClosesOnceWithTheOptionsItKept) {
  int closes = 0;
  file::Options seen;
  {
    // The inner scope makes the closer's destructor do the close, so closes and seen are read only
    // after it ran.
    file::Options options;
    options.set_priority(7);
    FileCloser closer(new CountingMemFile("/a", &closes, absl::OkStatus(), &seen), options);
    options.set_priority(9);  // the closer kept its own copy
  }
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(seen.priority(), 7);

  FileCloser closer(new CountingMemFile("/b", &closes, absl::OkStatus()));
  EXPECT_TRUE(closer.Close());
  EXPECT_TRUE(closer.Close()) << "an empty closer closes nothing, successfully";
  EXPECT_EQ(closes, 2);
  EXPECT_TRUE(closer == nullptr);
}

TEST(FileCloserTest, ResetReportsTheOldFilesCloseAndHoldsTheNewOneEitherWay) {
  int closes = 0;
  FileCloser closer(new CountingMemFile("/f", &closes, absl::DataLossError("lost")));
  File* g = new CountingMemFile("/g", &closes, absl::OkStatus());
  // False is the failed close of "/f"; the closer holds "/g" all the same.
  EXPECT_FALSE(closer.reset(g));
  EXPECT_EQ(closer.get(), g);
  EXPECT_EQ(closes, 1);

  // Moving over a closer closes what it held; release hands a file back
  // unclosed.
  FileCloser other(new CountingMemFile("/h", &closes, absl::OkStatus()));
  other = std::move(closer);
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(other.get(), g);
  EXPECT_FALSE(closer);
  File* released = other.release();
  EXPECT_EQ(released, g);
  EXPECT_EQ(closes, 2);
  // After release nobody else closes the file, so the test must, which brings the count to 3.
  EXPECT_TRUE(released->Close(file::Defaults()).ok());
  EXPECT_EQ(closes, 3);
}

TEST(FileRemoverTest, DeletesTheNameAlsoWhenTheCloseFails) {
  ScopedFakeFileFactory fake("/fake/");
  fake->AddFile("/fake/tmp", "x");
  int closes = 0;
  file::FileRemover remover(new CountingMemFile("/fake/tmp", &closes, absl::DataLossError("lost")));
  absl::Status status = remover.Remove();
  EXPECT_TRUE(absl::IsDataLoss(status));
  EXPECT_EQ(status.message(), "lost");
  EXPECT_FALSE(fake->Exists("/fake/tmp"));
  EXPECT_EQ(closes, 1);
  // A failed delete is reported when the close went well.
  remover.reset(new CountingMemFile("/fake/gone", &closes, absl::OkStatus()));
  // "/fake/gone" was never added, so the close succeeds and the delete supplies the NotFound.
  EXPECT_TRUE(absl::IsNotFound(remover.Remove()));
}

TEST(MakeFileCloserTest, ClosesWithTheDefaults) {
  ScopedFakeFileFactory fake("/fake/");
  fake->AddFile("/fake/a", "abc");
  file::Options options;
  options.set_priority(3);
  absl::StatusOr<FileCloser> closer = file::MakeFileCloser("/fake/a", "r", options);
  ASSERT_TRUE(closer.ok());
  // Compares addresses: the priority 3 options serve the opening, while the closer refers to the
  // shared defaults object itself.
  EXPECT_EQ(&closer->options(), &file::Defaults());
  EXPECT_TRUE(absl::IsNotFound(file::MakeFileCloser("/fake/b", "r", options).status()));
}

}  // namespace
