/*
 * Lays sub-range files over in-memory files filled with distinct letters, so a character read back
 * tells which underlying offset it came from. The fixture shares one 40-byte base among the
 * reading tests, which open non-owning views and close them before the base goes. The other tests
 * make their own bases, to count closes or to look at the bytes after a write. Positions given to
 * a view start at 0, so expected values translate them back to base offsets.
 */
#include "file/base/formats/subrange_file.h"

#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "file/base/options/options.h"
#include "file/memfile/memory_file.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using subrangefile::SubRange;

// Byte i of the underlying file is 'A' + i % 52 spread over letters, so that
// every position reads back as a distinct character.
std::string SubRangeBytes(int n) {
  // Index 25 gives 'Z', 26 gives 'a' and 51 gives 'z'; from 52 on the characters are no longer
  // letters, so keep n at 52 or below.
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(i < 26 ? 'A' + i : 'a' + i - 26));
  return s;
}

char SubRangeByte(int i) { return SubRangeBytes(52)[i]; }

// Counts closes of the underlying file, which owning sub-range files must
// close exactly once.
class CloseCountingMemFile : public MemFile {
 public:
  CloseCountingMemFile(const std::string* bytes, int* closes)
      : MemFile("/subrange/underlying", bytes->data(), static_cast<int64_t>(bytes->size()), nullptr,
                DISALLOW_MMAP),
        closes_(closes) {}
  absl::Status Close(const file::Options& options) override {
    // Counted before the base class runs, so closes_ is not touched after MemFile::Close and a
    // close that fails still counts.
    ++*closes_;
    return MemFile::Close(options);
  }

 private:
  int* closes_;
};

class SubRangeFileTest : public ::testing::Test {
 protected:
  // bytes_ is declared ahead of base_, so it is already built when the initializer of base_ reads
  // it; swapping the two members would break that.
  SubRangeFileTest()
      : bytes_(SubRangeBytes(40)), base_(StringFile("/subrange/base", bytes_, DISALLOW_MMAP)) {}
  ~SubRangeFileTest() override { base_->Close(file::Defaults()).IgnoreError(); }

  // Maps positions 0..4 to base offsets 10..14 and 5..9 to 20..24. ASSERT macros cannot be used in
  // a function that returns a value, so a refused list comes back as null and the callers assert
  // on it.
  File* Multi() {
    auto f = SubRangeFile("/subrange/multi", base_, {{10, 5}, {20, 5}}, subrangefile::NOT_OWNED);
    EXPECT_TRUE(f.ok()) << f.status();
    return f.value_or(nullptr);
  }

  const std::string bytes_;
  File* base_;
};

// Four bytes from position 3 take the last two of the first range and the first two of the second:
// offsets 13, 14, 20 and 21, or "NOUV". The Cord, buffer and operation overloads must agree on
// them.
TEST_F(SubRangeFileTest, ReadsAcrossRanges) {
  File* f = Multi();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Size(), 10);
  const std::string expected = {SubRangeByte(13), SubRangeByte(14), SubRangeByte(20),
                                SubRangeByte(21)};

  absl::Cord cord;
  EXPECT_TRUE(f->PRead(3, &cord, 4, file::Defaults()).ok());
  EXPECT_EQ(std::string(cord), expected);

  char buffer[16] = {};
  EXPECT_EQ(f->PRead(3, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), expected);
  file::Operation op;
  EXPECT_EQ(f->PReadWithOp(3, buffer, 4, &op), 4);
  EXPECT_EQ(std::string(buffer, 4), expected);

  // Past the end: what exists is delivered, the bounds error returned.
  cord.Clear();
  // Position 8 lies 3 bytes into the second range, at offset 23, so only 2 of the 5 bytes asked
  // for remain before size 10.
  EXPECT_EQ(f->PRead(8, &cord, 5, file::Defaults()).code(), absl::StatusCode::kOutOfRange);
  EXPECT_EQ(std::string(cord), std::string({SubRangeByte(23), SubRangeByte(24)}));
  // This overload has no status to carry the bounds error: a short read shows as a smaller count,
  // a start past the end as 0, and a negative position or length as -1.
  EXPECT_EQ(f->PRead(8, buffer, 5), 2);
  EXPECT_EQ(f->PRead(11, buffer, 5), 0);
  EXPECT_EQ(f->PRead(-1, buffer, 5), -1);
  EXPECT_EQ(f->PRead(0, buffer, -1), -1);
  EXPECT_TRUE(f->Close(file::Defaults()).ok());
}

TEST_F(SubRangeFileTest, EmptyRangesAreSkipped) {
  // Both empty ranges fall at position 2, so the read has to step over them to get from offset 1
  // to offset 7. The size is 2 + 0 + 0 + 2 = 4.
  auto f = SubRangeFile("/subrange/gaps", base_, {{0, 2}, {2, 0}, {5, 0}, {7, 2}},
                        subrangefile::NOT_OWNED);
  ASSERT_TRUE(f.ok()) << f.status();
  absl::Cord cord;
  EXPECT_TRUE((*f)->PRead(0, &cord, 4, file::Defaults()).ok());
  EXPECT_EQ(std::string(cord),
            std::string({SubRangeByte(0), SubRangeByte(1), SubRangeByte(7), SubRangeByte(8)}));
  (*f)->Close(file::Defaults()).IgnoreError();
}

TEST_F(SubRangeFileTest, SequentialReadsAdvanceAndSeekStopsAtTheSize) {
  File* f = Multi();
  ASSERT_NE(f, nullptr);
  absl::Cord cord;
  EXPECT_TRUE(f->Read(&cord, 6, file::Defaults()).ok());
  EXPECT_EQ(absl::Cord(cord).Subcord(5, 1), std::string(1, SubRangeByte(20)));
  // Only 4 bytes are left, so this read is short; they are appended to the 6 already in the cord.
  absl::Status end = f->Read(&cord, 6, file::Defaults());
  EXPECT_EQ(end.code(), absl::StatusCode::kOutOfRange);
  EXPECT_EQ(cord.size(), 10u);  // the short read still advanced by what it got
  int64_t position = 0;
  EXPECT_TRUE(f->Tell(&position, file::Defaults()).ok());
  EXPECT_EQ(position, 10);
  EXPECT_TRUE(f->eof());

  EXPECT_TRUE(f->Seek(2, file::Defaults()).ok());
  EXPECT_FALSE(f->eof());
  // The size itself is a legal position and counts as end of file; 11 is the first one refused.
  EXPECT_TRUE(f->Seek(10, file::Defaults()).ok());
  EXPECT_TRUE(f->eof());
  absl::Status past = f->Seek(11, file::Defaults());
  EXPECT_EQ(past.code(), absl::StatusCode::kOutOfRange);
  EXPECT_EQ(past.message(), "attempt to seek past eof");
  absl::Status negative = f->Seek(-1, file::Defaults());
  EXPECT_EQ(negative.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(negative.message(), "seek position must be non-negative");
  f->Close(file::Defaults()).IgnoreError();
}

TEST(SubRangeValidationTest, RefusesEmptyOverlappingAndOverflowingLists) {
  struct Case {
    std::vector<SubRange> ranges;
    std::string error;  // "" when accepted
  };
  // A range may start exactly at the previous end, so {5, 0} after {0, 5} passes. {9, 0} is
  // refused though it holds no bytes, because 9 is below the end 10 + 5 = 15. In the last case 2 +
  // (INT64_MAX - 1) is one more than INT64_MAX, so the end offset cannot be represented.
  for (const Case& c : std::vector<Case>{
           {{{10, 5}, {20, 5}}, ""},
           {{{0, 5}, {5, 0}, {5, 5}}, ""},
           {{}, "Subranges can't be empty."},
           {{{10, 5}, {12, 5}},
            "Subranges are required to be strictly increasing and not "
            "overlapping. Previous "
            "subrange end offset 15 exceeds the start offset of current "
            "subrange [12, 5]"},
           {{{10, 5}, {9, 0}},
            "Subranges are required to be strictly increasing and not "
            "overlapping. Previous "
            "subrange end offset 15 exceeds the start offset of current "
            "subrange [9, 0]"},
           {{{2, INT64_MAX - 1}},
            "Subrange overflows with offset 2 and length 9223372036854775806"},
       }) {
    absl::Status status = SubRange::ValidateSubranges(c.ranges);
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status;
    } else {
      EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
      EXPECT_EQ(status.message(), c.error);
    }
  }
}

TEST(SubRangeOwnershipTest, OwnedFilesAreClosedOnceAlsoWhenRangesAreRefused) {
  const std::string bytes = SubRangeBytes(20);
  int closes = 0;
  // A refused list yields no sub-range file through which the caller could close the base, so
  // under OWNED the factory has to close it.
  auto refused = SubRangeFile("/subrange/r", new CloseCountingMemFile(&bytes, &closes), {},
                              subrangefile::OWNED);
  EXPECT_EQ(refused.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(closes, 1);

  File* closed = SubRangeFile("/subrange/c", new CloseCountingMemFile(&bytes, &closes), 0, 4,
                              subrangefile::OWNED);
  EXPECT_TRUE(closed->Close(file::Defaults()).ok());
  EXPECT_EQ(closes, 2);

  File* destroyed = SubRangeFile("/subrange/d", new CloseCountingMemFile(&bytes, &closes), 0, 4,
                                 subrangefile::OWNED);
  delete destroyed;
  EXPECT_EQ(closes, 3);

  CloseCountingMemFile* kept = new CloseCountingMemFile(&bytes, &closes);
  SubRangeFile("/subrange/k", kept, 0, 4, subrangefile::NOT_OWNED)
      ->Close(file::Defaults())
      .IgnoreError();
  EXPECT_EQ(closes, 3);
  kept->Close(file::Defaults()).IgnoreError();
}

TEST(ReadWriteSubRangeFileTest, OverwritesInsideTheRangeButNeverResizes) {
  std::string bytes = SubRangeBytes(30);
  File* base = MutableStringFile("/subrange/rw-base", &bytes, DO_NOT_TAKE_OWNERSHIP);
  File* f = ReadWriteSubRangeFile("/subrange/rw", base, 5, 10, subrangefile::NOT_OWNED);

  int64_t written = 0;
  // Position 6 is offset 11, and 6 + 4 = 10 ends exactly at the size, so this is the longest write
  // that fits there.
  EXPECT_TRUE(f->PWrite(6, absl::Cord("wxyz"), &written, file::Defaults()).ok());
  EXPECT_EQ(written, 4);
  EXPECT_EQ(bytes.substr(11, 4), "wxyz");

  // One byte more would end at 11. The write is refused as a whole instead of being cut to 4
  // bytes, so the earlier "wxyz" stays.
  absl::Status grow = f->PWrite(6, absl::Cord("12345"), &written, file::Defaults());
  EXPECT_EQ(grow.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(grow.message(),
            "Cannot change the size of a SubRangeFile -- "
            "attempted write of 5 bytes at position 6 "
            "versus size 10 in file /subrange/rw");
  EXPECT_EQ(bytes.substr(11, 4), "wxyz");
  EXPECT_EQ(bytes.size(), 30u);

  // Sequential writes start at the position and advance it.
  EXPECT_TRUE(f->Seek(8, file::Defaults()).ok());
  EXPECT_TRUE(f->Write(absl::Cord("!!"), nullptr, file::Defaults()).ok());
  EXPECT_EQ(bytes.substr(13, 2), "!!");
  EXPECT_TRUE(f->eof());

  EXPECT_TRUE(f->Truncate(10, file::Defaults()).ok());
  absl::Status truncate = f->Truncate(4, file::Defaults());
  EXPECT_EQ(truncate.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(truncate.message(),
            "File::Truncate can not change the size of "
            "SubRange files -- attempted to truncate "
            "to 4 bytes in file /subrange/rw");
  EXPECT_TRUE(f->Resize(10, nullptr));
  EXPECT_FALSE(f->Resize(11, nullptr));
  EXPECT_EQ(bytes.size(), 30u);

  tech::file::StatProto stat;
  f->Stat(&stat, file::Defaults()).IgnoreError();
  EXPECT_EQ(stat.length(), 10);
  f->Close(file::Defaults()).IgnoreError();
  base->Close(file::Defaults()).IgnoreError();
}

TEST(ReadOnlySubRangeFileTest, RefusesEveryChange) {
  std::string bytes = SubRangeBytes(30);
  File* base = MutableStringFile("/subrange/ro-base", &bytes, DO_NOT_TAKE_OWNERSHIP);
  File* f = SubRangeFile("/subrange/ro", base, 5, 10, subrangefile::NOT_OWNED);
  int64_t written = 0;
  absl::Status pwrite = f->PWrite(0, absl::Cord("x"), &written, file::Defaults());
  EXPECT_EQ(pwrite.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(pwrite.message(), "PWrite is unimplemented");
  // The initial 0 is overwritten with -1, which tells a refused write apart from one that wrote
  // nothing.
  EXPECT_EQ(written, -1);
  EXPECT_EQ(f->Write(absl::Cord("x"), nullptr, file::Defaults()).message(),
            "Write is unimplemented");
  EXPECT_EQ(f->Flush(file::Defaults()).message(), "Flush is unimplemented");
  // Unlike the read-write kind, this one refuses truncation even to its unchanged size of 10.
  EXPECT_EQ(f->Truncate(10, file::Defaults()).message(),
            "File::Truncate is unimplemented for read-only Subrange files");
  EXPECT_FALSE(f->SupportsAsyncWrite());
  EXPECT_EQ(bytes, SubRangeBytes(30));
  f->Close(file::Defaults()).IgnoreError();
  base->Close(file::Defaults()).IgnoreError();
}

}  // namespace
