/*
 * Checks OutputBuffer by what reaches a fake file behind it and by what its own getters report.
 * The fixture shares one state object between the test and the files it makes, so a test can read
 * the contents or switch failures on while the writer owns the file. Tests that open a file by
 * name install a scoped fake factory for a path prefix instead. Misuse that ends the process is
 * checked with death tests, and log lines are caught with a capture made before the writer. The
 * last tests cover ThreadSafeFreeList, which the writer uses to hold its AIO records.
 */
#include "file/base/interface/output_buffer.h"

#include <memory>
#include <string>

#include "absl/base/log_severity.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "file/base/options/options.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/fake_async_file.h"
#include "testing/fixtures/fake_file_factory.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::HasSubstr;

// A writer over a FakeAsyncFile whose state the test keeps.
class OutputBufferTest : public ::testing::Test {
 protected:
  // The caller takes over the raw pointer, in most tests by giving it to an OutputBuffer that
  // closes it. Files made one after another in a test share state_, so bytes and failure switches
  // carry over until they are reset.
  File* NewFile(FakeAsyncFile::CompletionMode mode = FakeAsyncFile::kInline) {
    return new FakeAsyncFile("/fake/out", state_, mode);
  }
  std::unique_ptr<OutputBuffer> NewWriter(int memory_budget, int aio_budget,
                                          FakeAsyncFile::CompletionMode mode =
                                              FakeAsyncFile::kInline) {
    return std::make_unique<OutputBuffer>(NewFile(mode), memory_budget, aio_budget,
                                          file::Defaults());
  }

  // Held by the test as well as the file, so the contents stay readable after the writer has
  // closed its file.
  std::shared_ptr<FakeAsyncFile::State> state_ = std::make_shared<FakeAsyncFile::State>();
};

TEST(OutputBufferOptionsTest, Defaults) {
  OutputBufferOptions options;
  EXPECT_EQ(options.file_group(), nullptr);
  // 65535 is kPermissionsUnset, meaning that no permission is asked for when the file is opened.
  EXPECT_EQ(options.file_permissions(), 65535);
  EXPECT_EQ(options.aio_budget(), 0);
  EXPECT_EQ(options.memory_budget(), 524288);
  // Protocol messages have no operator==, so their serialized bytes are compared.
  EXPECT_EQ(options.file_options().SerializeAsString(), file::Defaults().SerializeAsString());
}

TEST(OutputBufferOptionsTest, MemoryBudgetMustBePositive) {
  OutputBufferOptions options;
  // The statement runs in a child process, so the options in this process keep their budget.
  EXPECT_DEATH(options.set_memory_budget(0), "memory_budget > 0");
}

TEST_F(OutputBufferTest, AutomaticSplitOfTheBudget) {
  struct Case {
    int memory_budget;
    int buffer;
    int aio_budget;
    bool asynchronous;
  };
  // The buffer and the asynchronous share add up to the budget: 1 MiB splits into two halves,
  // 200000 stays whole as one synchronous buffer, and 11 MiB becomes a 1 MiB buffer with 10 MiB
  // for the pipe.
  for (const Case& c : {Case{1048576, 524288, 524288, true}, Case{200000, 200000, 0, false},
                        Case{11534336, 1048576, 10485760, true}}) {
    SCOPED_TRACE(c.memory_budget);
    std::unique_ptr<OutputBuffer> out = NewWriter(c.memory_budget, -1);
    EXPECT_EQ(out->buffer_size(), c.buffer);
    EXPECT_EQ(out->aio_budget(), c.aio_budget);
    EXPECT_EQ(out->writes_asynchronously(), c.asynchronous);
  }
}

TEST(OutputBufferSyncTest, FileWithoutAsynchronousWritesTakesTheWholeBudget) {
  ScopedFakeFileFactory fake("/obfake/");
  File* file = nullptr;
  ASSERT_TRUE(file::Open("/obfake/x", "w", &file, file::Defaults()).ok());
  // Declared after the factory, so it is destroyed first and closes its file while the fake is
  // still installed.
  OutputBuffer out(file, 1048576, -1, file::Defaults());
  EXPECT_EQ(out.buffer_size(), 1048576);
  EXPECT_EQ(out.aio_budget(), 0);
  EXPECT_FALSE(out.writes_asynchronously());
}

TEST_F(OutputBufferTest, TooSmallAsynchronousBudgetWarnsAndWritesSynchronously) {
  LogCapture log;
  // The warning comes from the constructor, so the capture above has to exist already. An unusable
  // asynchronous budget is no error: the writer works, only synchronously.
  std::unique_ptr<OutputBuffer> out = NewWriter(524288, 100000);
  std::vector<std::string> warnings = log.Messages(absl::LogSeverity::kWarning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(absl::StartsWith(
      warnings[0], "OutputBuffer with AIO budget 100000 does not write asynchronously because"))
      << warnings[0];
  // A million bytes exceed the whole budget of 524288, so they cannot just sit in the buffer; the
  // count of asynchronous writes below then proves which path they took.
  const std::string data(1000000, 'q');
  EXPECT_EQ(out->Write(data.data(), data.size()), data.size());
  EXPECT_TRUE(out->Flush());
  EXPECT_EQ(state_->async_writes(), 0);
  EXPECT_EQ(state_->contents(), data);
}

TEST_F(OutputBufferTest, AlignWritesFillUpToTheMultiple) {
  std::unique_ptr<OutputBuffer> out = NewWriter(64, 0);
  ASSERT_EQ(out->Write("0123456789abc", 13), 13u);
  // From position 13 the next multiple of 8 is 16, so three fill bytes are written. The calls
  // after it must add nothing, and their different fill characters would show in the contents if
  // they did.
  EXPECT_TRUE(out->Align(8, '\0'));
  EXPECT_EQ(out->Tell(), 16);
  EXPECT_TRUE(out->Align(0, 'c'));
  EXPECT_TRUE(out->Align(-1, 'c'));
  EXPECT_TRUE(out->AlignDefault('x'));
  EXPECT_EQ(out->Tell(), 16);
  ASSERT_TRUE(out->Flush());
  // The explicit length keeps the three zero bytes; built from the pointer alone, the string would
  // end after 13 characters.
  EXPECT_EQ(state_->contents(), std::string("0123456789abc\0\0\0", 16));
}

TEST_F(OutputBufferTest, SeekIntoTheBufferOverwritesAndFlushKeepsTheWritePosition) {
  std::unique_ptr<OutputBuffer> out = NewWriter(64, 0);
  ASSERT_EQ(out->Write("abcdef", 6), 6u);
  EXPECT_EQ(out->Size(), 6);  // buffered bytes count before any flush
  // Position 2 lies inside the six buffered bytes, so only the write position moves. Writing "XY"
  // brings it to 4, while the filled length stays 6 and "ef" survives.
  ASSERT_TRUE(out->Seek(2));
  ASSERT_EQ(out->Write("XY", 2), 2u);
  EXPECT_EQ(out->Tell(), 4);
  // All six filled bytes have to go out although the write position is 4, and afterwards the
  // position must be back at 4. That is why "Z" then replaces the "e" and does not land behind the
  // "f".
  ASSERT_TRUE(out->Flush());
  EXPECT_EQ(state_->contents(), "abXYef");
  EXPECT_EQ(out->Tell(), 4);
  ASSERT_EQ(out->Write("Z", 1), 1u);
  ASSERT_TRUE(out->Flush());
  EXPECT_EQ(state_->contents(), "abXYZf");
}

TEST_F(OutputBufferTest, SeekBeyondTheBufferWritesItOut) {
  std::unique_ptr<OutputBuffer> out = NewWriter(8, 0);
  ASSERT_EQ(out->Write("abcd", 4), 4u);
  ASSERT_TRUE(out->Seek(1));
  ASSERT_TRUE(out->Seek(4));  // the end of the buffered bytes is inside
  // The four buffered bytes must not reappear after the cut, and the position has to follow from 4
  // to the new end at 2. Otherwise "cd" would leave a gap behind "ab".
  ASSERT_TRUE(out->Truncate(2));
  EXPECT_EQ(state_->contents(), "ab");
  EXPECT_EQ(out->Tell(), 2);
  ASSERT_EQ(out->Write("cd", 2), 2u);
  ASSERT_TRUE(out->Flush());
  EXPECT_EQ(state_->contents(), "abcd");
}

TEST_F(OutputBufferTest, WritesLargerThanTheBufferGoStraightToTheFile) {
  std::unique_ptr<OutputBuffer> out = NewWriter(16, 0);
  ASSERT_EQ(out->Write("head", 4), 4u);
  const std::string big(100, 'b');
  // 100 bytes do not fit into the 12 that are free, so Write takes the slow path. "head" has to go
  // out first to keep the order, and both parts are in the file without a Flush.
  ASSERT_EQ(out->Write(big.data(), big.size()), big.size());
  EXPECT_EQ(state_->contents(), "head" + big);
  EXPECT_EQ(out->Tell(), 104);
}

TEST_F(OutputBufferTest, RelinquishedFileIsFlushedAndLeftOpen) {
  File* file = NewFile();
  {
    // The inner scope makes the destructor run before the contents are checked; it is what flushes
    // "kept".
    OutputBuffer out(file, 64, 0, file::Defaults());
    out.RelinquishFileOwnership();
    ASSERT_EQ(out.Write("kept", 4), 4u);
    // Only the child process dies here, so the writer in this process still holds its four
    // buffered bytes.
    EXPECT_DEATH(out.CloseFile(), "Do not call CloseFile\\(\\) after");
  }
  EXPECT_EQ(state_->contents(), "kept");
  // Still open: the file takes more writes and closes once.
  int64_t written = 0;
  ASSERT_TRUE(file->Write(absl::Cord("!"), &written, file::Defaults()).ok());
  EXPECT_EQ(state_->contents(), "kept!");
  // With ownership given up, closing the file is left to the test.
  EXPECT_TRUE(file->Close(file::Defaults()).ok());
}

TEST_F(OutputBufferTest, OwnedFileMayNotBeReleased) {
  std::unique_ptr<OutputBuffer> out = NewWriter(64, 0);
  EXPECT_DEATH(out->ReleaseFile(), "Do not call ReleaseFile\\(\\) if you haven't");
}

TEST_F(OutputBufferTest, DoubleBufferedWritesArriveInOrder) {
  for (auto mode : {FakeAsyncFile::kInline, FakeAsyncFile::kThread}) {
    // The second round reuses the state of the first, so its contents are cleared.
    state_->set_contents("");
    std::unique_ptr<OutputBuffer> out = NewWriter(4096, 2048, mode);
    ASSERT_TRUE(out->writes_asynchronously());
    std::string expected;
    // The 2000 records come to 8890 bytes, more than twice the budget of 4096, so buffers change
    // hands repeatedly. The numbers differ, so a swapped, lost or repeated buffer shows up in the
    // comparison.
    for (int i = 0; i < 2000; ++i) {
      const std::string record = std::to_string(i) + ";";
      expected += record;
      ASSERT_EQ(out->Write(record.data(), record.size()), record.size());
    }
    // Larger than the buffer, copied for the pipe; larger than the budget,
    // written synchronously at its place.
    const std::string medium(2000, 'm');
    const std::string huge(5000, 'h');
    ASSERT_EQ(out->Write(medium), medium.size());
    ASSERT_EQ(out->Write(huge), huge.size());
    expected += medium + huge;
    EXPECT_TRUE(out->CloseFile());
    // Destroying a writer whose file is already closed must not write anything again; the contents
    // are compared after it.
    out.reset();
    EXPECT_EQ(state_->contents(), expected);
    // Proves that the pipe was used and the order was not simply that of synchronous writes.
    EXPECT_GT(state_->async_writes(), 1);
  }
}

// A full disk is reported to the caller, not answered by ending the process.
TEST_F(OutputBufferTest, SynchronousWriteFailuresComeBack) {
  std::unique_ptr<OutputBuffer> out = NewWriter(16, 0);
  ASSERT_EQ(out->Write("abc", 3), 3u);
  // Switched on after "abc" was buffered, so the first file access to fail is the write-out that
  // the large Write needs before its own bytes.
  state_->set_fail_writes(true);
  const std::string big(100, 'b');
  EXPECT_EQ(out->Write(big.data(), big.size()), 0u);
  EXPECT_FALSE(out->last_error().ok());
  EXPECT_FALSE(out->Flush());
  EXPECT_EQ(out->last_error().code(), absl::StatusCode::kDataLoss);
  EXPECT_THAT(out->last_error().message(), HasSubstr("error while writing buffer on Flush"));
  // The buffered bytes were kept and go out once the file takes them.
  state_->set_fail_writes(false);
  EXPECT_TRUE(out->Flush());
  EXPECT_EQ(state_->contents(), "abc");
  state_->set_fail_writes(true);
  // Succeeds because one byte only goes into the buffer. The failure first shows at the close, so
  // a caller has to check that result too.
  ASSERT_EQ(out->Write("d", 1), 1u);
  EXPECT_FALSE(out->CloseFile(file::Defaults()).ok());
}

// Unlike the synchronous case, a buffer given to the pipe is no longer there to be written again,
// so one failure is final for the writer.
TEST_F(OutputBufferTest, AsynchronousWriteFailuresComeBack) {
  for (auto mode : {FakeAsyncFile::kInline, FakeAsyncFile::kThread}) {
    // The first round leaves failures switched on.
    state_->set_fail_writes(false);
    std::unique_ptr<OutputBuffer> out = NewWriter(4096, 2048, mode);
    state_->set_fail_writes(true);
    EXPECT_TRUE(out->last_error().ok());
    const std::string chunk(1500, 'c');
    ASSERT_EQ(out->Write(chunk), chunk.size());
    // The result is left unchecked because it depends on whether the failed write has already
    // finished. Flush waits for it, so the error is certain there.
    out->Write(chunk);  // hands the first buffer to the pipe
    absl::Status flushed = out->Flush(file::Defaults());
    EXPECT_EQ(flushed.code(), absl::StatusCode::kDataLoss);
    EXPECT_THAT(flushed.message(), HasSubstr("while writing"));
    // Lost bytes keep failing every later flush and the close.
    EXPECT_FALSE(out->Flush());
    EXPECT_FALSE(out->CloseFile(file::Defaults()).ok());
  }
  // A file that refuses the write loses the bytes the same way.
  state_->set_fail_writes(false);
  state_->set_refuse_async_writes(true);
  std::unique_ptr<OutputBuffer> out = NewWriter(4096, 2048);
  const std::string chunk(1500, 'c');
  ASSERT_EQ(out->Write(chunk), chunk.size());
  out->Write(chunk);
  EXPECT_FALSE(out->Flush());
  EXPECT_EQ(out->last_error().code(), absl::StatusCode::kDataLoss);
}

TEST_F(OutputBufferTest, FailedTellStartsAtZero) {
  state_->set_tell_fails(true);
  // The position is asked for in the constructor, so the capture has to start before the writer is
  // made.
  LogCapture log;
  std::unique_ptr<OutputBuffer> out = NewWriter(64, 0);
  EXPECT_EQ(out->Tell(), 0);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ::testing::Contains("Failed to get current position in File. Assuming 0"));
}

TEST_F(OutputBufferTest, ExtendGrowsWithZeros) {
  std::unique_ptr<OutputBuffer> out = NewWriter(64, 0);
  ASSERT_EQ(out->Write("ab", 2), 2u);
  // "ab" is still buffered, so it has to go out before the growth; three zeros then bring the size
  // from 2 to 5.
  ASSERT_TRUE(out->Extend(5).ok());
  EXPECT_EQ(state_->contents(), std::string("ab\0\0\0", 5));
}

TEST(OutputBufferOpenTest, OpenAsksForPermissionsAndGroupOfTheCreatedFile) {
  ScopedFakeFileFactory fake("/obopen/");
  OutputBufferOptions options;
  options.set_file_permissions(0640).set_file_group("staff");
  std::unique_ptr<OutputBuffer> out(OutputBuffer::OpenWithOptions("/obopen/a", "w", options));
  ASSERT_NE(out, nullptr);
  // Copied now, because the second open below replaces the options that the fake remembers.
  const file::Options seen = fake->LastOptions("Open");
  EXPECT_EQ(seen.open_file().stat().mode(), 0640u);
  EXPECT_EQ(seen.open_file().stat().group(), "staff");
  ASSERT_EQ(out->Write("x", 1), 1u);
  EXPECT_TRUE(out->CloseFile());
  EXPECT_EQ(fake->Contents("/obopen/a"), "x");

  std::unique_ptr<OutputBuffer> plain(
      OutputBuffer::OpenWithOptions("/obopen/b", "w", OutputBufferOptions()));
  ASSERT_NE(plain, nullptr);
  // The unset value and the null group must leave the fields absent, not send 65535 or an empty
  // name.
  EXPECT_FALSE(fake->LastOptions("Open").open_file().stat().has_mode());
  EXPECT_FALSE(fake->LastOptions("Open").open_file().stat().has_group());
}

TEST(OutputBufferOpenTest, FailedOpenIsNull) {
  ScopedFakeFileFactory fake("/obopen/");
  fake->FailOn("Open", "/obopen/a", absl::PermissionDeniedError("no"));
  LogCapture log;
  EXPECT_EQ(OutputBuffer::OpenWithOptions("/obopen/a", "w", OutputBufferOptions()), nullptr);
  // A null pointer carries no reason, so the log is where the cause must appear.
  EXPECT_FALSE(log.Messages(absl::LogSeverity::kError).empty());
}

}  // namespace

namespace {

struct Spare {
  int value = 0;
};

TEST(ThreadSafeFreeListTest, KeepsSparesUpToItsCapacity) {
  ThreadSafeFreeList<Spare> list(2, TrivialFactory<Spare>::Instance());
  Spare* made[3];
  list.NewMany(made, 3);
  EXPECT_EQ(made[0]->value, 0);
  // With room for two, made[0] and made[1] are kept and made[2] no longer fits, so made[2] must
  // not be touched from here on.
  list.DeleteMany(made, 3);
  EXPECT_EQ(list.size(), 2);
  EXPECT_EQ(list.DebugString(), "size: 2, max_length: 2\n");
  // An object already on the list may not be deleted again; once New() has handed it out, it may.
  EXPECT_FALSE(list.CanDelete(made[1]));
  Spare* again = list.New();
  EXPECT_EQ(again, made[1]);  // the most recently kept comes back first
  EXPECT_TRUE(list.CanDelete(again));
  list.Delete(nullptr);
  list.Delete(again);
  list.Clear();
  EXPECT_EQ(list.size(), 0);
  {
    // The holder gives its object back to the list at the end of the scope instead of destroying
    // it, so the size goes from 0 to 1.
    auto held = list.NewUniquePtr();
    held->value = 5;
  }
  EXPECT_EQ(list.size(), 1);
}

TEST(ThreadSafeFreeListTest, NothingIsKeptWithoutFreeLists) {
  absl::FlagSaver saver;
  // Set before the list is made, so the test holds whether the flag is read at construction or
  // later. The saver restores it for other tests.
  absl::SetFlag(&FLAGS_use_freelists, false);
  ThreadSafeFreeList<Spare> list(2, TrivialFactory<Spare>::Instance());
  // The list has room for two, so the flag alone explains why nothing is kept.
  list.Delete(list.New());
  EXPECT_EQ(list.size(), 0);
}

}  // namespace
