/*
 * Pins down case mappings that depend on the locale or differ from simple upper-casing, using
 * short literals.
 */
#include "nlp/postproc/legacy/vskicu.h"

#include <string>

#include "gtest/gtest.h"

namespace {

TEST(VskicuTest, CaseMappingFollowsTheLocale) {
  EXPECT_EQ(vskicu::ToUpper("tr", "istanbul"), "\u0130STANBUL");
  EXPECT_EQ(vskicu::ToUpper("en", "istanbul"), "ISTANBUL");
  EXPECT_EQ(vskicu::ToLower("en", "\u00C9T\u00C9"), "\u00E9t\u00E9");
  EXPECT_EQ(vskicu::ToLower("tr", "I"), "\u0131");
  // Folding can add characters: one sharp s becomes "ss".
  EXPECT_EQ(vskicu::Fold("Stra\u00DFe"), "strasse");
  EXPECT_EQ(vskicu::ToTitleFirst("en", "hello WORLD"), "Hello WORLD");
  // The upper-case form would be U+01C4.
  EXPECT_EQ(vskicu::ToTitleFirst("en", "\u01C6ungla"), "\u01C5ungla");  // title, not upper
  EXPECT_EQ(vskicu::ToTitleFirst("nl", ""), "");
  std::string s = "istanbul";
  vskicu::ToTitleFirst("tr", &s);
  EXPECT_EQ(s, "\u0130stanbul");
}

}  // namespace
