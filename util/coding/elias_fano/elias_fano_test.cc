/*
 * Checks the Elias-Fano encoder and decoders against plain sorted vectors. Values go one at a time
 * through an Encoder2, and the finished bytes go back through a Decoder, whose answers must match
 * std::lower_bound and std::upper_bound on the same vector. Fixed hex strings pin the byte layout,
 * while random and clustered sequences vary the density and reach both dense and sparse index
 * entries. The cases that rewrite or damage an encoding take the offsets of its parts from
 * internal::LayoutOf. Inputs must be in nondescending order, since Append refuses a descent.
 */
#include "util/coding/elias_fano/elias_fano.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/random/random.h"
#include "absl/types/span.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"

namespace elias_fano {
namespace {

using ::testing::HasSubstr;

// `values` must not descend, or the Append expectation fails. The index is a request: a short
// sequence ends up with none even when ALL is asked for.
std::string Encode(const std::vector<uint64_t>& values, Options::Index index = Options::ALL) {
  Encoder2 enc(index, Options::VERSION3);
  for (uint64_t v : values) EXPECT_TRUE(enc.Append(absl::MakeConstSpan(&v, 1)));
  absl::Span<const char> bytes = enc.Finalize();
  // Copied into a string so that the result outlives the local encoder.
  return std::string(bytes.data(), bytes.size());
}

std::string Hex(const std::string& bytes) {
  std::string out;
  // The unsigned type matters: a byte such as CA held in a signed char would be negative, and c >>
  // 4 would index before kDigits.
  for (unsigned char c : bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Every select, access and lower bound against the plain values.
void ExpectDecodes(const std::vector<uint64_t>& values, const std::string& bytes) {
  GuardedBuffer guarded(bytes);
  absl::StatusOr<Decoder> dec = Decoder::Make(absl::MakeConstSpan(guarded.data(), guarded.size()));
  ASSERT_TRUE(dec.ok()) << dec.status();
  ASSERT_EQ(dec->size(), values.size());
  // The decoder must account for the whole input, closing padding included.
  EXPECT_EQ(dec->RawBytes().size(), bytes.size());
  for (uint32_t i = 0; i < values.size(); ++i) ASSERT_EQ(dec->Get(i), values[i]) << i;
  // Besides these fixed probes, each value is tried with its two neighbours, so lower bounds land
  // on, just before and just after it. Values must stay below the uint64 maximum for v + 1 not to
  // wrap.
  std::vector<uint64_t> probes = {0, 1, std::numeric_limits<uint64_t>::max()};
  for (uint64_t v : values) {
    probes.push_back(v);
    probes.push_back(v + 1);
    if (v > 0) probes.push_back(v - 1);
  }
  for (uint64_t x : probes) {
    const uint32_t expected = static_cast<uint32_t>(
        std::lower_bound(values.begin(), values.end(), x) - values.begin());
    ASSERT_EQ(dec->LowerBound(x), expected) << "x=" << x;
  }
  // Clear bit j closes bucket j: the values whose high part is at most j
  // stand before it.
  const Options& o = dec->options();
  // The stride keeps this to at most 500 probes however many zeros there are; below 500 zeros it
  // is 1 and each one is checked.
  for (uint32_t j = 0; j < o.zeros(); j += 1 + o.zeros() / 500) {
    // upper_bound hands the comparator the probe first, so this counts the values whose high part
    // is at most j. For {3, 5, 9} with width 1 the high parts are 1, 2 and 4. With j = 2 two
    // values count, and clear bit 2 stands at position 4.
    const uint64_t below = std::upper_bound(values.begin(), values.end(), j, [&](uint64_t a, uint64_t v) {
                             return a < (v >> o.width());
                           }) -
                           values.begin();
    ASSERT_EQ(dec->Select(0, j, false).first, j + below) << "zero " << j;
  }
}

// The header is version, index kind, size, maximum and width. For {3, 5, 9} the width is 1, and
// value i sets bit (v >> 1) + i, giving bits 1, 3 and 6. The terminator at bit 7 makes the byte
// CA. The three low bits are all 1, giving 07, and seven zero bytes close the encoding.
TEST(EliasFanoTest, KnownEncodings) {
  const struct {
    std::vector<uint64_t> values;
    std::string hex;
  } kCases[] = {
      {{}, "03 00 00 00 00 01 00 00 00 00 00 00 00"},
      {{0}, "03 00 01 00 00 03 00 00 00 00 00 00 00"},
      {{3, 5, 9}, "03 00 03 09 01 CA 07 00 00 00 00 00 00 00"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Hex(Encode(c.values)), c.hex);
    ExpectDecodes(c.values, Encode(c.values));
  }
}

// With width 1, probe 6 has high part 3, a bucket with no values, so the answer moves on to 9 at
// index 2. Probe 4 shares its bucket with 5 and is told apart by the low bit. Probe 10 lies past
// the maximum and gives the size, 3.
TEST(EliasFanoTest, LowerBoundOfThreeValues) {
  const std::string bytes = Encode({3, 5, 9});
  absl::StatusOr<Decoder> dec = Decoder::Make(bytes);
  ASSERT_TRUE(dec.ok()) << dec.status();
  const struct {
    uint64_t x;
    uint32_t index;
  } kCases[] = {{6, 2}, {5, 1}, {4, 1}, {0, 0}, {10, 3}, {9, 2}};
  for (const auto& c : kCases) EXPECT_EQ(dec->LowerBound(c.x), c.index) << c.x;
}

TEST(EliasFanoTest, AppendRefusesADescentAndKeepsEqualNeighbours) {
  Encoder2 enc(Options::ONES, Options::VERSION3);
  const uint64_t v[] = {4, 4, 7};
  EXPECT_TRUE(enc.Append(v));
  // An empty span is accepted and adds nothing.
  EXPECT_TRUE(enc.Append({}));
  const uint64_t lower = 6;
  // 6 is below the last value, 7. The refusal must leave the encoder usable and the value out,
  // which the size of 3 confirms.
  EXPECT_FALSE(enc.Append(absl::MakeConstSpan(&lower, 1)));
  absl::Span<const char> bytes = enc.Finalize();
  absl::StatusOr<Decoder> dec = Decoder::Make(bytes);
  ASSERT_TRUE(dec.ok());
  ASSERT_EQ(dec->size(), 3u);
  EXPECT_EQ(dec->Get(1), 4u);
  // Among equal values the lower bound is the first one, so 4 gives 0 and 5 skips both fours.
  EXPECT_EQ(dec->LowerBound(4), 0u);
  EXPECT_EQ(dec->LowerBound(5), 2u);
}

TEST(EliasFanoTest, HeaderFailures) {
  auto decode_error = [](std::string header) {
    // The trailing zeros give the decoder bytes to read past the header, so these failures come
    // from the fields and not from a short input.
    header += std::string(16, '\0');
    return Options::Decode(header).status();
  };
  // Version 4.
  EXPECT_THAT(decode_error(std::string("\x04\x00\x00\x00\x00", 5)).message(),
              HasSubstr("Unsupported version: 4"));
  // Width 57.
  EXPECT_THAT(decode_error(std::string("\x03\x00\x01\x05\x39", 5)).message(),
              HasSubstr("width <= kMaxWidth"));
  // Size 0 with a maximum of 5000000000: no width makes it fit.
  std::string big("\x03\x00\x00", 3);
  uint64_t m = 5000000000;
  // Writes m as a varint, low seven bits first, with the top bit set on each byte but the last.
  // 5000000000 becomes 80 E4 97 D0 12, and the zero after it is the width.
  while (m >= 128) {
    big += static_cast<char>(0x80 | (m & 0x7F));
    m >>= 7;
  }
  big += static_cast<char>(m);
  big += '\0';
  EXPECT_FALSE(decode_error(big).ok());
  // A header cut inside a varint.
  EXPECT_FALSE(Options::Decode(std::string("\x03\x00\x83", 3)).ok());
}

// The same size and maximum that Options::Decode turns into an error status are fatal when passed
// to the constructor. Sizes and maxima from outside must therefore go through Decode.
TEST(EliasFanoDeathTest, OptionsWhoseMaximumCannotFit) {
  EXPECT_DEATH(Options(0, 5000000000), "CheckInvariants");
}

// Asking for ALL on a sequence this short still yields NONE, which is why the known encodings
// carry a zero index byte although Encode asks for ALL.
TEST(EliasFanoTest, SmallSequencesHaveNoIndex) {
  EXPECT_EQ(Options(3, 9).indexes(), Options::NONE);
  EXPECT_EQ(Options(3, 9).indexes(Options::ALL).indexes(), Options::NONE);
  EXPECT_EQ(Options(40, 100).indexes(), Options::ALL);
}

TEST(EliasFanoTest, RandomSequencesOfEveryDensity) {
  absl::BitGen gen;
  // Range 1 yields only zeros and range 3 long runs of duplicates, while the wide ranges spread
  // the values thinly. Stopping at a quarter of the maximum keeps the v + 1 probes from wrapping.
  for (uint64_t range : {uint64_t{1}, uint64_t{3}, uint64_t{100}, uint64_t{1} << 20, uint64_t{1} << 40,
                         std::numeric_limits<uint64_t>::max() / 4}) {
    // 63, 64 and 65 straddle a 64-bit word, and 257 is one more than the 256 positions an index
    // entry covers.
    for (size_t n : {1, 63, 64, 65, 257, 3000}) {
      std::vector<uint64_t> values(n);
      for (uint64_t& v : values) v = absl::Uniform<uint64_t>(gen, 0, range);
      // Append would refuse unsorted values.
      std::sort(values.begin(), values.end());
      for (Options::Index index : {Options::NONE, Options::ONES, Options::ALL}) {
        SCOPED_TRACE(testing::Message() << "range " << range << " n " << n << " index " << index);
        ExpectDecodes(values, Encode(values, index));
      }
    }
  }
}

// 300 values at 0, then 65700 values near 4 * N: blocks of both indexes
// span more than 65535 bits and go to the sparse table.
std::vector<uint64_t> ClusteredValues() {
  std::vector<uint64_t> values(300, 0);
  const uint64_t n = 66000;
  // These run without gaps from 198300 to 263999, so the jump after the zeros falls inside the
  // second block of 256 ones.
  for (uint64_t j = 0; j < n - 300; ++j) values.push_back(4 * n - (n - 300) + j);
  return values;
}

TEST(EliasFanoTest, SparseBlocks) {
  const std::vector<uint64_t> values = ClusteredValues();
  const std::string bytes = Encode(values);
  absl::StatusOr<Info> info = GetInfo(bytes);
  ASSERT_TRUE(info.ok()) << info.status();
  EXPECT_GT(info->sparse, 0u);
  // max_sparse_size() counts four-byte words, while info->sparse is in bytes.
  EXPECT_LE(info->sparse, 4 * info->options.max_sparse_size());
  EXPECT_EQ(info->bytes, bytes.size());
  EXPECT_EQ(EncodedSize(bytes), bytes.size());
  EXPECT_THAT(info->DebugString(), HasSubstr("sparse:"));
  ExpectDecodes(values, bytes);
  // Without a zeros index, lower bounds and zero selects must give the same answers.
  ExpectDecodes(values, Encode(values, Options::ONES));
}

// An encoding of an older version with the same parts: version 2 keeps
// positions in the sparse table, version 1 also moves the indexes ahead of
// the bits and pads to four bytes.
std::string OlderVersion(const std::string& v3, int version) {
  const Options opts = *Options::Decode(v3);
  const internal::Layout l = internal::LayoutOf(opts);
  std::string out = v3;
  out[0] = static_cast<char>(version);
  // An index entry takes 20 bytes: a 32-bit base, then 16-bit fields from byte 4. A nonzero first
  // field marks a sparse block, whose base is a word index into the sparse table. Version 3 words
  // hold the position less the rank of the bit, so adding the rank 256 * k + r restores the
  // position. For k = 1 and r = 44 that adds 300.
  auto relocate = [&](size_t index_offset, size_t entries) {
    for (size_t k = 0; k < entries; ++k) {
      const char* entry = v3.data() + index_offset + 20 * k;
      // A dense block has no words in the sparse table, so there is nothing to rewrite.
      if (absl::little_endian::Load16(entry + 4) == 0) continue;
      const uint32_t base = absl::little_endian::Load32(entry);
      for (uint32_t r = 0; r < 256; ++r) {
        const uint32_t word =
            absl::little_endian::Load32(v3.data() + l.sparse + 4 * (base + r)) + 256 * k + r;
        std::memcpy(&out[l.sparse + 4 * (base + r)], &word, 4);
      }
    }
  };
  relocate(l.ones_index, l.ones_entries);
  relocate(l.zeros_index, l.zeros_entries);
  if (version == 2) return out;
  // Relocating changes words in place, so the size of the version 3 table still holds.
  const size_t sparse_bytes = GetInfo(v3)->sparse;
  std::string v1 = out.substr(0, l.header);
  // Rounds the header up to a multiple of four, so that the indexes start aligned. A header of 5
  // bytes grows to 8.
  v1.resize((v1.size() + 3) & ~size_t{3}, '\0');
  v1 += out.substr(l.ones_index, l.sparse - l.ones_index);
  v1 += out.substr(l.high, l.high_bytes + l.low_bytes);
  // `end` is where the bits stop before padding; the trailing slack is measured from here.
  const size_t end = v1.size();
  v1.resize((end + 3) & ~size_t{3}, '\0');
  v1 += out.substr(l.sparse, sparse_bytes);
  // At least seven bytes must follow the bits, and padding and sparse words count towards them.
  // For {3, 5, 9} the bits end at 10, padding brings the size to 12, and this step makes it 17.
  if (v1.size() < end + 7) v1.resize(end + 7, '\0');
  return v1;
}

TEST(EliasFanoTest, OlderVersionsDecode) {
  for (const std::vector<uint64_t>& values :
       {std::vector<uint64_t>{3, 5, 9}, ClusteredValues(), std::vector<uint64_t>(500, 7)}) {
    for (int version : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "version " << version << " n " << values.size());
      const std::string bytes = OlderVersion(Encode(values), version);
      // Version 1 wants an aligned span; a vector of words gives one.
      std::vector<uint64_t> words((bytes.size() + 7) / 8);
      std::memcpy(words.data(), bytes.data(), bytes.size());
      const absl::Span<const char> span(reinterpret_cast<const char*>(words.data()), bytes.size());
      absl::StatusOr<Decoder> dec = Decoder::Make(span);
      ASSERT_TRUE(dec.ok()) << dec.status();
      EXPECT_EQ(dec->RawBytes().size(), bytes.size());
      // Strides of 7 and 13 sample the long sequences instead of checking each value.
      for (uint32_t i = 0; i < values.size(); i += 7) ASSERT_EQ(dec->Get(i), values[i]);
      for (uint32_t i = 0; i < values.size(); i += 13) {
        ASSERT_EQ(dec->LowerBound(values[i]),
                  std::lower_bound(values.begin(), values.end(), values[i]) - values.begin());
      }
      if (version == 1) {
        // One leading byte moves the same encoding to an odd address, so alignment is the one
        // thing that differs from the span accepted above.
        std::string shifted = std::string(1, '\0') + bytes;
        std::vector<uint64_t> w2((shifted.size() + 7) / 8);
        std::memcpy(w2.data(), shifted.data(), shifted.size());
        EXPECT_THAT(
            Decoder::Make(absl::Span<const char>(reinterpret_cast<const char*>(w2.data()) + 1,
                                                 bytes.size()))
                .status()
                .message(),
            HasSubstr("span is not properly aligned"));
      }
    }
  }
}

TEST(EliasFanoTest, RefusesSpansShorterThanTheirHeaderImplies) {
  for (const std::vector<uint64_t>& values :
       {std::vector<uint64_t>{}, std::vector<uint64_t>{3, 5, 9}, ClusteredValues()}) {
    const std::string bytes = Encode(values);
    // For {3, 5, 9}, 14 bytes long, cuts of 1, 4 and 7 take only closing zeros, which are still
    // required, and 8 also takes the low bits. The last cut leaves five bytes: the whole header of
    // the short sequences, but only part of the clustered one's.
    for (size_t cut : {size_t{1}, size_t{4}, size_t{7}, size_t{8}, bytes.size() - 5}) {
      if (cut > bytes.size()) continue;
      GuardedBuffer guarded(bytes.substr(0, bytes.size() - cut));
      EXPECT_FALSE(Decoder::Make(absl::MakeConstSpan(guarded.data(), guarded.size())).ok())
          << values.size() << " values cut by " << cut;
    }
  }
}

TEST(EliasFanoTest, RefusesBitsOrIndexesThatDisagreeWithTheHeader) {
  // The clustered values give an encoding with dense entries, sparse entries and sparse words, so
  // each offset below falls on a part that exists.
  const std::vector<uint64_t> values = ClusteredValues();
  const std::string bytes = Encode(values);
  const Options opts = *Options::Decode(bytes);
  const internal::Layout l = internal::LayoutOf(opts);
  const struct {
    const char* what;
    size_t offset;
  } kCases[] = {
      {"a high bit", l.high + 3},
      {"the terminator", l.high + (uint64_t{opts.ones()} + opts.zeros()) / 8},
      {"a dense base", l.ones_index},
      {"a dense offset", l.ones_index + 6},
      {"a zeros entry", l.zeros_index + 20},
      {"a sparse word", l.sparse + 40},
  };
  for (const auto& c : kCases) {
    std::string bad = bytes;
    // Flips a single bit and leaves the header as it was, so the decoder has to notice the
    // mismatch by checking the parts against each other.
    bad[c.offset] = static_cast<char>(bad[c.offset] ^ 0x10);
    EXPECT_FALSE(Decoder::Make(bad).ok()) << c.what;
  }
}

TEST(EliasFanoTest, NthbitFindsEveryBit) {
  absl::BitGen gen;
  for (int trial = 0; trial < 200; ++trial) {
    const uint64_t word = absl::Uniform<uint64_t>(gen);
    uint32_t n = 0;
    for (uint32_t bit = 0; bit < 64; ++bit) {
      // n counts from zero and advances only at set bits. For the word 1010 in binary, n = 0 must
      // give bit 1 and n = 1 bit 3.
      if (word >> bit & 1) EXPECT_EQ(Nthbit(word, n++), bit);
    }
  }
}

TEST(EliasFanoTest, ForwardDecoderStartsOnTheFirstValue) {
  const std::string bytes = Encode({200, 300});
  absl::StatusOr<ForwardDecoder> fwd = ForwardDecoder::Make(bytes);
  ASSERT_TRUE(fwd.ok());
  const Options opts = *Options::Decode(bytes);
  // Value i has its bit at its high part plus i, so for the first value the position is the high
  // part alone.
  EXPECT_EQ(fwd->position(), 200u >> opts.width());
  EXPECT_EQ(fwd->RawBytes().size(), bytes.size());
}

}  // namespace
}  // namespace elias_fano
