/*
 * Checks sections against their byte layout, then through round trips, copies and moves, damaged
 * streams and shortened words. Le64 and ReadLe64 build and take apart the 64-bit fields by hand,
 * so the expected bytes do not depend on the code under test. Values fetches elements through the
 * reader. Where a section has been read back, InBounds is asserted before its elements are
 * fetched, because Read does not know how many there should be.
 */
#include "speech/portable/fst/compact/shrunk_data_and_reader.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"

namespace fst {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The least significant byte comes first whatever the host's order: 88 gives the byte 0x58 and
// seven zeros.
std::string Le64(uint64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// The inverse of Le64, taking the highest byte first. Without the cast to unsigned char, a byte
// above 0x7F could be sign-extended and overwrite the bits gathered so far.
uint64_t ReadLe64(const std::string& s, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// The object must have a reader and at least n elements, since Get goes straight to the reader. It
// also moves the cursor, although the object is const here.
std::vector<uint64_t> Values(const ShrunkDataAndReader& d, size_t n) {
  std::vector<uint64_t> out;
  for (size_t i = 0; i < n; ++i) out.push_back(d.Get(i));
  return out;
}

// A profiled array with lexicons, over several blocks.
std::vector<uint64_t> SkewedValues(size_t n) {
  std::vector<uint64_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    // Mixes three kinds of value: index 3 gets a wide one of up to 44 bits (a product wrapped to
    // 64 bits, less 20), index 5 gets 1000 + 5 % 3 = 1002, and index 6 gets 0.
    v[i] = i % 7 == 3 ? (i * 0x9E3779B97F4A7C15) >> 20 : (i % 5 == 0 ? 1000 + i % 3 : i % 2);
  }
  return v;
}

TEST(ShrunkDataAndReaderTest, WritesMagicVersionSizeHeaderThenAlignedWords) {
  std::vector<uint64_t> values(100);
  for (size_t i = 0; i < values.size(); ++i) values[i] = i;
  const ShrunkDataAndReader d(values, 3);
  // Values up to 99 need 7 bits each, and 100 * 7 = 700 bits take 11 words of 64.
  ASSERT_EQ(d.size(), 11);
  std::stringstream strm;
  // Starts the section off a multiple of 16, so that padding is needed: the 32 bytes of fields end
  // at 37, and 11 zeros lead up to 48.
  strm << "12345";
  ASSERT_TRUE(d.Write(strm));
  const std::string bytes = strm.str();
  // The data begin at the first multiple of 16 at or after 5 + 32.
  ASSERT_EQ(bytes.size(), 48u + 8 * 11);
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  EXPECT_EQ(bytes.substr(5, 8), std::string("\x9D\x92\xAF\x7E\x01\x00\x00\x00", 8));
  EXPECT_EQ(ReadLe64(bytes, 13), 88u);
  EXPECT_EQ(ReadLe64(bytes, 21), d.header()[0]);
  EXPECT_EQ(ReadLe64(bytes, 29), d.header()[1]);
  EXPECT_EQ(d.header()[0], 7u);
  EXPECT_EQ(bytes.substr(37, 11), std::string(11, '\0'));
  for (int w = 0; w < 11; ++w) EXPECT_EQ(ReadLe64(bytes, 48 + 8 * w), d.data()[w]);

  // Reading must begin where the section does, as the padding is reckoned from the stream's
  // position. Passing false for align makes no difference to this layout.
  strm.seekg(5);
  std::optional<ShrunkDataAndReader> back = ShrunkDataAndReader::Read(strm, false, "section", false);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->header()[0], d.header()[0]);
  EXPECT_EQ(back->header()[1], d.header()[1]);
  ASSERT_TRUE(back->InBounds(100));
  EXPECT_EQ(Values(*back, 100), values);
}

TEST(ShrunkDataAndReaderTest, RoundTripsEveryLayoutThroughAFileAndItsMemoryMap) {
  tolva_testing::ScratchDir dir;
  // One value repeated, two mixtures of different length, and a short array holding the largest
  // 64-bit value.
  const std::vector<std::vector<uint64_t>> arrays = {
      std::vector<uint64_t>(100, 5), SkewedValues(1000), SkewedValues(70), {~uint64_t{0}, 0, 1}};
  for (int complexity : {1, 2, 3}) {
    std::stringstream out;
    out << "pad";
    // The sections stand one after another in a single file, each padded according to where the
    // one before it ended.
    for (const auto& values : arrays) ASSERT_TRUE(ShrunkDataAndReader(values, complexity).Write(out));
    const std::string path = dir.Write(absl::StrCat("sections_", complexity), out.str());
    for (bool memory_map : {false, true}) {
      SCOPED_TRACE(absl::StrCat("complexity ", complexity, ", memory map ", memory_map));
      std::ifstream in(path, std::ios::binary);
      in.seekg(3);
      for (const auto& values : arrays) {
        // Each call goes on from where the last one stopped, so a wrong position left behind by
        // reading or mapping shows up in the next section.
        std::optional<ShrunkDataAndReader> back = ShrunkDataAndReader::Read(in, memory_map, path, true);
        ASSERT_TRUE(back.has_value());
        ASSERT_TRUE(back->InBounds(static_cast<int64_t>(values.size())));
        EXPECT_EQ(Values(*back, values.size()), values);
      }
    }
  }
}

TEST(ShrunkDataAndReaderTest, OtherVersionsAreRefusedNamingTheSource) {
  // The neighbours of version 1 on both sides, and all bits set, which is -1 as the int32 that
  // Read compares.
  for (uint32_t version : {0u, 2u, 0xFFFFFFFFu}) {
    // With version 1 these 32 bytes would be a valid section of size 0, so the version alone can
    // be the reason for refusal.
    std::string bytes = "\x9D\x92\xAF\x7E" + std::string(4, '\0') + std::string(24, '\0');
    std::memcpy(&bytes[4], &version, 4);
    std::istringstream strm(bytes);
    LogCapture log;
    EXPECT_FALSE(ShrunkDataAndReader::Read(strm, false, "model.fst", true).has_value());
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre("ShrunkDataAndReader::Read: Incorrect file version: model.fst"));
  }
}

TEST(ShrunkDataAndReaderTest, AnObjectOfNoValuesWritesZerosAndReadsBackEmpty) {
  const ShrunkDataAndReader empty(std::vector<uint64_t>{}, 3);
  EXPECT_EQ(empty.reader(), nullptr);
  EXPECT_EQ(empty.size(), 0);
  EXPECT_TRUE(empty.InBounds(0));
  EXPECT_FALSE(empty.InBounds(1));
  std::stringstream strm;
  ASSERT_TRUE(empty.Write(strm));
  // The fields take exactly 32 bytes, already a multiple of 16, so no padding follows: 8 bytes of
  // magic and version, then zeros for the size and the two header words.
  EXPECT_EQ(strm.str(), std::string("\x9D\x92\xAF\x7E\x01\x00\x00\x00", 8) + std::string(24, '\0'));
  std::optional<ShrunkDataAndReader> back = ShrunkDataAndReader::Read(strm, false, "empty", false);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->header()[0], 0u);
  EXPECT_EQ(back->header()[1], 0u);
  EXPECT_EQ(back->size(), 0);
  EXPECT_TRUE(back->InBounds(0));
}

TEST(ShrunkDataAndReaderTest, ReadsTheOlderLayoutWithAndWithoutAlignment) {
  const std::vector<uint64_t> values = SkewedValues(300);
  const ShrunkDataAndReader d(values, 3);
  // Write does not produce the older layout, so its sections are put together by hand from the
  // words of a new object.
  auto words = [&] {
    std::string s;
    for (int64_t w = 0; w < d.size(); ++w) s += Le64(d.data()[w]);
    return s;
  };
  // Without alignment: size, header words, words, back to back.
  const std::string packed = "xyz" + Le64(8 * d.size()) + Le64(d.header()[0]) +
                             Le64(d.header()[1]) + words();
  // With it: each part at a multiple of 16.
  const std::string aligned = "xyz" + std::string(13, '\0') + Le64(8 * d.size()) +
                              std::string(8, '\0') + Le64(d.header()[0]) + Le64(d.header()[1]) +
                              words();
  // In the aligned form the size stands at 3 + 13 = 16, the header words at 32 and the words at
  // 48. The bytes do not say which form they are in, so the caller's align must match.
  for (const auto& [bytes, align] : {std::pair{packed, false}, std::pair{aligned, true}}) {
    std::istringstream strm(bytes);
    strm.seekg(3);
    std::optional<ShrunkDataAndReader> back = ShrunkDataAndReader::Read(strm, false, "old", align);
    ASSERT_TRUE(back.has_value()) << "align " << align;
    ASSERT_TRUE(back->InBounds(300));
    EXPECT_EQ(Values(*back, 300), values);
  }
}

TEST(ShrunkDataAndReaderTest, CopiesOutliveTheOriginalAndMovesLeaveNothingBehind) {
  const std::vector<uint64_t> values = SkewedValues(500);
  // Held in an optional so that it can be destroyed halfway through the test.
  std::optional<ShrunkDataAndReader> original(std::in_place, values, 3);
  ShrunkDataAndReader copy(*original);
  // Starts with a different array, so the assignment has to replace the header, words and reader
  // that were there.
  ShrunkDataAndReader assigned(std::vector<uint64_t>{1, 2, 3}, 1);
  assigned = *original;
  EXPECT_EQ(copy.data(), original->data());
  EXPECT_NE(copy.reader(), original->reader());
  // From here the words live only through the region that the two copies share.
  original.reset();
  EXPECT_EQ(Values(copy, 500), values);
  EXPECT_EQ(Values(assigned, 500), values);

  ShrunkDataAndReader moved(std::move(copy));
  EXPECT_EQ(copy.reader(), nullptr);  // NOLINT: the moved-from state is the point
  EXPECT_EQ(Values(moved, 500), values);
  ShrunkDataAndReader target(std::vector<uint64_t>{7}, 2);
  target = std::move(moved);
  EXPECT_EQ(moved.reader(), nullptr);  // NOLINT
  EXPECT_EQ(Values(target, 500), values);
}

// Failures of the stream itself: each refused with its message.
TEST(ShrunkDataAndReaderTest, BrokenStreamsAreRefusedWithTheirMessage) {
  const ShrunkDataAndReader d(SkewedValues(300), 3);
  std::stringstream good;
  ASSERT_TRUE(d.Write(good));
  const std::string bytes = good.str();
  struct Case {
    std::string name;
    std::string bytes;
    bool align;
    std::string message;
  };
  std::string negative = bytes;
  // The size follows magic and version, at byte 8. Setting only the top bit makes it the lowest
  // int64.
  std::memcpy(&negative[8], Le64(uint64_t{1} << 63).data(), 8);
  std::string huge = bytes;
  // This size is positive and passes the sign test, so the refusal has to come from MapRegion,
  // which finds fewer bytes in the stream.
  std::memcpy(&huge[8], Le64(uint64_t{1} << 60).data(), 8);
  // The first two cases lack the magic number and go the way of the older layout, where the size
  // cannot be read in full. The cut at 20 bytes falls within the first header word, and the
  // failure shows when the position is aligned.
  const std::vector<Case> cases = {
      {"empty", "", false, "ShrunkDataAndReader::Read: Failed to read size of region: s"},
      {"short size", "abcdef", false, "ShrunkDataAndReader::Read: Failed to read size of region: s"},
      {"cut in the header", bytes.substr(0, 20), false,
       "ShrunkDataAndReader::Read: Alignment failed: s"},
      {"cut in the words", bytes.substr(0, bytes.size() - 1), false,
       "ShrunkDataAndReader::Read: Read failed: s"},
      {"size beyond the stream", huge, false, "ShrunkDataAndReader::Read: Read failed: s"},
      {"negative size", negative, false, "ShrunkDataAndReader::Read: Incorrect size of region: s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream strm(c.bytes);
    LogCapture log;
    EXPECT_FALSE(ShrunkDataAndReader::Read(strm, false, "s", c.align).has_value());
    // Exactly one error is expected, so a failure must not be logged again further on.
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(c.message));
  }
}

// A section whose words were cut short but whose size says so reads, and
// InBounds refuses it for the element count its owner expects.
TEST(ShrunkDataAndReaderTest, TruncatedSectionsFailTheBoundsCheck) {
  for (const std::vector<uint64_t>& values :
       {SkewedValues(1000), SkewedValues(100), std::vector<uint64_t>(100, 5)}) {
    for (int complexity : {1, 2, 3}) {
      const ShrunkDataAndReader d(values, complexity);
      ASSERT_TRUE(d.InBounds(static_cast<int64_t>(values.size())));
      // Keeps no words, half of them, or all but the last.
      for (int64_t keep : {int64_t{0}, d.size() / 2, d.size() - 1}) {
        // Arrays with very few words make some of these cuts meaningless: with 0 words the choices
        // are 0, 0 and -1, and none of them shortens anything.
        if (keep < 0 || keep >= d.size()) continue;
        SCOPED_TRACE(absl::StrCat("complexity ", complexity, ", words kept ", keep, " of ", d.size()));
        // The size field matches the words kept, so Read succeeds, while the header words still
        // describe the full array. The fields end at byte 32, so no padding is needed.
        std::string section = std::string("\x9D\x92\xAF\x7E\x01\x00\x00\x00", 8) + Le64(8 * keep) +
                              Le64(d.header()[0]) + Le64(d.header()[1]);
        for (int64_t w = 0; w < keep; ++w) section += Le64(d.data()[w]);
        std::istringstream strm(section);
        std::optional<ShrunkDataAndReader> cut = ShrunkDataAndReader::Read(strm, false, "cut", false);
        ASSERT_TRUE(cut.has_value());
        EXPECT_FALSE(cut->InBounds(static_cast<int64_t>(values.size())));
      }
    }
  }
}

TEST(ShrunkDataAndReaderTest, TypeIsShrunk) { EXPECT_EQ(ShrunkDataAndReader::Type(), "shrunk"); }

}  // namespace
}  // namespace fst
