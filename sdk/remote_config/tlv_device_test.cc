/*
 * Checks the parsing helpers of TLVDevice with tables of inputs, and the locale list and system
 * facts directly. The helpers take their input as arguments, so those cases do not depend on the
 * machine; the checks on system facts mostly ask just for a text that is not empty.
 */
#include "sdk/remote_config/tlv_device.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

TEST(TLVDeviceTest, CountryIsTheLowerCaseRegionOfTheLocale) {
  const struct {
    const char* locale;
    const char* country;
  } cases[] = {
      {"de_DE.UTF-8", "de"}, {"pt-BR", "br"},      {"sr_Latn_RS", "rs"}, {"es_419", "419"},
      {"en", "(null)"},      {"C", "(null)"},      {"POSIX", "(null)"},  {"C.UTF-8", "(null)"},
      {"", "(null)"},        {"de_DE@euro", "de"}, {"zh_Hant_TW", "tw"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TLVDevice::countryOfLocale(c.locale), c.country) << c.locale;
}

// The cases cover each way to a result: "de-BE" is shortened to "de", "be" falls to its first
// regional entry, "xx" is passed over for "ko-KR", and an empty list gives "en".
TEST(TLVDeviceTest, LocaleIsTheFirstListEntryMatchingAPreferredLanguage) {
  const struct {
    std::vector<std::string> preferred;
    const char* locale;
  } cases[] = {
      {{"de-DE"}, "de_DE"}, {{"de-CH", "fr"}, "de_CH"},
      {{"de-BE"}, "de"},    {{"zh-Hans-CN"}, "zh-Hans"},
      {{"be"}, "be_BY"},    {{"xx", "ko-KR"}, "ko_KR"},
      {{"xx"}, "en"},       {{}, "en"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TLVDevice::localeForPreferredLanguages(c.preferred), c.locale)
        << (c.preferred.empty() ? "" : c.preferred[0]);
  }
}

TEST(TLVDeviceTest, LocaleListAndSystemFacts) {
  const std::vector<std::string>& list = TLVDevice::sorbelLocaleList();
  ASSERT_EQ(list.size(), 187u);
  EXPECT_EQ(list.front(), "sq_AL");
  EXPECT_EQ(list.back(), "th_TH_TH");
  // The repeated "en_GB" is part of the expected 187 entries, so removing the duplicate fails both
  // checks.
  EXPECT_EQ(std::count(list.begin(), list.end(), "en_GB"), 2);

  EXPECT_EQ(TLVDevice::timezoneOfLocaltimeLink("/usr/share/zoneinfo/Europe/Berlin"),
            "Europe/Berlin");
  EXPECT_EQ(TLVDevice::timezoneOfLocaltimeLink("../usr/share/zoneinfo/UTC"), "UTC");
  EXPECT_EQ(TLVDevice::timezoneOfLocaltimeLink("/etc/somewhere"), "");
  EXPECT_FALSE(TLVDevice::deviceTimezone().empty());
  EXPECT_FALSE(TLVDevice::deviceSystemVersion().empty());
  EXPECT_EQ(TLVDevice::currentAppBundleName(), "com.ostrand.tolva.app");
}

}  // namespace
