/*
 * Checks a buffer of linked blocks, filled at its end and read from a moving position, against
 * pipes, sockets, strings, cords and other buffers. The tests append or call ReadFD, move the
 * position with Consume, then compare ToString, which shows the unread bytes, with length, which
 * goes on counting consumed bytes until a later operation cuts them. Tests that look at errno
 * clear it first, so the value found comes from the call under test. Transfers that may exceed
 * what a pipe holds put the other end on a second thread.
 */
#include "iobuffer/iobuffer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/cord.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "strings/pieces/memblock.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::ElementsAre;

// Byte i is 'a' + i % 26, so Letters(28) ends in "yzab". A lost or swapped stretch shows up in a
// comparison unless it shifts the text by a multiple of 26.
std::string Letters(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// Both ends of a pipe, closed on destruction.
class Pipe {
 public:
  // ASSERT_ macros return from the function and cannot be used in a constructor, hence EXPECT_.
  // After a failure the descriptors stay at -1, which Close skips.
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void CloseRead() { Close(0); }
  void CloseWrite() { Close(1); }
  // Expects one write call to take the whole string. On a blocking pipe that call waits while the
  // pipe is full, so long strings need a reader at work on another thread.
  void Write(const std::string& s) {
    ASSERT_EQ(write(fds_[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  std::string ReadAll() {
    // Our own write end has to go first: while it is open, read waits for more bytes instead of
    // reporting end of file.
    CloseWrite();
    return ReadToEnd();
  }
  // Reads until every write end is closed; the caller closes ours.
  std::string ReadToEnd() {
    std::string out;
    char buf[4096];
    // The loop ends on 0 at end of file and also on -1, so a read error appears to the caller as
    // missing bytes.
    ssize_t n;
    while ((n = read(fds_[0], buf, sizeof(buf))) > 0) out.append(buf, n);
    return out;
  }

 private:
  void Close(int i) {
    if (fds_[i] >= 0) close(fds_[i]);
    // Marking the slot makes a second close harmless. Without it the destructor could close a
    // descriptor number that has since been given to something else.
    fds_[i] = -1;
  }
  int fds_[2] = {-1, -1};
};

class IOBufferTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so no bytes, limits or flags carry over from
  // one to the next.
  IOBuffer buf_{1024, 16, 0};
};

// Both descriptors are valid, so the length alone causes the refusal. The buffer keeps its three
// bytes in either direction.
TEST_F(IOBufferTest, WriteFDRefusesNegativeLength) {
  buf_.Append("abc", 3);
  LogCapture log;
  Pipe p;
  EXPECT_EQ(buf_.WriteFD(p.write_end(), -1), -1);
  EXPECT_EQ(buf_.ReadFD(p.read_end(), -7), -1);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Invalid length: -1", "Invalid length: -7"));
  EXPECT_EQ(buf_.ToString(), "abc");
}

TEST_F(IOBufferTest, WriteFDDrainsTheBuffer) {
  const std::string bytes = Letters(5000);  // several blocks: one writev
  buf_.Append(bytes.data(), bytes.size());
  Pipe p;
  std::string written;
  // The reader leaves the write end open: closing it could race the write.
  std::thread reader([&] { written = p.ReadToEnd(); });
  // The pipe may take less than all at once; WriteFD goes on until done.
  EXPECT_EQ(buf_.WriteFD(p.write_end(), 1 << 20), 5000);
  // This close gives the reader its end of file, so joining before it would wait forever. The
  // string belongs to the reader thread until the join.
  p.CloseWrite();
  reader.join();
  EXPECT_EQ(written, bytes);
  EXPECT_EQ(buf_.length(), 0);
  // A full drain leaves no block linked, not an empty one.
  EXPECT_EQ(buf_.first(), nullptr);
  EXPECT_EQ(buf_.read_position().offset(), 0);
}

// Of ten bytes two are consumed and the next five, "23456", are written. Both groups are cut, so
// the length is 10 - 2 - 5 = 3 and the read position is back at offset 0.
TEST_F(IOBufferTest, PartialWriteCutsWhatWasWritten) {
  buf_.Append("0123456789", 10);
  buf_.Consume(2);
  Pipe p;
  EXPECT_EQ(buf_.WriteFD(p.write_end(), 5), 5);
  EXPECT_EQ(buf_.ToString(), "789");
  EXPECT_EQ(buf_.length(), 3);
  EXPECT_EQ(buf_.read_position().offset(), 0);
  EXPECT_EQ(p.ReadAll(), "23456");
}

TEST_F(IOBufferTest, WriteFDFailureReportsTheCall) {
  // By default SIGPIPE ends the process before write can return EPIPE. The setting is process-wide
  // and stays in force after this test.
  signal(SIGPIPE, SIG_IGN);
  buf_.Append("abc", 3);
  Pipe p;
  p.CloseRead();
  errno = 0;
  EXPECT_EQ(buf_.WriteFD(p.write_end(), 3), -1);
  EXPECT_EQ(errno, EPIPE);
  EXPECT_EQ(buf_.ToString(), "abc");
  // A zero length answers 0 even though the pipe has no reader left.
  EXPECT_EQ(buf_.WriteFD(p.write_end(), 0), 0);
}

TEST_F(IOBufferTest, ReadFDOfNothingMakesNoCall) {
  // An invalid descriptor would fail any call.
  EXPECT_EQ(buf_.ReadFD(-1, 0), 0);
  EXPECT_EQ(buf_.length(), 0);
}

TEST_F(IOBufferTest, ReadFDReadsToEndOfFile) {
  buf_.Append("head:", 5);
  const std::string bytes = Letters(10000);
  Pipe p;
  // The writer may block until ReadFD drains the pipe, so it cannot share this thread. Its close
  // is what ends ReadFD, which was asked for far more than 10000 bytes.
  std::thread writer([&] {
    p.Write(bytes);
    p.CloseWrite();
  });
  EXPECT_EQ(buf_.ReadFD(p.read_end(), 1 << 20), 10000);
  writer.join();
  EXPECT_EQ(buf_.ToString(), "head:" + bytes);
  EXPECT_EQ(buf_.length(), 10005);
  EXPECT_EQ(buf_.SlowLength(), 10005);
  // At the end of the file: 0, nothing added.
  EXPECT_EQ(buf_.ReadFD(p.read_end(), 100), 0);
  EXPECT_EQ(buf_.length(), 10005);
}

TEST_F(IOBufferTest, ShortReadsLeaveExactlyTheBytesRead) {
  Pipe p;
  p.Write("0123456789");
  p.CloseWrite();
  EXPECT_EQ(buf_.ReadFD(p.read_end(), 3), 3);
  // Seven bytes remain of the 4000 asked for. Space set aside for the rest must not stay in the
  // length, which is 3 + 7 = 10.
  EXPECT_EQ(buf_.ReadFD(p.read_end(), 4000), 7);
  EXPECT_EQ(buf_.ToString(), "0123456789");
  EXPECT_EQ(buf_.length(), 10);
}

TEST_F(IOBufferTest, ReadFDFailureLeavesNoReservedBytes) {
  buf_.Append("x", 1);
  errno = 0;
  // Unlike a read of length 0, this one reaches the system call and fails there.
  EXPECT_EQ(buf_.ReadFD(-1, 10), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(buf_.length(), 1);
  EXPECT_EQ(buf_.ToString(), "x");
}

TEST_F(IOBufferTest, ReadFDAgainstAFullReadLimit) {
  buf_.set_read_limit(4);
  buf_.Append("abcd", 4);
  Pipe p;
  p.Write("efgh");
  errno = 0;
  // Four unread bytes already fill the limit of 4, so the call fails without taking anything from
  // the pipe: "efgh" is still there for the next read.
  EXPECT_EQ(buf_.ReadFD(p.read_end(), 2), -1);
  EXPECT_EQ(errno, ENOMEM);
  // One unread byte is left, which makes room for 4 - 1 = 3 more. The 'h' stays in the pipe.
  buf_.Consume(3);
  EXPECT_EQ(buf_.ReadFD(p.read_end(), 10), 3);  // up to the limit
  EXPECT_EQ(buf_.ToString(), "defg");
}

TEST_F(IOBufferTest, ReadFDStopsAtAFailingCall) {
  // A non-blocking socket fails with EAGAIN once drained: the bytes read
  // before are the result, and the failing call is not repeated.
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_EQ(fcntl(sv[0], F_SETFL, O_NONBLOCK), 0);
  ASSERT_EQ(write(sv[1], "abc", 3), 3);
  EXPECT_EQ(buf_.ReadFD(sv[0], 100), 3);
  errno = 0;
  // The peer is still open, so an empty socket gives EAGAIN. Had sv[1] been closed, this would be
  // end of file and 0.
  EXPECT_EQ(buf_.ReadFD(sv[0], 100), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(buf_.ToString(), "abc");
  close(sv[0]);
  close(sv[1]);
}

TEST_F(IOBufferTest, AppendStringDestructiveTakesTheString) {
  std::string s = Letters(300);
  // The append empties s, so the expected text has to be copied beforehand.
  const std::string copy = s;
  buf_.AppendStringDestructive(&s);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(buf_.ToString(), copy);
  std::string empty;
  buf_.AppendStringDestructive(&empty);
  EXPECT_EQ(buf_.length(), 300);
}

TEST_F(IOBufferTest, AppendMemBlockAndCord) {
  auto block = TOLVAx_strings::MemBlock::New(5);
  std::memcpy(block->mutable_data(), "block", 5);
  buf_.AppendMemBlock(std::move(block));
  absl::Cord cord("-cord-");
  cord.Append(absl::Cord(Letters(2000)));
  buf_.AppendCord(cord);
  EXPECT_EQ(buf_.ToString(), "block-cord-" + Letters(2000));
  EXPECT_EQ(std::string(buf_.ToCord()), "block-cord-" + Letters(2000));
}

TEST_F(IOBufferTest, ToStringAndToCordConsumeNothing) {
  buf_.Append("abcdef", 6);
  buf_.Consume(2);
  EXPECT_EQ(buf_.ToString(), "cdef");
  // Repeated on purpose: had the first call consumed anything, the second would come back shorter.
  EXPECT_EQ(buf_.ToString(), "cdef");
  EXPECT_EQ(std::string(buf_.ToCord()), "cdef");
  EXPECT_EQ(buf_.readable(), 4);
}

TEST_F(IOBufferTest, ReadersCutConsumedBytes) {
  buf_.Append("abcdef", 6);
  buf_.Consume(2);
  EXPECT_EQ(buf_.consumed(), 2);
  EXPECT_EQ(buf_.length(), 6);  // cut at the next consumption
  // Cuts the two bytes consumed earlier but not the 'c' consumed now, so the length is 6 - 2 = 4
  // with "def" unread.
  buf_.Consume(1);
  EXPECT_EQ(buf_.length(), 4);
  std::string out;
  buf_.ReadAllToString(&out);
  EXPECT_EQ(out, "def");
  EXPECT_EQ(buf_.length(), 0);
  EXPECT_EQ(buf_.consumed(), 0);
}

TEST_F(IOBufferTest, AppendIOBufferMovesUnreadBytes) {
  IOBuffer src(1024, 16, 0);
  src.Append("skipkeep", 8);
  src.Consume(4);
  buf_.AppendIOBuffer(&src);
  EXPECT_EQ(buf_.ToString(), "keep");
  EXPECT_EQ(src.length(), 0);
  EXPECT_EQ(src.readable(), 0);
  EXPECT_EQ(src.read_position().offset(), 0);
}

TEST_F(IOBufferTest, AppendIOBufferNMovesAPrefixOfTheUnreadBytes) {
  IOBuffer src(1024, 16, 0);
  src.Append("skip0123456789", 14);
  src.Consume(4);
  buf_.AppendIOBufferN(&src, 0);
  EXPECT_EQ(src.length(), 10);  // the consumed bytes are cut even so
  buf_.AppendIOBufferN(&src, 6);
  EXPECT_EQ(buf_.ToString(), "012345");
  EXPECT_EQ(src.ToString(), "6789");
  EXPECT_EQ(src.read_position().offset(), 0);
  // An append after the split shows that the source still links new bytes behind its remaining
  // ones.
  src.Append("ab", 2);
  EXPECT_EQ(src.ToString(), "6789ab");
}

TEST_F(IOBufferTest, NonDestructiveAppendKeepsTheSource) {
  IOBuffer src(4096, 0, 4096);
  const std::string big = Letters(4000);
  src.Append(big.data(), big.size());
  // The shared view must begin inside the source's block, ten bytes past its start, and not at the
  // block's beginning.
  src.Consume(10);
  buf_.AppendIOBufferNonDestructive(src);
  EXPECT_EQ(buf_.ToString(), big.substr(10));
  EXPECT_EQ(src.ToString(), big.substr(10));
  EXPECT_EQ(buf_.first()->begin, src.first()->begin + 10);  // shared, not copied
}

TEST_F(IOBufferTest, NonDestructiveAppendToItselfLogs) {
  buf_.Append("abc", 3);
  LogCapture log;
  buf_.AppendIOBufferNonDestructive(buf_);
  // The three bytes are doubled once and the append ends. The numbers in the logged error match
  // the length after it and before it.
  EXPECT_EQ(buf_.ToString(), "abcabc");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("6 != 3"));
}

TEST_F(IOBufferTest, SnarfLineFeedWaitsForData) {
  buf_.set_pending_line_feed(true);
  // With no byte to look at, the request stays pending, and the append below settles it by
  // consuming the leading line feed.
  buf_.SnarfLineFeed();
  EXPECT_TRUE(buf_.pending_line_feed());
  std::string s = "\nline";
  buf_.AppendStringDestructive(&s);
  EXPECT_FALSE(buf_.pending_line_feed());
  EXPECT_EQ(buf_.ToString(), "line");
  EXPECT_EQ(buf_.consumed(), 1);
  buf_.set_pending_line_feed(true);
  buf_.AppendRawBlock("x", 1);
  EXPECT_FALSE(buf_.pending_line_feed());
  EXPECT_EQ(buf_.ToString(), "linex");  // only a line feed is consumed
}

TEST_F(IOBufferTest, SetReadPositionCutsBeforeIt) {
  buf_.Append("0123456789", 10);
  DataPosition pos(&buf_);
  // Skip moves this separate position alone; the buffer changes when SetReadPosition cuts the four
  // bytes before it.
  pos.Skip(4);
  buf_.SetReadPosition(pos);
  EXPECT_EQ(buf_.length(), 6);
  EXPECT_EQ(buf_.read_position().offset(), 0);
  EXPECT_EQ(buf_.ToString(), "456789");
}

TEST(IOBufferDeathTest, ReadPositionMustBeOfTheSameBuffer) {
  IOBuffer buf(1024, 16, 0);
  IOBuffer other(1024, 16, 0);
  buf.Append("abc", 3);
  other.Append("xyz", 3);
  DataPosition foreign(&other);
  foreign.Skip(1);
  // Offset 1 would be valid in either buffer, so the owner is all that differs. The pattern is a
  // regular expression, hence the escaped parentheses.
  EXPECT_DEATH(buf.SetReadPosition(foreign), "pos.buffer\\(\\) == this");
}

TEST_F(IOBufferTest, ClearAndSwap) {
  IOBuffer other(2048, 0, 0);
  other.Append("other", 5);
  other.Consume(1);
  other.set_read_limit(99);
  buf_.Append("mine", 4);
  buf_.Swap(other);
  EXPECT_EQ(buf_.ToString(), "ther");
  EXPECT_EQ(buf_.read_limit(), 99);
  EXPECT_EQ(other.ToString(), "mine");
  EXPECT_EQ(other.read_limit(), -1);
  // Contents and limits change sides, but each read position must still name the buffer it lives
  // in.
  EXPECT_EQ(buf_.read_position().buffer(), &buf_);
  EXPECT_EQ(other.read_position().buffer(), &other);
  buf_.Swap(buf_);
  EXPECT_EQ(buf_.ToString(), "ther");
  buf_.set_pending_line_feed(true);
  buf_.Clear();
  EXPECT_EQ(buf_.length(), 0);
  EXPECT_EQ(buf_.readable(), 0);
  EXPECT_FALSE(buf_.pending_line_feed());
  EXPECT_EQ(buf_.consumed(), 0);
  buf_.Append("again", 5);
  EXPECT_EQ(buf_.ToString(), "again");
}

TEST_F(IOBufferTest, TruncateToLength) {
  buf_.Append("xxabcd", 6);
  buf_.Consume(2);
  EXPECT_FALSE(buf_.TruncateToLength(10));
  EXPECT_FALSE(buf_.TruncateToLength(-1));
  EXPECT_EQ(buf_.ToString(), "abcd");
  EXPECT_TRUE(buf_.TruncateToLength(4));
  EXPECT_EQ(buf_.ToString(), "abcd");
  // The length counts from the read position: 2 keeps "ab". Counted from the start of the storage
  // it would keep just the consumed "xx".
  EXPECT_TRUE(buf_.TruncateToLength(2));
  EXPECT_EQ(buf_.ToString(), "ab");
  EXPECT_TRUE(buf_.TruncateToLength(0));
  EXPECT_EQ(buf_.readable(), 0);
  buf_.Append("z", 1);
  EXPECT_EQ(buf_.ToString(), "z");
}

TEST_F(IOBufferTest, DebugString) {
  EXPECT_EQ(buf_.DebugString(), "Current block:\n  Empty!\nAll blocks:\n  ");
  buf_.Append("ab", 2);
  // The text is compared exactly, so a change in spacing fails too. The real length of 1040 equals
  // 1024 + 16, the fixture's first two arguments.
  EXPECT_EQ(buf_.DebugString(),
            "Current block:\n  [Length: 2 Real length: 1040]\nAll blocks:\n  "
            "DataBuffer blocks:\n  [Length: 2 Real length: 1040]\n");
}

}  // namespace
