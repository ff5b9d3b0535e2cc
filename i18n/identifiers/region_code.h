// Region subtags: ISO 3166-1 alpha-2 codes and UN M.49 area numbers, as a
// 32-bit value holding the upper-case ASCII characters, first character in
// the lowest byte.
//
//   RegionCode gb = CanonicalRegionConverter::GetSingleton()->FromOther("uk");
//   gb.ToString();                                    // "GB"
//   for (RegionCode::Iterator it; !it.Done();) Use(it.Next());
#ifndef TOLVA_I18N_IDENTIFIERS_REGION_CODE_H_
#define TOLVA_I18N_IDENTIFIERS_REGION_CODE_H_

#include <cstdint>
#include <string>
#include <utility>

#include "absl/strings/string_view.h"

namespace i18n_identifiers {

class RegionCode {
 public:
  static constexpr int kNumRegions = 308;

  // The unknown region, "ZZ".
  constexpr RegionCode() : value_(0x5A5A) {}

  // The first four characters of `chars`, taken as they are (no case
  // change, no check).
  static RegionCode FromChars(absl::string_view chars);
  static constexpr RegionCode FromValue(uint32_t value) { return RegionCode(value); }
  static constexpr RegionCode Unknown() { return RegionCode(); }

  constexpr uint32_t value() const { return value_; }
  std::string ToString() const;

  friend constexpr bool operator==(RegionCode a, RegionCode b) { return a.value_ == b.value_; }
  friend constexpr bool operator!=(RegionCode a, RegionCode b) { return a.value_ != b.value_; }
  template <typename H>
  friend H AbslHashValue(H h, RegionCode c) {
    return H::combine(std::move(h), c.value_);
  }

  // Walks the known regions in table order (the ISO codes sorted, then the
  // area numbers); yields "ZZ" once exhausted.
  class Iterator {
   public:
    Iterator() = default;
    bool Done() const { return next_ >= kNumRegions; }
    RegionCode Next();

   private:
    int next_ = 0;
  };

 private:
  explicit constexpr RegionCode(uint32_t value) : value_(value) {}

  uint32_t value_;
};

namespace internal {
// The text of the index-th known region, in iterator order.
absl::string_view KnownRegionText(int index);
}  // namespace internal

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_REGION_CODE_H_
