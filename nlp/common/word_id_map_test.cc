#include "nlp/common/word_id_map.h"

#include <cstdint>
#include <set>
#include <string>

#include "absl/base/log_severity.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/common/fingerprint_vocab_info.pb.h"
#include "nlp/common/hash.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string FingerprintSpec(int bits, bool map_digits, const std::string& function = "Thumbprint") {
  nlp::FingerprintVocabInfoProtocol info;
  info.set_num_fingerprint_bits(bits);
  info.set_map_digits(map_digits);
  info.set_fingerprinting_function(function);
  return info.SerializeAsString();
}

std::string ThumbprintOnlySpec() {
  nlp::FingerprintVocabInfoProtocol info;
  info.set_fingerprinting_function("Thumbprint");
  return info.SerializeAsString();
}

TEST(WordIdMapTest, ThumbprintOnlySpecUses31BitsAndMapsDigits) {
  WordIdSimpleFingerprintMap map;
  ASSERT_TRUE(map.Initialize(ThumbprintOnlySpec()));
  EXPECT_EQ(map.num_bits(), 31);
  EXPECT_TRUE(map.map_digits());
  EXPECT_EQ(map.WordToId("abc"), 243400856u);
  EXPECT_EQ(map.WordToId(""), 5u);
  EXPECT_EQ(map.WordToId("1234"), map.WordToId("5678"));
  EXPECT_EQ(map.WordToId("1234"), map.WordToId("####"));
  EXPECT_NE(map.WordToId("a1"), map.WordToId("a2"));
  EXPECT_FALSE(map.HasIdToWord());
  std::string word;
  EXPECT_FALSE(map.IdToWord(5, &word));
}

TEST(WordIdMapTest, WithoutDigitMappingNumbersKeepTheirOwnIds) {
  WordIdSimpleFingerprintMap map;
  ASSERT_TRUE(map.Initialize(FingerprintSpec(31, /*map_digits=*/false)));
  EXPECT_NE(map.WordToId("1234"), map.WordToId("5678"));
  EXPECT_EQ(map.WordToId("abc"), 243400856u);
}

TEST(WordIdMapTest, MapDigitsFoldsOnlyTwoOrMoreAsciiDigits) {
  const WordIdSimpleFingerprintMap map;
  struct Case {
    const char* word;
    const char* mapped;
  };
  for (const Case& c :
       {Case{"a1", "a1"}, Case{"7", "7"}, Case{"12", "##"}, Case{"a1b2", "a#b#"}, Case{"", ""},
        Case{"x-1.5", "x-#.#"}, Case{"\xd9\xa1\xd9\xa2", "\xd9\xa1\xd9\xa2"}}) {
    EXPECT_EQ(map.MapDigits(c.word), c.mapped) << c.word;
  }
}

// Ids stay within 5 .. 2^bits - 1 at both ends of the allowed widths.
TEST(WordIdMapTest, IdsFillTheirRangeAboveTheReservedOnes) {
  WordIdSimpleFingerprintMap narrow;
  ASSERT_TRUE(narrow.Initialize(FingerprintSpec(3, true)));
  WordIdSimpleFingerprintMap wide;
  ASSERT_TRUE(wide.Initialize(FingerprintSpec(32, /*map_digits=*/false)));
  std::set<uint32_t> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string word = absl::StrCat("w", i, "x");
    seen.insert(narrow.WordToId(word));
    const uint64_t fp = kestrin_base::Thumbprint(word);
    EXPECT_EQ(wide.WordToId(word), fp % 0xFFFFFFFBu + 5) << word;
  }
  EXPECT_THAT(seen, ElementsAre(5u, 6u, 7u));
}

TEST(WordIdMapTest, RefusedSpecsAreLoggedAndLeaveTheMapAsItWas) {
  struct Case {
    std::string spec;
    const char* message;
  };
  const Case cases[] = {
      {"\xff\xff", "Failed to parse spec string: "},
      {FingerprintSpec(0, true), "Invalid number of bits for fingerprint: 0"},
      {FingerprintSpec(33, true), "Invalid number of bits for fingerprint: 33"},
      {FingerprintSpec(-1, true), "Invalid number of bits for fingerprint: -1"},
      {FingerprintSpec(2, true), "Number of bits for fingerprint insufficient to avoid collisions"},
      {FingerprintSpec(31, true, "Fingerprint2011"),
       "Invalid fingerprinting function, only 'Thumbprint'"},
      {"", "Invalid fingerprinting function, only 'Thumbprint'"},
  };
  for (const Case& c : cases) {
    WordIdSimpleFingerprintMap map;
    ASSERT_TRUE(map.Initialize(FingerprintSpec(8, /*map_digits=*/false)));
    const uint32_t before = map.WordToId("1234");
    LogCapture log;
    EXPECT_FALSE(map.Initialize(c.spec)) << c.message;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(HasSubstr(c.message)));
    EXPECT_EQ(map.num_bits(), 8) << c.message;
    EXPECT_FALSE(map.map_digits()) << c.message;
    EXPECT_EQ(map.WordToId("1234"), before) << c.message;
  }
}

TEST(WordIdMapTest, ConstructingFromARefusedSpecStops) {
  EXPECT_EQ(WordIdSimpleFingerprintMap(ThumbprintOnlySpec()).WordToId("abc"), 243400856u);
  EXPECT_DEATH(WordIdSimpleFingerprintMap(FingerprintSpec(2, true)), "Initialization failed\\.");
}

}  // namespace
