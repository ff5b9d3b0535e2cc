#include "util/utf8/grapheme_clusters.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "absl/strings/escaping.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"
#include "unicode/ubrk.h"
#include "unicode/utext.h"
#include "unicode/utf8.h"

namespace {

// Unicode's own conformance cases (the unicode-data package): each line
// spells code points in hex with "÷" where a cluster starts and "×" where
// none does.
constexpr char kConformanceFile[] = "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt";

TEST(GraphemeClustersTest, AgreesWithUnicodeConformanceCases) {
  std::ifstream in(kConformanceFile);
  ASSERT_TRUE(in.is_open()) << kConformanceFile;
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    absl::string_view spec = line;
    spec = spec.substr(0, spec.find('#'));
    spec = absl::StripAsciiWhitespace(spec);
    if (spec.empty()) continue;
    std::string text;
    std::vector<size_t> expected;
    for (absl::string_view field : absl::StrSplit(spec, ' ', absl::SkipEmpty())) {
      if (field == "\xC3\xB7") {  // ÷
        expected.push_back(text.size());
        continue;
      }
      if (field == "\xC3\x97") continue;  // ×
      uint32_t c = 0;
      ASSERT_TRUE(absl::SimpleHexAtoi(field, &c)) << line;
      char encoded[U8_MAX_LENGTH];
      int32_t length = 0;
      U8_APPEND_UNSAFE(encoded, length, static_cast<UChar32>(c));
      text.append(encoded, length);
    }
    SCOPED_TRACE(line);
    // A lone surrogate has no UTF-8 form.
    if (text.find("\xED\xA0") != std::string::npos || text.find("\xED\xB0") != std::string::npos) {
      continue;
    }
    EXPECT_EQ(utf8::GraphemeClusterBoundaries(text), expected);
    for (size_t at = 0; at <= text.size(); ++at) {
      const bool starts = std::find(expected.begin(), expected.end(), at) != expected.end();
      const bool inside_character =
          at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
      EXPECT_EQ(utf8::CutsGraphemeCluster(text, at), !starts || inside_character) << at;
    }
    ++cases;
  }
  EXPECT_GT(cases, 500);
}

// A joiner binds what follows it too, unless that is white space, a
// control or the end.
TEST(GraphemeClustersTest, JoinersBindBothSides) {
  const struct {
    std::string text;
    std::vector<size_t> starts;
  } cases[] = {
      {"\u0DC1\u0DCA\u200D\u0DBB\u0DD3", {0, 15}},                      // Sinhala
      {"\u0645\u06CC\u200C\u062E", {0, 2, 9}},                            // Persian
      {"\u0D28\u0D4D\u200D \u0D35", {0, 9, 10, 13}},                      // before a space
      {"a\u200D\n", {0, 4, 5}},                                            // before a control
      {"a\u200D", {0, 4}},                                                 // at the end
      {"\U0001F468\u200D\U0001F469", {0, 11}},                              // emoji, as before
      {"ab", {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(absl::CHexEscape(c.text));
    GuardedBuffer guarded(c.text);
    EXPECT_EQ(utf8::JoinedClusterBoundaries(guarded.view()), c.starts);
    for (size_t at = 0; at <= c.text.size(); ++at) {
      const bool starts = std::find(c.starts.begin(), c.starts.end(), at) != c.starts.end();
      EXPECT_EQ(utf8::CutsJoinedCluster(c.text, at), !starts && at < c.text.size()) << at;
    }
  }
}

// ICU's character break iterator over `text`, as the oracle.
std::vector<size_t> IcuBoundaries(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  ubrk_setUText(iterator, utext, &status);
  std::vector<size_t> starts;
  for (int32_t at = ubrk_first(iterator); at != UBRK_DONE; at = ubrk_next(iterator)) {
    starts.push_back(static_cast<size_t>(at));
  }
  utext_close(utext);
  ubrk_close(iterator);
  EXPECT_TRUE(U_SUCCESS(status));
  return starts;
}

// Texts of code points that start clusters of their own (letters of several
// scripts, CJK, Hangul syllables, CR, LF, controls, emoji) are read without
// the iterator; texts that also hold what extends or joins a cluster (marks,
// joiners, selectors, regional indicators, jamo, prepended and spacing
// marks) with it. Both read as ICU's iterator does.
TEST(GraphemeClustersTest, EveryMixOfCodePointsReadsAsIcusIterator) {
  const std::vector<std::string> alone = {
      "a", "Z", " ", "\r", "\n", "\t", "\x7F", "\u00E9", "\u0416", "\u05D0", "\u0915",
      "\u6771", "\u3001", "\u3002", "\uAC00", "\uAC01", "\U0001F600", "\u2764", "#", "(",
      "\u0085", "\u2028", "\U00020000"};
  const std::vector<std::string> joining = {
      "\u0301", "\u200D", "\u200C", "\uFE0F", "\u20E3", "\U0001F3FB", "\U0001F1E9",
      "\U0001F1EA", "\u1100", "\u1161", "\u11A8", "\u0600", "\u0903", "\u094D", "\u0E33"};
  std::mt19937 random(11);
  for (const bool simple : {true, false}) {
    std::vector<std::string> pool = alone;
    if (!simple) pool.insert(pool.end(), joining.begin(), joining.end());
    for (int i = 0; i < 3000; ++i) {
      std::string text;
      const int length = 1 + static_cast<int>(random() % 10);
      for (int k = 0; k < length; ++k) text += pool[random() % pool.size()];
      SCOPED_TRACE(absl::CHexEscape(text));
      GuardedBuffer guarded(text);
      EXPECT_EQ(utf8::GraphemeClusterBoundaries(guarded.view()), IcuBoundaries(text));
    }
  }
}

TEST(GraphemeClustersTest, IllFormedBytesAreClustersOfTheirOwnAndNothingIsReadPastTheText) {
  const struct {
    std::string text;
    std::vector<size_t> starts;
  } cases[] = {
      {"", {0}},
      {"a\x80" "b", {0, 1, 2, 3}},
      {"\xC3", {0, 1}},
      {"\xF0\x9F\x98", {0, 3}},
      {"e\xCC\x81\xFF", {0, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(absl::CHexEscape(c.text));
    GuardedBuffer guarded(c.text);
    EXPECT_EQ(utf8::GraphemeClusterBoundaries(guarded.view()), c.starts);
  }
}

}  // namespace
