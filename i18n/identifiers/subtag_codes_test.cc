/*
 * Pins the code tables and converters for scripts, regions and currencies to known values:
 * numbering, table order, spelling, status and dates. The script tests compare against ICU, so a
 * table entry that moves or changes its text fails there. The region and currency tests walk each
 * table with its iterator, then put good, outdated, unknown and malformed texts through the shared
 * converter. No test changes a converter, so their order does not matter.
 */
#include <set>
#include <string>

#include "gtest/gtest.h"
#include "i18n/identifiers/currency_code_converter.h"
#include "i18n/identifiers/region_code_converter.h"
#include "i18n/identifiers/script_code_converter.h"
#include "testing/fixtures/log_capture.h"
#include "unicode/uscript.h"

namespace i18n_identifiers {
namespace {

// Every script number that ICU knows has ICU's own short name, with Zzzz and
// Zyyy swapped in our numbering.
TEST(ScriptCodeTest, AgreesWithIcuShortNames) {
  const ScriptCodeConverter* scripts = ScriptCodeConverter::GetSingleton();
  int checked = 0;
  // The loop stops below 200, so Aran, whose number is 200, gets its own check after it.
  for (int icu = 0; icu < USCRIPT_CODE_LIMIT && icu < 200; ++icu) {
    const char* icu_name = uscript_getShortName(static_cast<UScriptCode>(icu));
    ASSERT_NE(icu_name, nullptr) << icu;
    // ICU names Inherited by its current code; the table keeps the old one.
    const std::string name = icu == USCRIPT_INHERITED ? "Qaai" : icu_name;
    const ScriptCode ours = i18n_utils::ScriptCodeFromUScriptCode(static_cast<UScriptCode>(icu));
    EXPECT_EQ(scripts->ToOther(ours), name) << icu;
    EXPECT_EQ(scripts->FromOther(name), ours) << icu;
    EXPECT_EQ(i18n_utils::UScriptCodeFromScriptCode(ours), icu) << icu;
    ++checked;
  }
  // Catches an ICU library with fewer scripts, where the loop would end early and leave numbers
  // unchecked without failing.
  EXPECT_EQ(checked, 200);
  EXPECT_EQ(scripts->ToOther(Aran), "Aran");
  EXPECT_EQ(scripts->ToOther(static_cast<ScriptCode>(25)), "Latn");
  EXPECT_EQ(scripts->ToOther(Hans), "Hans");
  EXPECT_EQ(Hant, 74);
}

TEST(ScriptCodeTest, IcuNumberMapping) {
  // Common is 0 in ICU and Unknown is 103; here Zzzz is 0 and Zyyy is 103, so these two numbers
  // trade places and 25 stays 25.
  EXPECT_EQ(i18n_utils::ScriptCodeFromUScriptCode(static_cast<UScriptCode>(0)), 103);
  EXPECT_EQ(i18n_utils::ScriptCodeFromUScriptCode(static_cast<UScriptCode>(103)), 0);
  EXPECT_EQ(i18n_utils::ScriptCodeFromUScriptCode(static_cast<UScriptCode>(-1)), 0);
  EXPECT_EQ(i18n_utils::ScriptCodeFromUScriptCode(static_cast<UScriptCode>(25)), 25);
  // 281 comes out as 25, the same as its low eight bits.
  EXPECT_EQ(i18n_utils::ScriptCodeFromUScriptCode(static_cast<UScriptCode>(256 + 25)), 25);
  EXPECT_EQ(i18n_utils::UScriptCodeFromScriptCode(Zzzz), USCRIPT_UNKNOWN);
  EXPECT_EQ(i18n_utils::UScriptCodeFromScriptCode(Zyyy), USCRIPT_COMMON);
  EXPECT_EQ(i18n_utils::UScriptCodeFromScriptCode(Aran), 200);
}

TEST(ScriptCodeConverterTest, ConversionsAndStatus) {
  const ScriptCodeConverter* scripts = ScriptCodeConverter::GetSingleton();
  EXPECT_EQ(scripts->FromOther("latn"), 25);
  EXPECT_EQ(scripts->FromOther("LATN"), 25);
  EXPECT_EQ(scripts->FromOther("Latn"), 25);
  // Text that is not in the table, being too short or empty, converts to Zzzz instead of failing.
  EXPECT_EQ(scripts->FromOther("Lat"), Zzzz);
  EXPECT_EQ(scripts->FromOther(""), Zzzz);
  // NUM_SCRIPT_CODES is one past the last script, so it takes the fallback text.
  EXPECT_EQ(scripts->ToOther(NUM_SCRIPT_CODES), "Zzzz");
  EXPECT_EQ(scripts->GetUnknown(), Zzzz);
  EXPECT_TRUE(scripts->ContainsOther("Hant"));
  EXPECT_FALSE(scripts->ContainsOther("hant"));  // texts are stored in title case
  EXPECT_TRUE(scripts->ContainsOstrandCode(Aran));
  EXPECT_FALSE(scripts->ContainsOstrandCode(NUM_SCRIPT_CODES));

  // Shape is checked before the table: a digit or a fifth letter makes a text ILL_FORMED, while
  // "Abcd" has four letters and is merely UNKNOWN.
  EXPECT_EQ(scripts->GetStatusFromOther("Lat1"), ILL_FORMED);
  EXPECT_EQ(scripts->GetStatusFromOther("Latin"), ILL_FORMED);
  EXPECT_EQ(scripts->GetStatusFromOther("Abcd"), UNKNOWN);
  EXPECT_EQ(scripts->GetStatusFromOther("hANS"), VALID);
  EXPECT_EQ(scripts->GetStatus(Aran), VALID);
  EXPECT_EQ(scripts->GetStatus(NUM_SCRIPT_CODES), ILL_FORMED);
}

TEST(ScriptCodeConverterTest, NonAsciiTextIsUnknownAndLogged) {
  const ScriptCodeConverter* scripts = ScriptCodeConverter::GetSingleton();
  EXPECT_EQ(scripts->FromOther("La\xC3\xA9n"), Zzzz);
  // Declared after the conversion above, so the single error counted below comes from the
  // Normalize call.
  LogCapture log;
  EXPECT_EQ(scripts->Normalize("la\xC3\xA9n"), "la\xC3\xA9n");
  ASSERT_EQ(log.Messages(absl::LogSeverity::kError).size(), 1u);
  // rfind with position 0 can match at the very start only, which makes this a prefix test.
  EXPECT_EQ(log.Messages(absl::LogSeverity::kError)[0].rfind("Non-ASCII identifier code: ", 0),
            0u);
  EXPECT_EQ(scripts->Normalize(""), "");
  EXPECT_EQ(scripts->Normalize("cYRL"), "Cyrl");
}

TEST(RegionCodeTest, IteratorWalksTheTable) {
  std::vector<std::string> regions;
  RegionCode::Iterator it;
  while (!it.Done()) regions.push_back(it.Next().ToString());
  ASSERT_EQ(regions.size(), 308u);
  // A set as large as the list proves that no region appears twice.
  EXPECT_EQ(std::set<std::string>(regions.begin(), regions.end()).size(), 308u);
  EXPECT_EQ(regions.front(), "AC");
  EXPECT_EQ(regions[1], "AD");
  EXPECT_EQ(regions[179], "NO");
  EXPECT_EQ(regions[276], "ZZ");
  EXPECT_EQ(regions[277], "001");
  EXPECT_EQ(regions.back(), "419");
  // Calling Next() after the end is allowed and gives the default region, ZZ.
  EXPECT_EQ(it.Next(), RegionCode());
  EXPECT_EQ(RegionCode().ToString(), "ZZ");
  EXPECT_EQ(RegionCode().value(), 0x5A5Au);
  // The first character sits in the lowest byte: '4' is 0x34, '1' is 0x31 and '9' is 0x39, giving
  // 0x393134.
  EXPECT_EQ(RegionCode::FromChars("419").value(), 0x393134u);
}

TEST(CanonicalRegionConverterTest, ConversionsStatusAndDates) {
  const CanonicalRegionConverter* regions = CanonicalRegionConverter::GetSingleton();
  const RegionCode gb = RegionCode::FromChars("GB");
  // An outdated text converts to the current region, although its status below is NON_CANONICAL.
  EXPECT_EQ(regions->FromOther("uk"), gb);
  EXPECT_EQ(regions->FromOther("gb"), gb);
  EXPECT_EQ(regions->ToOther(gb), "GB");
  EXPECT_EQ(regions->FromOther("419").ToString(), "419");
  EXPECT_EQ(regions->FromOther("QQ"), RegionCode());
  EXPECT_EQ(regions->FromOther("GBR"), RegionCode());
  EXPECT_EQ(regions->FromOther(""), RegionCode());
  EXPECT_EQ(regions->ToOther(RegionCode::FromChars("QQ")), "ZZ");
  EXPECT_EQ(regions->GetUnknown(), RegionCode());

  struct Case {
    const char* text;
    CodeStatus status;
  };
  // NON_CANONICAL texts are known but superseded; UNKNOWN ones have a proper shape, two letters or
  // three digits, without being listed; ILL_FORMED ones have neither shape.
  const Case cases[] = {
      {"UK", NON_CANONICAL}, {"uk", NON_CANONICAL}, {"YU", NON_CANONICAL},
      {"zr", NON_CANONICAL}, {"QU", NON_CANONICAL}, {"GB", VALID},
      {"de", VALID},         {"419", VALID},        {"ZZ", VALID},
      {"QQ", UNKNOWN},       {"999", UNKNOWN},      {"U1", ILL_FORMED},
      {"1234", ILL_FORMED},  {"G", ILL_FORMED},     {"", ILL_FORMED},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(regions->GetStatusFromOther(c.text), c.status) << c.text;
  }
  int non_canonical = 0;
  for (RegionCode::Iterator it; !it.Done();) {
    non_canonical += regions->GetStatus(it.Next()) == NON_CANONICAL;
  }
  EXPECT_EQ(non_canonical, 12);

  auto date = [&](const char* region) {
    return std::string(regions->GetCanonicalDate(RegionCode::FromChars(region)));
  };
  EXPECT_EQ(date("RS"), "20061005");
  EXPECT_EQ(date("FR"), "19741215");
  EXPECT_EQ(date("TP"), "19751128");
  EXPECT_EQ(date("UZ"), "19920615");
  EXPECT_EQ(date("MF"), "20070921");
  // An empty date means that the region has none of that kind.
  EXPECT_EQ(regions->GetNoncanonicalDate(RegionCode::FromChars("FR")), "");
  EXPECT_EQ(regions->GetNoncanonicalDate(RegionCode::FromChars("FX")), "19970714");
  EXPECT_EQ(regions->GetNoncanonicalDate(RegionCode::FromChars("YU")), "20030204");
}

TEST(CurrencyCodeTest, IteratorAndConverter) {
  std::vector<std::string> currencies;
  CurrencyCode::Iterator it;
  while (!it.Done()) currencies.push_back(it.Next().ToString());
  ASSERT_EQ(currencies.size(), 271u);
  EXPECT_EQ(std::set<std::string>(currencies.begin(), currencies.end()).size(), 271u);
  EXPECT_EQ(currencies.front(), "XXX");
  EXPECT_EQ(currencies[1], "ADP");
  EXPECT_EQ(currencies[83], "EUR");
  EXPECT_EQ(currencies.back(), "ZWR");
  EXPECT_EQ(it.Next(), CurrencyCode());
  EXPECT_EQ(CurrencyCode().value(), 0x585858u);

  const CanonicalCurrencyCodeConverter* converter =
      CanonicalCurrencyCodeConverter::GetSingleton();
  EXPECT_EQ(converter->FromOther("eur").ToString(), "EUR");
  EXPECT_EQ(converter->FromOther("EURO"), CurrencyCode());
  EXPECT_EQ(converter->ToOther(CurrencyCode::FromChars("JPY")), "JPY");
  EXPECT_EQ(converter->ToOther(CurrencyCode::FromChars("ABC")), "XXX");
  EXPECT_EQ(converter->GetStatusFromOther("ABC"), UNKNOWN);
  EXPECT_EQ(converter->GetStatusFromOther("usd"), VALID);
  EXPECT_EQ(converter->GetStatusFromOther("US1"), ILL_FORMED);
  // A code object is judged apart from the table: ABC is VALID here although the same text is
  // UNKNOWN above.
  EXPECT_EQ(converter->GetStatus(CurrencyCode::FromChars("ABC")), VALID);
}

}  // namespace
}  // namespace i18n_identifiers
