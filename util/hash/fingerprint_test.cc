/*
 * Pins the fingerprints to literal values and checks that the same bytes supplied another way, as
 * pieces fed to two hashers or as a fragmented cord, give the same result. Generated pattern
 * strings supply the longer inputs, and prefixes of one of them reach each length path of
 * Fingerprint2011.
 */
#include <string>

#include "absl/strings/cord.h"
#include "absl/strings/cord_test_helpers.h"
#include "gtest/gtest.h"
#include "testing/inputs/pattern_bytes.h"
#include "util/hash/fingerprint.h"
#include "util/hash/fingerprint2011.h"
#include "util/hash/string_hash.h"

namespace {

// No input here exceeds 11 bytes, so Fingerprint2011 stays on its Murmur path; PathBorderValues
// covers the others.
TEST(FingerprintTest, ReferenceValues) {
  const struct {
    std::string in;
    uint64_t fp;
    uint64_t fp2011;
  } kCases[] = {
      {"", 0x00000ABC00000DEF, 0x176E3BC8DE21AE68},
      {"a", 0xE743DE5DA70CA95F, 0x2D8E7FFDD57E8AE0},
      {"abc", 0x01BDCAF41A9DBE85, 0xE146234512BA711B},
      {"hello world", 0x6ECCCB7CCE2E10DD, 0x40C1FA62C93CE854},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FingerprintInterleavedImplementation(c.in.data(), c.in.size()),
              c.fp)
        << c.in;
    EXPECT_EQ(FingerprintReferenceImplementation(c.in.data(), c.in.size()),
              c.fp)
        << c.in;
    EXPECT_EQ(Fingerprint2011(c.in.data(), c.in.size()), c.fp2011) << c.in;
  }
}

TEST(FingerprintTest, PiecesGiveTheSameFingerprint) {
  const std::string s = PatternBytes(40, 131, 7);
  TOLVAx_Hasher32 high;
  TOLVAx_Hasher32 low;
  high.Reset(kFingerprintSeedHigh);
  low.Reset(kFingerprintSeedLow);
  // Forty bytes make five pieces of 7 and a last one of 5, which the min keeps within s.
  for (size_t i = 0; i < s.size(); i += 7) {
    const size_t k = std::min<size_t>(7, s.size() - i);
    high.AddString(s.data() + i, k);
    low.AddString(s.data() + i, k);
  }
  EXPECT_EQ(FingerprintFromHalves(high.Result(), low.Result()),
            FingerprintInterleavedImplementation(s.data(), s.size()));
}

// 2 is the smallest value that passes through unchanged, so these three cases fix the border of
// the remapping.
TEST(FingerprintTest, ReservedValuesAreRemapped) {
  EXPECT_EQ(FingerprintFromHalves(0, 0), 0x130F9BEF94A0A928u);
  EXPECT_EQ(FingerprintFromHalves(0, 1), 0x130F9BEF94A0A929u);
  EXPECT_EQ(FingerprintFromHalves(0, 2), 2u);
}

// Values at the 8-, 32- and 64-byte path borders and the 64-byte block
// borders, checked against a separate transcription of the algorithm;
// stored data depends on them. Ropes of three pieces give the same values.
TEST(Fingerprint2011Test, PathBorderValues) {
  // The cases are prefixes of this one string, so they differ only in length.
  const std::string s = PatternBytes(300, 131, 7);
  const struct {
    size_t n;
    uint64_t fp;
  } kCases[] = {
      {7, 0xBA6D5B094AAA82D3},   {8, 0xA094B4BC2F49B547},
      {9, 0xD3B5C49CE39BC4EE},   {31, 0x79901F836A1EF7D3},
      {32, 0xE0B423F5F736456A},  {33, 0xD6AB9052F515BD39},
      {63, 0xA616953176BE0884},  {64, 0xF9E6B51CBD4AECA4},
      {65, 0x81C9C9D4F269235E},  {127, 0x8446AAB842E262AD},
      {128, 0xE139CEA2C8B47D93}, {129, 0xA1899DC9C75BD3D9},
      {192, 0x0B3068D61D7E3FFD}, {256, 0x0290D579AC5E31D0},
      {300, 0xB7BA1D784B28350B},
  };
  // In LenOver64, 128 bytes take one pass of the block loop, 129 and 192 take two, 256 takes three
  // and 300 takes four. Only the last two lengths reach the prefetch.
  for (const auto& c : kCases) {
    EXPECT_EQ(Fingerprint2011(s.data(), c.n), c.fp) << c.n;
    const std::string prefix = s.substr(0, c.n);
    // The last piece takes the remainder of the division: 8 bytes split into 2, 2 and 4.
    const size_t third = c.n / 3;
    const absl::Cord rope = absl::MakeFragmentedCord(
        {prefix.substr(0, third), prefix.substr(third, third),
         prefix.substr(2 * third)});
    EXPECT_EQ(Fingerprint2011(rope), c.fp) << c.n;
  }
}

TEST(Fingerprint2011Test, Cat) {
  // Unequal arguments make an exchange of the two multipliers visible.
  EXPECT_EQ(FingerprintCat2011(1, 2), 0xCAF5B6683F03C22Fu);
}

}  // namespace
