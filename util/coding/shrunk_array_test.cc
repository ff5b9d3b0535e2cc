/*
 * Writes arrays at each complexity and reads them back through both reader classes, so that a
 * change to the word format or to the cursor logic shows up as a wrong value or a wrong header.
 * Most tests go from WriteArray to ExpectReadsBack, which needs InBounds to pass before it reads
 * any element. A few tests pin exact header bits and words for small inputs worked out by hand.
 * Others feed generated data chosen to force a particular layout, and check the header's layout
 * bits so that they cannot pass on another one. The last group damages headers or words and
 * expects InBounds to refuse them.
 */
#include "util/coding/shrunk_array.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "absl/random/random.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Top bit of header word 1. Write picks the layout from the data, so tests aimed at the profiled
// one assert this bit first.
constexpr uint64_t kProfiledFlag = uint64_t{1} << 63;

// The header starts as all ones, so a word that Write failed to set would not pass for a
// legitimate zero.
struct Written {
  uint64_t header[2] = {~uint64_t{0}, ~uint64_t{0}};
  std::vector<uint64_t> words;
};

// T selects the overload of Write, so a narrow vector exercises the narrow entry point.
template <typename T>
Written WriteArray(const std::vector<T>& values, int complexity) {
  Written w;
  ShrunkArray::Write(values.data(), values.size(), complexity, w.header, &w.words);
  return w;
}

// The reader keeps pointing at w's words and header, so w must outlive it.
std::unique_ptr<ShrunkArray::Reader> BoundReader(const Written& w) {
  std::unique_ptr<ShrunkArray::Reader> reader = ShrunkArray::Reader::New();
  reader->Bind(w.words.data(), w.header);
  return reader;
}

// Every way of reading gives `values`: Get in order, SharedGet, Get in a
// jumping order (each jump followed by a short ascending run), and the
// unaligned reader on a copy at an odd address.
template <typename T>
void ExpectReadsBack(const Written& w, const std::vector<T>& values, absl::BitGen& gen) {
  const size_t n = values.size();
  // Readers check nothing per element, so a malformed array has to stop here instead of being read
  // out of bounds below.
  ASSERT_TRUE(BoundReader(w)->InBounds(n, w.words.size()));
  std::unique_ptr<ShrunkArray::Reader> in_order = BoundReader(w);
  for (size_t i = 0; i < n; ++i) {
    ASSERT_EQ(in_order->Get(i), values[i]) << "Get in order, element " << i << " of " << n;
    // Calling SharedGet between two Gets on the same reader also shows that it leaves the cursor
    // alone: the next Get still continues from element i.
    ASSERT_EQ(in_order->SharedGet(i), values[i]) << "SharedGet, element " << i << " of " << n;
  }
  // One reader serves all the jumps, so each jump starts from the cursor the previous run left
  // behind. Runs are 1 to 69 elements long, and one longer than 32 must cross into another profile
  // word.
  std::unique_ptr<ShrunkArray::Reader> jumping = BoundReader(w);
  for (int jump = 0; jump < 200 && n > 0; ++jump) {
    size_t i = absl::Uniform<size_t>(gen, 0, n);
    const size_t run = absl::Uniform<size_t>(gen, 1, 70);
    for (size_t k = 0; k < run && i < n; ++k, ++i) {
      ASSERT_EQ(jumping->Get(i), values[i]) << "Get after a jump, element " << i << " of " << n;
    }
  }
  // Room for the words, the 16 header bytes and the one byte by which everything is shifted off
  // alignment.
  std::vector<unsigned char> bytes(8 * w.words.size() + 16 + 1);
  unsigned char* odd = bytes.data() + 1;
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!w.words.empty()) std::memcpy(odd, w.words.data(), 8 * w.words.size());
  unsigned char* odd_header = odd + 8 * w.words.size();
  std::memcpy(odd_header, w.header, 16);
  std::unique_ptr<ShrunkArray::UnalignedLittleEndianReader> unaligned =
      ShrunkArray::UnalignedLittleEndianReader::New();
  unaligned->Bind(odd, odd_header);
  ASSERT_TRUE(unaligned->InBounds(n, w.words.size()));
  for (size_t i = 0; i < n; ++i) {
    ASSERT_EQ(unaligned->Get(i), values[i]) << "unaligned Get, element " << i << " of " << n;
    ASSERT_EQ(unaligned->SharedGet(i), values[i]) << "unaligned SharedGet, element " << i;
  }
}

// 5 needs 3 bits, so 100 codes take 300 bits and round up to 5 words. With the base at 0, header
// word 0 is just the width.
TEST(ShrunkArrayWriteTest, HundredFivesAtComplexityOneTakeThreeBitsEach) {
  const std::vector<uint64_t> values(100, 5);
  const Written w = WriteArray(values, 1);
  EXPECT_EQ(w.header[0], 3u);
  EXPECT_EQ(w.header[1], 0u);
  EXPECT_EQ(w.words.size(), 5u);
  absl::BitGen gen;
  ExpectReadsBack(w, values, gen);
}

// With a single distinct value the codes have width 0: Field returns 0 without touching the
// buffer, and code 0 names the one 3-bit entry, which is all that is stored.
TEST(ShrunkArrayWriteTest, HundredFivesAboveComplexityOneGoThroughAOneValueLastLexicon) {
  const std::vector<uint64_t> values(100, 5);
  for (int complexity : {2, 3}) {
    SCOPED_TRACE(complexity);
    const Written w = WriteArray(values, complexity);
    // Sub-lexicon 3 width 3, base 3; sub-lexicons 0 to 2 width 3.
    EXPECT_EQ(w.header[0], 0x6100u);
    // Sub-lexicon 0's width is stored as it is at bit 42, the other widths less one: 2 at bits 49
    // and 55 here for sub-lexicons 1 and 2, and 2 at bit 7 of word 0 for sub-lexicon 3. The base,
    // 3, starts at bit 13 of word 0.
    EXPECT_EQ(w.header[1], 0x01040C0000000000u);
    EXPECT_THAT(w.words, ElementsAre(5u));
    absl::BitGen gen;
    ExpectReadsBack(w, values, gen);
  }
}

// A lexicon cannot pay when no value repeats. The largest value, 99, needs 7 bits, so 700 bits
// fill 11 words.
TEST(ShrunkArrayWriteTest, DistinctValuesTakeTheFixedLayoutAtEveryComplexity) {
  std::vector<uint64_t> values(100);
  std::iota(values.begin(), values.end(), 0);
  for (int complexity : {1, 2, 3}) {
    SCOPED_TRACE(complexity);
    const Written w = WriteArray(values, complexity);
    EXPECT_EQ(w.header[0], 7u);
    EXPECT_EQ(w.header[1], 0u);
    EXPECT_EQ(w.words.size(), 11u);
    absl::BitGen gen;
    ExpectReadsBack(w, values, gen);

    // After two words of other content every position moves by 128 bits.
    Written after;
    after.words = {0x1111, 0x2222};
    ShrunkArray::Write(values.data(), values.size(), complexity, after.header, &after.words);
    EXPECT_EQ(after.header[0], 7u + (uint64_t{128} << 13));
    EXPECT_EQ(after.header[1], 0u);
    ASSERT_EQ(after.words.size(), 13u);
    EXPECT_EQ(after.words[0], 0x1111u);
    EXPECT_EQ(after.words[1], 0x2222u);
    // The words can be compared unchanged because the array begins on a word boundary, so no code
    // shifts within its word.
    EXPECT_TRUE(std::equal(w.words.begin(), w.words.end(), after.words.begin() + 2));
    ExpectReadsBack(after, values, gen);
  }
}

// Width 0 means that no code occupies any bits, so the existing word must stay as it was and Get
// must return 0 without reading it.
TEST(ShrunkArrayWriteTest, ZerosAndNothingWriteZeroHeadersAndNoWords) {
  for (int complexity : {1, 2, 3}) {
    for (size_t n : {0, 100}) {
      SCOPED_TRACE(absl::StrCat("complexity ", complexity, ", n ", n));
      const std::vector<uint64_t> values(n, 0);
      Written w;
      w.words = {42};
      ShrunkArray::Write(values.data(), values.size(), complexity, w.header, &w.words);
      EXPECT_EQ(w.header[1], 0u);
      // Only the base, which is the one word already there.
      EXPECT_EQ(w.header[0], n == 0 ? 0u : uint64_t{64} << 13);
      EXPECT_THAT(w.words, ElementsAre(42u));
      std::unique_ptr<ShrunkArray::Reader> reader = BoundReader(w);
      EXPECT_TRUE(reader->InBounds(n, w.words.size()));
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(reader->Get(i), 0u);
    }
  }
}

// Entries are addressed downwards from the base at bit 6: code 0 reads 2 bits at bit 4 and finds
// 3, code 1 reads 4 bits at bit 0 and finds 9.
TEST(ShrunkArrayWriteTest, TwoRepeatedValuesGoThroughALastLexiconOfOneBitCodes) {
  // Sub-lexicon 0 holds 3 (2 bits), sub-lexicon 1 holds 9 (4 bits): 6 lexicon
  // bits, then the codes 1 0 1 0; 10 bits in all against 16 for fixed codes.
  const std::vector<uint64_t> values = {9, 3, 9, 3};
  const Written w = WriteArray(values, 2);
  EXPECT_EQ(w.header[0], 1u | 3u << 7 | uint64_t{6} << 13);
  // The widths are 2 for sub-lexicon 0 and 4 for the others, which are stored less one as 3.
  // Sub-lexicons 2 and 3 have a width although they hold no entry.
  EXPECT_EQ(w.header[1], uint64_t{2} << 42 | uint64_t{3} << 49 | uint64_t{3} << 55);
  // Codes fill a word from its low end, so 1 0 1 0 in element order becomes binary 0101, which is
  // 5, at bit 6.
  EXPECT_THAT(w.words, ElementsAre(0x9u | 0x3u << 4 | 0x5u << 6));
  absl::BitGen gen;
  ExpectReadsBack(w, values, gen);
}

// Skewed values: mostly a few small repeated ones, some wide singletons; such
// arrays take the profiled layout with lexicons.
std::vector<uint64_t> Skewed(size_t n, int max_width, absl::BitGen& gen) {
  std::vector<uint64_t> values(n);
  for (uint64_t& v : values) {
    // 60% of the values fall on 0 to 2, 25% on 1000 to 1039, and the rest have a random width.
    const double u = absl::Uniform(gen, 0.0, 1.0);
    if (u < 0.6) {
      v = absl::Uniform<uint64_t>(gen, 0, 3);
    } else if (u < 0.85) {
      v = absl::Uniform<uint64_t>(gen, 0, 40) + 1000;
    } else {
      // The width is at least 1, which keeps the shift below at 63 or less; a shift by 64 would be
      // undefined.
      const int width = absl::Uniform<int>(gen, 1, max_width + 1);
      v = absl::Uniform<uint64_t>(gen) >> (64 - width);
    }
  }
  return values;
}

// Three quarters wide singletons, a quarter zeros and ones: only the
// profiled layout keeps the ones and zeros short.
std::vector<uint64_t> MostlyWideSingletons(size_t n) {
  std::vector<uint64_t> values(n);
  for (size_t i = 0; i < n; ++i) {
    // The shift clears bit 63 and the OR sets it again, so these values always need all 64 bits.
    // Every fourth element alternates between 0 and 1.
    values[i] = i % 4 != 0 ? (uint64_t{1} << 63) | (i * 0x9E3779B97F4A7C15 >> 1) : (i / 4) % 2;
  }
  return values;
}

TEST(ShrunkArrayReaderTest, ProfiledArraysReadTheSameEveryWayAcrossBlockBoundaries) {
  absl::BitGen gen;
  // Blocks cut short at 64 and 96 positions, codes beginning inside the last
  // profile word, and whole blocks.
  for (size_t n : {64, 65, 70, 96, 97, 100, 127, 128, 129, 160, 191, 192, 200, 224, 255, 256,
                   1000, 4097}) {
    // Complexity 1 is left out because it writes only the fixed layout.
    for (int complexity : {2, 3}) {
      SCOPED_TRACE(absl::StrCat("n ", n, ", complexity ", complexity));
      const std::vector<uint64_t> values = MostlyWideSingletons(n);
      const Written w = WriteArray(values, complexity);
      ASSERT_NE(w.header[1] & kProfiledFlag, 0u) << "expected the profiled layout";
      ExpectReadsBack(w, values, gen);
    }
  }
}

TEST(ShrunkArrayReaderTest, ProfiledArraysWithLexiconsReadTheSameEveryWay) {
  absl::BitGen gen(std::seed_seq{81});
  for (size_t n : {1000, 1100, 1200, 4097}) {
    SCOPED_TRACE(absl::StrCat("n ", n));
    const std::vector<uint64_t> values = Skewed(n, 64, gen);
    const Written w = WriteArray(values, 3);
    ASSERT_NE(w.header[1] & kProfiledFlag, 0u) << "expected the profiled layout";
    // The small values are frequent enough for lexicons of their own.
    const uint64_t entry_widths =
        (w.header[1] >> 7 & 0x7F) | (w.header[1] >> 21 & 0x7F) | (w.header[1] >> 35 & 0x7F);
    // Profiles 0 to 2 keep their lexicon entry widths in 7 bits each at bits 7, 21 and 35 of
    // header word 1, so the OR is nonzero as soon as one of them has a lexicon.
    EXPECT_NE(entry_widths, 0u) << "expected a lexicon below the last one";
    ExpectReadsBack(w, values, gen);
  }
}

TEST(ShrunkArrayReaderTest, GetResynchronisesAfterJumpingBackAndForth) {
  absl::BitGen gen;
  const std::vector<uint64_t> values = Skewed(1000, 40, gen);
  const Written w = WriteArray(values, 3);
  ASSERT_NE(w.header[1] & kProfiledFlag, 0u);
  std::unique_ptr<ShrunkArray::Reader> reader = BoundReader(w);
  // No start equals the index that the previous run would continue with, so each one makes Get
  // find its position afresh. Runs then step over group boundaries: the cursor moves on by one
  // word at 32, 96 and 128, but by two at 64, where the anchor word lies between the profile
  // words.
  for (size_t start : {500, 31, 32, 63, 64, 65, 127, 128, 0, 999, 95, 96}) {
    for (size_t i = start; i < std::min<size_t>(start + 70, values.size()); ++i) {
      ASSERT_EQ(reader->Get(i), values[i]) << "from " << start << ", element " << i;
    }
  }
}

TEST(ShrunkArrayReaderTest, Bind1ReadsAFixedArrayFromHeaderWordZeroAlone) {
  std::vector<uint64_t> values(300);
  for (size_t i = 0; i < values.size(); ++i) values[i] = i * 7919 % 1000;
  const Written w = WriteArray(values, 1);
  ASSERT_EQ(w.header[1], 0u);
  std::unique_ptr<ShrunkArray::Reader> reader = ShrunkArray::Reader::New();
  // The all-ones second word carries the profiled flag and widths of 127, so reads would go wrong
  // if Bind1 took anything from it.
  const uint64_t only_word0[2] = {w.header[0], ~uint64_t{0}};
  reader->Bind1(w.words.data(), only_word0);
  for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(reader->Get(i), values[i]);
}

// Width 64 is a case of its own in Field, since a mask built by shifting 1 by 64 would be
// undefined. The values with bit 63 or bit 0 set reveal a bit lost at either end.
TEST(ShrunkArrayReaderTest, SixtyFourBitValuesComeBackWhole) {
  const std::vector<uint64_t> values = {~uint64_t{0}, 0, uint64_t{1} << 63, 0x8000000000000001,
                                        ~uint64_t{0}, 1};
  absl::BitGen gen;
  for (int complexity : {1, 2, 3}) {
    ExpectReadsBack(WriteArray(values, complexity), values, gen);
  }
}

TEST(ShrunkArrayReaderTest, CopyIsAPrivateBufferReadersBindTo) {
  const std::vector<uint64_t> values(50, 12345);
  const Written w = WriteArray(values, 1);
  std::unique_ptr<uint64_t[]> copy = ShrunkArray::Copy(w.words);
  std::unique_ptr<ShrunkArray::Reader> reader = ShrunkArray::Reader::New();
  // Only the words are copied; the header still belongs to w, so both must stay alive while the
  // reader is used.
  reader->Bind(copy.get(), w.header);
  for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(reader->SharedGet(i), 12345u);
}

// Random arrays at every complexity: lengths around the group, half-block and
// block sizes and in the thousands, every largest width, and repeats from
// none to heavy.
// The layout a header describes.
enum Layout { kFixed, kFixedWithLastLexicon, kProfiledDirect, kProfiledWithLexicons };
// Bits 42 to 48 of header word 1 hold the width of sub-lexicon 0, which is zero when there is no
// last lexicon. Lexicons of profiles 0 to 2 are not looked at.
Layout LayoutOf(const uint64_t* header) {
  const bool last_lexicon = (header[1] >> 42 & 0x7F) != 0;
  if ((header[1] & kProfiledFlag) == 0) return last_lexicon ? kFixedWithLastLexicon : kFixed;
  return last_lexicon ? kProfiledWithLexicons : kProfiledDirect;
}

TEST(ShrunkArrayRandomTest, EveryLayoutReadsBackEveryWay) {
  absl::BitGen gen;
  // Indexed by complexity, so slot 0 stays empty. A set iterates in enumerator order, and the
  // ElementsAre checks at the end rely on that.
  std::set<Layout> seen[4];
  for (size_t n : {1, 2, 31, 32, 33, 63, 64, 65, 127, 128, 129, 3000, 5003}) {
    // Lengths above 1000 try only the ten widths 0, 7, ... 63 to bound the running time; shorter
    // ones try all 65.
    for (int width = 0; width <= 64; width += (n > 1000 ? 7 : 1)) {
      for (int repeats : {0, 1, 2}) {
        std::vector<uint64_t> values(n);
        const uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
        std::vector<uint64_t> pool(repeats == 2 ? 5 : 50);
        for (uint64_t& v : pool) v = absl::Uniform<uint64_t>(gen) & mask;
        for (uint64_t& v : values) {
          if (repeats > 0 && absl::Bernoulli(gen, repeats == 2 ? 0.9 : 0.5)) {
            // Zipf-like: small pool indices far more often.
            const size_t k = std::min<size_t>(pool.size() - 1, absl::Zipf<size_t>(gen, pool.size()));
            v = pool[k];
          } else {
            // % binds tighter than >>, so a drawn shift of 64 becomes 0 and stays defined.
            // Shifting the mask by a random amount mixes narrow values with wide ones.
            v = absl::Uniform<uint64_t>(gen) & (mask >> absl::Uniform<int>(gen, 0, width + 1) % 64);
          }
        }
        for (int complexity : {1, 2, 3}) {
          SCOPED_TRACE(absl::StrCat("n ", n, ", width ", width, ", repeats ", repeats,
                                    ", complexity ", complexity));
          const Written w = WriteArray(values, complexity);
          seen[complexity].insert(LayoutOf(w.header));
          ExpectReadsBack(w, values, gen);
          if (!w.words.empty()) {
            // Dropping a single word must be noticed in every layout, so Write may not leave an
            // unused word at the end.
            EXPECT_FALSE(BoundReader(w)->InBounds(n, w.words.size() - 1))
                << "an array one word short is accepted";
          }
          // A failed ASSERT inside ExpectReadsBack returns only from that helper, so the loops
          // have to be left here.
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
  // Each effort level reaches exactly the layouts it allows.
  EXPECT_THAT(seen[1], ElementsAre(kFixed));
  EXPECT_THAT(seen[2], ElementsAre(kFixed, kFixedWithLastLexicon, kProfiledDirect));
  EXPECT_THAT(seen[3], ElementsAre(kFixed, kFixedWithLastLexicon, kProfiledDirect,
                                   kProfiledWithLexicons));
}

template <typename T>
class ShrunkArrayNarrowTest : public ::testing::Test {};
using NarrowTypes = ::testing::Types<uint8_t, uint16_t, uint32_t>;
TYPED_TEST_SUITE(ShrunkArrayNarrowTest, NarrowTypes);

// The narrow overloads must produce identical headers and words, not merely arrays that read the
// same, so one reader serves them all.
TYPED_TEST(ShrunkArrayNarrowTest, NarrowOverloadsWriteWhatTheWideOneWrites) {
  absl::BitGen gen;
  for (size_t n : {1, 100, 129, 2000}) {
    std::vector<TypeParam> narrow(n);
    for (TypeParam& v : narrow) {
      // Seven in ten values lie in 0 to 3 and the others span the whole type, which gives the
      // writer both repeats and wide values.
      v = absl::Bernoulli(gen, 0.7) ? static_cast<TypeParam>(absl::Uniform<int>(gen, 0, 4))
                                    : absl::Uniform<TypeParam>(gen);
    }
    const std::vector<uint64_t> wide(narrow.begin(), narrow.end());
    for (int complexity : {1, 2, 3}) {
      SCOPED_TRACE(absl::StrCat("n ", n, ", complexity ", complexity));
      const Written a = WriteArray(narrow, complexity);
      const Written b = WriteArray(wide, complexity);
      EXPECT_EQ(a.header[0], b.header[0]);
      EXPECT_EQ(a.header[1], b.header[1]);
      EXPECT_THAT(a.words, ElementsAreArray(b.words));
      ExpectReadsBack(a, wide, gen);
    }
  }
}

// What InBounds refuses: the words a header describes that are not there.
class ShrunkArrayInBoundsTest : public ::testing::Test {
 protected:
  // The word count is separate from w so that a test can claim fewer or more words than the array
  // has.
  bool InBounds(const Written& w, size_t n, size_t words) {
    return BoundReader(w)->InBounds(n, words);
  }
  bool InBounds(const Written& w, size_t n) { return InBounds(w, n, w.words.size()); }
};

TEST_F(ShrunkArrayInBoundsTest, MoreElementsThanTheCodesHoldAreRefused) {
  std::vector<uint64_t> values(100);
  std::iota(values.begin(), values.end(), 0);
  const Written w = WriteArray(values, 1);
  EXPECT_TRUE(InBounds(w, 100));
  // 11 words hold 704 bits: 100 codes of 7 bits and 4 spare bits.
  EXPECT_FALSE(InBounds(w, 101));
  EXPECT_FALSE(InBounds(w, 100, 10));
  // With no elements nothing is read, so an empty buffer is acceptable whatever the width.
  EXPECT_TRUE(InBounds(w, 0, 0));
}

TEST_F(ShrunkArrayInBoundsTest, WidthsBeyondSixtyFourAreRefused) {
  const std::vector<uint64_t> values(10, 3);
  Written w = WriteArray(values, 1);
  ASSERT_TRUE(InBounds(w, 10));
  w.header[0] = (w.header[0] & ~uint64_t{0x7F}) | 65;
  // One element in a claimed 1000 words rules out lack of room, so the width alone must cause the
  // refusal, before any word is read.
  EXPECT_FALSE(InBounds(w, 1, 1000));
  w = WriteArray(values, 1);
  w.header[1] = uint64_t{100} << 7;  // lexicon entry width of profile 0
  EXPECT_FALSE(InBounds(w, 1, 1000));
}

TEST_F(ShrunkArrayInBoundsTest, LexiconsReachingBelowTheFirstWordAreRefused) {
  absl::BitGen gen;
  const std::vector<uint64_t> values = Skewed(1000, 50, gen);
  // Nothing precedes this array in its words, so lexicons moved down have no earlier words to land
  // in.
  Written w = WriteArray(values, 3);
  ASSERT_NE(w.header[1] & kProfiledFlag, 0u);
  ASSERT_TRUE(InBounds(w, values.size()));
  // A base 64 bits lower moves every lexicon down by a word.
  Written lowered = w;
  lowered.header[0] -= uint64_t{64} << 13;
  EXPECT_FALSE(InBounds(lowered, values.size()));
}

TEST_F(ShrunkArrayInBoundsTest, AnchorsThatDisagreeWithTheProfilesAreRefused) {
  absl::BitGen gen;
  const std::vector<uint64_t> values = Skewed(1000, 50, gen);
  const Written w = WriteArray(values, 3);
  ASSERT_NE(w.header[1] & kProfiledFlag, 0u);
  // Profile blocks begin at the word of the base and take five words each, with the anchor word
  // third.
  const size_t first_block = (w.header[0] >> 13) / 64;
  // 1000 elements make blocks 0 to 7. The last holds 104, so it still reaches the second half,
  // where the low anchor bits count.
  for (size_t block : {0, 3, 7}) {
    // Bits 13 and up hold the block's anchor, so the first change moves it by one bit and the
    // second by 2^27 bits. The last alters the 13-bit distance that is added for positions 64 and
    // above.
    for (uint64_t change : {uint64_t{1} << 13, uint64_t{1} << 40, uint64_t{1}}) {
      Written bad = w;
      bad.words[first_block + 5 * block + 2] ^= change;
      EXPECT_FALSE(InBounds(bad, values.size())) << "block " << block << ", change " << change;
    }
  }
}

TEST_F(ShrunkArrayInBoundsTest, LastLexiconCodesBeyondItsEntriesAreRefused) {
  // Five values twice each: a last lexicon of 5 entries under a 3-bit code,
  // so codes 5 to 7 would name entries below bit 0.
  const std::vector<uint64_t> values = {10, 20, 30, 40, 50, 10, 20, 30, 40, 50};
  Written w = WriteArray(values, 2);
  ASSERT_EQ(w.header[0] & 0x7F, 3u);
  ASSERT_NE(w.header[1] >> 42 & 0x7F, 0u);
  ASSERT_TRUE(InBounds(w, values.size()));
  const uint64_t base = w.header[0] >> 13;
  // Element 0's code becomes 7.
  w.words[base / 64] |= uint64_t{7} << (base % 64);
  // The 3-bit code straddles two words when it starts at bit 62 or 63. From bit 62, two ones fit
  // in the first word and 7 >> 2 = 1 goes into the next.
  if (base % 64 > 61) w.words[base / 64 + 1] |= 7 >> (64 - base % 64);
  EXPECT_FALSE(InBounds(w, values.size()));
}

}  // namespace
