/*
 * Answers lookups between region texts and codes, and tells whether a code is retired and when it
 * began or ended. The constructor fills the maps once from the region table and the lists below;
 * the const methods then only read them. Incoming texts are upper-cased and packed into the same
 * form as the keys, so one hash lookup serves every letter case.
 */
#include "i18n/identifiers/region_code_converter.h"

#include "absl/strings/ascii.h"
#include "re2/re2.h"

namespace i18n_identifiers {
namespace {

// Region texts are two or three characters; a longer text packs to no
// region (zero), which nothing maps.
RegionCode PackUpperCase(absl::string_view text) {
  // Also keeps the loop within the three-byte buffer. An empty text passes and packs to zero as
  // well.
  if (text.size() > 3) return RegionCode::FromValue(0);
  char upper[3];
  for (size_t i = 0; i < text.size(); ++i) upper[i] = absl::ascii_toupper(text[i]);
  return RegionCode::FromChars(absl::string_view(upper, text.size()));
}

struct RegionDate {
  const char* region;
  const char* date;
};

// A region can stand in both date tables: TP starts at 19751128 here and ends at 20020520 below.
constexpr RegionDate kCanonicalDates[] = {
    {"TP", "19751128"}, {"MM", "19891205"}, {"HR", "19910626"}, {"BA", "19920615"},
    {"BY", "19920615"}, {"AM", "19920615"}, {"AZ", "19920615"}, {"EE", "19920615"},
    {"KZ", "19920615"}, {"KG", "19920615"}, {"LV", "19920615"}, {"LT", "19920615"},
    {"MD", "19920615"}, {"RU", "19920615"}, {"TJ", "19920615"}, {"TM", "19920615"},
    {"UZ", "19920615"}, {"GE", "19920828"}, {"SI", "19930615"}, {"CZ", "19930615"},
    {"SK", "19930615"}, {"FX", "19930618"}, {"YT", "19930716"}, {"MK", "19930716"},
    {"GS", "19930723"}, {"PS", "19991001"}, {"CD", "19970714"}, {"TL", "20020520"},
    {"CS", "20030723"}, {"RS", "20061005"}, {"ME", "20061005"}, {"BL", "20070921"},
    {"MF", "20070921"},
};

constexpr RegionDate kNoncanonicalDates[] = {
    {"BU", "19891205"}, {"YD", "19900814"}, {"DD", "19901030"}, {"SU", "19920830"},
    {"NT", "19930712"}, {"FX", "19970714"}, {"ZR", "19970714"}, {"TP", "20020520"},
    {"YU", "20030204"}, {"CS", "20061005"},
};

// Status comes from this list alone, not from the dates: AN and QU are retired but have no end
// date above.
constexpr const char* kNonCanonicalRegions[] = {"AN", "BU", "CS", "DD", "FX", "NT",
                                                "QU", "SU", "TP", "YD", "YU", "ZR"};

}  // namespace

const CanonicalRegionConverter* CanonicalRegionConverter::GetSingleton() {
  static const CanonicalRegionConverter* const converter = new CanonicalRegionConverter();
  return converter;
}

CanonicalRegionConverter::CanonicalRegionConverter() {
  for (int i = 0; i < RegionCode::kNumRegions; ++i) {
    const absl::string_view text = internal::KnownRegionText(i);
    const RegionCode region = RegionCode::FromChars(text);
    // Each known region maps to itself, which GetStatusFromOther relies on to spot an alias. The
    // text views stored next point at string literals, so they stay valid.
    from_other_[region] = region;
    to_other_[region] = text;
  }
  for (const char* text : kNonCanonicalRegions) {
    non_canonical_regions_.insert(RegionCode::FromChars(text));
  }
  // "UK" reads as GB; GB still prints as "GB".
  from_other_[RegionCode::FromChars("UK")] = RegionCode::FromChars("GB");
  for (const RegionDate& d : kCanonicalDates) {
    canonical_dates_[RegionCode::FromChars(d.region)] = d.date;
  }
  for (const RegionDate& d : kNoncanonicalDates) {
    noncanonical_dates_[RegionCode::FromChars(d.region)] = d.date;
  }
  // Needs the first loop to have run, since at() fails when "ZZ" is absent.
  unknown_text_ = to_other_.at(GetUnknown());
}

absl::string_view CanonicalRegionConverter::ToOther(RegionCode code) const {
  auto it = to_other_.find(code);
  return it == to_other_.end() ? unknown_text_ : it->second;
}

RegionCode CanonicalRegionConverter::FromOther(absl::string_view text) const {
  // The text "ZZ" and an unknown text give the same result here; GetStatusFromOther tells them
  // apart.
  auto it = from_other_.find(PackUpperCase(text));
  return it == from_other_.end() ? GetUnknown() : it->second;
}

CodeStatus CanonicalRegionConverter::GetStatusFromOther(absl::string_view text) const {
  const RegionCode packed = PackUpperCase(text);
  auto it = from_other_.find(packed);
  if (it == from_other_.end()) {
    // The whole text must match: "999" gives UNKNOWN, while "abc" and "1234" give ILL_FORMED.
    static const RE2* const kRegionForm = new RE2("[A-Za-z]{2}|[0-9]{3}");
    return RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *kRegionForm) ? UNKNOWN : ILL_FORMED;
  }
  // Must come before GetStatus, which would see only GB and answer VALID.
  if (packed != it->second) return NON_CANONICAL;  // "UK"
  return GetStatus(it->second);
}

CodeStatus CanonicalRegionConverter::GetStatus(RegionCode code) const {
  // Tests only for retirement, so a code outside the region table also gives VALID.
  return non_canonical_regions_.contains(code) ? NON_CANONICAL : VALID;
}

absl::string_view CanonicalRegionConverter::GetCanonicalDate(RegionCode code) const {
  auto it = canonical_dates_.find(code);
  return it == canonical_dates_.end() ? kDefaultRegionCodeStartDate : it->second;
}

absl::string_view CanonicalRegionConverter::GetNoncanonicalDate(RegionCode code) const {
  // An empty result does not prove a region current: AN is retired and gives one.
  auto it = noncanonical_dates_.find(code);
  return it == noncanonical_dates_.end() ? absl::string_view() : it->second;
}

}  // namespace i18n_identifiers
