/*
 * Packs short region texts into 32-bit values, unpacks them again, and holds the fixed table of
 * known regions. The iterator walks that table by index and builds its values through FromChars,
 * while KnownRegionText hands out the raw text from which the converter fills its maps. Packing
 * does not check that a text names a known region.
 */
#include "i18n/identifiers/region_code.h"

namespace i18n_identifiers {
namespace {

// Position matters, since the iterator and KnownRegionText both go by index. Adding or removing an
// entry means changing kNumRegions too, or the assertion below stops the build. "ZZ" must stay, as
// the converter looks it up while being built.
constexpr const char* kRegionTexts[] = {
    "AC", "AD", "AE", "AF", "AG", "AI", "AL", "AM", "AN", "AO", "AQ", "AR",
    "AS", "AT", "AU", "AW", "AX", "AZ", "BA", "BB", "BD", "BE", "BF", "BG",
    "BH", "BI", "BJ", "BL", "BM", "BN", "BO", "BQ", "BR", "BS", "BT", "BU",
    "BV", "BW", "BY", "BZ", "CA", "CC", "CD", "CF", "CG", "CH", "CI", "CK",
    "CL", "CM", "CN", "CO", "CP", "CQ", "CR", "CS", "CU", "CV", "CW", "CX",
    "CY", "CZ", "DD", "DE", "DG", "DJ", "DK", "DM", "DO", "DZ", "EA", "EC",
    "EE", "EG", "EH", "ER", "ES", "ET", "EU", "EZ", "FI", "FJ", "FK", "FM",
    "FO", "FR", "FX", "GA", "GB", "GD", "GE", "GF", "GG", "GH", "GI", "GL",
    "GM", "GN", "GP", "GQ", "GR", "GS", "GT", "GU", "GW", "GY", "HK", "HM",
    "HN", "HR", "HT", "HU", "IC", "ID", "IE", "IL", "IM", "IN", "IO", "IQ",
    "IR", "IS", "IT", "JE", "JM", "JO", "JP", "KE", "KG", "KH", "KI", "KM",
    "KN", "KP", "KR", "KW", "KY", "KZ", "LA", "LB", "LC", "LI", "LK", "LR",
    "LS", "LT", "LU", "LV", "LY", "MA", "MC", "MD", "ME", "MF", "MG", "MH",
    "MK", "ML", "MM", "MN", "MO", "MP", "MQ", "MR", "MS", "MT", "MU", "MV",
    "MW", "MX", "MY", "MZ", "NA", "NC", "NE", "NF", "NG", "NI", "NL", "NO",
    "NP", "NR", "NT", "NU", "NZ", "OM", "PA", "PE", "PF", "PG", "PH", "PK",
    "PL", "PM", "PN", "PR", "PS", "PT", "PW", "PY", "QA", "QO", "QU", "RE",
    "RO", "RS", "RU", "RW", "SA", "SB", "SC", "SD", "SE", "SG", "SH", "SI",
    "SJ", "SK", "SL", "SM", "SN", "SO", "SR", "SS", "ST", "SU", "SV", "SX",
    "SY", "SZ", "TA", "TC", "TD", "TF", "TG", "TH", "TJ", "TK", "TL", "TM",
    "TN", "TO", "TP", "TR", "TT", "TV", "TW", "TZ", "UA", "UG", "UM", "UN",
    "US", "UY", "UZ", "VA", "VC", "VE", "VG", "VI", "VN", "VU", "WF", "WS",
    "XA", "XB", "XC", "XK", "YD", "YE", "YT", "YU", "ZA", "ZM", "ZR", "ZW",
    "ZZ", "001", "002", "003", "005", "009", "011", "013", "014", "015", "017", "018",
    "019", "021", "029", "030", "034", "035", "039", "053", "054", "057", "061", "142",
    "143", "145", "150", "151", "154", "155", "202", "419",
};
static_assert(sizeof(kRegionTexts) / sizeof(kRegionTexts[0]) == RegionCode::kNumRegions);

}  // namespace

RegionCode RegionCode::FromChars(absl::string_view chars) {
  uint32_t value = 0;
  for (size_t i = 0; i < chars.size() && i < 4; ++i) {
    // Going through unsigned char keeps a byte above 0x7F from sign-extending into the higher
    // bytes. "GB" gives 0x47 | 0x42 << 8 = 0x4247.
    value |= static_cast<uint32_t>(static_cast<unsigned char>(chars[i])) << (8 * i);
  }
  return RegionCode(value);
}

std::string RegionCode::ToString() const {
  std::string text;
  // Stops once the remaining bytes are zero, so 0x4247 gives "GB" and zero gives an empty text.
  for (uint32_t v = value_; v != 0 && text.size() < 4; v >>= 8) {
    text.push_back(static_cast<char>(v & 0xFF));
  }
  return text;
}

namespace internal {
absl::string_view KnownRegionText(int index) { return kRegionTexts[index]; }
}  // namespace internal

RegionCode RegionCode::Iterator::Next() {
  // "ZZ" is also a table entry, ahead of the area numbers, so only Done() marks the end.
  if (Done()) return RegionCode();
  return FromChars(kRegionTexts[next_++]);
}

}  // namespace i18n_identifiers
