/*
 * Checks ASCII case handling with small tables and direct calls. Capitalization covers the
 * boundary between the classes, comparison results are reduced to their sign, and the hash and
 * equality functors are tried both alone and inside a flat_hash_set.
 */
#include "strings/encoding/ascii_case.h"

#include <sstream>
#include <string>

#include "absl/container/flat_hash_set.h"
#include "gtest/gtest.h"

namespace TOLVAx_strings {
namespace {

TEST(AsciiCaseTest, Capitalization) {
  // Bytes that are not ASCII letters do not count: "1-A-b" is judged as "Ab", and the two bytes
  // after "x" in the last entry leave it kLower. A lone "A" is kUpper, not kFirst.
  const std::pair<const char*, AsciiCapitalizationType> cases[] = {
      {"Hello", kFirst}, {"HELLO", kUpper},   {"hello", kLower}, {"hELLO", kMixed},
      {"hElLo", kMixed}, {"123", kNoAlpha},   {"", kNoAlpha},    {"A", kUpper},
      {"a", kLower},     {"1-A-b", kFirst},   {"x\xc3\x89", kLower},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(GetAsciiCapitalization(text), want) << text;
  }
  std::ostringstream os;
  os << kLower << " " << kNoAlpha << " " << static_cast<AsciiCapitalizationType>(9);
  EXPECT_EQ(os.str(), "kLower kNoAlpha INVALID");
}

TEST(AsciiCaseTest, CompareEqualHash) {
  // Reduces a result to -1, 0 or 1, because its magnitude carries no meaning.
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  EXPECT_EQ(sign(AsciiCaseInsensitiveCompare("abc", "ABC")), 0);
  // The common two bytes match, so the shorter length decides.
  EXPECT_EQ(sign(AsciiCaseInsensitiveCompare("ab", "ABC")), -1);
  EXPECT_EQ(sign(AsciiCaseInsensitiveCompare("abd", "ABC")), 1);
  EXPECT_EQ(sign(AsciiCaseInsensitiveCompare("abc", "ab")), 1);
  EXPECT_EQ(sign(AsciiCaseInsensitiveCompare("", "")), 0);

  const AsciiCaseInsensitiveEq eq;
  const AsciiCaseInsensitiveHash hash;
  EXPECT_TRUE(eq("Key", "kEY"));
  EXPECT_FALSE(eq("Key", "Keys"));
  EXPECT_EQ(hash("Key"), hash("kEY"));

  absl::flat_hash_set<std::string, AsciiCaseInsensitiveHash, AsciiCaseInsensitiveEq> set;
  set.insert("Content-Type");
  // The lookup needs both functors to ignore case: the hash to reach the stored entry, the
  // equality to accept it.
  EXPECT_TRUE(set.contains("content-type"));
  EXPECT_FALSE(set.contains("content-length"));
}

TEST(AsciiCaseTest, Titlecase) {
  EXPECT_EQ(MakeAsciiTitlecase("hello world-wide", " -"), "Hello World-Wide");
  // The second dash is itself upper-cased without effect, and still makes "b" start a word.
  EXPECT_EQ(MakeAsciiTitlecase("a--b", "-"), "A--B");
  EXPECT_EQ(MakeAsciiTitlecase("", "-"), "");
  // A delimiter that is a letter is tested before it changes case.
  EXPECT_EQ(MakeAsciiTitlecase("xaxb", "x"), "XAxB");
  std::string s = "one two";
  MakeAsciiTitlecase(&s, " ");
  EXPECT_EQ(s, "One Two");
}

}  // namespace
}  // namespace TOLVAx_strings
