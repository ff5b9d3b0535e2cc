// The uncached computations behind LanguageInfo, over the likely-subtags
// table. Only LanguageInfo, its tests and its benchmark use them.
#ifndef TOLVA_I18N_IDENTIFIERS_INTERNAL_LANGUAGE_INFO_IMPL_H_
#define TOLVA_I18N_IDENTIFIERS_INTERNAL_LANGUAGE_INFO_IMPL_H_

#include <optional>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/identifiers/internal/language_info_cache.h"
#include "i18n/identifiers/language_code.h"

namespace i18n_identifiers {

class CanonicalRegionConverter;
class ICUWrapper;
class LanguageCodeConverter;
class ScriptCodeConverter;

namespace internal {

class LanguageInfoImpl {
 public:
  LanguageInfoImpl();

  std::optional<LanguageCode> AddLikelySubtags(const LanguageCode& code) const;
  // `max` is AddLikelySubtags(code).
  std::optional<LanguageCode> MinimizeSubtags(const LanguageCode& code,
                                              const std::optional<LanguageCode>& max) const;
  // Both forms of the code.
  LanguageInfoEntry ComputeEntry(const LanguageCode& code) const;

  // language[-script][-region][-variants] followed by `origin`'s
  // extensions; an empty script or region is taken from `found` if given.
  std::string CreateTagString(absl::string_view language, absl::string_view script,
                              absl::string_view region,
                              const std::vector<absl::string_view>* variants,
                              const LanguageCode& origin,
                              const std::optional<LanguageCode>& found) const;
  LanguageCode ReconstructLanguageCode(absl::string_view language, absl::string_view script,
                                       absl::string_view region,
                                       const std::vector<absl::string_view>* variants,
                                       const LanguageCode& origin) const;

  const ICUWrapper* icu_wrapper() const { return icu_wrapper_; }
  const ScriptCodeConverter* script_converter() const { return script_converter_; }
  const CanonicalRegionConverter* region_converter() const { return region_converter_; }

 private:
  // The table's value for language[-script][-region], parsed.
  std::optional<LanguageCode> GetLikelySubtagsByString(absl::string_view language,
                                                       absl::string_view script,
                                                       absl::string_view region) const;
  // The script text unless absent or Zzzz, else "".
  absl::string_view ScriptText(const LanguageCode& code) const;
  // The region text unless absent or "ZZ", else "".
  absl::string_view RegionText(const LanguageCode& code) const;

  const std::string kEmpty;
  const ICUWrapper* icu_wrapper_;
  const LanguageCodeConverter* canonicalizer_;
  const ScriptCodeConverter* script_converter_;
  const CanonicalRegionConverter* region_converter_;
};

}  // namespace internal
}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_INTERNAL_LANGUAGE_INFO_IMPL_H_
