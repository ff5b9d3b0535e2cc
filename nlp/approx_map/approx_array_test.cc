/*
 * Exercises array records through both load paths: in place over memory and copied out of a
 * stream. Records are described in a TestApproxArray, serialized by ApproxStreamWriter and loaded
 * back, then elements, consumed bytes or logged messages are compared. Buffers ending at an
 * inaccessible page turn a read past the data into a crash. The rest covers refused layouts,
 * truncated input, the memory-lock flag, and writing to owned arrays.
 */
#include "nlp/approx_map/approx_array.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/match.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/approx_map/public/input_reader.h"
#include "testing/translator_data/approx_stream_writer.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An in-place reader over separate memory blocks read one after another, so
// that an array's words can end exactly at a guard page while the rest of
// its record lies elsewhere.
class SegmentedArrayReader : public approx_map::InputReader {
 public:
  // Only views are kept, so the blocks must outlive the reader. Skipping empty segments here sets
  // up the invariant that seg_ names a segment with unread bytes or is past the end; without it
  // the copy loop could take steps of 0 bytes forever.
  explicit SegmentedArrayReader(std::vector<absl::string_view> segments)
      : segments_(std::move(segments)) {
    SkipEmpty();
  }
  bool Read(void* dst, uint64_t n) override {
    // Checked before the loop, so a refused read consumes nothing and the loop cannot run past the
    // last segment.
    if (n > GetNumAvailableBytes()) return false;
    char* out = static_cast<char*>(dst);
    while (n > 0) {
      // Takes at most the rest of the current segment, so one read may span several.
      const uint64_t k = std::min<uint64_t>(n, segments_[seg_].size() - offset_);
      memcpy(out, segments_[seg_].data() + offset_, k);
      out += k;
      Move(k);
      n -= k;
    }
    return true;
  }
  bool ReadToString(std::string* out, uint64_t n) override {
    out->resize(n);
    return Read(out->data(), n);
  }
  uint64_t GetNumAvailableBytes() const override {
    uint64_t n = 0;
    for (size_t s = seg_; s < segments_.size(); ++s) n += segments_[s].size();
    // The sum counts the current segment in full, so its consumed part is taken off. At the end
    // both are 0.
    return n - offset_;
  }
  uint64_t GetNumLoadedBytes() const override { return loaded_; }
  bool Advance(uint64_t n) override {
    if (n > GetNumAvailableBytes()) return false;
    while (n > 0) {
      const uint64_t k = std::min<uint64_t>(n, segments_[seg_].size() - offset_);
      Move(k);
      n -= k;
    }
    return true;
  }
  bool SupportUseDataInPlace() const override { return true; }
  const char* GetCurrent() const override {
    // The bytes here are contiguous only up to the end of the current segment, so an array's words
    // must lie within one segment.
    return seg_ < segments_.size() ? segments_[seg_].data() + offset_ : nullptr;
  }

 private:
  void Move(uint64_t k) {
    offset_ += k;
    loaded_ += k;
    // Moves on as soon as a segment is used up, so GetCurrent after the header already points at
    // the first byte of the words.
    SkipEmpty();
  }
  void SkipEmpty() {
    while (seg_ < segments_.size() && offset_ == segments_[seg_].size()) {
      ++seg_;
      offset_ = 0;
    }
  }
  std::vector<absl::string_view> segments_;
  size_t seg_ = 0;
  uint64_t offset_ = 0;
  uint64_t loaded_ = 0;
};

// The fixed seed makes failures repeatable. Width 64 gets its own mask because a shift by 64 is
// undefined.
std::vector<uint64_t> RandomElements(int width, size_t n, uint32_t seed) {
  std::mt19937_64 rng(seed);
  const uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
  std::vector<uint64_t> values(n);
  for (uint64_t& v : values) v = rng() & mask;
  return values;
}

TEST(ApproxArrayTest, ElementAcrossTwoWords) {
  // Width 10: element 6 occupies bits 60 to 69.
  TestApproxArray record;
  record.addresses = 7;
  record.width = 10;
  // The top four bits of word 0 hold 0xA, the low part of element 6, and the low six bits of word
  // 1 hold 0x2B, its high part, so the element is 0x2BA. The 0x3F above it lies outside the
  // element and must be masked away.
  record.words = {uint64_t{0xA} << 60 | 0x0FFFFFFFFFFFFFFF, 0x2B | uint64_t{0x3F} << 6};
  for (int pf : {1, 8}) {
    ApproxStreamWriter w(pf);
    w.Array(record);
    approx_map::MemReader in_place(w.bytes().data(), w.size());
    ApproxCopyingReader copied(w.bytes());
    for (approx_map::InputReader* reader :
         std::vector<approx_map::InputReader*>{&in_place, &copied}) {
      std::unique_ptr<ApproxArray> array = ApproxArray::LoadApproxArray(reader, pf);
      ASSERT_NE(array, nullptr);
      EXPECT_EQ(array->GetType(), ApproxArray::kApproxVarWidthArrayCode);
      EXPECT_EQ(array->data_in_place(), reader == &in_place);
      EXPECT_EQ(array->Get(6), uint64_t{0x2B} << 4 | 0xA);
      // Element 5 covers bits 50 to 59, all ones, and ends just before the 0xA.
      EXPECT_EQ(array->Get(5), 0x3FFu);
      EXPECT_EQ(array->Get(0), 0x3FFu);
      // The load must consume the record exactly, including the filler that factor 8 adds.
      EXPECT_EQ(reader->GetNumAvailableBytes(), 0u);
    }
  }
}

TEST(ApproxArrayTest, EveryWidthReadsWhatWasPacked) {
  // The widths include both sides of a half word, both sides of the 56-bit limit of type 2, and a
  // full word, where no element crosses a boundary.
  for (int width : {1, 2, 3, 7, 10, 31, 32, 33, 56, 57, 63, 64}) {
    for (int pf : {1, 3, 5, 8}) {
      SCOPED_TRACE(testing::Message() << "width " << width << " pf " << pf);
      // 97 is odd, so for each width except 64 the last word is only partly filled.
      const std::vector<uint64_t> values = RandomElements(width, 97, width * 10 + pf);
      TestApproxArray record;
      // Type 2 refuses widths of 57 and more, so the wider ones are stored as type 1.
      record.type = width <= 56 ? 2 : 1;
      record.addresses = values.size();
      record.width = width;
      record.words = PackApproxElements(width, values);
      // In place at several distances from an aligned address, and copied.
      for (int misalignment = 0; misalignment < 8; misalignment += 3) {
        // With pf 1 the words start at the next aligned address after the
        // 32 bytes of type and header.
        ApproxStreamWriter w(pf);
        // With misalignment 3 the words would start at 3 + 32 = 35, which is 3 past a multiple of
        // 8, so 5 filler bytes are needed.
        w.Array(record, pf == 1 ? (8 - (misalignment + 32) % 8) % 8 : -1);
        PlacedBytes bytes(w.bytes(), misalignment);
        approx_map::MemReader reader(bytes.data(), bytes.size());
        std::unique_ptr<ApproxArray> array = ApproxArray::LoadApproxArray(&reader, pf);
        ASSERT_NE(array, nullptr);
        for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(array->Get(i), values[i]) << i;
      }
      // A copying load does not skip to an aligned address, so the record must be written without
      // that filler.
      ApproxStreamWriter wc(pf, /*in_place=*/false);
      wc.Array(record);
      ApproxCopyingReader reader(wc.bytes());
      std::unique_ptr<ApproxArray> array = ApproxArray::LoadApproxArray(&reader, pf);
      ASSERT_NE(array, nullptr);
      for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(array->Get(i), values[i]) << i;
    }
  }
}

TEST(ApproxArrayTest, InPlaceWordsAtUnalignedAddressesAreRead) {
  // pf 3 puts the words 36 bytes from the record's start: never 8-aligned
  // when the record starts 8-aligned.
  const std::vector<uint64_t> values = RandomElements(13, 40, 7);
  TestApproxArray record;
  record.addresses = values.size();
  record.width = 13;
  record.words = PackApproxElements(13, values);
  ApproxStreamWriter w(3);
  w.Array(record);
  PlacedBytes bytes(w.bytes(), 0);
  approx_map::MemReader reader(bytes.data(), bytes.size());
  std::unique_ptr<ApproxArray> array = ApproxArray::LoadApproxArray(&reader, 3);
  ASSERT_NE(array, nullptr);
  ASSERT_TRUE(array->data_in_place());
  // 4 + 2 bytes of type and 28 + 2 of header make 36, which leaves 4 when divided by 8.
  EXPECT_NE(reinterpret_cast<uintptr_t>(array->data()) % 8, 0u);
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(array->Get(i), values[i]);
}

TEST(ApproxArrayTest, InPlaceReadsStopAtTheLastWord) {
  // 3 words hold exactly 16 elements of 12 bits; the words end at a page
  // without access, so a read of a word past them faults.
  for (int width : {12, 64, 1}) {
    SCOPED_TRACE(width);
    // Gives 16, 3 and 192 elements, which fill the 192 bits exactly, so the last element ends on
    // the last bit before the guard page.
    const size_t n = 3 * 64 / width;
    const std::vector<uint64_t> values = RandomElements(width, n, width);
    const std::vector<uint64_t> words = PackApproxElements(width, values);
    ASSERT_EQ(words.size(), 3u);
    TestApproxArray record;
    record.addresses = n;
    record.width = width;
    // Given by hand because the record carries no words of its own; they are supplied separately
    // below.
    record.cells = 3;
    ApproxStreamWriter head(8);
    head.Array(record);  // no words: the header ends 40 bytes in
    // 4 + 4 bytes of type and 28 + 4 of header. Putting 24 bytes of words after them leaves the
    // final filler right, as 24 is a multiple of 8.
    const std::string head_bytes = head.bytes().substr(0, 40);
    const std::string trailer = head.bytes().substr(40);
    GuardedBuffer guarded(absl::string_view(reinterpret_cast<const char*>(words.data()), 24));
    SegmentedArrayReader reader({head_bytes, guarded.view(), trailer});
    std::unique_ptr<ApproxArray> array = ApproxArray::LoadApproxArray(&reader, 8);
    ASSERT_NE(array, nullptr);
    // Equal addresses show that the words were used where they lie; a copy would not touch the
    // guard page.
    ASSERT_EQ(array->data(), guarded.data());
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(array->Get(i), values[i]) << i;
    if (width == 1) {
      // With one-bit elements the bit index and the element index coincide.
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(array->GetBit(i), values[i] == 1) << i;
    }
  }
}

TEST(ApproxArrayTest, RecordFillerWithPaddingFactor8) {
  TestApproxArray record;
  record.addresses = 3;
  record.width = 64;
  record.words = {1, 2, 3};
  ApproxStreamWriter w(8);
  // The extra text shows that the load stops at the record's end: 88 bytes are consumed and these
  // 4 remain.
  w.Array(record).Bytes("next");
  // 4 + 4 filler, 28 + 4, 24 + 20 + 4.
  ASSERT_EQ(w.size(), 88u + 4);
  approx_map::MemReader reader(w.bytes().data(), w.size());
  std::unique_ptr<ApproxArray> array = ApproxArray::LoadApproxArray(&reader, 8);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(reader.GetNumLoadedBytes(), 88u);
  EXPECT_EQ(array->Get(2), 3u);
}

TEST(ApproxArrayTest, PaddingFactor1InPlaceAlignsTheWords) {
  TestApproxArray record;
  record.addresses = 2;
  record.width = 64;
  record.words = {0x1111, 0x2222};
  // The record starts 3 past an aligned address, so without the filler its
  // words would start at 3 + 32: five bytes are skipped first.
  ApproxStreamWriter w(1);
  w.Array(record, /*alignment_filler=*/5);
  PlacedBytes bytes(w.bytes(), 3);
  approx_map::MemReader reader(bytes.data(), bytes.size());
  std::unique_ptr<ApproxArray> array = ApproxArray::LoadApproxArray(&reader, 1);
  ASSERT_NE(array, nullptr);
  // Type, header, alignment filler, words and trailer: 73 bytes. The alignment skip counts as
  // loaded too.
  EXPECT_EQ(reader.GetNumLoadedBytes(), 4u + 28 + 5 + 16 + 20);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(array->data()) % 8, 0u);
  EXPECT_EQ(array->Get(0), 0x1111u);
  EXPECT_EQ(array->Get(1), 0x2222u);
  EXPECT_EQ(array->mask(), ~uint64_t{0});
}

TEST(ApproxArrayTest, UnknownTypeAndFastArrayWidths) {
  {
    TestApproxArray record;
    // One past the last known code. It has to be refused before GetApproxArray, whose fatal log
    // would end the test process.
    record.type = 4;
    ApproxStreamWriter w(1);
    w.Array(record);
    LogCapture log;
    approx_map::MemReader reader(w.bytes().data(), w.size());
    EXPECT_EQ(ApproxArray::LoadApproxArray(&reader, 1), nullptr);
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("Unrecognized array type."));
  }
  // 56 is the widest element type 2 accepts and 57 the first it refuses.
  for (int width : {56, 57}) {
    TestApproxArray record;
    record.type = 2;
    record.addresses = 2;
    record.width = width;
    record.words = PackApproxElements(width, {5, 6});
    ApproxStreamWriter w(8);
    w.Array(record);
    LogCapture log;
    approx_map::MemReader reader(w.bytes().data(), w.size());
    std::unique_ptr<ApproxArray> array = ApproxArray::LoadApproxArray(&reader, 8);
    if (width == 56) {
      ASSERT_NE(array, nullptr);
      EXPECT_EQ(array->GetType(), ApproxArray::kFastApproxVarWidthArrayCode);
      EXPECT_EQ(static_cast<FastApproxVarWidthArray*>(array.get())->bytes(),
                reinterpret_cast<const uint8_t*>(array->data()));
      EXPECT_EQ(array->Get(1), 6u);
    } else {
      EXPECT_EQ(array, nullptr);
      // The subclass gives the reason as a warning, and LoadApproxArray adds the general error.
      EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
                  ElementsAre("Addresses are too large to read via ReadFast."));
      EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                  ElementsAre("array->Load(reader, padding_factor)"));
    }
  }
}

TEST(ApproxArrayTest, LayoutsWhoseElementsLeaveTheWordsAreRefused) {
  // A valid record, two words for 120 bits. Each bad case starts from it and spoils the layout in
  // one way.
  auto base = [] {
    TestApproxArray record;
    record.addresses = 12;
    record.width = 10;
    record.words = {0, 0};  // 128 bits >= 120
    return record;
  };
  std::vector<TestApproxArray> bad;
  bad.push_back(base());
  bad.back().addresses = 13;  // 130 bits
  bad.push_back(base());
  bad.back().width = 0;
  bad.push_back(base());
  bad.back().width = 65;
  bad.push_back(base());
  bad.back().width = -3;
  bad.push_back(base());
  bad.back().cell_width = 32;
  bad.push_back(base());
  bad.back().log_cell_width = 5;
  bad.push_back(base());
  bad.back().addresses = uint64_t{1} << 62;  // the product wraps in 64 bits
  bad.back().width = 64;
  for (size_t k = 0; k < bad.size(); ++k) {
    SCOPED_TRACE(k);
    ApproxStreamWriter w(1);
    w.Array(bad[k]);
    // The layout is checked before the load chooses between in place and copying, so both readers
    // must be refused.
    approx_map::MemReader in_place(w.bytes().data(), w.size());
    EXPECT_EQ(ApproxArray::LoadApproxArray(&in_place, 1), nullptr);
    ApproxCopyingReader copied(w.bytes());
    EXPECT_EQ(ApproxArray::LoadApproxArray(&copied, 1), nullptr);
  }
  // The unchanged base loads, so the refusals above come from the changed fields.
  ApproxStreamWriter w(1);
  w.Array(base());
  approx_map::MemReader reader(w.bytes().data(), w.size());
  EXPECT_NE(ApproxArray::LoadApproxArray(&reader, 1), nullptr);
}

TEST(ApproxArrayTest, CellCountsTheStreamCannotHoldAreRefusedWithoutAllocating) {
  // Times 8, the first count wraps to 0 and the second to just under 2^64, so a test on the byte
  // size could be fooled. The third does not wrap but would ask for 8 TiB. One element of 1 bit
  // passes the layout check, which leaves the refusal to the cell count.
  for (uint64_t cells : {uint64_t{1} << 61, ~uint64_t{0}, uint64_t{1} << 40}) {
    TestApproxArray record;
    record.addresses = 1;
    record.width = 1;
    record.cells = cells;
    record.words = {7, 7};  // fewer than claimed
    ApproxStreamWriter w(1, /*in_place=*/false);
    w.Array(record);
    LogCapture log;
    ApproxCopyingReader copied(w.bytes());
    EXPECT_EQ(ApproxArray::LoadApproxArray(&copied, 1), nullptr);
    // LoadApproxArray logs an error of its own as well, so the message only has to be among them.
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                Contains("reader->Read(data_, data_size)"));
    approx_map::MemReader in_place(w.bytes().data(), w.size());
    EXPECT_EQ(ApproxArray::LoadApproxArray(&in_place, 1), nullptr);
  }
}

TEST(ApproxArrayTest, TruncatedRecordsReportTheMissingField) {
  TestApproxArray record;
  record.addresses = 64;
  record.width = 1;
  record.words = {0xF0F0};
  ApproxStreamWriter w(1, /*in_place=*/false);
  w.Array(record);
  // Padding factor 1 and no alignment filler, so the cuts below can be counted from the field
  // sizes alone.
  ASSERT_EQ(w.size(), 4u + 28 + 8 + 20);
  struct Cut {
    size_t size;
    const char* message;
  };
  // Each cut ends one byte before its field is complete, so the fields before it are read and the
  // message names that field.
  const Cut cuts[] = {
      {3, "reader->Read(&type, sizeof(type))"},
      {4 + 7, "reader->Read(&addresses_, sizeof(addresses_))"},
      {4 + 11, "reader->Read(&width_, sizeof(width_))"},
      {4 + 19, "reader->Read(&cells_, sizeof(cells_))"},
      {4 + 23, "reader->Read(&cell_width_, sizeof(cell_width_))"},
      {4 + 27, "reader->Read(&log_cell_width_, sizeof(log_cell_width_))"},
      {4 + 28 + 7, "reader->Read(data_, data_size)"},
      {4 + 28 + 8 + 3, "reader->Read(&padding_, sizeof(padding_))"},
      {4 + 28 + 8 + 11, "reader->Read(&mask_, sizeof(mask_))"},
      {4 + 28 + 8 + 19, "reader->Read(&ones_, sizeof(ones_))"},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.size);
    LogCapture log;
    ApproxCopyingReader reader(absl::string_view(w.bytes()).substr(0, cut.size));
    EXPECT_EQ(ApproxArray::LoadApproxArray(&reader, 1), nullptr);
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains(cut.message));
  }
  // Every prefix, read in place from the end of readable memory, fails
  // without touching a byte past it.
  ApproxStreamWriter wp(8);
  wp.Array(record);
  // The bound leaves out the full record. With factor 8 the prefixes also end inside fillers, and
  // a missing filler byte must fail the load too.
  for (size_t n = 0; n < wp.size(); ++n) {
    GuardedBuffer guarded(absl::string_view(wp.bytes()).substr(0, n));
    approx_map::MemReader reader(guarded.data(), n);
    EXPECT_EQ(ApproxArray::LoadApproxArray(&reader, 8), nullptr) << n;
  }
}

TEST(ApproxArrayTest, LockingFollowsTheFlag) {
  TestApproxArray record;
  record.addresses = 64;
  record.words = {1};
  ApproxStreamWriter w(8);
  w.Array(record);
  // Keeps only the messages about locking, so other log output does not disturb the counts.
  auto lock_messages = [](const LogCapture& log) {
    std::vector<std::string> out;
    for (const std::string& m : log.Messages()) {
      if (absl::StrContains(m, "mlock")) out.push_back(m);
    }
    return out;
  };
  // Restores the flags when the test ends, so later tests see the earlier setting.
  absl::FlagSaver saver;
  {
    absl::SetFlag(&FLAGS_approx_map_mlock_varwidtharray, false);
    LogCapture log;
    approx_map::MemReader reader(w.bytes().data(), w.size());
    EXPECT_NE(ApproxArray::LoadApproxArray(&reader, 8), nullptr);
    EXPECT_THAT(lock_messages(log), IsEmpty());
  }
  {
    absl::SetFlag(&FLAGS_approx_map_mlock_varwidtharray, true);
    LogCapture log;
    approx_map::MemReader reader(w.bytes().data(), w.size());
    EXPECT_NE(ApproxArray::LoadApproxArray(&reader, 8), nullptr);
    // Either outcome lets the load go on.
    const std::vector<std::string> messages = lock_messages(log);
    // One load makes one locking attempt. Whether it succeeds depends on the system's memory-lock
    // limit, so both messages are accepted.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0] == "mlock'ed varwidtharray data successfully." ||
                absl::StartsWith(messages[0], "Unable to mlock filter data: "))
        << messages[0];
  }
}

TEST(ApproxBitArrayTest, InitAndRho) {
  ApproxBitArray bits;
  ASSERT_TRUE(bits.Init(130));
  // 130 bits fill two words and 2 bits of a third.
  EXPECT_EQ(bits.cells(), 3u);
  EXPECT_EQ(bits.addresses(), 130u);
  EXPECT_EQ(bits.width(), 1);
  for (uint64_t i = 0; i < 130; ++i) ASSERT_FALSE(bits.GetBit(i));
  EXPECT_EQ(bits.Rho(), 0.0f);
  // 13 bits, in all three words and at both ends.
  for (uint64_t i : {0, 1, 63, 64, 65, 100, 120, 125, 126, 127, 128, 129, 7}) {
    ASSERT_TRUE(bits.Set(i, 1));
  }
  // Exact equality holds because Rho divides the same two floats.
  EXPECT_EQ(bits.Rho(), 13.0f / 130.0f);
  EXPECT_FLOAT_EQ(bits.Rho(), 0.1f);
  EXPECT_TRUE(bits.GetBit(129));
  EXPECT_FALSE(bits.GetBit(2));

  ApproxBitArray empty;
  // Even with no bits there is a data block, the spare word, so Rho gets past its CHECK and
  // returns 0 / 0.
  ASSERT_TRUE(empty.Init(0));
  EXPECT_TRUE(std::isnan(empty.Rho()));
}

TEST(ApproxArrayTest, SetWritesOwnedElementsOnly) {
  ApproxBitArray owned;
  ASSERT_TRUE(owned.Init(8));
  EXPECT_FALSE(owned.Set(8, 1));  // past addresses
  EXPECT_FALSE(owned.Set(0, 2));  // wider than the element

  TestApproxArray record;
  record.addresses = 10;
  record.width = 10;
  record.words = {0, 0};
  ApproxStreamWriter w(8);
  w.Array(record);
  ApproxCopyingReader copied(w.bytes());
  std::unique_ptr<ApproxArray> array = ApproxArray::LoadApproxArray(&copied, 8);
  ASSERT_NE(array, nullptr);
  // The values run from 1000 down to 991 and so fit in 10 bits.
  for (uint64_t i = 0; i < 10; ++i) ASSERT_TRUE(array->Set(i, 1000 - i));
  ASSERT_TRUE(array->Set(6, 0x3FF));  // across the two words
  // Element 6 was overwritten with all ones, so this also shows that its neighbours 5 and 7 kept
  // their bits.
  for (uint64_t i = 0; i < 10; ++i) EXPECT_EQ(array->Get(i), i == 6 ? 0x3FF : 1000 - i);

  approx_map::MemReader in_place(w.bytes().data(), w.size());
  std::unique_ptr<ApproxArray> mapped = ApproxArray::LoadApproxArray(&in_place, 8);
  ASSERT_NE(mapped, nullptr);
  // In-place words belong to the reader's memory, so writing is refused even for a valid index and
  // value.
  EXPECT_FALSE(mapped->Set(0, 1));
}

}  // namespace
}  // namespace nlp
