/*
 * Checks the URL and address validators against tables of texts with their expected verdicts, and
 * the script map against ICU and the block table. The table tests loop over their cases and print
 * the text of a failing one. The two map tests divide the work: one pins a few fixed ranges to
 * literal scripts, the other walks the code points and compares the map with both sources, leaving
 * those fixed ranges out of the ICU comparison. The ranges are written out in both tests and must
 * be changed together.
 */
#include "nlp/preproc/upp2/upp2_utilities.h"

#include <string>

#include "absl/container/flat_hash_map.h"
#include "gtest/gtest.h"
#include "i18n/langid/unicode/lang_id.h"
#include "unicode/uscript.h"

namespace nlp {
namespace universal_preprocessor {
namespace {

// The text is a std::string so that a case can be built by repetition to an exact length, or hold
// a NUL byte.
struct Upp2TextCase {
  std::string text;
  bool expected;
};

TEST(UPP2UtilitiesTest, IsValidUrl) {
  const Upp2TextCase kCases[] = {
      {"http://localhost", false},  // no dot
      {"http://example.com", true},
      {"example.com", true},  // tried as http://example.com
      {"HTTPS://example.com", true},
      {"  https://example.com/a?b=c  ", true},
      {"ftp://ftp.example.org", true},
      {"mailto://example.com", false},
      {"http://example.zz", false},
      {"http://example.de", true},
      {"http://example.uk", true},
      {"http://example.DE", true},
      {"http://example.aero", true},
      {"http://example.nato", true},
      {"http://example.NSA", true},
      {"http://example.notatld", false},
      {"http://EXAMPLE.COM", true},
      {"http://example.AeRo", true},
      {"http://example." + std::string(70, 'a'), false},
      {"http://example.com:8080/path", true},
      {"http://example.com?q=1", true},
      {"http://example.c#m", false},  // '#' does not end the host
      {"1.2.3.4", true},
      {"http://1.2.3.4:80/x", true},
      {"1.2.3.4.5", false},
      {"http://1234.1234.1234.1234", false},  // too long for an IPv4 literal
      {"http://[2001:db8:0:0:0:0:0:1]/index", true},
      {"http://[2001:db8::1]", true},
      {"http://[1:2]", false},
      {"http://[2001:db8::g]", false},
      {"http://[]", false},
      {"http://[::1", false},
      {"pellum-app://host", true},
      {"ios-app://main", true},
      {"ios-app://ab", false},  // shorter than 4 bytes after the scheme
      {"http://example..com", false},
      {"http://.example.com", false},
      {"http://user@example.com", false},
      {"http://exa_mple.com", true},
      {"http://exa mple.com", false},
      {"http://example.com   ", true},
      {"http://bücher.de", false},
      {"/x", true},
      {"./", true},
      {"../a", true},
      {"./a", true},
      {".", false},
      {"..", false},
      {"", false},
      {"http://example.com/" + std::string(2029, 'a'), true},  // 2048 bytes
      {"http://example.com/" + std::string(2030, 'a'), false},
  };
  for (const Upp2TextCase& c : kCases) {
    // EXPECT lets the loop go on after a failure, so one run lists the failing texts together.
    EXPECT_EQ(UPP2Utilities::IsValidUrl(c.text), c.expected) << c.text;
  }
}

TEST(UPP2UtilitiesTest, IsValidAddress) {
  const Upp2TextCase kCases[] = {
      {"user@localhost", true},
      {"first.last@example.com", true},
      {"(comment)user@example.com", true},
      {"(a(b(c(d))))user@example.com", true},       // comments nest four deep
      {"(a(b(c(d(e)))))user@example.com", false},  // but not five
      {"\"quoted local\"@example.com", true},
      {"user@[192.168.0.1]", true},
      {"jörg@bücher.example", true},
      {"John Doe <john@example.com>", true},
      {"\"Doe, John\" <john@example.com>", true},
      {"<john@example.com>", true},
      {"a@b.com, c@d.com", false},
      {"friends: a@b.com, John <c@d.com>;", true},
      {"Undisclosed recipients:;", true},
      {"friends: a@b.com; ", false},  // nothing may follow the group
      {"user@example.com;", false},
      {"user", false},
      {"@example.com", false},
      {"user@", false},
      {"us er@example.com", false},
      {"plainword", false},
      {"John\r\n Doe <john@example.com>", true},  // folded white space
      {"John\n\tDoe <john@example.com>", true},
      {"user@example.com\r\n", false},  // a line break must be followed by white space
      {"", false},
      {std::string(308, 'a') + "@example.com", true},  // 320 bytes
      {std::string(309, 'a') + "@example.com", false},
  };
  for (const Upp2TextCase& c : kCases) {
    EXPECT_EQ(UPP2Utilities::IsValidAddress(c.text), c.expected) << c.text;
  }
}

TEST(UPP2UtilitiesTest, EmptyOrSpaceOnly) {
  // The NUL case needs the constructor with a length: std::string("\0") would be empty, for which
  // the expected answer is true.
  const Upp2TextCase kCases[] = {
      {"", true}, {"   ", true}, {" \t ", false}, {"a", false}, {std::string("\0", 1), false},
  };
  for (const Upp2TextCase& c : kCases) {
    EXPECT_EQ(EmptyOrSpaceOnly(c.text.data(), static_cast<int32_t>(c.text.size())), c.expected)
        << c.text;
  }
}

TEST(UPP2UtilitiesTest, ScriptEnumMapKeepsItsFixedRows) {
  const absl::flat_hash_map<int32_t, UnicodeScript> map = UPP2Utilities::GetScriptEnumMap();
  struct Row {
    int32_t first;
    int32_t last;
    UnicodeScript script;
  };
  const Row kRows[] = {
      {0x0250, 0x02B8, UScript_Common}, {0x0300, 0x036F, UScript_Common},
      {0x0374, 0x0374, UScript_Greek},  {0x0B4E, 0x0B55, UScript_Oriya},
      {0xFFD2, 0xFFD7, UScript_Katakana},
  };
  for (const Row& row : kRows) {
    // Both ends of a row are included: 0x0250 to 0x02B8 checks 105 code points.
    for (int32_t c = row.first; c <= row.last; ++c) {
      const auto found = map.find(c);
      // This has to be an ASSERT, because the next line dereferences the iterator, which is not
      // allowed for end().
      ASSERT_NE(found, map.end()) << std::hex << c;
      EXPECT_EQ(found->second, row.script) << std::hex << c;
    }
  }
  // 0x0041 lies below 0x0250, where the map starts. 0x4E00 lies inside the map's range and is
  // absent because its block's script already agrees with ICU.
  EXPECT_FALSE(map.contains(0x0041));
  EXPECT_FALSE(map.contains(0x4E00));
}

// Outside its fixed rows, the map holds exactly the code points whose ICU
// script differs from their block's, each mapped to the block's script.
TEST(UPP2UtilitiesTest, ScriptEnumMapAgreesWithIcuAndTheBlockTable) {
  const absl::flat_hash_map<int32_t, UnicodeScript> map = UPP2Utilities::GetScriptEnumMap();
  // These ranges skip the ICU comparison only; an entry found in them must still carry its block's
  // script.
  const auto fixed = [](int32_t c) {
    return (c >= 0x0250 && c <= 0x02B8) || (c >= 0x0300 && c <= 0x036F) || c == 0x0374 ||
           (c >= 0x0B4E && c <= 0x0B55) || (c >= 0xFFD2 && c <= 0xFFD7);
  };
  // Stops the walk after about ten mismatches, so that a wrong table does not print a message for
  // a million code points. A code point that fails both checks below counts twice.
  int mismatches = 0;
  for (int32_t c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
    const auto found = map.find(c);
    if (c < 0x0250 || c > 0xFFDF) {
      if (found != map.end()) ++mismatches;
      EXPECT_EQ(found, map.end()) << std::hex << c;
      continue;
    }
    // One table entry covers 16 code points: 0x0374 / 16 is entry 0x37. The range check above
    // keeps the index at or below 0xFFD.
    const auto block = static_cast<UnicodeScript>(LangId::kUnicodeToScripts[c / 16]);
    if (found != map.end()) {
      EXPECT_EQ(found->second, block) << std::hex << c;
      if (found->second != block) ++mismatches;
    }
    if (fixed(c)) continue;
    // Reset for each code point, since ICU functions do nothing when they are handed an error code
    // that already holds a failure.
    UErrorCode error = U_ZERO_ERROR;
    // The scripts are compared by name because ICU and UnicodeScript are separate enums whose
    // numbers need not agree.
    const bool differs =
        std::string(uscript_getName(uscript_getScript(c, &error))) != UnicodeScriptName(block);
    EXPECT_EQ(found != map.end(), differs) << std::hex << c;
    if ((found != map.end()) != differs) ++mismatches;
  }
}

}  // namespace
}  // namespace universal_preprocessor
}  // namespace nlp
