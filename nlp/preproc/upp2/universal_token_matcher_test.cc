/*
 * Checks the matcher from loading a list to looking texts up in it. The built-in list is tried
 * first with chosen texts and then with its own entries; small inline lists then pin down the line
 * format, the length limit, the fingerprints and the errors. Lists enter either through
 * LoadFromString, which reports a status, or through the constructor, which cannot. Each test
 * builds its own matchers, so the tests share no state and can run in any order.
 */
#include "nlp/preproc/upp2/universal_token_matcher.h"

#include <string>

#include "absl/status/status.h"
#include "absl/strings/str_split.h"
#include "gtest/gtest.h"
#include "nlp/preproc/upp2/universal_token_list.h"

namespace {

using i18n::languages::ENGLISH;
using i18n::languages::GERMAN;
using i18n::languages::RUSSIAN;
using i18n::languages::UNKNOWN_LANGUAGE;

TEST(UniversalTokenMatcherTest, BuiltInList) {
  UniversalTokenMatcher matcher;
  // An assertion, because every look-up below depends on the loaded list.
  ASSERT_TRUE(matcher.LoadFromString(nlp::universal_preprocessor::kBuiltInTokenList).ok());
  struct Case {
    const char* text;
    bool expected;
  };
  const Case kCases[] = {
      {"etc.", true},    {"ETC.", true},    {"ｅｔｃ．", true},  // loose: case and width folded
      {"CF.", true},     {"Mr.", true},     {"mr.", false},       // case-sensitive: exact bytes
      {"MR.", false},    {"Ｍｒ.", false},  {"Inc.", true},       {"Yahoo!", true},
      {"yahoo!", false}, {"Q.", true},      {"q.", false},        {"(^_^)", true},
      {"+/-", true},     {"Mär.", true},    {"MÄR.", false},      {"ggf.", true},
      {"GGF.", true},    {"Ё.", true},      {"ё.", false},        {"Г.", true},
      {"dvs.", true},    {"Mr", false},     {"etc", false},       {"", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(matcher.HasToken(c.text), c.expected) << c.text;
  }
  // HasToken accepts "Inc." without naming a language, while HasLanguageToken confines the same
  // text to the language it is listed under.
  EXPECT_FALSE(matcher.HasLanguageToken(GERMAN, "Inc."));
  EXPECT_TRUE(matcher.HasLanguageToken(ENGLISH, "Inc."));
  EXPECT_TRUE(matcher.HasLanguageToken(GERMAN, "Dez."));
  EXPECT_FALSE(matcher.HasLanguageToken(ENGLISH, "Dez."));
  EXPECT_TRUE(matcher.HasLanguageToken(RUSSIAN, "Я."));

  // 157 entries, each loaded once: every entry line finds itself in its own
  // language.
  int lines = 0;
  for (const absl::string_view line :
       absl::StrSplit(nlp::universal_preprocessor::kBuiltInTokenList, '\n', absl::SkipEmpty())) {
    if (line[0] == '#') continue;
    ++lines;
    const std::vector<absl::string_view> fields =
        absl::StrSplit(line, absl::ByAnyChar(" \t"), absl::SkipEmpty());
    // Stops the test before fields[1] is read from a line that has too few fields.
    ASSERT_GE(fields.size(), 2u);
    EXPECT_TRUE(matcher.HasToken(fields[1])) << line;
  }
  EXPECT_EQ(lines, 157);
}

TEST(UniversalTokenMatcherTest, ListFormat) {
  // Fields are separated by runs of spaces or tabs, and leading blanks are skipped. The language
  // may be a code or a name, and fields after the option are ignored.
  UniversalTokenMatcher matcher(
      "# comment\n"
      "\n"
      "en  vs.\n"
      "  GERMAN\tbzw.\tis_case_sensitive=YES  trailing fields\n"
      "en #tag\n"
      "fr\tM.\tis_case_sensitive=0\n");
  EXPECT_TRUE(matcher.HasLanguageToken(ENGLISH, "VS."));
  EXPECT_TRUE(matcher.HasLanguageToken(GERMAN, "bzw."));
  EXPECT_FALSE(matcher.HasLanguageToken(GERMAN, "BZW."));
  EXPECT_TRUE(matcher.HasToken("#TAG"));  // a "#" later in a line is a token
  EXPECT_FALSE(matcher.HasToken("comment"));
  EXPECT_TRUE(matcher.HasToken("m."));
}

TEST(UniversalTokenMatcherTest, LongTextsAreNotLookedUp) {
  UniversalTokenMatcher matcher("en ab");
  // Zero-width non-joiners vanish in the match form, so both texts are "ab"
  // to the look-up; only the one within five times the longest token (2
  // bytes) is looked up.
  const std::string short_text = "a\u200C\u200C\u200Cb";   // 11 bytes
  const std::string within = "a\u200C\u200Cb";             // 8 bytes
  // FindToken matches the 11-byte text, so the refusal by HasToken comes from the limit of 5 * 2 =
  // 10 bytes and not from a mismatch.
  EXPECT_TRUE(matcher.FindToken(UNKNOWN_LANGUAGE, short_text));
  EXPECT_FALSE(matcher.HasToken(short_text));
  EXPECT_TRUE(matcher.HasToken(within));
  EXPECT_TRUE(matcher.HasToken("AB"));
}

TEST(UniversalTokenMatcherTest, Fingerprints) {
  const UniversalTokenMatcher empty;
  EXPECT_EQ(empty.GetFingerprint(), 0u);
  EXPECT_FALSE(empty.HasToken("etc."));

  const UniversalTokenMatcher forward("en etc.\nen Mr. is_case_sensitive=true\nde usw.\n");
  const UniversalTokenMatcher backward("de usw.\nen Mr. is_case_sensitive=true\nen etc.\n");
  const UniversalTokenMatcher repeated(
      "de usw.\nen etc.\nen Mr. is_case_sensitive=true\nen etc.\n");
  const UniversalTokenMatcher loose_mr("en etc.\nen Mr.\nde usw.\n");
  EXPECT_NE(forward.GetFingerprint(), 0u);
  EXPECT_EQ(forward.GetFingerprint(), backward.GetFingerprint());
  // The second "en etc." neither adds to the fingerprint nor cancels the first.
  EXPECT_EQ(forward.GetFingerprint(), repeated.GetFingerprint());
  // Only the case option of "Mr." differs here, so options count towards the fingerprint as well
  // as the token texts.
  EXPECT_NE(forward.GetFingerprint(), loose_mr.GetFingerprint());
  EXPECT_NE(forward.GetFingerprint(ENGLISH), forward.GetFingerprint());
  EXPECT_NE(forward.GetFingerprint(ENGLISH), loose_mr.GetFingerprint(ENGLISH));
  // A language's fingerprint depends on its own entries alone: the English lines leave the German
  // value unchanged, and a language without entries gives 0, like an empty matcher.
  EXPECT_EQ(forward.GetFingerprint(GERMAN), UniversalTokenMatcher("de usw.").GetFingerprint());
  EXPECT_EQ(forward.GetFingerprint(RUSSIAN), 0u);
}

TEST(UniversalTokenMatcherTest, MalformedListsAreErrors) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A line of blanks is an error, although an empty line is skipped.
  const Case kCases[] = {
      {"en", "Could not parse 'en'"},
      {"en etc.\n   \n", "Could not parse '   '"},
      {"klingon etc.", "Could not parse 'klingon'"},
      {"en etc. is_fixed=true", "Unknown option: is_fixed"},
      {"en etc. is_case_sensitive=maybe", "Could not parse bool 'maybe'"},
  };
  for (const Case& c : kCases) {
    UniversalTokenMatcher matcher("en kept.");
    const absl::Status status = matcher.LoadFromString(c.text);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << c.text;
    EXPECT_EQ(status.message(), c.message) << c.text;
    // A failed load leaves the matcher as it was.
    EXPECT_TRUE(matcher.HasToken("kept.")) << c.text;
    // In the second case "en etc." is valid and precedes the bad line, so this shows that entries
    // read before the error are not kept either.
    EXPECT_FALSE(matcher.HasToken("etc.")) << c.text;
  }
  // The constructor has no status to return; a bad list shows only as an empty matcher.
  const UniversalTokenMatcher failed("en");
  EXPECT_EQ(failed.GetFingerprint(), 0u);
}

}  // namespace
