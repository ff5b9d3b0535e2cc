/*
 * Checks the string hashes against stored constants, the one-shot form against the streaming form,
 * and the mixing step on its own. A mismatch with a constant means that the hash values have
 * changed, while the streaming test compares the two forms with each other and would miss a change
 * made equally to both.
 */
#include "util/hash/string_hash.h"

#include <string>

#include "gtest/gtest.h"
#include "testing/inputs/pattern_bytes.h"
#include "util/hash/jenkins_mix.h"

namespace {

// These inputs are shorter than one block of either width, so just the last-block step runs;
// BlockBorderValues covers the loop.
TEST(StringHashTest, ReferenceValues) {
  const struct {
    std::string in;
    uint32_t h32;
    uint64_t h64;
  } kCases[] = {
      {"a", 0x6E53C87D, 0x2B817435AC7FCC50},
      {"abc", 0x8225ABBD, 0x878943F33B5731EA},
      {"hello world", 0x3C86ACA2, 0x23ACC895BFE02A09},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TOLVAx_Hash32StringWithSeed(c.in.data(), c.in.size(), 0), c.h32)
        << c.in;
    EXPECT_EQ(TOLVAx_Hash64StringWithSeed(c.in.data(), c.in.size(), 0), c.h64)
        << c.in;
  }
}

TEST(StringHashTest, EmptyInputReturnsSeed) {
  EXPECT_EQ(TOLVAx_Hash32StringWithSeed("", 0, 314159265), 314159265u);
  EXPECT_EQ(TOLVAx_Hash64StringWithSeed("", 0, 0x2B992DDFA23249D6),
            0x2B992DDFA23249D6u);
  EXPECT_EQ(TOLVAx_Hash32StringWithSeedReferenceImplementation("", 0, 7), 7u);
}

TEST(StringHashTest, ReferenceImplementationIsThePlainBlockHash) {
  // h = M[0] * seed ^ w * M[8], with w = 'a' | 'b' << 8.
  const uint32_t w = 'a' | ('b' << 8);
  EXPECT_EQ(TOLVAx_Hash32StringWithSeedReferenceImplementation("ab", 2, 5),
            (65537u * 5) ^ (w * 65587u));
  // w64 is 0x636261, a partial word padded with zero at the top.
  const uint64_t w64 = 'a' | ('b' << 8) | ('c' << 16);
  EXPECT_EQ(TOLVAx_Hash64StringWithSeedReferenceImplementation("abc", 3, 5),
            (0x10000000Full * 5) ^ (w64 * 0x1000000C9ull));
}

// Every split of inputs around the block sizes gives the one-shot value.
TEST(StringHashTest, StreamingMatchesOneShot) {
  // Exact multiples (12, 24, 36) and their neighbours show whether the last block is mixed exactly
  // once; for 0 no piece is added and both hashers return the seed, 99.
  for (size_t n : {0, 1, 11, 12, 13, 23, 24, 25, 36, 49, 100}) {
    const std::string s = PatternBytes(n, 37, 11);
    const uint32_t want32 = TOLVAx_Hash32StringWithSeed(s.data(), n, 99);
    const uint64_t want64 = TOLVAx_Hash64StringWithSeed(s.data(), n, 99);
    // Step 5 makes pieces straddle a block border, 13 overfills the 32-bit buffer, and 1000 passes
    // the whole input at once.
    for (size_t step : {1, 5, 12, 13, 24, 1000}) {
      TOLVAx_Hasher32 h32;
      TOLVAx_Hasher64 h64;
      h32.Reset(99);
      h64.Reset(99);
      for (size_t i = 0; i < n; i += step) {
        const size_t k = std::min(step, n - i);
        h32.AddString(s.data() + i, k);
        // An empty piece between others must leave the state unchanged.
        h32.AddString(s.data(), 0);
        h64.AddString(s.data() + i, k);
      }
      EXPECT_EQ(h32.Result(), want32) << n << "/" << step;
      EXPECT_EQ(h32.Result(), want32);  // a second Result agrees
      EXPECT_EQ(h64.Result(), want64) << n << "/" << step;
    }
  }
}

// Values at the 12- and 24-byte block borders, checked against a separate
// transcription of the algorithm; stored data depends on them.
TEST(StringHashTest, BlockBorderValues) {
  const std::string s = PatternBytes(49, 37, 11);
  const struct {
    size_t n;
    uint32_t h32;
    uint64_t h64;
  } kCases[] = {
      {12, 0xABC90E91, 0x15E9D7724CF36DD7},
      {13, 0xC249CFE1, 0x171FF98E019C9741},
      {24, 0xDB6BCE7B, 0x89DCF9939A8FB165},
      {25, 0x0E0AA6DD, 0x69A7F252BECB75D4},
      {49, 0x2E90A457, 0x61BD6302340FD2C3},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TOLVAx_Hash32StringWithSeed(s.data(), c.n, 99), c.h32) << c.n;
    EXPECT_EQ(TOLVAx_Hash64StringWithSeed(s.data(), c.n, 99), c.h64) << c.n;
  }
}

TEST(StringHashTest, ResultNonReservedFoldsTheTopValue) {
  // Seeds map through an empty input unchanged.
  TOLVAx_Hasher32 h;
  h.Reset(0xFFFFFFFF);
  EXPECT_EQ(h.ResultNonReserved(), 0xFFFFFFFEu);
  // Both 0xFFFFFFFF and 0xFFFFFFFE give 0xFFFFFFFE; Reset() also reopens the hasher that the
  // previous call closed.
  h.Reset(0xFFFFFFFE);
  EXPECT_EQ(h.ResultNonReserved(), 0xFFFFFFFEu);
  h.Reset(5);
  EXPECT_EQ(h.ResultNonReserved(), 5u);
}

TEST(StringHashDeathTest, AddStringAfterResultIsFatal) {
  TOLVAx_Hasher32 h32;
  // Result() closes the hasher even though nothing was added.
  h32.Result();
  EXPECT_DEATH(h32.AddString("x", 1),
               "Check !done_ failed: Can not call AddString after Result.");
  TOLVAx_Hasher64 h64;
  h64.Result();
  EXPECT_DEATH(h64.AddString("x", 1),
               "Check !done_ failed: Can not call AddString after Result.");
}

TEST(JenkinsMixTest, FoldsOneWordIntoC) {
  // From an independent implementation of the nine mixing rounds.
  EXPECT_EQ(TOLVAx_util_hash::JenkinsMixInto(1, 314159265), 0x60846DBBu);
  EXPECT_EQ(TOLVAx_util_hash::JenkinsMixInto(0, 0), 0x0A94D6D4u);
  EXPECT_NE(TOLVAx_util_hash::JenkinsMixInto(2, 314159265), 0x60846DBBu);
}

}  // namespace
