/*
 * Tests the in-memory files through the File interface. The three read-only kinds hold the same
 * twelve bytes and run through the same expectations for bounds, messages and positions, and
 * separate tests cover what differs: raw buffer reads, memory blocks, block ownership, a growing
 * DataBuffer and the two writable forms. Files are held in FilePtr, whose deleter calls Close(),
 * so borrowed strings and buffers are declared before the files that use them.
 */
#include "file/memfile/memory_file.h"

#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/cord_test_helpers.h"
#include "file/base/options/options.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "iobuffer/databuffer.h"
#include "strings/pieces/memblock.h"

namespace {

using ::testing::HasSubstr;

// The bytes all differ, so a read from a wrong offset shows up in the comparison.
constexpr absl::string_view kTwelve = "0123456789ab";

// Closes (and so deletes) a file at the end of a test.
struct Closer {
  // Close() already deletes the object, so the deleter must not delete it again.
  void operator()(File* f) const { f->Close(file::Defaults()).IgnoreError(); }
};
using FilePtr = std::unique_ptr<File, Closer>;

// Options under which a read that runs past the end succeeds with the bytes it found.
file::Options Partial() { return file::PartialRead(); }

// Every read-only kind over the same twelve bytes.
std::vector<std::pair<std::string, FilePtr>> ReadOnlyKinds(DataBuffer* buffer) {
  // Fills the caller's buffer, which must start empty for the contents to equal kTwelve, and must
  // outlive the returned files because the DataBuffer file borrows it.
  buffer->Append(kTwelve.data(), 5);
  buffer->Append(kTwelve.data() + 5, 7);
  std::vector<std::pair<std::string, FilePtr>> kinds;
  kinds.emplace_back("StringFile", FilePtr(StringFile("s", kTwelve, DISALLOW_MMAP)));
  // The Cord is made of three chunks, so a read of 7 bytes at position 5 crosses from the second
  // chunk into the third.
  kinds.emplace_back("CordFile",
                     FilePtr(CordFile("c", absl::MakeFragmentedCord({"0123", "4567", "89ab"}))));
  kinds.emplace_back("DataBufferFile", FilePtr(DataBufferFile("d", buffer)));
  return kinds;
}

TEST(ReadOnlyKindsTest, PositionalReadsAndTheirBounds) {
  struct Case {
    int64_t position;
    int64_t n;
    bool partial;
    std::string bytes;
    absl::StatusCode code;
    std::string message;
  };
  // Position 5 with 10 bytes asks for 5 + 10 = 15 of 12, so 7 bytes arrive in both the strict and
  // the partial case and only the status differs. Position 12 is the end, where one byte is
  // already too many.
  const Case cases[] = {
      {0, 12, false, "0123456789ab", absl::StatusCode::kOk, ""},
      {5, 10, false, "56789ab", absl::StatusCode::kOutOfRange,
       "10 bytes requested at position 5 but file size is only 12 bytes; 7 bytes have been "
       "read."},
      {5, 10, true, "56789ab", absl::StatusCode::kOk, ""},
      {12, 1, false, "", absl::StatusCode::kOutOfRange,
       "Position from which to read 12 is greater than size 12"},
      {3, 0, false, "", absl::StatusCode::kOk, ""},
      {-1, 2, false, "", absl::StatusCode::kInvalidArgument,
       "Position from which to read must be nonnegative but was -1"},
  };
  DataBuffer buffer(1024, 0, 0);
  for (auto& [kind, file] : ReadOnlyKinds(&buffer)) {
    for (const Case& c : cases) {
      SCOPED_TRACE(kind + " at " + std::to_string(c.position));
      // The leading character proves that PRead appends to the Cord instead of replacing its
      // contents.
      absl::Cord out(">");
      absl::Status status =
          file->PRead(c.position, &out, c.n, c.partial ? Partial() : file::Defaults());
      EXPECT_EQ(status.code(), c.code);
      EXPECT_EQ(status.message(), c.message);
      EXPECT_EQ(std::string(out), ">" + c.bytes);
    }
    // Positional reads leave the position alone; reads move it also when
    // they run past the end.
    int64_t position = -1;
    ASSERT_TRUE(file->Tell(&position, file::Defaults()).ok());
    EXPECT_EQ(position, 0);
    absl::Cord read;
    EXPECT_TRUE(file->Read(&read, 4, file::Defaults()).ok());
    // After the first 4 bytes only 8 remain, so asking for 10 fails, yet those 8 are appended and
    // the position reaches the end.
    EXPECT_EQ(absl::IsOutOfRange(file->Read(&read, 10, file::Defaults())), true);
    EXPECT_EQ(std::string(read), std::string(kTwelve));
    EXPECT_TRUE(file->eof());
  }
}

TEST(ReadOnlyKindsTest, SeeksAndRefusals) {
  DataBuffer buffer(1024, 0, 0);
  for (auto& [kind, file] : ReadOnlyKinds(&buffer)) {
    SCOPED_TRACE(kind);
    // The end itself is a valid seek target; 13 below is the first position refused.
    EXPECT_TRUE(file->Seek(12, file::Defaults()).ok());
    EXPECT_TRUE(file->eof());
    absl::Status past = file->Seek(13, file::Defaults());
    EXPECT_TRUE(absl::IsOutOfRange(past));
    EXPECT_EQ(past.message(), "Attempt to seek past eof.");
    EXPECT_EQ(file->Seek(-1, file::Defaults()).message(), "Seek position must be non-negative.");
    int64_t position = 0;
    ASSERT_TRUE(file->Tell(&position, file::Defaults()).ok());
    // Both refused seeks left the position where the first one put it.
    EXPECT_EQ(position, 12);
    // Going back re-reads from there.
    ASSERT_TRUE(file->Seek(2, file::Defaults()).ok());
    absl::Cord out;
    EXPECT_TRUE(file->Read(&out, 3, file::Defaults()).ok());
    EXPECT_EQ(std::string(out), "234");

    // Starts at a value no call here would produce, so the -1 checked below must come from the
    // refused write.
    int64_t written = 7;
    absl::Status write = file->Write(absl::Cord("x"), &written, file::Defaults());
    EXPECT_TRUE(absl::IsUnimplemented(write));
    EXPECT_EQ(write.message(), "File::Write is unimplemented for ReadOnlyFile");
    EXPECT_EQ(written, -1);
    written = 7;
    EXPECT_EQ(file->PWrite(0, absl::Cord("x"), &written, file::Defaults()).message(),
              "File::PWrite is unimplemented for ReadOnlyFile");
    EXPECT_EQ(written, -1);
    EXPECT_EQ(file->Flush(file::Defaults()).message(),
              "File::Flush is unimplemented for ReadOnlyFile");
    EXPECT_EQ(file->Truncate(0, file::Defaults()).message(),
              "File::Truncate is unimplemented for ReadOnlyFile");
    tech::file::StatProto stat;
    ASSERT_TRUE(file->Stat(&stat, file::Defaults()).ok());
    EXPECT_EQ(stat.length(), 12);
  }
}

// Covers the PRead overload that fills a raw buffer and returns a count in place of a status.
TEST(CordMemFileTest, BufferReadsCountWhatExists) {
  FilePtr file(CordFile("c", absl::MakeFragmentedCord({"0123", "4567", "89ab"})));
  struct Case {
    int64_t position;
    int64_t n;
    int64_t result;
  };
  // From position 8 only 12 - 8 = 4 of the 10 bytes exist. At or past the end the result is 0, and
  // a negative position or count gives -1. The last case crosses chunk boundaries.
  for (const Case& c : {Case{8, 10, 4}, Case{12, 10, 0}, Case{13, 10, 0}, Case{-1, 10, -1},
                        Case{0, -1, -1}, Case{3, 6, 6}}) {
    SCOPED_TRACE(c.position);
    char buffer[16];
    // The filler makes a write beyond the returned count visible. The largest result is 6, so
    // buffer[c.result] stays within the 16 bytes.
    std::fill(std::begin(buffer), std::end(buffer), '-');
    ASSERT_EQ(file->PRead(c.position, buffer, c.n), c.result);
    if (c.result > 0) {
      EXPECT_EQ(absl::string_view(buffer, c.result), kTwelve.substr(c.position, c.result));
      EXPECT_EQ(buffer[c.result], '-');
    }
  }
  // The reads above must not have moved the file's position.
  int64_t position = -1;
  ASSERT_TRUE(file->Tell(&position, file::Defaults()).ok());
  EXPECT_EQ(position, 0);
}

TEST(MemFileTest, MemoryBlocksMapOnlyWhenAllowed) {
  std::string contents(40000, 'x');
  // A block of 32768 bytes starting at 1 covers offsets 1 through 32768, so this marker is its
  // last byte, at index 32767.
  contents[32768] = 'y';
  for (AllowMMap allow : {DISALLOW_MMAP, ALLOW_MMAP}) {
    SCOPED_TRACE(allow);
    FilePtr file(StringFile("s", contents, allow));
    // The caller owns the returned block, so it is held in a unique_ptr; the file still owns none
    // of the contents.
    std::unique_ptr<TOLVAx_strings::MemBlock> mapped(file->TryMMap(1, 32768));
    EXPECT_EQ(mapped != nullptr, allow == ALLOW_MMAP);
    // 39999 + 2 is one more than the 40000 bytes, so the result is null even when mapping is
    // allowed.
    EXPECT_EQ(file->TryMMap(39999, 2), nullptr) << "past the end";
    EXPECT_EQ(file->TryMMap(-1, 2), nullptr);
    // Unlike TryMMap, this yields a block in both modes, with the same bytes.
    std::unique_ptr<TOLVAx_strings::MemBlock> block(file->GetMemBlock(1, 32768, 0));
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->length(), 32768u);
    EXPECT_EQ(block->data()[32767], 'y');
    // A mapped block is the file's own bytes; otherwise a copy.
    EXPECT_EQ(block->data() == contents.data() + 1, allow == ALLOW_MMAP);
  }
}

TEST(MemBlockFileTest, OwnsTheBlockWhenTold) {
  auto block = std::make_unique<TOLVAx_strings::NewedMemBlock>(4);
  std::memcpy(block->mutable_data(), "wxyz", 4);
  // release() hands the block to the file, which must then be its only owner.
  FilePtr file(MemBlockFile("b", block.release(), TAKE_OWNERSHIP, ALLOW_MMAP));
  absl::Cord out;
  EXPECT_TRUE(file->Read(&out, 4, file::Defaults()).ok());
  EXPECT_EQ(std::string(out), "wxyz");
  // The block is deleted with the file (the leak checker of the sanitizer
  // build would see it otherwise).
}

TEST(DataBufFileTest, SizeFollowsTheBuffer) {
  DataBuffer buffer(1024, 0, 0);
  buffer.Append("abc", 3);
  FilePtr file(DataBufferFile("d", &buffer));
  absl::Cord out;
  // Only 3 of the 5 bytes exist; they are appended to out despite the error.
  EXPECT_TRUE(absl::IsOutOfRange(file->Read(&out, 5, file::Defaults())));
  EXPECT_TRUE(file->eof());
  // Growing the buffer after the file reached its end makes the new bytes readable from the old
  // position, 3. The next read appends to the same Cord, hence "abcdef".
  buffer.Append("def", 3);
  EXPECT_FALSE(file->eof());
  EXPECT_TRUE(file->Read(&out, 3, file::Defaults()).ok());
  EXPECT_EQ(std::string(out), "abcdef");
}

TEST(MutableStringFileTest, WritesGrowTheStringFromItsEnd) {
  std::string s = "abc";
  // The position starts at 3, the end of "abc", so the first write lands behind it without a seek.
  FilePtr file(MutableStringFile("m", &s, DO_NOT_TAKE_OWNERSHIP));
  int64_t written = 0;
  ASSERT_TRUE(file->Write(absl::Cord("de"), &written, file::Defaults()).ok());
  EXPECT_EQ(written, 2);
  EXPECT_EQ(s, "abcde");
  // Writing at the size appends; beyond it is refused.
  absl::Status beyond = file->PWrite(7, absl::Cord("z"), &written, file::Defaults());
  EXPECT_TRUE(absl::IsOutOfRange(beyond));
  EXPECT_EQ(beyond.message(), "Write position must be <= size (5) but was 7");
  EXPECT_EQ(written, -1);
  // Four bytes at position 1 end exactly at the size, 5, so the string is overwritten without
  // growing. The two-chunk Cord must arrive as one run.
  ASSERT_TRUE(
      file->PWrite(1, absl::MakeFragmentedCord({"X", "YZW"}), &written, file::Defaults()).ok());
  EXPECT_EQ(s, "aXYZW");
  // Here 4 + 2 = 6 passes the size of 5, so the string grows by one. The null pointer shows that
  // the count is optional.
  ASSERT_TRUE(file->PWrite(4, absl::Cord("12"), nullptr, file::Defaults()).ok());
  EXPECT_EQ(s, "aXYZ12");

  // The string now has 6 bytes, so 7 is refused and the contents stay.
  absl::Status truncate = file->Truncate(7, file::Defaults());
  EXPECT_EQ(truncate.message(), "Cannot truncate beyond file contents");
  ASSERT_TRUE(file->Truncate(1, file::Defaults()).ok());
  EXPECT_EQ(s, "a");
  // The position (at the old end) is pulled back to the new size.
  int64_t position = 0;
  ASSERT_TRUE(file->Tell(&position, file::Defaults()).ok());
  EXPECT_EQ(position, 1);
  // The messages of the writable file carry no final period, unlike those of the read-only kinds.
  EXPECT_EQ(file->Seek(2, file::Defaults()).message(), "Attempt to seek past eof");
  EXPECT_EQ(file->Seek(-2, file::Defaults()).message(), "Seek position must be non-negative");
}

TEST(MutableMemoryFileTest, AFullBufferTakesWhatFits) {
  for (bool partial : {false, true}) {
    SCOPED_TRACE(partial);
    char buffer[4] = {'-', '-', '-', '-'};
    FilePtr file(MutableMemoryFile("m", buffer, 4, DO_NOT_TAKE_OWNERSHIP));
    int64_t written = 0;
    // Six bytes meet a capacity of 4. The first 4 are stored and counted in both runs, and the
    // options decide only whether that is a success.
    absl::Status status = file->Write(absl::MakeFragmentedCord({"ab", "cdef"}), &written,
                                      partial ? file::PartialWrite() : file::Defaults());
    EXPECT_EQ(written, 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    if (partial) {
      EXPECT_TRUE(status.ok());
    } else {
      EXPECT_TRUE(absl::IsOutOfRange(status));
      EXPECT_EQ(status.message(), "File size exceeded");
    }
    // A buffer has a fixed size, so even a length within its capacity cannot be truncated to.
    EXPECT_TRUE(absl::IsInternal(file->Truncate(1, file::Defaults())));
    EXPECT_EQ(file->Size(), 4);
  }
  // A negative capacity holds nothing.
  FilePtr empty(MutableMemoryFile("e", nullptr, -3, DO_NOT_TAKE_OWNERSHIP));
  tech::file::StatProto stat;
  ASSERT_TRUE(empty->Stat(&stat, file::Defaults()).ok());
  EXPECT_EQ(stat.length(), 0);
}

TEST(DefaultStatProtoTest, MarksTheFieldsOfAnInMemoryFile) {
  const tech::file::StatProto stat = file::memfile::DefaultStatProto(12);
  EXPECT_EQ(stat.version(), "0");
  EXPECT_EQ(stat.length(), 12);
  // Presence is checked apart from the value, since reading an unset field would return a default
  // without any sign that it was never set.
  EXPECT_TRUE(stat.has_file_type());
  EXPECT_EQ(stat.file_type(), tech::file::FILE);
  EXPECT_EQ(stat.mode(), 0666u);
  // These fields hold values such as false, 0 or an empty string, so only reflection can tell that
  // they were set explicitly.
  for (const char* field : {"immutable", "protected", "sticky", "owner", "group", "encoding",
                            "write_quantum", "mtime_nsecs"}) {
    const auto* descriptor = stat.GetDescriptor()->FindFieldByName(field);
    ASSERT_NE(descriptor, nullptr) << field;
    EXPECT_TRUE(stat.GetReflection()->HasField(stat, descriptor)) << field;
  }
  // Fields that DefaultStatProto does not set must stay absent.
  EXPECT_FALSE(stat.has_crc32c());
  EXPECT_FALSE(stat.has_partition());
}

}  // namespace
