/*
 * Drives the pipe over a fake asynchronous file and checks admission, ordering, completion and
 * append positions. The fixture's shared state stands behind the fake file, so tests set failures
 * on it and read back the written contents. Inline completion makes most results visible as soon
 * as a call returns; one test completes on a thread and relies on a waiting flush. Several tests
 * suspend the pipe first, which holds operations in the queue long enough to inspect them.
 */
#include "file/base/interface/aio_pipe.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "file/base/streams/async_io.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "iobuffer/iobuffer.h"
#include "testing/fixtures/fake_async_file.h"
#include "testing/fixtures/log_capture.h"

namespace {

// Counts completions and remembers the last outcome.
class DoneCounter : public AsyncIO {
 public:
  void Finish(int error, int64_t bytes) override {
    last_error = error;
    last_bytes = bytes;
    // Raised last, so a thread that reads the new count also sees the outcome stored before it.
    count.fetch_add(1);
  }
  std::atomic<int> count{0};
  int last_error = 0;
  int64_t last_bytes = 0;
};

// Each pipe is a local of its test body, so it is closed and gone before the file and buffers here
// are destroyed.
class AIOPipeTest : public ::testing::Test {
 protected:
  void Open(FakeAsyncFile::CompletionMode mode) {
    file_ = std::make_unique<FakeAsyncFile>("/fake/pipe", state_, mode);
  }
  // A buffer that lives as long as the test.
  IOBuffer* Data(const std::string& bytes) {
    buffers_.push_back(std::make_unique<IOBuffer>(1024, 16, 0));
    buffers_.back()->Append(bytes.data(), bytes.size());
    return buffers_.back().get();
  }

  std::shared_ptr<FakeAsyncFile::State> state_ = std::make_shared<FakeAsyncFile::State>();
  std::unique_ptr<FakeAsyncFile> file_;
  std::vector<std::unique_ptr<IOBuffer>> buffers_;
};

// memory_use keeps its default of -1, so each operation counts the unread bytes of its data
// against the budget.
AIOPipe::ControlArgs PipeControl(uint8_t mode, AIOPipe::Action action = AIOPipe::BACK,
                             AsyncIO* notify = nullptr) {
  AIOPipe::ControlArgs control;
  control.mode = mode;
  control.action = action;
  control.notify = notify;
  return control;
}

TEST_F(AIOPipeTest, NoRoomRefusesNonBlockingInsertionsAndNotifiesOnChange) {
  Open(FakeAsyncFile::kInline);
  // With max_ops 0 no BLOCK insertion at the back could be admitted, so the refusals below have to
  // use NONBLOCKING.
  AIOPipe pipe(file_.get(), 0, 1 << 20);
  DoneCounter notify;
  EXPECT_FALSE(pipe.AppendAsync(Data("a"), nullptr, nullptr,
                                PipeControl(AIOPipe::NONBLOCKING, AIOPipe::BACK, &notify)));
  EXPECT_FALSE(pipe.AppendAsync(Data("a"), nullptr, nullptr,
                                PipeControl(AIOPipe::NONBLOCKING, AIOPipe::BACK, &notify)));
  EXPECT_EQ(notify.count, 0);
  // The pipe was not sealed; Unseal signals its waiters regardless, which makes it a plain way to
  // cause a change.
  pipe.Unseal();
  EXPECT_EQ(notify.count, 1);  // registered twice, finished once
  // FORCE and FRONT ignore the limit; Flush works on a full pipe.
  EXPECT_TRUE(pipe.AppendAsync(Data("b"), nullptr, nullptr, PipeControl(AIOPipe::FORCE)));
  // "b" was already written inline when this is queued, so FRONT has nothing to overtake and the
  // result is "bc".
  EXPECT_TRUE(
      pipe.AppendAsync(Data("c"), nullptr, nullptr, PipeControl(AIOPipe::BLOCK, AIOPipe::FRONT)));
  pipe.Flush(true, nullptr);
  EXPECT_EQ(state_->contents(), "bc");
}

TEST_F(AIOPipeTest, InlineCompletionsRunAHundredThousandAppendsWithoutRecursion) {
  Open(FakeAsyncFile::kInline);
  // Both limits exceed what the test queues. While the pipe is suspended nothing drains, so a
  // BLOCK insertion that found no room would wait forever.
  AIOPipe pipe(file_.get(), 200000, int64_t{1} << 40);
  DoneCounter done;
  std::string expected;
  std::vector<int64_t> offsets(100000, -1);
  pipe.Suspend();  // queue them all, then let one execution loop drain them
  for (int i = 0; i < 100000; ++i) {
    const std::string record = std::to_string(i % 10);
    expected += record;
    ASSERT_TRUE(pipe.AppendAsync(Data(record), &offsets[i], &done, PipeControl(AIOPipe::BLOCK)));
  }
  pipe.Resume();
  EXPECT_EQ(done.count, 100000);
  EXPECT_EQ(state_->contents(), expected);
  // Records are one byte long, so append i lands at offset i.
  EXPECT_EQ(offsets[99999], 99999);
  // Recursion through 100000 inline completions would spread the write calls over far more stack
  // than this bound.
  EXPECT_LT(state_->async_stack_span(), 64 * 1024);
  EXPECT_EQ(pipe.Validate(), 0);
  EXPECT_EQ(pipe.BytesToWrite(), 0);
}

TEST_F(AIOPipeTest, WaitingFlushReturnsAfterEveryEarlierDone) {
  Open(FakeAsyncFile::kThread);
  // Fifty writes through four queue slots: a BLOCK insertion waits whenever the file's thread
  // falls behind.
  AIOPipe pipe(file_.get(), 4, 1 << 20);
  DoneCounter done;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(pipe.PWriteAsync(i, Data("x"), nullptr, &done, PipeControl(AIOPipe::BLOCK)));
  }
  pipe.Flush(true, nullptr);
  // No further waiting is needed: the flush is issued only after the completion of the write
  // before it has returned.
  EXPECT_EQ(done.count, 50);
  EXPECT_EQ(state_->contents(), std::string(50, 'x'));
  pipe.Close(true, nullptr);
  EXPECT_FALSE(pipe.IsOpen());
}

TEST_F(AIOPipeTest, FinishWithNothingActiveChangesNothing) {
  Open(FakeAsyncFile::kInline);
  AIOPipe pipe(file_.get(), 4, 100);
  // The 7 bytes are ignored because nothing is active; the append below still lands at offset 0.
  pipe.Finish(0, 7);
  EXPECT_EQ(pipe.Validate(), 0);
  EXPECT_EQ(pipe.BytesToWrite(), 0);
  EXPECT_FALSE(pipe.HasActiveOp());
  int64_t offset = -1;
  ASSERT_TRUE(pipe.AppendAsync(Data("abc"), &offset, nullptr, PipeControl(AIOPipe::BLOCK)));
  EXPECT_EQ(offset, 0);
}

TEST_F(AIOPipeTest, AdvanceAppendPositionOnlyForward) {
  Open(FakeAsyncFile::kInline);
  AIOPipe pipe(file_.get(), 4, 100);
  // Advancing to the current position is allowed, as the check is only against going back.
  pipe.AdvanceAppendPosition(0);
  state_->set_contents("abc");
  pipe.AdvanceAppendPosition(3);
  ASSERT_TRUE(pipe.AppendAsync(Data("d"), nullptr, nullptr, PipeControl(AIOPipe::BLOCK)));
  EXPECT_EQ(state_->contents(), "abcd");
  // The append of "d" moved the position from 3 to 4, so 2 lies behind it.
  EXPECT_DEATH(pipe.AdvanceAppendPosition(2), "pos >= position_");
  pipe.Suspend();
  ASSERT_TRUE(pipe.AppendAsync(Data("e"), nullptr, nullptr, PipeControl(AIOPipe::BLOCK)));
  // 10 passes the forward check and nothing is active, so the queued append is what stops the
  // call.
  EXPECT_DEATH(pipe.AdvanceAppendPosition(10), "has pending operation");
  // The destructor queues a CLOSE and waits for it, which a suspended pipe would not issue.
  pipe.Resume();
}

TEST_F(AIOPipeTest, OversizedOperationIsAdmittedAloneIntoAnEmptyPipe) {
  Open(FakeAsyncFile::kInline);
  AIOPipe pipe(file_.get(), 4, 4);
  LogCapture log;
  pipe.Suspend();
  // No bytes are pending, so 6 bytes get past a budget of 4, with a warning.
  ASSERT_TRUE(pipe.AppendAsync(Data("123456"), nullptr, nullptr, PipeControl(AIOPipe::BLOCK)));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ::testing::ElementsAre(
                  "Operation AppendAsync alone requiring 6 bytes, exceeding memory budget 4"));
  // 6 pending bytes plus 1 exceed 4, so this is refused although queue slots are free.
  EXPECT_FALSE(pipe.AppendAsync(Data("7"), nullptr, nullptr, PipeControl(AIOPipe::NONBLOCKING)));
  pipe.Seal();
  // FORCE passes both the seal and the budget, bringing the pending bytes to 6 + 1 = 7.
  EXPECT_TRUE(pipe.AppendAsync(Data("8"), nullptr, nullptr, PipeControl(AIOPipe::FORCE)));
  EXPECT_EQ(pipe.BytesToWrite(), 7);
  pipe.Resume();
  EXPECT_EQ(state_->contents(), "1234568");
  EXPECT_EQ(pipe.BytesToWrite(), 0);
}

TEST_F(AIOPipeTest, FrontInsertionsGoAheadOfQueuedOnes) {
  Open(FakeAsyncFile::kInline);
  AIOPipe pipe(file_.get(), 4, 100);
  pipe.Suspend();
  ASSERT_TRUE(pipe.AppendAsync(Data("A"), nullptr, nullptr, PipeControl(AIOPipe::BLOCK)));
  ASSERT_TRUE(
      pipe.AppendAsync(Data("B"), nullptr, nullptr, PipeControl(AIOPipe::BLOCK, AIOPipe::FRONT)));
  EXPECT_EQ(pipe.PendingCount(), 2);
  EXPECT_FALSE(pipe.Issuing());
  // Offsets are assigned at issue, not at insertion: "B" goes to 0 and "A" to 1.
  pipe.Resume();
  EXPECT_EQ(state_->contents(), "BA");
}

TEST_F(AIOPipeTest, ClearDropsQueuedOperationsWithoutFinishingThem) {
  Open(FakeAsyncFile::kInline);
  AIOPipe pipe(file_.get(), 4, 100);
  DoneCounter done;
  pipe.Suspend();
  ASSERT_TRUE(pipe.AppendAsync(Data("ab"), nullptr, &done, PipeControl(AIOPipe::BLOCK)));
  ASSERT_TRUE(pipe.AppendAsync(Data("cd"), nullptr, &done, PipeControl(AIOPipe::BLOCK)));
  EXPECT_EQ(pipe.BytesToWrite(), 4);
  pipe.Clear();
  EXPECT_EQ(pipe.PendingCount(), 0);
  EXPECT_EQ(pipe.BytesToWrite(), 0);
  pipe.Resume();
  // The flush returning shows that the cleared pipe still works and that no dropped append is
  // waiting to run.
  pipe.Flush(true, nullptr);
  EXPECT_EQ(done.count, 0);
  EXPECT_EQ(state_->contents(), "");
}

TEST_F(AIOPipeTest, RefusedAndFailedWritesReachTheirDone) {
  Open(FakeAsyncFile::kInline);
  AIOPipe pipe(file_.get(), 4, 100);
  DoneCounter done;
  state_->set_refuse_async_writes(true);
  ASSERT_TRUE(pipe.AppendAsync(Data("ab"), nullptr, &done, PipeControl(AIOPipe::BLOCK)));
  EXPECT_EQ(done.count, 1);
  EXPECT_EQ(done.last_error, -1);
  EXPECT_EQ(done.last_bytes, 0);
  state_->set_refuse_async_writes(false);
  state_->set_fail_writes(true);
  ASSERT_TRUE(pipe.AppendAsync(Data("ab"), nullptr, &done, PipeControl(AIOPipe::BLOCK)));
  EXPECT_EQ(done.count, 2);
  EXPECT_NE(done.last_error, 0);
  // The pipe goes on after a failure.
  state_->set_fail_writes(false);
  ASSERT_TRUE(pipe.AppendAsync(Data("cd"), nullptr, &done, PipeControl(AIOPipe::BLOCK)));
  // Exactly "cd" shows that neither failed append moved the append position.
  EXPECT_EQ(state_->contents(), "cd");
}

TEST_F(AIOPipeTest, FailedTellStartsAppendingAtZero) {
  state_->set_tell_fails(true);
  Open(FakeAsyncFile::kInline);
  AIOPipe pipe(file_.get(), 4, 100);
  int64_t offset = -1;
  ASSERT_TRUE(pipe.AppendAsync(Data("z"), &offset, nullptr, PipeControl(AIOPipe::BLOCK)));
  EXPECT_EQ(offset, 0);
}

TEST_F(AIOPipeTest, RedirectAppendsAtTheNewFilesPosition) {
  Open(FakeAsyncFile::kInline);
  auto other_state = std::make_shared<FakeAsyncFile::State>();
  other_state->set_contents("xy");
  FakeAsyncFile other("/fake/other", other_state, FakeAsyncFile::kInline);
  // Redirect asks the file for its position; without this seek the append would not start behind
  // "xy".
  ASSERT_TRUE(other.Seek(2, file::Defaults()).ok());
  AIOPipe pipe(file_.get(), 4, 100);
  ASSERT_TRUE(pipe.AppendAsync(Data("a"), nullptr, nullptr, PipeControl(AIOPipe::BLOCK)));
  pipe.Redirect(&other);
  ASSERT_TRUE(pipe.AppendAsync(Data("b"), nullptr, nullptr, PipeControl(AIOPipe::BLOCK)));
  EXPECT_EQ(state_->contents(), "a");
  EXPECT_EQ(other_state->contents(), "xyb");
}

TEST(AIOPipeOpTest, MemoryUseFallsBackToTheUnreadBytes) {
  IOBuffer data(1024, 16, 0);
  data.Append("hello", 5);
  AIOPipe::Op op;
  EXPECT_EQ(op.GetMemoryUse(), 0);
  op.data = &data;
  EXPECT_EQ(op.GetMemoryUse(), 5);
  // An explicit 0 counts as a given value and wins over the 5 unread bytes; only a negative one
  // falls back to the data.
  op.memory_use = 0;
  EXPECT_EQ(op.GetMemoryUse(), 0);
  op.Clear();
  EXPECT_EQ(op.data, nullptr);
  EXPECT_EQ(op.position, -1);
  EXPECT_EQ(AIOPipe::OpTypeName(static_cast<AIOPipe::OpType>(9)), std::string("unknown"));
}

}  // namespace
