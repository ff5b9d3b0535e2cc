/*
 * Exercises sinks that write to fixed arrays, a growing array and a std::string, plus copies from
 * limited and exhausted byte sources. Much of it concerns a two-step write: GetAppendBuffer hands
 * out room, the test fills some of it, and Append with that same pointer commits the bytes.
 * Pointer comparisons show whether bytes stayed where they were written, and the string tests
 * check that uncommitted room does not remain in the string.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "absl/log/log_entry.h"
#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "gtest/gtest.h"
#include "strings/bytes/byte_sink.h"
#include "strings/bytes/byte_source.h"
#include "testing/fixtures/log_capture.h"

namespace TOLVAx_strings {
namespace {

TEST(CheckedArrayByteSinkTest, KeepsWhatFitsAndReportsOverflow) {
  char buf[4];
  CheckedArrayByteSink sink(buf, sizeof(buf));
  sink.Append("ab", 2);
  EXPECT_FALSE(sink.Overflowed());
  // Two of the four bytes are free here, so "cd" is kept, "ef" is dropped and the count stops at 4
  // rather than 6.
  sink.Append("cdef", 4);
  EXPECT_TRUE(sink.Overflowed());
  EXPECT_EQ(sink.NumberOfBytesWritten(), 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");

  char scratch[8];
  size_t allocated = 0;
  // With no room left in buf, the sink falls back to the caller's scratch and reports its full 8
  // bytes.
  EXPECT_EQ(sink.GetAppendBuffer(1, 1, scratch, sizeof(scratch), &allocated),
            scratch);
  EXPECT_EQ(allocated, sizeof(scratch));
}

TEST(UncheckedArrayByteSinkTest, WritesInPlaceWithoutCopy) {
  char buf[16];
  UncheckedArrayByteSink sink(buf);
  char scratch[4];
  size_t allocated = 0;
  // The desired 6 bytes are granted although scratch holds 4, because the room comes from buf
  // itself.
  char* p = sink.GetAppendBuffer(2, 6, scratch, sizeof(scratch), &allocated);
  EXPECT_EQ(p, buf);
  EXPECT_EQ(allocated, 6u);
  std::memcpy(p, "xyz", 3);
  // p is already the write position, so this commits 3 bytes in place; the next Append adds 1,
  // which gives buf + 4.
  sink.Append(p, 3);
  sink.Append("!", 1);
  EXPECT_EQ(sink.CurrentDestination(), buf + 4);
  EXPECT_EQ(std::string(buf, 4), "xyz!");
}

TEST(GrowingArrayByteSinkTest, GrowsByHalfAndTrimsOnHandOver) {
  GrowingArrayByteSink sink(10);
  sink.Append("0123456789a", 11);
  // Eleven bytes do not fit in 10, and growing by half gives 10 + 5 = 15.
  EXPECT_EQ(sink.capacity(), 15u);
  size_t n = 0;
  char* buf = sink.GetBuffer(&n);
  EXPECT_EQ(std::string(buf, n), "0123456789a");
  // GetBuffer passes ownership to the caller, who frees the array with delete[]; the sink is left
  // with capacity 0.
  delete[] buf;
  EXPECT_EQ(sink.capacity(), 0u);

  GrowingArrayByteSink big(300);
  const std::string hundred(100, 'q');
  big.Append(hundred.data(), hundred.size());
  buf = big.GetBuffer(&n);
  EXPECT_EQ(n, 100u);
  EXPECT_EQ(std::string(buf, n), hundred);
  delete[] buf;

  // A buffer requested beyond the free space grows the sink first.
  GrowingArrayByteSink small(4);
  size_t allocated = 0;
  char scratch8[8];
  // The sink holds 4 bytes, so it must grow for 8; scratch8 still needs 8 bytes to meet the
  // precondition that scratch covers min_capacity.
  char* p = small.GetAppendBuffer(8, 8, scratch8, sizeof(scratch8),
                                  &allocated);
  EXPECT_GE(allocated, 8u);
  std::memcpy(p, "12345678", 8);
  small.Append(p, 8);
  buf = small.GetBuffer(&n);
  EXPECT_EQ(std::string(buf, n), "12345678");
  delete[] buf;
}

TEST(StringByteSinkTest, AppendBufferIsTakenWithoutCopy) {
  std::string out = "ab";
  StringByteSink sink(&out);
  char scratch[4];
  size_t allocated = 0;
  char* p = sink.GetAppendBuffer(3, 40, scratch, sizeof(scratch), &allocated);
  EXPECT_GE(allocated, 40u);
  // The room handed out is part of the string, so writing it is in bounds.
  EXPECT_EQ(out.size(), 2 + allocated);
  EXPECT_EQ(p, out.data() + 2);
  std::memcpy(p, "cde", 3);
  // Committing 3 bytes cuts the string from 2 + allocated back to 5.
  sink.Append(p, 3);
  EXPECT_EQ(out, "abcde");
  EXPECT_EQ(out.data() + 2, p);  // taken where it was written
  sink.Append(absl::string_view("fg"));
  EXPECT_EQ(out, "abcdefg");
}

TEST(StringByteSinkTest, PendingRoomIsCutBackWhateverFollows) {
  char scratch[16];
  size_t allocated = 0;
  std::string out = "x";
  {
    StringByteSink sink(&out);
    // Bytes from elsewhere: the room is dropped before they are appended.
    sink.GetAppendBuffer(2, 16, scratch, sizeof(scratch), &allocated);
    sink.Append("yz", 2);
    EXPECT_EQ(out, "xyz");
    // Bytes written further into the room move to the end.
    char* p = sink.GetAppendBuffer(4, 4, scratch, sizeof(scratch), &allocated);
    std::memcpy(p + 2, "12", 2);
    sink.Append(p + 2, 2);
    EXPECT_EQ(out, "xyz12");
    // The string's own bytes may be appended to it.
    sink.GetAppendBuffer(1, 1, scratch, sizeof(scratch), &allocated);
    // The source lies inside the string being extended, so its bytes must survive while the
    // pending room is dropped and the copy is added.
    sink.Append(out.data(), 3);
    EXPECT_EQ(out, "xyz12xyz");
    // Flush drops room that was never appended.
    sink.GetAppendBuffer(8, 8, scratch, sizeof(scratch), &allocated);
    sink.Flush();
    EXPECT_EQ(out, "xyz12xyz");
    // This room is still pending when the block ends, so the check after the block sees the
    // destructor's work.
    sink.GetAppendBuffer(8, 8, scratch, sizeof(scratch), &allocated);
  }
  // And so does the sink's end.
  EXPECT_EQ(out, "xyz12xyz");
}

TEST(StringByteSinkTest, ManySmallWritesInPlace) {
  std::string out;
  std::string want;
  StringByteSink sink(&out);
  char scratch[8];
  for (int i = 0; i < 5000; ++i) {
    size_t allocated = 0;
    char* p = sink.GetAppendBuffer(3, 3, scratch, sizeof(scratch), &allocated);
    const char piece[3] = {static_cast<char>('a' + i % 26), ',', ' '};
    // Lengths cycle through 1, 2 and 3 while 3 bytes are requested, so up to 2 unused bytes must
    // vanish at each commit: the first three rounds add "a", "b," and "c, ".
    const size_t n = 1 + i % 3;
    std::memcpy(p, piece, n);
    sink.Append(p, n);
    want.append(piece, n);
  }
  EXPECT_EQ(out, want);
}

TEST(ByteSinkDeathTest, AppendBufferPreconditions) {
  NullByteSink sink;
  char scratch[4];
  size_t allocated;
  EXPECT_DEATH(sink.GetAppendBuffer(0, 0, scratch, 4, &allocated),
               "Check min_capacity >= 1 failed: ");
  EXPECT_DEATH(sink.GetAppendBuffer(5, 5, scratch, 4, &allocated),
               "Check scratch_capacity >= min_capacity failed: ");
}

TEST(ByteSinkTest, BaseExternalMemoryCopiesAndReleases) {
  std::string out;
  StringByteSink sink(&out);
  int released = 0;
  // The piece is copied and the releaser has run by the time the call returns, while the sink
  // still lives.
  sink.AppendExternalMemory(
      "ext", &released, [](void* arg) { ++*static_cast<int*>(arg); });
  EXPECT_EQ(out, "ext");
  EXPECT_EQ(released, 1);
  EXPECT_EQ(sink.GetTypeId(), TypeId());
}

TEST(ByteSourceTest, LimitAndCopy) {
  ArrayByteSource source("0123456789");
  LimitByteSource limited(&source, 4);
  EXPECT_EQ(limited.Available(), 4u);
  EXPECT_EQ(limited.Peek(), "0123");
  // Skipping through the limit also advances source: 1 + 3 bytes use up the limit of 4 and leave
  // source at "456789".
  limited.Skip(1);
  std::string out;
  StringByteSink sink(&out);
  limited.CopyTo(&sink, 3);
  EXPECT_EQ(out, "123");
  EXPECT_EQ(limited.Available(), 0u);
  EXPECT_EQ(source.Available(), 6u);
  EXPECT_EQ(source.Peek(), "456789");
}

TEST(ByteSourceTest, CopyToOverrunLogsAndCopiesWhatThereIs) {
  LogCapture log;
  ArrayByteSource source("abc");
  std::string out;
  StringByteSink sink(&out);
  source.CopyTo(&sink, 10);
  EXPECT_EQ(out, "abc");
  ASSERT_EQ(log.Messages(absl::LogSeverity::kError).size(), 1u);
  EXPECT_EQ(log.Messages(absl::LogSeverity::kError)[0], "ByteSource::CopyTo() overran input.");
}

}  // namespace
}  // namespace TOLVAx_strings
