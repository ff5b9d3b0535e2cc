/*
 * Runs InputBuffer over small in-memory files and checks both the bytes it returns and where they
 * came from. TestFile counts synchronous bytes, asynchronous reads and closes, and it finishes
 * asynchronous reads inline, on a thread, or when the test calls CompleteAll, so a test can hold a
 * read in flight. The tests wrap it in an InputBuffer, often with a budget of a few bytes so that
 * refills come quickly, then compare the results with the source text and the counters. A count of
 * zero synchronous bytes shows that the data came through the cache.
 */
#include "file/base/interface/input_buffer.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "absl/status/status.h"
#include "absl/time/clock.h"
#include "file/base/streams/async_io.h"
#include "file/base/options/options.h"
#include "file/memfile/memory_file.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "iobuffer/iobuffer.h"

namespace {

using ::testing::ElementsAre;

// Bytes in memory that count their reads and closes, and can read
// asynchronously: completing at once, or when the test says so.
class TestFile : public MemFile {
 public:
  // kThread completes each read on a thread of its own, a moment later.
  enum class Async { kNone, kInline, kLater, kThread };

  // Delegating to the private constructor puts the string on the heap first: the MemFile base is
  // initialized before bytes_ and needs the address of bytes that already exist.
  TestFile(std::string bytes, Async async = Async::kNone)
      : TestFile(new std::string(std::move(bytes)), async) {}
  ~TestFile() override {
    // The threads use this object and bytes_ inside Complete, so they are joined before the string
    // is deleted.
    for (std::thread& t : threads_) t.join();
    delete bytes_;
  }

  bool SupportsAsyncRead() const override { return async_ != Async::kNone; }
  // Returns true in each mode, so a failure reaches the reader only through Finish. With kInline,
  // Finish runs before this call returns, and the caller's state has to be ready for it by then.
  bool PReadAsync(int64_t position, int64_t n, IOBuffer* out, int64_t* read,
                  AsyncIO* done) override {
    ++*async_reads_;
    Pending pending{position, n, out, done};
    if (async_ == Async::kInline) {
      Complete(pending);
    } else if (async_ == Async::kThread) {
      // Captures pending by value because the local is gone by the time the thread wakes up.
      threads_.emplace_back([this, pending] {
        absl::SleepFor(absl::Milliseconds(1));
        Complete(pending);
      });
    } else {
      pending_.push_back(pending);
    }
    return true;
  }
  int64_t PRead(int64_t position, void* buffer, int64_t n) override {
    const int64_t count = MemFile::PRead(position, buffer, n);
    // Counts bytes delivered, not requested: a read cut short by the end adds what it got, and a
    // failed one adds nothing.
    if (count > 0) *sync_bytes_ += count;
    return count;
  }
  using MemFile::PRead;
  absl::Status Tell(int64_t* position, const file::Options& options) override {
    if (fail_tell_) return absl::UnimplementedError("no position");
    return MemFile::Tell(position, options);
  }
  absl::Status Close(const file::Options& options) override {
    ++*closes_;
    return MemFile::Close(options);
  }

  // Completes the reads issued so far, in order; `error` fails them.
  void CompleteAll(int error = 0) {
    // Emptying pending_ before completing anything keeps the loop valid if a completion issues
    // another read. That read lands in pending_ and waits for the next CompleteAll.
    std::deque<Pending> pending;
    pending.swap(pending_);
    for (const Pending& p : pending) Complete(p, error);
  }
  size_t pending() const { return pending_.size(); }

  // Counters, the file's own unless a test points them elsewhere (to read
  // them after the file is gone).
  // Bytes that came from synchronous positional reads.
  int* sync_bytes_ = &own_counts_[0];
  int* async_reads_ = &own_counts_[1];
  int* closes_ = &own_counts_[2];
  bool fail_tell_ = false;

 private:
  struct Pending {
    int64_t position;
    int64_t n;
    IOBuffer* out;
    AsyncIO* done;
  };

  TestFile(std::string* bytes, Async async)
      : MemFile("/test", bytes->data(), static_cast<int64_t>(bytes->size()), nullptr,
                DISALLOW_MMAP),
        bytes_(bytes),
        async_(async) {}

  // Clips the read to the text and appends the data before Finish announces it. With 10 bytes of
  // text, a read of 16 at position 8 yields 2; at position 20 the difference is negative and the
  // count becomes 0, which is still a success.
  void Complete(const Pending& p, int error = 0) {
    if (error != 0) {
      p.done->Finish(error, -1);
      return;
    }
    const int64_t size = static_cast<int64_t>(bytes_->size());
    const int64_t count = std::max<int64_t>(0, std::min(p.n, size - p.position));
    if (count > 0) p.out->Append(bytes_->data() + p.position, static_cast<size_t>(count));
    p.done->Finish(0, count);
  }

  const std::string* const bytes_;
  const Async async_;
  std::deque<Pending> pending_;
  std::vector<std::thread> threads_;
  int own_counts_[3] = {0, 0, 0};
};

std::vector<std::string> Lines(InputBuffer* in) {
  std::vector<std::string> lines;
  // The preset value makes the check after the loop meaningful: ReadLine has to clear the string
  // when it returns false.
  std::string line = "stale";
  while (in->ReadLine(&line)) lines.push_back(line);
  EXPECT_EQ(line, "");
  return lines;
}

std::string Numbered(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST(InputBufferTest, ReadLine) {
  struct Case {
    std::string text;
    int memory;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\nb", 1024, {"a", "b"}},
      {"a\r\nb\r\n", 1024, {"a\r", "b\r"}},
      {"", 1024, {}},
      {"\n\n", 1024, {"", ""}},
      // Lines longer than the buffer, and a line ending at its edge.
      {"abcdefghij\nk", 4, {"abcdefghij", "k"}},
      {"abc\ndefg", 4, {"abc", "defg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    InputBuffer in(new TestFile(c.text), c.memory);
    EXPECT_EQ(Lines(&in), c.lines);
  }
}

TEST(InputBufferTest, BoundedLines) {
  InputBuffer in(new TestFile("abcdef\n"), 1024);
  // Room for three characters and the NUL, so the seven-byte line comes back in three pieces, the
  // last holding just the newline.
  char buf[4];
  std::vector<std::string> got;
  while (char* line = in.ReadLine(buf, sizeof(buf))) got.push_back(line);
  EXPECT_THAT(got, ElementsAre("abc", "def", "\n"));

  InputBuffer as_string(new TestFile("abcdef\ngh"), 3);
  EXPECT_EQ(as_string.ReadLineAsString(4), "abc");
  // A limit of 1 leaves room for zero bytes: the result is empty and nothing is consumed, so the
  // next call still starts at "def".
  EXPECT_EQ(as_string.ReadLineAsString(1), "");
  EXPECT_EQ(as_string.ReadLineAsString(0), "def\n");
  EXPECT_EQ(as_string.ReadLineAsString(0), "gh");
  EXPECT_EQ(as_string.ReadLineAsString(0), "");
}

TEST(InputBufferDeathTest, RefusesBadSizes) {
  EXPECT_DEATH(InputBuffer(new TestFile("x"), 0), "memory_budget > 0");
  EXPECT_DEATH(InputBuffer(new TestFile("x"), 100, 200), "buffer_size <= memory_budget");
  // The buffer takes the whole budget here, leaving a cache capacity of 0, and a lookahead of 1
  // exceeds it.
  EXPECT_DEATH(InputBuffer(new TestFile("x"), 1024, 1024, 1), "lookahead");
  EXPECT_DEATH(InputBuffer(new TestFile("x"), 1024, 512, -1), "lookahead >= 0");
}

TEST(InputBufferTest, ReadVarint32) {
  struct Case {
    std::string bytes;
    bool ok;
    uint32_t value;
    int64_t consumed;
  };
  // Each byte gives seven bits, lowest first: 0x96 0x01 is 22 + (1 << 7) = 150. Reading stops
  // after five bytes even if the fifth has its continuation bit set, so the 0x07 in the first case
  // stays unread. A truncated value fails but keeps the bytes it took, hence consumed is 1 for a
  // lone 0x80.
  const Case cases[] = {
      {std::string("\x80\x80\x80\x80\x80\x07", 6), true, 0, 5},
      {"\x96\x01", true, 150, 2},
      {"\xff\xff\xff\xff\x0f", true, 0xffffffffu, 5},
      // The fifth byte's high bits fall off the 32-bit value.
      {"\xff\xff\xff\xff\x7f", true, 0xffffffffu, 5},
      {"\x80", false, 0, 1},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    // A two-byte buffer makes the bytes cross refills.
    InputBuffer in(new TestFile(c.bytes), 2);
    uint32_t value = 12345;
    EXPECT_EQ(in.ReadVarint32(&value), c.ok) << testing::PrintToString(c.bytes);
    if (c.ok) EXPECT_EQ(value, c.value);
    EXPECT_EQ(in.Tell(), c.consumed);
  }
}

TEST(InputBufferTest, SeeksInsideTheWindowReadNothingAgain) {
  auto* file = new TestFile(Numbered(100));
  int* bytes = file->sync_bytes_;
  InputBuffer in(file, 64);
  char buf[20];
  ASSERT_EQ(in.Read(buf, 20), 20);
  const int after_fill = *bytes;
  ASSERT_TRUE(in.Seek(3));
  ASSERT_EQ(in.Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "e 0\n");
  EXPECT_EQ(*bytes, after_fill);
  // The window's end empties the buffer: the next read goes to the file.
  ASSERT_TRUE(in.Seek(64));
  EXPECT_EQ(in.Tell(), 64);
  ASSERT_EQ(in.Read(buf, 1), 1);
  // One byte was asked for, but the refill loads a whole buffer of 64.
  EXPECT_EQ(*bytes, after_fill + 64);
  EXPECT_EQ(buf[0], Numbered(100)[64]);
}

TEST(InputBufferTest, ReadsToStringsAndTheEnd) {
  const std::string text = Numbered(50);
  InputBuffer in(new TestFile(text), 32);
  std::string s = "previous contents";
  in.ReadToString(&s, 10);
  EXPECT_EQ(s, text.substr(0, 10));
  in.ReadToString(&s, -1);
  EXPECT_EQ(s, text.substr(10));
  EXPECT_TRUE(in.eof());
  char buf[8];
  EXPECT_EQ(in.Read(buf, 8), 0);
  // Large reads go past the buffer straight into the caller's memory.
  ASSERT_TRUE(in.Seek(5));
  std::string big(200, '\0');
  EXPECT_EQ(in.Read(big.data(), 200), 200);
  EXPECT_EQ(big, text.substr(5, 200));
}

TEST(InputBufferTest, OwnershipDecidesTheClose) {
  int owned_closes = 0;
  auto* owned = new TestFile("a");
  owned->closes_ = &owned_closes;
  { InputBuffer in(owned); }
  EXPECT_EQ(owned_closes, 1);

  TestFile kept("b\n");
  {
    InputBuffer in(&kept);
    // The file lives on the stack, so the buffer must give up ownership before its destructor
    // runs.
    in.RelinquishFileOwnership();
    EXPECT_EQ(Lines(&in), std::vector<std::string>{"b"});
  }
  EXPECT_EQ(*kept.closes_, 0);
  EXPECT_EQ(kept.filename(), "/test");

  int early_closes = 0;
  auto* early = new TestFile("c");
  early->closes_ = &early_closes;
  // Declared after early_closes, so the counter outlives the buffer that may still reach it. The
  // check below runs before the destructor and covers the explicit close alone.
  InputBuffer in(early);
  EXPECT_TRUE(in.CloseFile());
  EXPECT_EQ(early_closes, 1);
}

TEST(InputBufferTest, SetFileSwitchesFilesWithoutClosingEither) {
  TestFile first("first\n");
  TestFile second("0123456789\n", TestFile::Async::kInline);
  {
    // 64 - 16 leaves 48 bytes of cache, which is what allows asynchronous reads once the second
    // file, the one supporting them, is set.
    InputBuffer in(&first, 64, 16, 0);
    in.RelinquishFileOwnership();
    std::string line;
    ASSERT_TRUE(in.ReadLine(&line));
    EXPECT_EQ(line, "first");
    in.SetFile(&second, 4);
    ASSERT_TRUE(in.ReadLine(&line));
    EXPECT_EQ(line, "456789");
    in.SetFile(&second, 2);  // the same file: a seek
    ASSERT_TRUE(in.ReadLine(&line));
    EXPECT_EQ(line, "23456789");
    // Back to a file without asynchronous reads: none may be issued to it.
    in.SetFile(&first, 1);
    ASSERT_TRUE(in.ReadLine(&line));
    EXPECT_EQ(line, "irst");
  }
  EXPECT_EQ(*first.closes_, 0);
  EXPECT_EQ(*second.closes_, 0);
}

TEST(InputBufferTest, FilesWithoutAPositionAreReadInOrder) {
  TestFile file(Numbered(10));
  // Only Tell fails; positional reads of the file still work.
  file.fail_tell_ = true;
  {
    InputBuffer in(&file, 16);
    in.RelinquishFileOwnership();
    std::vector<std::string> lines = Lines(&in);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[9], "line 9");
  }
  // Only the wrapper was closed.
  EXPECT_EQ(*file.closes_, 0);
}

TEST(InputBufferTest, ReadAheadServesSequentialReads) {
  const std::string text = Numbered(200);
  for (TestFile::Async async : {TestFile::Async::kInline, TestFile::Async::kThread}) {
    auto* file = new TestFile(text, async);
    int* sync_bytes = file->sync_bytes_;
    int* async_reads = file->async_reads_;
    // 16-byte buffer, 48 bytes of cache, 32 of them kept ahead.
    InputBuffer in(file, 64, 16, 32);
    EXPECT_GT(*async_reads, 0) << "read-ahead starts at construction";
    std::string got;
    // Seven does not divide the 16-byte buffer, so reads regularly straddle a refill.
    char buf[7];
    while (true) {
      const int64_t n = in.Read(buf, sizeof(buf));
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, text);
    EXPECT_EQ(*sync_bytes, 0) << "every byte came from a read-ahead";
  }
}

TEST(InputBufferTest, PrefetchFinishesItsAlertWhenTheDataArrives) {
  const std::string text = Numbered(100);
  auto* file = new TestFile(text, TestFile::Async::kLater);
  int* sync_bytes = file->sync_bytes_;
  // 80 bytes of cache with a lookahead of 0: no read-ahead mixes with the explicit Prefetch calls
  // below.
  InputBuffer in(file, 96, 16, 0);
  auto* alert = new AsyncIOWatcher;
  in.Prefetch(40, 20, alert);
  EXPECT_FALSE(alert->IsFinished());
  ASSERT_GT(file->pending(), 0u);
  // An asynchronous read of the prefetched range stops at the running read
  // and takes its alert.
  ASSERT_TRUE(in.Seek(40));
  char buf[20];
  auto* read_alert = new AsyncIOWatcher;
  // Zero bytes with an OK status means the data is still on its way, not that the file has ended.
  absl::StatusOr<int64_t> none = in.ReadExpensive(buf, 20, /*sync=*/false, read_alert);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, 0);
  file->CompleteAll();
  EXPECT_TRUE(alert->IsFinished());
  EXPECT_EQ(alert->Error(), 0);
  EXPECT_TRUE(read_alert->IsFinished());
  alert->Abandon();
  read_alert->Abandon();
  ASSERT_EQ(in.Read(buf, 20), 20);
  EXPECT_EQ(std::string(buf, 20), text.substr(40, 20));
  EXPECT_EQ(*sync_bytes, 0);

  // Unfetched ranges are read from the file again.
  in.Prefetch(80, 16, nullptr);
  file->CompleteAll();
  in.Unfetch(80, 16);
  ASSERT_TRUE(in.Seek(80));
  ASSERT_EQ(in.Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), text.substr(80, 4));
  // The 4-byte read refilled the 16-byte buffer synchronously, since Unfetch had dropped the
  // completed read.
  EXPECT_EQ(*sync_bytes, 16);
}

// The file and buffer are created inside the death statement, so they exist only in the child
// process. CompleteAll fails the reads issued at construction; EIO is 5 on Linux.
TEST(InputBufferDeathTest, AFailedReadAheadIsFatal) {
  EXPECT_DEATH(
      {
        auto* file = new TestFile(Numbered(10), TestFile::Async::kLater);
        InputBuffer in(file, 64, 16, 32);
        file->CompleteAll(EIO);
        char buf[4];
        in.Read(buf, 4);
      },
      "AsyncIO operation failed with error code 5");
}

}  // namespace
