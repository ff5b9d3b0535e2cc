// The process-wide converter between region codes and their texts, with the
// retired regions and the dates on which regions came and went.
//
//   const CanonicalRegionConverter* regions = CanonicalRegionConverter::GetSingleton();
//   regions->FromOther("uk");                  // GB
//   regions->GetStatusFromOther("YU");         // NON_CANONICAL
//   regions->GetCanonicalDate(regions->FromOther("RS"));   // "20061005"
#ifndef TOLVA_I18N_IDENTIFIERS_REGION_CODE_CONVERTER_H_
#define TOLVA_I18N_IDENTIFIERS_REGION_CODE_CONVERTER_H_

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/strings/string_view.h"
#include "i18n/identifiers/code_converter.h"
#include "i18n/identifiers/region_code.h"

namespace i18n_identifiers {

// The date a region without a canonical date of its own is taken to start.
inline constexpr absl::string_view kDefaultRegionCodeStartDate = "19741215";

class CanonicalRegionConverter : public CodeConverter<RegionCode, absl::string_view> {
 public:
  // Made on first call, never destroyed.
  static const CanonicalRegionConverter* GetSingleton();

  // The region's text; "ZZ" for a region that is not known.
  absl::string_view ToOther(RegionCode code) const override;
  // The region of the text in any case ("UK" gives GB); "ZZ" when unknown.
  RegionCode FromOther(absl::string_view text) const override;
  // UNKNOWN for two letters or three digits that are not known, ILL_FORMED
  // for other unknown texts, NON_CANONICAL for "UK" and retired regions,
  // else VALID.
  CodeStatus GetStatusFromOther(absl::string_view text) const override;
  // NON_CANONICAL for the twelve retired regions, VALID otherwise.
  CodeStatus GetStatus(RegionCode code) const override;
  RegionCode GetUnknown() const override { return RegionCode(); }

  // YYYYMMDD: when the region took its current code, else
  // kDefaultRegionCodeStartDate.
  absl::string_view GetCanonicalDate(RegionCode code) const;
  // YYYYMMDD: when a retired code went out of use, else "".
  absl::string_view GetNoncanonicalDate(RegionCode code) const;

 private:
  CanonicalRegionConverter();

  // Keyed by the upper-cased text packed as a region value.
  absl::flat_hash_map<RegionCode, RegionCode> from_other_;
  absl::flat_hash_map<RegionCode, absl::string_view> to_other_;
  absl::flat_hash_set<RegionCode> non_canonical_regions_;
  absl::flat_hash_map<RegionCode, absl::string_view> canonical_dates_;
  absl::flat_hash_map<RegionCode, absl::string_view> noncanonical_dates_;
  absl::string_view unknown_text_;  // "ZZ"
};

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_REGION_CODE_CONVERTER_H_
