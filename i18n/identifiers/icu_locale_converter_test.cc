/*
 * Tests the locale converter and the currency lookup against real ICU data through their
 * process-wide singletons. The locale cache outlives each test, so a repeated call with the same
 * text exercises the cached path, and entries from one test can answer a later one in the same
 * process.
 */
#include "i18n/identifiers/icu_locale_converter.h"

#include <optional>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "i18n/identifiers/icu_wrapper.h"
#include "i18n/identifiers/language_code_converter.h"
#include "unicode/locid.h"

namespace i18n_identifiers {
namespace {

const IcuLocaleConverter& Locales() { return *IcuLocaleConverter::GetSingleton(); }

// Goes through the canonicalizer, so tests that need text it would not produce must construct a
// LanguageCode directly.
LanguageCode IcuTestCode(absl::string_view text) {
  return LanguageCodeConverter::GetSingleton()->FromOther(text);
}

// Built with plain ICU calls, so expectations that compare against it do not depend on the
// converter under test.
icu::Locale UndLocale() {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale und = icu::Locale::forLanguageTag("und", status);
  EXPECT_TRUE(U_SUCCESS(status));
  return und;
}

TEST(IcuLocaleConverterTest, ToOther) {
  const icu::Locale locale = Locales().ToOther(IcuTestCode("zh-Hant-TW"));
  EXPECT_STREQ(locale.getLanguage(), "zh");
  EXPECT_STREQ(locale.getScript(), "Hant");
  EXPECT_STREQ(locale.getCountry(), "TW");
  // From the cache this time.
  EXPECT_EQ(Locales().ToOther(IcuTestCode("zh-Hant-TW")), locale);

  EXPECT_EQ(Locales().ToOther(LanguageCode::UNDEFINED()), UndLocale());
  EXPECT_FALSE(Locales().ToOther(LanguageCode::UNDEFINED()).isBogus());

  const icu::Locale extended = Locales().ToOther(IcuTestCode("en-US-u-ca-buddhist"));
  // ICU's own name spells the "ca" key of the "u" extension as the calendar keyword.
  EXPECT_STREQ(extended.getName(), "en_US@calendar=buddhist");
}

TEST(IcuLocaleConverterTest, TextThatIcuRejectsBecomesUnd) {
  // A code made from raw text, as no converter would make it.
  const LanguageCode odd("a b");
  EXPECT_EQ(Locales().ToOther(odd), UndLocale());
  // The repeat checks that the "und" fallback also holds once an entry for "a b" has been stored.
  EXPECT_EQ(Locales().ToOther(odd), UndLocale());
  EXPECT_EQ(Locales().GetStatus(odd), ILL_FORMED);
  EXPECT_EQ(Locales().GetStatus(IcuTestCode("en-US")), VALID);
  // ICU must accept this private-use tag, or the result would be ILL_FORMED; DEPRECATED is the
  // canonicalizer's own status.
  EXPECT_EQ(Locales().GetStatus(IcuTestCode("x-pirate")), DEPRECATED);
}

TEST(IcuLocaleConverterTest, FromOther) {
  icu::Locale bogus;
  bogus.setToBogus();
  EXPECT_EQ(Locales().FromOther(bogus), LanguageCode::UNDEFINED());
  EXPECT_EQ(Locales().GetStatusFromOther(bogus), ILL_FORMED);
  EXPECT_EQ(Locales().GetUnknown(), LanguageCode::UNDEFINED());

  EXPECT_EQ(Locales().FromOther(icu::Locale("zh", "TW")).ToString(), "zh-TW");
  EXPECT_EQ(Locales().FromOther(icu::Locale("zh", "TW")).ToString(), "zh-TW");
  // The language comes back as "iw" because the canonicalizer, not ICU, has the last word on the
  // code.
  EXPECT_EQ(Locales().FromOther(icu::Locale("he")).ToString(), "iw");
  EXPECT_EQ(Locales().FromOther(icu::Locale("en_US@calendar=buddhist")).ToString(),
            "en-US-u-ca-buddhist");
  // This locale is not bogus, so the result comes by way of its tag and not from the early return.
  EXPECT_EQ(Locales().FromOther(UndLocale()), LanguageCode::UNDEFINED());
  EXPECT_EQ(Locales().GetStatusFromOther(icu::Locale("en", "US")), VALID);

  // Round trip.
  for (const char* tag : {"sr-Latn-RS", "pt-PT", "es-419", "en-t-ja"}) {
    const LanguageCode code = IcuTestCode(tag);
    // ToOther() stores the code under its text, so the way back can be answered from that entry
    // when ICU yields the same tag.
    EXPECT_EQ(Locales().FromOther(Locales().ToOther(code)), code) << tag;
  }
}

TEST(ICUWrapperTest, Currency) {
  const ICUWrapper& icu = *ICUWrapper::GetSingleton();
  EXPECT_EQ(icu.GetCurrency("en_US", std::nullopt).ToString(), "USD");
  EXPECT_EQ(icu.GetCurrency("de-CH", std::nullopt).ToString(), "CHF");
  // The "cu" keyword wins over the region, which alone would give USD.
  EXPECT_EQ(icu.GetCurrency("en-US-u-cu-eur", std::nullopt).ToString(), "EUR");
  // No region: ICU reports no code.
  EXPECT_EQ(icu.GetCurrency("en", std::nullopt).ToString(), "XXX");
  EXPECT_EQ(icu.GetCurrency("und", std::nullopt).ToString(), "XXX");
  EXPECT_EQ(icu.GetCurrency("xx_ZZ", std::nullopt).ToString(), "XXX");

  const absl::Time in_1990 = absl::FromCivil(absl::CivilDay(1990, 1, 1), absl::UTCTimeZone());
  const absl::Time in_2020 = absl::FromCivil(absl::CivilDay(2020, 1, 1), absl::UTCTimeZone());
  // The same locale at two dates gives the mark and then the euro, which shows that the date
  // reaches ICU.
  EXPECT_EQ(icu.GetCurrency("de_DE", in_1990).ToString(), "DEM");
  EXPECT_EQ(icu.GetCurrency("de_DE", in_2020).ToString(), "EUR");
  EXPECT_EQ(icu.GetCurrency("en", in_2020).ToString(), "XXX");
}

}  // namespace
}  // namespace i18n_identifiers
