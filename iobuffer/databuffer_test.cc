/*
 * Drives DataBuffer and its two kinds of position through appending, linking, sharing, cutting,
 * swapping and reading, and checks the block chain as well as the bytes. The helpers walk the
 * chain from first() or read it back through a fresh plain cursor, so a check neither moves a
 * position under test nor registers one. Whether memory was copied or linked is told by comparing
 * begin pointers, block counts and writable(). Borrowed bytes are often held in static strings,
 * because a linked block keeps pointing at them. Misuse is covered by death tests, overruns by the
 * errors they log.
 */
#include "iobuffer/databuffer.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/strings/cord.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "strings/bytes/byte_sink.h"
#include "strings/bytes/cord_byte_sink.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::ElementsAre;

std::vector<int64_t> Capacities(const DataBuffer& buf) {
  std::vector<int64_t> out;
  for (const DataBufferBlock* b = buf.first(); b != nullptr; b = b->next) {
    out.push_back(b->capacity());
  }
  return out;
}

// A failed read is reported but does not stop the test, so the caller then compares an empty
// string.
std::string Contents(const DataBuffer& buf) {
  DataPosition pos(&buf);
  std::string out;
  EXPECT_TRUE(pos.ReadToString(&out, pos.Available()));
  return out;
}

int BlockCount(const DataBuffer& buf) {
  int n = 0;
  for (const DataBufferBlock* b = buf.first(); b != nullptr; b = b->next) ++n;
  return n;
}

// The pattern repeats every 23 bytes, so a piece displaced by any distance that is not a multiple
// of 23, such as a 128-byte block, reads differently. The string is returned by value: passing
// data() of the temporary suits calls that copy, while linked memory needs a named string.
std::string Bytes(size_t n, char seed = 'a') {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
  return s;
}

// Counts the releases of external memory.
struct ReleaseCounter {
  int released = 0;
  // Static, because a release function is a plain void(*)(void*); the counter travels as the
  // release argument.
  static void Release(void* arg) { ++static_cast<ReleaseCounter*>(arg)->released; }
};

// A block size has to lie strictly between 0 and the maximum, otherwise the maximum replaces it:
// 0, -5 and 8192 all fall back. In the first case the maximum of 100 is raised to 128 before it
// serves as that fallback.
TEST(DataBufferTest, SizesOfConstruction) {
  struct Case {
    int max_block_size, prepend_space, block_size;
    int want_max, want_block;
  };
  for (const Case& c : std::vector<Case>{{100, 0, 0, 128, 128},
                                         {4096, 16, 8192, 4096, 4096},
                                         {4096, 16, 1024, 4096, 1024},
                                         {4096, 0, 4096, 4096, 4096},
                                         {4096, 0, -5, 4096, 4096}}) {
    DataBuffer buf(c.max_block_size, c.prepend_space, c.block_size);
    EXPECT_EQ(buf.max_block_size(), c.want_max) << c.max_block_size;
    EXPECT_EQ(buf.block_size(), c.want_block) << c.block_size;
  }
}

TEST(DataBufferTest, BlockSizeSetters) {
  DataBuffer buf(4096, 0, 1024);
  buf.set_block_size(4096);  // the current maximum: nothing changes
  EXPECT_EQ(buf.block_size(), 1024);
  // Lowering the maximum below the block size of 1024 pulls the block size down with it.
  buf.set_max_block_size(512);
  EXPECT_EQ(buf.max_block_size(), 512);
  EXPECT_EQ(buf.block_size(), 512);
  // A block size different from the maximum resets both values, so growth by doubling has no room
  // left.
  buf.set_block_size(300);
  EXPECT_EQ(buf.max_block_size(), 300);
  EXPECT_EQ(buf.block_size(), 300);
  // The floor of 128 applies to the setter as it does to the constructor.
  buf.set_max_block_size(1);
  EXPECT_EQ(buf.max_block_size(), 128);
}

// Capacity includes headroom, so the first block is 16 + 1024 = 1040. It takes 64 pieces, the 2048
// block 128 and the three 4096 blocks 256 each, 960 in all; the remaining 40 pieces need a further
// block, whose size is left unchecked.
TEST(DataBufferTest, SmallAppendsGrowBlocksByDoubling) {
  DataBuffer buf(4096, 16, 1024);
  const std::string piece = Bytes(16);
  std::string all;
  for (int i = 0; i < 1000; ++i) {
    buf.Append(piece.data(), piece.size());
    all += piece;
  }
  const std::vector<int64_t> caps = Capacities(buf);
  ASSERT_GE(caps.size(), 5u);
  EXPECT_THAT(std::vector<int64_t>(caps.begin(), caps.begin() + 5),
              ElementsAre(1040, 2048, 4096, 4096, 4096));
  EXPECT_EQ(buf.first()->headroom(), 16);
  EXPECT_EQ(buf.length(), 16000);
  EXPECT_EQ(buf.SlowLength(), 16000);
  EXPECT_EQ(Contents(buf), all);
}

TEST(DataBufferTest, AppendIntoHandedOutMemoryDoesNotCopy) {
  DataBuffer buf(4096, 0, 256);
  buf.Append("x", 1);
  char scratch[8];
  size_t allocated = 0;
  // The whole free space is offered, not the 100 bytes desired: 256 - 1 = 255.
  char* p = buf.GetAppendBuffer(4, 100, scratch, sizeof(scratch), &allocated);
  ASSERT_NE(p, scratch);
  EXPECT_EQ(allocated, 255u);
  std::memcpy(p, "abcd", 4);
  // Handed-out memory does not count towards length() until Append is called with the same
  // pointer.
  EXPECT_EQ(buf.length(), 1);
  buf.Append(p, 4);
  EXPECT_EQ(Contents(buf), "xabcd");
  EXPECT_EQ(BlockCount(buf), 1);
  // More than the largest block can give: the caller's scratch.
  EXPECT_EQ(buf.GetAppendBuffer(5000, 5000, nullptr, 6000, &allocated), nullptr);
  // The minimum of 5000 exceeds the 4096 maximum, so the scratch pointer comes back as given
  // together with its capacity. Null is enough here since nothing is written through it.
  EXPECT_EQ(allocated, 6000u);
}

// The two checks are separate: a minimum of 0 fails even though the scratch could hold it, and a
// minimum of 8 fails against a scratch of 4.
TEST(DataBufferDeathTest, GetAppendBufferChecksItsArguments) {
  DataBuffer buf(4096, 0, 256);
  char scratch[4];
  size_t allocated;
  EXPECT_DEATH(buf.GetAppendBuffer(0, 0, scratch, 4, &allocated), "min_capacity >= 1u");
  EXPECT_DEATH(buf.GetAppendBuffer(8, 8, scratch, 4, &allocated),
               "scratch_capacity >= min_capacity");
}

// Each death statement runs in a child process, so buf still holds "abc" for the next one. The
// expected texts are regular expressions, hence the escaped parentheses.
TEST(DataBufferDeathTest, MisuseThatWouldCorruptTheChainEndsTheProcess) {
  DataBuffer buf(4096, 0, 256);
  buf.Append("abc", 3);
  EXPECT_DEATH(buf.AppendBuffer(&buf), "src != this");
  EXPECT_DEATH(buf.AppendBufferN(&buf, 1), "src != this");
  DataPosition pos(&buf);
  EXPECT_DEATH(pos.Skip(4), "Available");
  DataBuffer other(4096, 0, 256);
  other.Append("xyz", 3);
  DataPosition foreign(&other);
  EXPECT_DEATH(buf.RemoveBefore(foreign), "pos.buffer\\(\\) == this");
  EXPECT_DEATH(DataBuffer(4096, -1, 0), "prepend_space");
}

TEST(DataBufferTest, AppendNReservesAtTheEnd) {
  DataBuffer buf(1024, 8, 256);
  char* p = buf.AppendN(0);
  ASSERT_NE(p, nullptr);  // the first block is made even for nothing
  EXPECT_EQ(BlockCount(buf), 1);
  // The ten bytes count in length() at once, before they hold anything, so they have to be filled
  // before the buffer is read.
  p = buf.AppendN(10);
  std::memcpy(p, "0123456789", 10);
  // Larger than a block: one block of exactly that size.
  p = buf.AppendN(5000);
  std::memset(p, 'z', 5000);
  // The block exceeds the maximum of 1024 and has no room for prepend_space, which is given to the
  // first block alone.
  EXPECT_EQ(buf.last()->capacity(), 5000);
  EXPECT_EQ(buf.length(), 5010);
  EXPECT_EQ(Contents(buf), "0123456789" + std::string(5000, 'z'));
}

TEST(DataBufferTest, RawBlocksAboveSixtyFourBytesAreLinked) {
  // Declared ahead of both buffers, so it is destroyed after them; the linked block points into it
  // until then.
  const std::string raw = Bytes(65);
  DataBuffer copied(4096, 0, 0);
  copied.AppendRawBlock(raw.data(), 64);
  EXPECT_NE(copied.last()->begin, raw.data());
  EXPECT_TRUE(copied.last()->writable());

  DataBuffer linked(4096, 0, 0);
  linked.AppendRawBlock(raw.data(), 65);
  EXPECT_EQ(linked.last()->begin, raw.data());
  EXPECT_EQ(linked.last()->release, &DataBufferBlock::ReleaseRaw);
  // Nothing shares this block. It is unwritable because its release function is neither null nor
  // ReleaseMemory.
  EXPECT_FALSE(linked.last()->writable());
  // Appending after borrowed memory starts a block of its own.
  linked.Append("!", 1);
  EXPECT_EQ(BlockCount(linked), 2);
  EXPECT_EQ(Contents(linked), raw + "!");
}

TEST(DataBufferTest, ExternalMemoryIsReleasedByTheLastHolder) {
  // Lives outside the inner scope because the sharer's destructor still calls Release on it.
  ReleaseCounter counter;
  {
    DataBuffer buf(4096, 0, 0);
    buf.AppendExternalMemory("", &counter, &ReleaseCounter::Release);
    EXPECT_EQ(counter.released, 1);  // empty: released at once
    EXPECT_EQ(buf.first(), nullptr);
    // Without a last block there is no free space, which leaves just the plus one.
    EXPECT_EQ(buf.MinAppendExternalMemoryLength(), 1u);

    static const std::string kBig = Bytes(2000);
    buf.AppendExternalMemory(kBig, &counter, &ReleaseCounter::Release);
    DataBuffer sharer(4096, 0, 0);
    DataPosition from(&buf);
    // The piece is the whole 2000-byte block, well above the sharing threshold, so the sharer gets
    // an alias of kBig instead of a copy.
    sharer.CopyFrom(&from, 2000);
    EXPECT_EQ(sharer.first()->begin, kBig.data());
    buf.Clear();
    EXPECT_EQ(counter.released, 1);  // the sharer still holds it
    EXPECT_EQ(Contents(sharer), kBig);
  }
  EXPECT_EQ(counter.released, 2);
}

TEST(DataBufferTest, MinAppendExternalMemoryLengthIsFreeSpacePlusOne) {
  DataBuffer buf(4096, 0, 256);
  buf.Append("abc", 3);
  // 256 - 3 leaves 253 free bytes; external memory that would fit there is too short to be worth a
  // block of its own, so the minimum is 254.
  EXPECT_EQ(buf.MinAppendExternalMemoryLength(), 254u);
}

// The two sizes straddle dst's free space. 999 bytes fill it exactly and the chain stays one
// block; with 1000, src's own block becomes dst's last. In both cases src ends empty and its
// tracker stays with src at offset 0 instead of following the bytes.
TEST(DataBufferTest, AppendBufferCopiesSmallAndLinksLarge) {
  for (int64_t n : {999, 1000}) {
    DataBuffer dst(8192, 0, 4096);
    dst.Append(Bytes(4096 - 999).data(), 4096 - 999);  // 999 writable bytes left
    DataBuffer src(8192, 0, 2048);
    const std::string moved = Bytes(n, 'A');
    src.Append(moved.data(), moved.size());
    TrackingDataPosition tracker(&src);
    tracker.Skip(10);
    // Taken before the move, since src has no blocks afterwards. It is compared but never
    // dereferenced: after the copying case the record no longer belongs to a chain.
    const DataBufferBlock* src_first = src.first();

    dst.AppendBuffer(&src);
    EXPECT_EQ(src.length(), 0) << n;
    EXPECT_EQ(src.first(), nullptr) << n;
    EXPECT_EQ(tracker.offset(), 0) << n;
    EXPECT_EQ(tracker.block(), nullptr) << n;
    EXPECT_EQ(dst.length(), 4096 - 999 + n);
    EXPECT_EQ(Contents(dst), Bytes(4096 - 999) + moved);
    if (n == 999) {
      EXPECT_EQ(BlockCount(dst), 1);
    } else {
      EXPECT_EQ(dst.last(), src_first);
    }
  }
}

// The cut falls inside a block, at 2 * 1024 + 52 = 2100, so that block's bytes have to be divided
// between the buffers. Positions remain with src: the one at 500 loses its byte and drops to 0,
// the one at 2500 keeps its byte at 2500 - 2100 = 400.
TEST(DataBufferTest, AppendBufferNMovesAPrefix) {
  DataBuffer src(1024, 0, 1024);
  const std::string all = Bytes(3000);
  for (size_t i = 0; i < all.size(); i += 100) src.Append(all.data() + i, 100);
  TrackingDataPosition early(&src);
  early.Skip(500);
  TrackingDataPosition late(&src);
  late.Skip(2500);

  DataBuffer dst(1024, 0, 1024);
  dst.AppendBufferN(&src, 2100);
  EXPECT_EQ(Contents(dst), all.substr(0, 2100));
  EXPECT_EQ(Contents(src), all.substr(2100));
  EXPECT_EQ(src.length(), 900);
  EXPECT_EQ(early.offset(), 0);
  EXPECT_EQ(late.offset(), 400);
  std::string rest;
  ASSERT_TRUE(late.ReadToString(&rest, late.Available()));
  EXPECT_EQ(rest, all.substr(2500));
}

TEST(DataBufferTest, LargeCopyFromSharesAFullBlock) {
  DataBuffer src(2048, 0, 2048);
  const std::string bytes = Bytes(2000);  // 2000 of 2048: above three quarters
  src.Append(bytes.data(), bytes.size());
  DataBuffer dst(4096, 0, 4096);
  DataPosition from(&src);
  dst.CopyFrom(&from, 2000);
  EXPECT_EQ(from.offset(), 2000);
  EXPECT_EQ(dst.first()->begin, src.first()->begin);
  EXPECT_FALSE(dst.last()->writable());
  // Sharing installs the count on the source as well, so neither holder may write into the block
  // any more.
  EXPECT_FALSE(src.first()->writable());
  dst.Append("x", 1);
  EXPECT_EQ(BlockCount(dst), 2);
  EXPECT_EQ(Contents(dst), bytes + "x");
}

TEST(DataBufferTest, CopyFromBelowThresholdCopies) {
  // 2000 of 2048 bytes is about 98 percent, enough for the usual 75 but short of 100, so the same
  // copy as in the sharing test now duplicates the bytes.
  absl::SetFlag(&FLAGS_databuffer_copy_threshold_percent, 100);
  DataBuffer src(2048, 0, 2048);
  src.Append(Bytes(2000).data(), 2000);
  DataBuffer dst(4096, 0, 4096);
  DataPosition from(&src);
  dst.CopyFrom(&from, 2000);
  // The flag holds for the whole process; without this the tests that expect sharing would see
  // copies.
  absl::SetFlag(&FLAGS_databuffer_copy_threshold_percent, 75);
  EXPECT_NE(dst.first()->begin, src.first()->begin);
  EXPECT_TRUE(src.first()->writable());
}

// writable() asks whether a count was ever installed, not how many holders remain. The append
// therefore opens a second block although 48 bytes of the first are free.
TEST(DataBufferTest, SharedBlockStaysUnwritableAfterTheSharerGoes) {
  DataBuffer src(2048, 0, 2048);
  src.Append(Bytes(2000).data(), 2000);
  {
    DataBuffer sharer(4096, 0, 4096);
    DataPosition from(&src);
    sharer.CopyFrom(&from, 2000);
  }
  EXPECT_FALSE(src.first()->writable());
  src.Append("y", 1);
  EXPECT_EQ(BlockCount(src), 2);
  EXPECT_EQ(Contents(src), Bytes(2000) + "y");
}

TEST(DataBufferTest, CopyFromOverrunLogsAndCountsOnlyWhatWasThere) {
  // 500 would fit in a 4096-byte block and 5000 would not; both requests must stop at the 300
  // bytes present and log the error once.
  for (int64_t asked : {500, 5000}) {
    DataBuffer src(4096, 0, 4096);
    src.Append(Bytes(300).data(), 300);
    DataBuffer dst(4096, 0, 4096);
    DataPosition from(&src);
    // Has to exist before the copy so that the error is captured.
    LogCapture log;
    dst.CopyFrom(&from, asked);
    EXPECT_EQ(dst.length(), 300);
    EXPECT_EQ(from.offset(), 300);
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre("DataBuffer::CopyFrom() overran input"));
  }
}

TEST(DataBufferTest, CopyBufferLeavesTheSourceAlone) {
  DataBuffer src(128, 0, 128);
  const std::string bytes = Bytes(1000);
  src.Append(bytes.data(), bytes.size());
  DataBuffer dst(4096, 0, 0);
  dst.CopyBuffer(&src);
  EXPECT_EQ(Contents(dst), bytes);
  EXPECT_EQ(Contents(src), bytes);
  // The last block holds 1000 - 7 * 128 = 104 of 128 bytes, about 81 percent, which CopyFrom would
  // be entitled to share. Staying writable shows that the bytes were copied.
  EXPECT_TRUE(src.last()->writable());
}

// Follows the byte at offset 2, the first 'l'. Two prepended bytes use half of the headroom of 4
// and move it to 4; ten more do not fit in the remaining 2 and move it to 14.
TEST(DataBufferTest, TrackingPositionFollowsItsByte) {
  DataBuffer buf(4096, 4, 128);
  TrackingDataPosition pos(&buf);
  // An empty buffer has no block to point at; the position is registered all the same, and the
  // first append gives it one.
  EXPECT_EQ(pos.block(), nullptr);
  buf.Append("hello", 5);
  EXPECT_EQ(pos.block(), buf.first());
  EXPECT_EQ(pos.PeekFast(), "hello");

  pos.Skip(2);
  buf.Prepend("ab", 2);  // into the headroom
  EXPECT_EQ(pos.offset(), 4);
  EXPECT_EQ(pos.PeekFast().substr(0, 3), "llo");
  buf.Prepend("0123456789", 10);  // beyond the headroom: a new first block
  EXPECT_EQ(pos.offset(), 14);
  EXPECT_EQ(Contents(buf), "0123456789abhello");
  std::string rest;
  // Reading through a plain copy leaves the tracked position at 14 for the cut below.
  DataPosition copy(pos);
  ASSERT_TRUE(copy.ReadToString(&rest, copy.Available()));
  EXPECT_EQ(rest, "llo");

  buf.RemoveLast(4);  // cuts the tracked byte
  // The length drops from 17 to 13, below the tracked offset of 14, so the position is pulled back
  // to the end.
  EXPECT_EQ(pos.offset(), buf.length());
  EXPECT_EQ(pos.block(), buf.last());
  EXPECT_EQ(pos.ptr(), buf.last()->end);
  EXPECT_EQ(Contents(buf), "0123456789abh");
}

// Offset 0 of an empty buffer is both start and end. A prepend treats it as the end, so the
// position lands behind the new bytes, whereas an append leaves it in front of them.
TEST(DataBufferTest, PrependIntoEmptyBufferKeepsPositionsAtTheEnd) {
  DataBuffer buf(4096, 0, 128);
  TrackingDataPosition pos(&buf);
  buf.Prepend("xyz", 3);
  EXPECT_EQ(pos.offset(), 3);
  EXPECT_EQ(pos.Available(), 0u);
  EXPECT_EQ(Contents(buf), "xyz");
  // The rest of a block_size + prepend_space block stays headroom.
  EXPECT_EQ(buf.first()->capacity(), 128);
  // The three bytes sit at the very end of the block, which lets the next prepend use the 125
  // bytes before them.
  EXPECT_EQ(buf.first()->headroom(), 125);
  buf.Prepend("w", 1);
  EXPECT_EQ(BlockCount(buf), 1);
  EXPECT_EQ(Contents(buf), "wxyz");
}

TEST(DataBufferTest, RemoveBeforeInsideTheOnlyBlock) {
  DataBuffer buf(4096, 0, 256);
  buf.Append("abcdef", 6);
  DataPosition pos(&buf);
  pos.Skip(2);
  buf.RemoveBefore(pos);
  EXPECT_EQ(BlockCount(buf), 1);
  EXPECT_EQ(Contents(buf), "cdef");

  // A new cursor is needed: pos is not tracked and still says offset 2, while its byte 'c' is now
  // at 0.
  DataPosition end(&buf);
  end.Skip(4);
  // Cutting up to the end frees the last block too, instead of leaving an empty one in the chain.
  buf.RemoveBefore(end);
  EXPECT_EQ(buf.first(), nullptr);
  EXPECT_EQ(buf.last(), nullptr);
  EXPECT_EQ(buf.length(), 0);
}

// With 128-byte blocks the cut at 200 lies 72 bytes into the second block, so that one is
// shortened and those after it are freed. The tracker at 350 falls back to 200 while the one at 10
// is untouched.
TEST(DataBufferTest, RemoveAfterAcrossBlocks) {
  DataBuffer buf(128, 0, 128);
  const std::string bytes = Bytes(400);
  buf.Append(bytes.data(), bytes.size());
  TrackingDataPosition tail(&buf);
  tail.Skip(350);
  TrackingDataPosition head(&buf);
  head.Skip(10);
  DataPosition cut(&buf);
  cut.Skip(200);
  buf.RemoveAfter(cut);
  EXPECT_EQ(buf.length(), 200);
  EXPECT_EQ(Contents(buf), bytes.substr(0, 200));
  EXPECT_EQ(tail.offset(), 200);
  EXPECT_EQ(tail.Available(), 0u);
  EXPECT_EQ(head.offset(), 10);
  buf.RemoveLast(200);
  EXPECT_EQ(buf.length(), 0);
  EXPECT_EQ(head.offset(), 0);
  // After a cut to nothing the buffer must accept appends again, and thus hold no stale pointer to
  // a freed last block.
  buf.Append("new", 3);
  EXPECT_EQ(Contents(buf), "new");
}

TEST(DataBufferTest, ClearAndSwapMovePositions) {
  DataBuffer a(4096, 0, 128);
  DataBuffer b(4096, 0, 256);
  a.Append("aaaa", 4);
  b.Append("bbbbbbbb", 8);
  TrackingDataPosition pa(&a);
  pa.Skip(1);
  a.Swap(&b);
  // The position goes with its bytes, so it now belongs to the other buffer, and the block sizes
  // change sides as well.
  EXPECT_EQ(pa.buffer(), &b);
  EXPECT_EQ(pa.Available(), 3u);
  EXPECT_EQ(a.block_size(), 256);
  EXPECT_EQ(Contents(a), "bbbbbbbb");
  b.Clear();
  EXPECT_EQ(pa.offset(), 0);
  EXPECT_EQ(pa.block(), nullptr);
  // Clear resets the position but keeps it registered; destroying the buffer is what detaches it.
  EXPECT_EQ(pa.buffer(), &b);
  // Swapping a buffer with itself must not lose its chain.
  a.Swap(&a);
  EXPECT_EQ(Contents(a), "bbbbbbbb");
}

TEST(DataBufferTest, DestroyedBufferDetachesPositions) {
  // Outlives the buffer, whose destructor has to detach it; otherwise its own destructor would
  // unregister from a dead object.
  TrackingDataPosition pos;
  {
    DataBuffer buf(4096, 0, 0);
    buf.Append("abc", 3);
    pos.Set(DataPosition(&buf));
    EXPECT_TRUE(buf.HasTrackingPositions());
  }
  EXPECT_EQ(pos.buffer(), nullptr);
  EXPECT_EQ(pos.Available(), 0u);
}

// Clearing the first of two registered positions must keep the other in the ring, and clearing the
// second must leave the ring empty.
TEST(DataBufferTest, TrackingPositionClearUnregisters) {
  DataBuffer buf(4096, 0, 0);
  TrackingDataPosition a(&buf);
  TrackingDataPosition b(&buf);
  a.Clear();
  EXPECT_EQ(a.buffer(), nullptr);
  EXPECT_TRUE(buf.HasTrackingPositions());
  b.Clear();
  EXPECT_FALSE(buf.HasTrackingPositions());
  // The first append to an empty buffer gives its registered positions a block, so a leftover
  // entry would show here.
  buf.Append("x", 1);  // no stale ring entry is touched
  EXPECT_EQ(a.block(), nullptr);
}

TEST(DataBufferTest, TrackingPositionSwapFollowsBuffers) {
  DataBuffer a(4096, 0, 0), b(4096, 0, 0);
  a.Append("aa", 2);
  b.Append("bbb", 3);
  TrackingDataPosition pa(&a), pb(&b);
  pa.Swap(&pb);
  EXPECT_EQ(pa.buffer(), &b);
  EXPECT_EQ(pb.buffer(), &a);
  // Shows that the registrations moved along with the fields. Had they stayed, Clear would reset
  // pb and leave pa pointing at a freed block.
  b.Clear();
  EXPECT_EQ(pa.block(), nullptr);
  EXPECT_NE(pb.block(), nullptr);
}

// Each byte carries 7 bits, lowest first: AC 02 is 44 + 2 * 128 = 300. A fifth byte may add just 4
// bits to a 32-bit value, so 0F gives the maximum and 10 overflows. Input that ends inside the
// varint and a sixth byte are refused too.
TEST(DataBufferTest, VarintReadsAcrossBlocks) {
  struct Case {
    std::string bytes;
    int used;
    uint32_t value;
  };
  for (const Case& c : std::vector<Case>{{"\x01", 1, 1},
                                         {"\xAC\x02", 2, 300},
                                         {"\xFF\xFF\xFF\xFF\x0F", 5, 4294967295u},
                                         {"\xFF\xFF\xFF\xFF\x10", 0, 0},
                                         {"\x80", 0, 0},
                                         {"\xFF\xFF\xFF\xFF\xFF\x01", 0, 0}}) {
    // One byte per block, so that reads span blocks.
    DataBuffer buf(4096, 0, 0);
    // Sized in advance, because growing the vector could move the strings while blocks already
    // point at their bytes.
    std::vector<std::string> keep(c.bytes.size());
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      keep[i] = c.bytes.substr(i, 1);
      buf.AppendExternalMemory(keep[i], nullptr, &DataBufferBlock::ReleaseRaw);
    }
    DataPosition pos(&buf);
    // Any value that a failed read must leave alone; the checks below look for the same 7.
    uint32_t value = 7;
    EXPECT_EQ(pos.ReadVarint32Helper(&value), c.used) << c.bytes.size();
    if (c.used > 0) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(pos.offset(), c.used);
    } else {
      EXPECT_EQ(value, 7u);
      EXPECT_EQ(pos.offset(), 0);
    }
  }
}

TEST(DataBufferTest, Varint64Reads) {
  DataBuffer buf(4096, 0, 0);
  // Nine bytes supply 63 bits and the tenth adds the top one, the longest valid encoding.
  const std::string max64 = "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01";
  buf.Append(max64.data(), max64.size());
  buf.Append("\x80", 1);
  DataPosition pos(&buf);
  uint64_t v = 0;
  EXPECT_EQ(pos.ReadVarint64Helper(&v), 10);
  EXPECT_EQ(v, ~uint64_t{0});
  EXPECT_EQ(pos.ReadVarint64Helper(&v), 0);  // a lone continuation byte
  EXPECT_EQ(pos.offset(), 10);
}

TEST(DataBufferTest, ReadBoundsChangeNothing) {
  DataBuffer buf(4096, 0, 0);
  buf.Append("abcd", 4);
  DataPosition pos(&buf);
  std::string out = "keep";
  EXPECT_FALSE(pos.ReadToString(&out, 5));
  EXPECT_FALSE(pos.ReadToString(&out, -1));
  EXPECT_EQ(out, "keep");
  EXPECT_EQ(pos.offset(), 0);
  // Zeroed and longer than the data, so the four bytes copied below end in a terminator for the
  // string comparison.
  char dst[8] = {};
  EXPECT_FALSE(pos.ReadToBuffer(dst, 5));
  EXPECT_TRUE(pos.ReadToBuffer(dst, 4));
  EXPECT_STREQ(dst, "abcd");
  std::string scratch;
  // The position is at the end, so even a single byte is refused.
  EXPECT_EQ(pos.PeekFallback(1, nullptr, &scratch), nullptr);
}

// The empty block made by AppendN(0) must be stepped over without changing offset(), which counts
// bytes and not blocks.
TEST(DataBufferTest, PeekSkipsEmptyBlocks) {
  DataBuffer buf(4096, 0, 0);
  buf.AppendN(0);
  // Zero bytes are below the linking limit, so no block is left pointing into the temporary
  // string.
  buf.AppendRawBlock(Bytes(100).data(), 0);
  static const std::string kRaw = Bytes(100);
  buf.AppendRawBlock(kRaw.data(), kRaw.size());
  DataPosition pos(&buf);
  EXPECT_EQ(pos.PeekFast().data(), kRaw.data());
  EXPECT_EQ(pos.PeekFast().size(), 100u);
  EXPECT_EQ(pos.offset(), 0);
  pos.Skip(100);
  EXPECT_TRUE(pos.PeekFast().empty());
}

// The refused block is borrowed, not shared: its release function alone makes it unwritable.
TEST(DataBufferTest, MutablePeekRefusesSharedBlocks) {
  DataBuffer buf(4096, 0, 0);
  buf.Append("abc", 3);
  TrackingDataPosition pos(&buf);
  EXPECT_EQ(pos.MutablePeek().second, 3);
  static const std::string kRaw = Bytes(100);
  DataBuffer raw(4096, 0, 0);
  raw.AppendRawBlock(kRaw.data(), kRaw.size());
  TrackingDataPosition raw_pos(&raw);
  EXPECT_EQ(raw_pos.MutablePeek().first, nullptr);
}

TEST(DataBufferTest, CopyToCordSharesLargePieces) {
  DataBuffer buf(4096, 0, 4096);
  const std::string big = Bytes(4000);
  buf.Append(big.data(), big.size());
  absl::Cord cord;
  {
    TOLVAx_CordByteSink sink(&cord);
    DataPosition pos(&buf);
    pos.CopyTo(&sink, pos.Available());
  }
  EXPECT_EQ(std::string(cord), big);
  // 4000 of 4096 bytes pass the threshold, so the cord holds an alias and the block has become
  // shared. The four-byte piece further down is copied, which leaves its block writable.
  EXPECT_FALSE(buf.first()->writable());
  buf.Clear();  // the cord keeps the memory alive
  EXPECT_EQ(std::string(cord), big);

  DataBuffer small(4096, 0, 4096);
  small.Append("tiny", 4);
  absl::Cord small_cord;
  TOLVAx_CordByteSink small_sink(&small_cord);
  DataPosition small_pos(&small);
  small_pos.CopyTo(&small_sink, 4);
  EXPECT_EQ(std::string(small_cord), "tiny");
  EXPECT_TRUE(small.first()->writable());
}

// The wording of the error tells which path ran: the string sink goes through the base class's
// copy, the cord sink through the position's own. Both deliver the 3500 bytes present.
TEST(DataBufferTest, CopyToOverrunLogs) {
  DataBuffer buf(4096, 0, 4096);
  buf.Append(Bytes(3500).data(), 3500);
  std::string out;
  TOLVAx_strings::StringByteSink sink(&out);
  DataPosition pos(&buf);
  LogCapture log;
  // A string sink takes no external memory: the source's plain copy runs.
  pos.CopyTo(&sink, 4000);
  EXPECT_EQ(out.size(), 3500u);
  absl::Cord cord;
  TOLVAx_CordByteSink cord_sink(&cord);
  DataPosition again(&buf);
  again.CopyTo(&cord_sink, 4000);
  EXPECT_EQ(cord.size(), 3500u);
  EXPECT_EQ(again.offset(), 3500);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("ByteSource::CopyTo() overran input.",
                          "DataPosition::CopyTo() overran input"));
}

TEST(DataBufferTest, DebugStrings) {
  DataBuffer buf(4096, 16, 1024);
  EXPECT_EQ(buf.DebugString(), "");
  DataPosition empty(&buf);
  EXPECT_EQ(empty.DebugString(), "Empty!");
  buf.Append("abc", 3);
  // The real length is the capacity, headroom included: 16 + 1024 = 1040.
  EXPECT_EQ(buf.DebugString(), "DataBuffer blocks:\n  [Length: 3 Real length: 1040]\n");
}

// The 700 bytes span six blocks in a and one in b, so the comparison has to advance through the
// chains independently.
TEST(DataBufferTest, EqualsComparesBytesNotBlocks) {
  const std::string bytes = Bytes(700);
  DataBuffer a(128, 0, 128), b(4096, 0, 4096);
  a.Append(bytes.data(), bytes.size());
  for (size_t i = 0; i < bytes.size(); i += 7) b.Append(bytes.data() + i, 7);
  EXPECT_TRUE(a.Equals(b));
  EXPECT_TRUE(b.Equals(a));
  b.RemoveLast(1);
  // Restores the length with a last byte that Bytes() never produces, so the contents alone
  // differ; the append after it makes the lengths differ.
  b.Append("?", 1);
  EXPECT_FALSE(a.Equals(b));
  b.Append("x", 1);
  EXPECT_FALSE(a.Equals(b));
}

// The first 128-byte block takes "abcd" and 124 bytes of the long piece; the other 76 go into a
// growth block of 256. SlowDiff thus has to sum across a block boundary, 128 + 76 = 204.
TEST(DataBufferTest, AppendPiecesAndSpaceUsed) {
  DataBuffer buf(4096, 0, 128);
  buf.AppendPieces({"ab", "", "cd", Bytes(200)});
  EXPECT_EQ(buf.length(), 204);
  EXPECT_EQ(Contents(buf), "abcd" + Bytes(200));
  EXPECT_GE(buf.SpaceUsed(), static_cast<int64_t>(sizeof(DataBuffer)) + 128 + 256);
  EXPECT_EQ(DataBuffer::SlowDiff(buf.first(), buf.first()->begin, buf.last(), buf.last()->end),
            204);
}

}  // namespace
