/*
 * Completes a language code with its likely script and region, strips it back to the shortest code
 * that completes to the same result, and answers questions about script, direction, case and
 * currency from that. Completion looks up ever less specific keys in a sorted table, and stripping
 * tries short candidates and completes each one again. Both results are computed together and kept
 * in a shared cache that the public class goes through, while the implementation class works
 * without it. Questions that depend on a script or region use what the code states before what is
 * likely.
 */
#include "i18n/identifiers/language_info.h"

#include <algorithm>
#include <map>

#include "absl/log/check.h"
#include "i18n/identifiers/icu_wrapper.h"
#include "i18n/identifiers/internal/language_info_cache.h"
#include "i18n/identifiers/internal/language_info_impl.h"
#include "i18n/identifiers/internal/likely_subtags.h"
#include "i18n/identifiers/language_code_constants.h"
#include "i18n/identifiers/language_code_converter.h"
#include "i18n/identifiers/region_code_converter.h"
#include "i18n/identifiers/script_code_converter.h"
#include "unicode/uscript.h"

namespace i18n_identifiers {
namespace internal {

// A binary search by key, which needs the rows in ascending order; CheckIntegrity tests for that.
// The lower bound may be the end or a neighbouring row, so the key is compared again, and a miss
// gives an empty view.
absl::string_view GetLikelySubtagsStringByString(absl::string_view key) {
  const LikelySubtagsRow* end = g_likely_subtags + kLikelySubtagsRowCount;
  const LikelySubtagsRow* row = std::lower_bound(
      g_likely_subtags, end, key,
      [](const LikelySubtagsRow& r, absl::string_view k) { return r.key < k; });
  if (row == end || row->key != key) return absl::string_view();
  return row->value;
}

namespace {

void AppendTag(std::string* result, absl::string_view subtag) {
  // An empty result would start the tag with a hyphen, and an empty subtag would leave a hyphen
  // with nothing after it. Callers must test for empty parts first.
  CHECK(result != nullptr && !result->empty());
  CHECK(!subtag.empty());
  result->push_back('-');
  result->append(subtag.data(), subtag.size());
}

// Zzzz counts as no script at all, so a code that carries it is completed like one without a
// script.
bool HasRealScript(const LanguageCode& code) {
  return code.has_script() && code.script() != Zzzz;
}

}  // namespace

LanguageInfoImpl::LanguageInfoImpl()
    : icu_wrapper_(ICUWrapper::GetSingleton()),
      canonicalizer_(LanguageCodeConverter::GetSingleton()),
      script_converter_(ScriptCodeConverter::GetSingleton()),
      region_converter_(CanonicalRegionConverter::GetSingleton()) {}

absl::string_view LanguageInfoImpl::ScriptText(const LanguageCode& code) const {
  return HasRealScript(code) ? script_converter_->ToOther(code.script()) : kEmpty;
}

absl::string_view LanguageInfoImpl::RegionText(const LanguageCode& code) const {
  const RegionCode region = code.region_subtag();
  return region == RegionCode() ? kEmpty : region_converter_->ToOther(region);
}

// Joins the parts in the order a language tag requires: language, script, region, variants, then
// the t, u and x parts. A script or region passed in wins, and an empty one is filled from the
// found code if there is one: zh with region TW and a found zh-Hant-TW gives zh-Hant-TW.
// Extensions and private use come from the origin and not from the found code. An empty language
// is fatal.
std::string LanguageInfoImpl::CreateTagString(absl::string_view language,
                                              absl::string_view script,
                                              absl::string_view region,
                                              const std::vector<absl::string_view>* variants,
                                              const LanguageCode& origin,
                                              const std::optional<LanguageCode>& found) const {
  CHECK(!language.empty()) << "script: " << script << " region: " << region;
  std::string result(language);
  if (!script.empty()) {
    AppendTag(&result, script);
  } else if (found.has_value() && found->has_script()) {
    AppendTag(&result, script_converter_->ToOther(found->script()));
  }
  if (!region.empty()) {
    AppendTag(&result, region);
  } else if (found.has_value() && found->has_region()) {
    AppendTag(&result, region_converter_->ToOther(found->region_subtag()));
  }
  if (variants != nullptr) {
    for (absl::string_view v : *variants) AppendTag(&result, v);
  }

  const std::optional<LanguageCode> transform_language = origin.transform_language();
  const std::map<absl::string_view, absl::string_view> transform_options =
      origin.transform_options();
  // The t marker is written once and covers both the transform language and its options.
  if (transform_language.has_value() || !transform_options.empty()) AppendTag(&result, "t");
  if (transform_language.has_value()) AppendTag(&result, transform_language->ToString());
  // The map iterates in key order, so the same set of options gives the same text however it was
  // first written.
  for (const auto& [key, value] : transform_options) {
    AppendTag(&result, key);
    // An option without a value is written as its key alone.
    if (!value.empty()) AppendTag(&result, value);
  }
  const std::map<absl::string_view, absl::string_view> options = origin.options();
  if (!options.empty()) AppendTag(&result, "u");
  for (const auto& [key, value] : options) {
    AppendTag(&result, key);
    if (!value.empty()) AppendTag(&result, value);
  }
  // Private use must come last, because everything after x belongs to it.
  const absl::string_view private_use = origin.private_use();
  if (!private_use.empty()) {
    AppendTag(&result, "x");
    AppendTag(&result, private_use);
  }
  return result;
}

// Passes no found code, so an empty script or region stays absent from the result instead of being
// filled in.
LanguageCode LanguageInfoImpl::ReconstructLanguageCode(
    absl::string_view language, absl::string_view script, absl::string_view region,
    const std::vector<absl::string_view>* variants, const LanguageCode& origin) const {
  return canonicalizer_->FromOther(
      CreateTagString(language, script, region, variants, origin, std::nullopt));
}

std::optional<LanguageCode> LanguageInfoImpl::GetLikelySubtagsByString(
    absl::string_view language, absl::string_view script, absl::string_view region) const {
  // The root as origin contributes no extensions, so the key holds just language, script and
  // region, as the table's keys must match in full.
  const std::string key = CreateTagString(language, script, region, nullptr,
                                          language_code::ROOT(), std::nullopt);
  const absl::string_view value = GetLikelySubtagsStringByString(key);
  if (value.empty()) return std::nullopt;
  return canonicalizer_->FromOther(value);
}

std::optional<LanguageCode> LanguageInfoImpl::AddLikelySubtags(const LanguageCode& code) const {
  // Kept in a local because l is a view of its text; taking the view from a temporary would leave
  // it dangling.
  const LanguageCode language = code.language_subtag();
  const absl::string_view l = language.ToString();
  // The root code has no language to look up, and building a key from it would abort.
  if (l.empty()) return std::nullopt;
  const absl::string_view s = ScriptText(code);
  const absl::string_view r = RegionText(code);
  const std::vector<absl::string_view> variants = code.variants();

  // The most specific key first; the found row's language always wins, and
  // whatever the key did not name comes from the row.
  std::optional<LanguageCode> found;
  absl::string_view keep_script = kEmpty;
  absl::string_view keep_region = kEmpty;
  // The body is empty because the row matched on language, script and region, so nothing from the
  // code has to override it.
  if (!s.empty() && !r.empty() && (found = GetLikelySubtagsByString(l, s, r))) {
  } else if (!s.empty() && (found = GetLikelySubtagsByString(l, s, kEmpty))) {
    // The row was found without the region, so the code's own region must replace the row's. If
    // the code has none, the empty text lets the row supply it.
    keep_region = r;
  } else if (!r.empty() && (found = GetLikelySubtagsByString(l, kEmpty, r))) {
    keep_script = s;
  } else if ((found = GetLikelySubtagsByString(l, kEmpty, kEmpty))) {
    keep_script = s;
    // Suppose en-GB has no row but en leads to en-Latn-US. The script then comes from the row and
    // GB is kept, which gives en-Latn-GB.
    keep_region = r;
  } else {
    return std::nullopt;
  }
  const LanguageCode found_language = found->language_subtag();
  return canonicalizer_->FromOther(CreateTagString(found_language.ToString(), keep_script,
                                                   keep_region, &variants, code, found));
}

// Tries the language alone, then with the region, then with the script, and accepts the first one
// that completes to exactly max. If zh completes to zh-Hans-CN and zh-TW to zh-Hant-TW, then
// zh-Hant-TW shrinks to zh-TW. The region and script come from the code and not from max, so the
// result does not gain a region in these trials. If all of them fail, max itself is the answer.
std::optional<LanguageCode> LanguageInfoImpl::MinimizeSubtags(
    const LanguageCode& code, const std::optional<LanguageCode>& max) const {
  if (!max.has_value()) return std::nullopt;
  const LanguageCode language = code.language_subtag();
  const absl::string_view l = language.ToString();
  const absl::string_view s = ScriptText(code);
  const absl::string_view r = RegionText(code);
  const std::vector<absl::string_view> variants = max->variants();
  const absl::string_view max_text = max->ToString();

  auto trial = [&](absl::string_view script, absl::string_view region) {
    // Candidates carry the variants and extensions of max, since the comparison is on the whole
    // text and would otherwise fail for any code that has them.
    std::optional<LanguageCode> candidate =
        ReconstructLanguageCode(l, script, region, &variants, *max);
    // Calls the uncached method of this class, so computing a cache entry does not go back into
    // the cache.
    const std::optional<LanguageCode> added = AddLikelySubtags(*candidate);
    if (!added.has_value() || added->ToString() != max_text) candidate.reset();
    return candidate;
  };
  if (std::optional<LanguageCode> m = trial(kEmpty, kEmpty)) return m;
  if (!r.empty()) {
    if (std::optional<LanguageCode> m = trial(kEmpty, r)) return m;
  }
  if (!s.empty()) {
    if (std::optional<LanguageCode> m = trial(s, kEmpty)) return m;
  }
  return max;
}

LanguageInfoEntry LanguageInfoImpl::ComputeEntry(const LanguageCode& code) const {
  LanguageInfoEntry entry;
  entry.added = AddLikelySubtags(code);
  // Must follow the line above, because it compares its candidates with that result. When nothing
  // could be added, the minimized form is empty too.
  entry.minimized = MinimizeSubtags(code, entry.added);
  return entry;
}

}  // namespace internal

const LanguageInfo* LanguageInfo::GetSingleton() {
  static const LanguageInfo* const info = new LanguageInfo();
  return info;
}

LanguageInfo::LanguageInfo()
    : impl_(std::make_unique<internal::LanguageInfoImpl>()),
      cache_(internal::LanguageCodeCacheManager::GetSingleton()) {}

LanguageInfo::~LanguageInfo() = default;

// The callback computes the added and the minimized form together, whichever one is asked for. It
// captures the code by reference, so it must not be kept beyond this call.
std::optional<LanguageCode> LanguageInfo::AddLikelySubtags(const LanguageCode& code) const {
  return cache_->Get(code, internal::LanguageCodeCacheManager::kAdded,
                     [&] { return impl_->ComputeEntry(code); });
}

std::optional<LanguageCode> LanguageInfo::MinimizeSubtags(const LanguageCode& code) const {
  return cache_->Get(code, internal::LanguageCodeCacheManager::kMinimized,
                     [&] { return impl_->ComputeEntry(code); });
}

// A script stated in the code wins over the likely one. Zzzz means that neither the code nor the
// table gives one.
ScriptCode LanguageInfo::GetLikelyScriptCode(const LanguageCode& code) const {
  if (internal::HasRealScript(code)) return code.script();
  const std::optional<LanguageCode> added = AddLikelySubtags(code);
  if (added.has_value() && added->has_script()) return added->script();
  return Zzzz;
}

// Falls back from the stated region to the likely one, then to the default RegionCode, which means
// none.
RegionCode LanguageInfo::GetLikelyRegionCode(const LanguageCode& code) const {
  if (code.region_subtag() != RegionCode()) return code.region_subtag();
  const std::optional<LanguageCode> added = AddLikelySubtags(code);
  if (added.has_value()) return added->region_subtag();
  return RegionCode();
}

bool LanguageInfo::IsRightToLeftScript(ScriptCode script) {
  const UScriptCode icu = i18n_utils::UScriptCodeFromScriptCode(script);
  // ICU does not count Book Pahlavi as right-to-left.
  return uscript_isRightToLeft(icu) || icu == USCRIPT_BOOK_PAHLAVI;
}

bool LanguageInfo::ScriptHasCapitalization(ScriptCode script) {
  return uscript_isCased(i18n_utils::UScriptCodeFromScriptCode(script));
}

// Direction belongs to the script and not the language, so a code that names its script is judged
// by that, and one without a script by its likely script.
bool LanguageInfo::IsRightToLeftLanguage(const LanguageCode& code) const {
  return IsRightToLeftScript(GetLikelyScriptCode(code));
}

bool LanguageInfo::HasCapitalization(const LanguageCode& code) const {
  return ScriptHasCapitalization(GetLikelyScriptCode(code));
}

CurrencyCode LanguageInfo::GetCurrency(const LanguageCode& code) const {
  LanguageCode copy = code;
  // Completion is needed only when the code has neither a cu option nor a region to derive a
  // currency from. If the table knows nothing either, the code is passed on as it came.
  if (!code.options().contains("cu") && !code.has_region()) {
    if (std::optional<LanguageCode> added = AddLikelySubtags(code)) copy = *std::move(added);
  }
  // The text is copied into a string because a view does not promise the terminating null that the
  // C-string argument needs.
  return impl_->icu_wrapper()->GetCurrency(std::string(copy.ToString()).c_str(), std::nullopt);
}

// Each part that is given replaces the one in base, and each part left out is inherited;
// extensions and private use are taken from base in either case. The resulting language must not
// be empty, so the root as base without a language is fatal.
LanguageCode LanguageInfo::CreateLanguageCode(
    const std::optional<LanguageCode>& language, std::optional<ScriptCode> script,
    std::optional<RegionCode> region, const std::optional<std::vector<std::string>>& variants,
    const LanguageCode& base) const {
  const LanguageCode lang = language.has_value() ? language->language_subtag()
                                                 : base.language_subtag();
  absl::string_view script_text;
  if (script.has_value()) {
    // A given script is passed on as it is, while a Zzzz inherited from base is dropped below.
    script_text = impl_->script_converter()->ToOther(*script);
  } else if (internal::HasRealScript(base)) {
    script_text = impl_->script_converter()->ToOther(base.script());
  }
  absl::string_view region_text;
  if (region.has_value()) {
    region_text = impl_->region_converter()->ToOther(*region);
  } else if (base.region_subtag() != RegionCode()) {
    region_text = impl_->region_converter()->ToOther(base.region_subtag());
  }
  std::vector<absl::string_view> variant_views;
  if (variants.has_value()) {
    // An empty list is still a given list, so it removes the variants of base. The views point
    // into the caller's strings, which outlive this call.
    variant_views.assign(variants->begin(), variants->end());
  } else {
    variant_views = base.variants();
  }
  return impl_->ReconstructLanguageCode(lang.ToString(), script_text, region_text,
                                        &variant_views, base);
}

// Compares neighbouring rows strictly, so equal ones fail as well as misplaced ones. The first bad
// pair aborts with the index of its second row.
void LanguageInfo::CheckIntegrity() {
  using internal::g_likely_subtags;
  for (int i = 1; i < internal::kLikelySubtagsRowCount; ++i) {
    CHECK(g_likely_subtags[i - 1] < g_likely_subtags[i]) << "i == " << i;
  }
}

// The answer depends on the likely script and not on the language, so zh-Latn gives 1 while
// zh-Hant gives 3. An unknown script, Zzzz, falls under the default.
int LanguageInfo::GetScriptDensity(const LanguageCode& code) const {
  switch (GetLikelyScriptCode(code)) {
    case Hani: case Hang: case Yiii: case Egyp: case Hans: case Hant:
    case Xsux: case Kore: case Tang: case Hanb: case Jamo:
      return 3;
    case Bopo: case Cher: case Ethi: case Hira: case Kana: case Cans:
    case Vaii: case Jpan: case Nshu:
      return 2;
    default:
      return 1;
  }
}

ScriptCode LanguageInfo::GetChineseScriptCode(const LanguageCode& code) const {
  if (code.language_subtag() != language_code::CHINESE()) return Zzzz;
  // A stated script is returned unchanged, even Zzzz, which GetLikelyScriptCode would replace with
  // the likely one.
  if (code.has_script()) return code.script();
  return GetLikelyScriptCode(code);
}

}  // namespace i18n_identifiers
