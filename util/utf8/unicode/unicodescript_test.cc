/*
 * Checks that script names, UnicodeScript values and ICU script codes convert consistently. Names
 * are looked up through their own output, and ICU codes are compared by name, so a shifted table
 * entry shows up as a mismatch. UScript_NUM_SCRIPTS doubles as the loop bound and the "no such
 * name" result.
 */
#include "util/utf8/unicode/unicodescript.h"

#include <set>
#include <string>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "gtest/gtest.h"

namespace {

TEST(UnicodeScriptTest, NamesRoundTripIgnoringCase) {
  for (int i = 0; i < UScript_NUM_SCRIPTS; ++i) {
    const UnicodeScript s = static_cast<UnicodeScript>(i);
    const std::string name = UnicodeScriptName(s);
    EXPECT_EQ(UnicodeScriptFromName(name.c_str()), s);
    EXPECT_EQ(UnicodeScriptFromName(absl::AsciiStrToUpper(name).c_str()), s);
  }
  // The literal 35 pins the numeric value of Han, which a comparison with the enumerator alone
  // would not do.
  EXPECT_EQ(UnicodeScriptFromName("han"), 35);
  EXPECT_EQ(UnicodeScriptFromName("HAN"), UScript_Han);
  EXPECT_EQ(UnicodeScriptFromName("hAn"), UScript_Han);
  EXPECT_STREQ(UnicodeScriptName(UScript_Han), "Han");
  EXPECT_STREQ(UnicodeScriptName(UScript_Nag_Mundari), "Nag_Mundari");
  EXPECT_EQ(UnicodeScriptFromName("Klingon"), UScript_NUM_SCRIPTS);
  EXPECT_EQ(UnicodeScriptFromName(""), UScript_NUM_SCRIPTS);
  EXPECT_EQ(UnicodeScriptFromName("Hani"), UScript_NUM_SCRIPTS);  // a code, not a name
}

// Each ICU code maps to the script of its own name, or to Common; every
// script is reached.
TEST(UnicodeScriptTest, IcuCodesMapByName) {
  std::set<int> reached;
  for (int code = 0; code < USCRIPT_CODE_LIMIT; ++code) {
    const UnicodeScript s = UnicodeScriptFromIcuScriptCode(static_cast<UScriptCode>(code));
    reached.insert(s);
    const std::string icu_name = uscript_getName(static_cast<UScriptCode>(code));
    if (s != UScript_Common) {
      EXPECT_TRUE(absl::EqualsIgnoreCase(UnicodeScriptName(s), icu_name)) << code;
    } else {
      // Common is acceptable only if the ICU name is Common itself or unknown here; a known name
      // would mean its table entry was left at 0.
      EXPECT_EQ(UnicodeScriptFromName(icu_name.c_str()) == UScript_Common ||
                    UnicodeScriptFromName(icu_name.c_str()) == UScript_NUM_SCRIPTS,
                true)
          << icu_name;
    }
  }
  EXPECT_EQ(reached.size(), static_cast<size_t>(UScript_NUM_SCRIPTS));
  EXPECT_EQ(UnicodeScriptFromIcuScriptCode(USCRIPT_HAN), UScript_Han);
  EXPECT_EQ(UnicodeScriptFromIcuScriptCode(USCRIPT_JAPANESE), UScript_Common);
  EXPECT_EQ(UnicodeScriptFromIcuScriptCode(static_cast<UScriptCode>(-1)), UScript_Common);
  // 200 is the last index of the mapping table, while -1 and 5000 fall outside its bounds check.
  EXPECT_EQ(UnicodeScriptFromIcuScriptCode(static_cast<UScriptCode>(200)), UScript_Common);
  EXPECT_EQ(UnicodeScriptFromIcuScriptCode(static_cast<UScriptCode>(5000)), UScript_Common);
}

TEST(UnicodeScriptDeathTest, BadArguments) {
  // The patterns match the text of the CHECK conditions, so rewording a condition breaks these
  // expectations.
  EXPECT_DEATH(UnicodeScriptName(UScript_NUM_SCRIPTS), "s >= 0 && s < UScript_NUM_SCRIPTS");
  EXPECT_DEATH(UnicodeScriptFromName(nullptr), "script_name != nullptr");
}

}  // namespace
