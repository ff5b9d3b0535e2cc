/*
 * Runs messages and raw bytes through the protobuf streams over buffers with chosen block layouts,
 * and compares bytes, positions and counts. AppendSplit decides the layout: one large piece keeps
 * a message contiguous, while small pieces force parsing through the input stream. Stream tests
 * then follow the lending protocol of Next and BackUp, checking ByteCount while a stream lives and
 * the position after its destructor has settled the last chunk. Sizes of 511 and 512 sit on either
 * side of the limit between copying and sharing cords.
 */
#include "iobuffer/message_stream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "absl/strings/cord.h"
#include "gtest/gtest.h"
#include "iobuffer/message_stream_test.pb.h"
#include "strings/bytes/byte_sink.h"

namespace proto2 {
namespace bridge {
namespace {

using iobuffer_test::StreamRecord;

// With a first other than 'a' the pattern runs past 'z', for example 'k' + 16 is '{'. The tests
// need distinguishable bytes, not letters.
std::string Letters(size_t n, char first = 'a') {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i % 26);
  return s;
}

StreamRecord Record(int chunks, size_t chunk_size) {
  StreamRecord r;
  r.set_name("record");
  r.set_count(-7);
  // Each chunk starts one letter later than the one before, so chunks that change places are
  // noticed.
  for (int i = 0; i < chunks; ++i) r.add_chunks(Letters(chunk_size, static_cast<char>('a' + i)));
  return r;
}

// Appends `bytes` to `buf` in pieces of at most `piece` bytes, each in a
// block of its own (raw blocks above 64 bytes are linked, not merged).
void AppendSplit(DataBuffer* buf, const std::string& bytes, size_t piece,
                 std::vector<std::string>* keep) {
  for (size_t at = 0; at < bytes.size(); at += piece) {
    // The linked blocks point into these strings, so keep must outlive the use of the buffer.
    // Growing the vector moves the strings, but those long enough to be linked keep their heap
    // storage. A shorter tail is copied: 200 bytes in pieces of 70 link 70 and 70 and copy 60.
    keep->push_back(bytes.substr(at, piece));
    buf->AppendRawBlock(keep->back().data(), static_cast<int64_t>(keep->back().size()));
  }
}

int BlockCount(const DataBuffer& buf) {
  int n = 0;
  for (const DataBufferBlock* b = buf.first(); b != nullptr; b = b->next) ++n;
  return n;
}

TEST(ParseFromIOBufferTest, OneBlockIsParsedInPlaceAndConsumed) {
  IOBuffer buf(4096, 0, 4096);
  const StreamRecord want = Record(2, 100);
  buf.Append("junk", 4);
  // Consumed bytes in front make the parse start at offset 4, not at the start of the block.
  buf.Consume(4);
  const std::string wire = want.SerializeAsString();
  buf.Append(wire.data(), wire.size());
  // Guards the premise: with more blocks the parse would go through the stream and the in-place
  // path would not be tested.
  ASSERT_EQ(BlockCount(buf), 1);

  StreamRecord got;
  ASSERT_TRUE(ParseFromIOBuffer(&buf, &got));
  EXPECT_EQ(got.SerializeAsString(), wire);
  EXPECT_EQ(buf.readable(), 0);
  // Parsing cuts the consumed "junk" along with the message.
  EXPECT_EQ(buf.length(), 0);
}

// Every parse form over bytes in one block and over many blocks; the
// position ends at the end of the buffer either way.
TEST(ParseFromDataBufferTest, FormsAgreeOverOneAndManyBlocks) {
  StreamRecord unnamed_record = Record(3, 90);
  // The strict forms below reject a record without its name, which makes it the incomplete case.
  unnamed_record.clear_name();
  const StreamRecord* const unnamed = &unnamed_record;

  struct Case {
    const char* what;
    bool (*parse)(DataPositionBase*, google::protobuf::MessageLite*);
    bool complete_ok;
    bool incomplete_ok;
  };
  const Case cases[] = {
      {"parse", &ParseFromDataBuffer, true, false},
      {"partial", &ParsePartialFromDataBuffer, true, true},
      {"aliasing", &ParseFromDataBufferWithAliasing, true, false},
      {"merge", &MergeFromDataBuffer, true, false},
  };
  for (const Case& c : cases) {
    // The first size exceeds the whole message and gives it one block. The second stays above 64
    // so that full pieces are linked; over 270 bytes of chunks make at least four.
    for (size_t piece : {size_t{100000}, size_t{70}}) {
      for (const StreamRecord* msg : {static_cast<const StreamRecord*>(nullptr), unnamed}) {
        SCOPED_TRACE(std::string(c.what) + " piece " + std::to_string(piece) +
                     (msg ? " incomplete" : " complete"));
        const StreamRecord complete = Record(3, 90);
        // The partial form writes a record with its name missing without complaint. A null msg
        // stands for the complete record.
        const std::string wire = (msg ? *msg : complete).SerializePartialAsString();
        DataBuffer buf(128, 0, 128);
        std::vector<std::string> keep;
        buf.Append("xyz", 3);
        AppendSplit(&buf, wire, piece, &keep);
        DataPosition pos(&buf);
        // Starting at 3 tells the two measures apart: offset counts from the start of the buffer,
        // Available from the position.
        pos.Skip(3);
        StreamRecord got;
        const bool ok = c.parse(&pos, &got);
        EXPECT_EQ(ok, msg ? c.incomplete_ok : c.complete_ok);
        if (ok) {
          EXPECT_EQ(got.SerializePartialAsString(), wire);
        }
        // Holds for rejected records as well, because a missing field is found after the bytes
        // have been read.
        EXPECT_EQ(pos.offset(), buf.length());
        EXPECT_EQ(pos.Available(), 0u);
      }
    }
  }
}

TEST(ParseFromDataBufferTest, MergeKeepsFieldsAndParseClearsThem) {
  const std::string wire = Record(1, 80).SerializeAsString();
  DataBuffer buf(128, 0, 128);
  std::vector<std::string> keep;
  AppendSplit(&buf, wire, 70, &keep);
  for (bool merge : {false, true}) {
    StreamRecord got;
    got.add_chunks("earlier");
    // A new position over the same buffer can read the message again, as parsing through a
    // position leaves the buffer's bytes in place.
    DataPosition pos(&buf);
    ASSERT_TRUE(merge ? MergeFromDataBuffer(&pos, &got) : ParseFromDataBuffer(&pos, &got));
    // Merging gives "earlier" and then the parsed chunk, 2 in all; parsing clears the message
    // first and leaves 1.
    EXPECT_EQ(got.chunks_size(), merge ? 2 : 1);
    EXPECT_EQ(got.chunks(0), merge ? "earlier" : Letters(80));
  }
}

TEST(ParseFromDataBufferTest, TruncatedBytesFail) {
  std::string wire = Record(2, 90).SerializeAsString();
  wire.resize(wire.size() - 5);
  for (size_t piece : {size_t{100000}, size_t{70}}) {
    DataBuffer buf(128, 0, 128);
    std::vector<std::string> keep;
    AppendSplit(&buf, wire, piece, &keep);
    DataPosition pos(&buf);
    StreamRecord got;
    // The partial form ignores missing required fields, so the failure can come just from the lost
    // five bytes, with one block and with several.
    EXPECT_FALSE(ParsePartialFromDataBuffer(&pos, &got)) << piece;
  }
}

TEST(OutputToIOBufferTest, RoundTripsThroughSmallBlocks) {
  IOBuffer buf(128, 0, 128);
  buf.Append("head", 4);
  const StreamRecord want = Record(4, 200);
  OutputToIOBuffer(&buf, want);
  const std::string wire = want.SerializeAsString();
  EXPECT_EQ(buf.ToString(), "head" + wire);
  // More than 800 bytes of chunks cannot fit in two blocks of 128, so the message is read back
  // through the stream.
  EXPECT_GT(BlockCount(buf), 2);

  buf.Consume(4);
  StreamRecord got;
  ASSERT_TRUE(ParseFromIOBuffer(&buf, &got));
  EXPECT_EQ(got.SerializeAsString(), wire);
  EXPECT_EQ(buf.readable(), 0);
}

TEST(OutputToIOBufferTest, PartialFormWritesIncompleteMessages) {
  StreamRecord unnamed;
  unnamed.set_count(3);
  IOBuffer partial(128, 0, 128);
  OutputPartialToIOBuffer(&partial, unnamed);
  EXPECT_EQ(partial.ToString(), unnamed.SerializePartialAsString());
  StreamRecord got;
  // The bytes are well formed; the strict parse refuses them for the missing name.
  EXPECT_FALSE(ParseFromIOBuffer(&partial, &got));
}

TEST(DataBufferInputStreamTest, SkipPastTheEndStopsAtTheEnd) {
  DataBuffer buf(128, 0, 128);
  std::vector<std::string> keep;
  AppendSplit(&buf, Letters(200), 70, &keep);
  for (int extra : {0, 1}) {
    DataPosition pos(&buf);
    pos.Skip(10);
    {
      DataBufferInputStream in(&pos);
      // From offset 10 there are 190 bytes left. Asking for 190 succeeds and asking for 191 fails,
      // yet both stop at 200.
      EXPECT_EQ(in.Skip(190 + extra), extra == 0);
      EXPECT_EQ(in.ByteCount(), 190);
    }
    EXPECT_EQ(pos.offset(), 200);
    EXPECT_EQ(pos.Available(), 0u);
  }
}

TEST(DataBufferInputStreamTest, NextAndBackUpLeaveThePositionAfterWhatWasUsed) {
  DataBuffer buf(128, 0, 128);
  std::vector<std::string> keep;
  const std::string bytes = Letters(200);
  AppendSplit(&buf, bytes, 70, &keep);
  DataPosition pos(&buf);
  std::string read;
  {
    DataBufferInputStream in(&pos);
    const void* data;
    int size;
    ASSERT_TRUE(in.Next(&data, &size));
    EXPECT_EQ(size, 70);
    read.append(static_cast<const char*>(data), size);
    ASSERT_TRUE(in.Next(&data, &size));
    read.append(static_cast<const char*>(data), 30);
    // Of the second 70 bytes 30 are used and 40 returned, so the count is 70 + 30 = 100 and the
    // next chunk is the remaining 40 of that block.
    in.BackUp(size - 30);
    EXPECT_EQ(in.ByteCount(), 100);
    ASSERT_TRUE(in.Next(&data, &size));
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), bytes.substr(100, 40));
    // Not backed up: the destructor counts all of it as read.
  }
  EXPECT_EQ(read, bytes.substr(0, 100));
  // Offset 100 plus the 40 bytes of the last chunk, added by the destructor.
  EXPECT_EQ(pos.offset(), 140);

  DataBufferInputStream rest(&pos);
  const void* data;
  int size;
  ASSERT_TRUE(rest.Next(&data, &size));
  // The failed call still settles the 60 bytes lent before it, and ByteCount starts from this
  // stream's own beginning, not the buffer's.
  ASSERT_FALSE(rest.Next(&data, &size));
  EXPECT_EQ(size, 0);
  EXPECT_EQ(rest.ByteCount(), 60);
}

// Around the size where cords stop being copied through Next; asking for
// more than remains copies what there is and answers false.
TEST(DataBufferInputStreamTest, ReadCordAndCopyToByteSinkCopyWhatRemains) {
  const std::string bytes = Letters(700);
  for (int n : {0, 511, 512, 690, 691}) {
    for (bool to_cord : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + (to_cord ? " cord" : " sink"));
      DataBuffer buf(128, 0, 128);
      std::vector<std::string> keep;
      AppendSplit(&buf, bytes, 100, &keep);
      DataPosition pos(&buf);
      DataBufferInputStream in(&pos);
      const void* data;
      int size;
      ASSERT_TRUE(in.Next(&data, &size));
      // Keeps 10 bytes of the first 100, so the copy starts inside a block with 700 - 10 = 690
      // bytes left. Asking for 691 is one too many.
      in.BackUp(size - 10);
      std::string got;
      bool ok;
      if (to_cord) {
        // The existing "<" shows that ReadCord appends to the cord and does not replace it.
        absl::Cord cord("<");
        ok = in.ReadCord(&cord, n);
        got = std::string(cord).substr(1);
      } else {
        TOLVAx_strings::StringByteSink sink(&got);
        ok = in.CopyToByteSink(&sink, n);
      }
      const size_t expect = std::min<size_t>(n, 690);
      EXPECT_EQ(ok, n <= 690);
      EXPECT_EQ(got, bytes.substr(10, expect));
      EXPECT_EQ(in.ByteCount(), static_cast<int64_t>(10 + expect));
    }
  }
}

TEST(DataBufferOutputStreamTest, BackUpOfAWholeNextLeavesTheLengthUnchanged) {
  DataBuffer buf(1024, 0, 128);
  buf.Append("abc", 3);
  DataBufferOutputStream out(&buf);
  void* data;
  int size;
  ASSERT_TRUE(out.Next(&data, &size));
  // The block holds 128 bytes and "abc" takes 3 of them. The lent 125 count in the length until
  // they are backed up.
  EXPECT_EQ(size, 125);  // the rest of the last block
  EXPECT_EQ(out.ByteCount(), 125);
  out.BackUp(size);
  EXPECT_EQ(buf.length(), 3);
  EXPECT_EQ(out.ByteCount(), 0);
}

TEST(DataBufferOutputStreamTest, FullOwnBlocksDoubleAndForeignBlocksDoNot) {
  DataBuffer buf(512, 0, 128);
  DataBufferOutputStream out(&buf);
  void* data;
  int size;
  std::vector<int> sizes;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(out.Next(&data, &size));
    std::memset(data, 'x', size);
    sizes.push_back(size);
  }
  // Each full block doubles the size of the next until it reaches 512, the first constructor
  // argument, where it stays.
  EXPECT_EQ(sizes, (std::vector<int>{128, 256, 512, 512}));

  const std::string borrowed = Letters(100);
  ASSERT_TRUE(out.WriteAliasedRaw(borrowed.data(), 100));
  // Above 64 bytes the data is linked, so the block points at the string itself. Next cannot write
  // there and starts a new block.
  EXPECT_EQ(buf.last()->begin, borrowed.data());
  ASSERT_TRUE(out.Next(&data, &size));
  EXPECT_EQ(size, 512);
  EXPECT_EQ(buf.block_size(), 512);
  // The linked 100 bytes count like written ones, for a total of 2020.
  EXPECT_EQ(out.ByteCount(), 128 + 256 + 512 + 512 + 100 + 512);
}

TEST(DataBufferOutputStreamTest, WriteCordCopiesEveryByte) {
  for (size_t n : {size_t{0}, size_t{511}, size_t{512}, size_t{5000}}) {
    absl::Cord cord;
    cord.Append(Letters(n / 2));
    // The halves start with different letters, so swapping them would show. At 511 the cord is
    // copied through Next, at 512 it goes through the cord reader.
    cord.Append(Letters(n - n / 2, 'k'));
    IOBuffer buf(128, 0, 128);
    buf.Append("<", 1);
    DataBufferOutputStream out(&buf);
    ASSERT_TRUE(out.WriteCord(cord));
    EXPECT_EQ(buf.ToString(), "<" + std::string(cord)) << n;
    EXPECT_EQ(out.ByteCount(), static_cast<int64_t>(n));
  }
}

TEST(DataBufferOutputStreamTest, DestinationBufferGivesBackUnusedBytes) {
  DataBuffer buf(1024, 0, 128);
  DataBufferOutputStream out(&buf);
  void* data;
  int size;
  ASSERT_TRUE(out.Next(&data, &size));
  std::memcpy(data, "ab", 2);
  // Two of the 128 lent bytes are kept and 126 returned, so a direct append to the buffer would
  // follow "ab" without a gap.
  EXPECT_EQ(out.InternalGetDestinationDataBuffer(size - 2, 0), &buf);
  EXPECT_EQ(buf.length(), 2);
}

}  // namespace
}  // namespace bridge
}  // namespace proto2
