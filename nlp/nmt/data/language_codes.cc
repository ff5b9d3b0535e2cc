/*
 * Reduces language codes to one short text, so that equal languages compare equal. Text is parsed
 * by the shared converter, then NormalizeLanguageCode sends private-use codes through a small
 * table and ordinary ones through a process-wide cache backed by ComputeNormalizedCode. That
 * function compares codes after filling in their likely script and region, and looks for a shorter
 * form with the same expansion. "und" marks a code with no usable form, and the validating and
 * parsing functions turn it into errors.
 */
#include "nlp/nmt/data/language_codes.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "i18n/identifiers/language_code_constants.h"
#include "i18n/identifiers/language_code_converter.h"
#include "i18n/identifiers/language_enum_language_code_converter.h"
#include "i18n/identifiers/language_info.h"
#include "i18n/identifiers/region_code_converter.h"
#include "i18n/identifiers/script_code_converter.h"
#include "i18n/languages/language_utils.h"
#include "strings/encoding/ascii_case.h"
#include "strings/pieces/short_string.h"
#include "util/cache/flat_concurrent_cache.h"

namespace nlp {
namespace nmt {
namespace data {
namespace {

using i18n_identifiers::LanguageCode;
using i18n_identifiers::RegionCode;
using i18n_identifiers::ScriptCode;

constexpr char kUndefined[] = "und";
constexpr int kMaxPrivateTagLogs = 10;

const i18n_identifiers::LanguageCodeConverter& Canonicalizer() {
  return *i18n_identifiers::LanguageCodeConverter::GetSingleton();
}

// Scripts for languages the likely-subtags table does not know, sorted by
// language for binary search.
constexpr std::pair<absl::string_view, ScriptCode> kDefaultScripts[] = {
    {"ber", i18n_identifiers::Tfng}, {"hlb", i18n_identifiers::Deva},
    {"kmz", i18n_identifiers::Arab}, {"oj", i18n_identifiers::Cans},
    {"stv", i18n_identifiers::Ethi}, {"trp", i18n_identifiers::Latn},
    {"vas", i18n_identifiers::Deva},
};

// Binary search over kDefaultScripts, so new rows must keep the table sorted. A language without a
// row gets Zzzz, the code for an unknown script.
ScriptCode DefaultScript(absl::string_view language) {
  const auto* end = std::end(kDefaultScripts);
  const auto* it = std::lower_bound(
      std::begin(kDefaultScripts), end, language,
      [](const std::pair<absl::string_view, ScriptCode>& row, absl::string_view key) {
        return row.first < key;
      });
  return it != end && it->first == language ? it->second : i18n_identifiers::Zzzz;
}

// Private-use tags with the normalised code each stands for, in the order
// they are tried.
struct PrivateUseCode {
  LanguageCode code;
  absl::string_view normalized;
};

const std::vector<PrivateUseCode>& PrivateUseCodes() {
  // Built on first use and never freed, so it stays valid during static destruction. The tags go
  // through the same converter as callers' codes, which makes the comparison in
  // NormalizePrivateUse meaningful.
  static const auto* const codes = [] {
    const std::pair<absl::string_view, absl::string_view> rows[] = {
        {"ar-x-gulf", "afb"},      {"ar-x-levant", "apc"},  {"ar-x-maghrebi", "ar"},
        {"ca-x-valencia", "ca"},   {"en-x-unified", "en"},  {"skr-x-sindhi", "skr"},
        {"skr-x-urdu", "skr"},     {"nrf-x-gallo", "und"},  {"zh-x-dalu", "zh"},
    };
    auto* result = new std::vector<PrivateUseCode>;
    for (const auto& [text, normalized] : rows) {
      result->push_back({Canonicalizer().FromOther(text), normalized});
    }
    return result;
  }();
  return *codes;
}

std::atomic<int> private_tag_logs{0};

bool HasRealScript(const LanguageCode& code) {
  return code.has_script() && code.script() != i18n_identifiers::Zzzz;
}

// An absent script counts as Zzzz.
ScriptCode ScriptOf(const LanguageCode& code) {
  return code.has_script() ? code.script() : i18n_identifiers::Zzzz;
}

// The code with its likely script and region; always a code. A language the
// table does not know keeps its own script (or a default one) and gets "ZZ".
LanguageCode LikelyForm(const LanguageCode& code) {
  const i18n_identifiers::LanguageInfo& info = *i18n_identifiers::LanguageInfo::GetSingleton();
  if (std::optional<LanguageCode> r = info.AddLikelySubtags(code)) {
    std::optional<ScriptCode> script;
    // A script or region given in the code wins over the one from the table; the table only fills
    // gaps.
    if (code.has_script()) {
      script = code.script();
    } else if (r->has_script()) {
      script = r->script();
    }
    std::optional<RegionCode> region;
    if (code.has_region()) {
      region = code.region_subtag();
    } else if (r->has_region()) {
      region = r->region_subtag();
    }
    // Rebuilding gives r itself when it already has these subtags.
    if (script == (r->has_script() ? std::optional<ScriptCode>(r->script()) : std::nullopt) &&
        region == (r->has_region() ? std::optional<RegionCode>(r->region_subtag())
                                   : std::nullopt)) {
      return *std::move(r);
    }
    return info.CreateLanguageCode(std::nullopt, script, region, std::nullopt, *r);
  }
  const LanguageCode language = code.language_subtag();
  const ScriptCode script =
      code.has_script() ? code.script() : DefaultScript(language.ToString());
  // For a language the table lacks, the parts are joined by hand: "ber" would become
  // "ber-Tfng-ZZ".
  return Canonicalizer().FromOther(absl::StrCat(
      language.ToString(), "-",
      i18n_identifiers::ScriptCodeConverter::GetSingleton()->ToOther(script), "-",
      i18n_identifiers::CanonicalRegionConverter::GetSingleton()->ToOther(code.region_subtag())));
}

// Subtags are minimised first, so a private-use code that spells out a redundant script or region
// can still match a row. If minimising gives nothing, the code is compared as it is.
std::string NormalizePrivateUse(const LanguageCode& code, absl::string_view language) {
  const std::optional<LanguageCode> minimized =
      i18n_identifiers::LanguageInfo::GetSingleton()->MinimizeSubtags(code);
  const LanguageCode& m = minimized.has_value() ? *minimized : code;
  for (const PrivateUseCode& p : PrivateUseCodes()) {
    if (m == p.code) return std::string(p.normalized);
  }
  // zxx means no linguistic content; its private-use codes are kept whole instead of becoming
  // "und".
  if (language == "zxx") return std::string(code.ToString());
  // fetch_add returns the earlier value, so calls that see 0 to 9 log and later ones stay silent.
  // Relaxed order is enough because the counter guards no other data.
  if (private_tag_logs.fetch_add(1, std::memory_order_relaxed) < kMaxPrivateTagLogs) {
    LOG(ERROR) << "Private tag not handled for: " << code;
  }
  return kUndefined;
}

// Answers by code text. Every translator and preprocessor compares codes
// through NormalizeLanguageCode, and a handful of codes make up nearly all
// calls.
using NormalizedCache = util::cache::FlatConcurrentCache<ShortString<15, false>, std::string>;
constexpr size_t kNormalizedCacheSize = 424;

const NormalizedCache& NormalizedCodes() {
  static const NormalizedCache* const cache = new NormalizedCache(kNormalizedCacheSize);
  return *cache;
}

// Tries the bare language, then language and script, then language and region, and returns the
// first accepted form. With the usual likely subtags, "en-US" expands like "en" and gives "en".
// "zh-TW" expands to zh-Hant-TW, as "zh-Hant" does, so it gives "zh-Hant". "pt-PT" differs from
// "pt-Latn", which expands to Brazil, and so stays "pt-PT".
std::string ComputeNormalizedCode(const LanguageCode& code, absl::string_view text) {
  const LanguageCode language = code.language_subtag();
  const std::string lang(language.ToString());

  const LanguageCode max = LikelyForm(code);
  const LanguageCode lang_max = LikelyForm(language);
  if (lang_max == max) return lang;
  // If the bare language has no known script, there is nothing to compare a given script with, so
  // it does not count as a difference. The next flag does the same for regions.
  const bool ignore_script = !HasRealScript(lang_max) && HasRealScript(code);
  const bool ignore_region =
      lang_max.region_subtag() == RegionCode() && code.region_subtag() != RegionCode();
  const bool script_differs = !ignore_script && ScriptOf(lang_max) != ScriptOf(max);
  const bool region_differs =
      !ignore_region && lang_max.region_subtag() != max.region_subtag();
  if (!script_differs && !region_differs) return lang;

  const std::string with_script = absl::StrCat(
      lang, "-", i18n_identifiers::ScriptCodeConverter::GetSingleton()->ToOther(ScriptOf(max)));
  const LanguageCode script_max = LikelyForm(Canonicalizer().FromOther(with_script));
  // The script form is also accepted when its own likely region is unknown, even if it does not
  // expand to max; the region is then dropped.
  if (script_max == max || script_max.region_subtag() == RegionCode()) return with_script;

  const std::string with_region = absl::StrCat(
      lang, "-",
      i18n_identifiers::CanonicalRegionConverter::GetSingleton()->ToOther(max.region_subtag()));
  const LanguageCode region_max = LikelyForm(Canonicalizer().FromOther(with_region));
  if (region_max == max) return with_region;
  // Neither short form expands to max, so the full text is kept. For "zh-Hans-TW", "zh-Hans" leads
  // to CN and "zh-TW" to Hant, and either would change the meaning.
  if (HasRealScript(region_max)) return std::string(text);
  return with_region;
}

}  // namespace

std::string NormalizeLanguageCode(const LanguageCode& code) {
  const absl::string_view text = code.ToString();
  // "-t-" introduces a transformed-content extension. It is tested before "-x-", so a code with
  // both gives "und".
  if (absl::StrContains(text, "-t-")) return kUndefined;
  // Private-use codes return before the cache, so each call walks the table again.
  if (absl::StrContains(text, "-x-")) {
    const LanguageCode language = code.language_subtag();
    return NormalizePrivateUse(code, language.ToString());
  }
  const ShortString<15, false> key(text);
  std::string normalized;
  // The answer depends only on the code, so threads that miss together compute the same text.
  if (NormalizedCodes().Lookup(key, &normalized)) return normalized;
  normalized = ComputeNormalizedCode(code, text);
  NormalizedCodes().Insert(key, normalized);
  return normalized;
}

std::string NormalizeLanguageCode(absl::string_view code) {
  return NormalizeLanguageCode(Canonicalizer().FromOther(code));
}

std::string NormalizeLanguageCode(i18n::languages::Language language) {
  // Portuguese takes its code from a constant and does not pass through the enum converter.
  if (language == i18n::languages::PORTUGUESE) {
    return NormalizeLanguageCode(i18n_identifiers::language_code::PORTUGUESE());
  }
  return NormalizeLanguageCode(
      i18n_identifiers::LanguageEnumLanguageCodeConverter::GetSingleton().FromOther(language));
}

bool IsNormalized(const LanguageCode& code) {
  return code.ToString() == NormalizeLanguageCode(code);
}

// Compares with the text as given, so a code in unusual letter case is not normalised even if it
// parses.
bool IsNormalized(absl::string_view code) { return code == NormalizeLanguageCode(code); }

std::string LanguageCodeFromNameOrCode(absl::string_view name_or_code) {
  i18n::languages::Language language;
  // Only text starting with an ASCII capital is tried as a name. If no name matches, it is still
  // read as a code. The empty test must come first because front() needs a character.
  if (!name_or_code.empty() && absl::ascii_isupper(name_or_code.front()) &&
      LanguageFromName(name_or_code, &language)) {
    return NormalizeLanguageCode(language);
  }
  return NormalizeLanguageCode(name_or_code);
}

std::string GetLegacyLanguageString(absl::string_view code) {
  const LanguageCode language = Canonicalizer().FromOther(code).language_subtag();
  // The leading :: selects the global function; plain LanguageCode here is the identifier type.
  // Script and region were dropped above.
  return ::LanguageCode(i18n_identifiers::WebEnumFromLanguageCode(language));
}

std::string GetBaseLanguage(absl::string_view code) {
  return std::string(Canonicalizer().FromOther(code).language_subtag().ToString());
}

absl::Status ValidateLanguage(absl::string_view code) {
  // "und" in any letter case is valid input, so it must be accepted before the next test, where an
  // "und" result means failure.
  if (absl::AsciiStrToLower(code) == kUndefined) return absl::OkStatus();
  if (NormalizeLanguageCode(code) != kUndefined) return absl::OkStatus();
  return absl::InvalidArgumentError(absl::StrCat("Invalid language code [", code, "]"));
}

absl::StatusOr<LanguageCode> ParseAndNormalizeLanguageCode(absl::string_view code,
                                                           EmptyStringMode mode) {
  const LanguageCode parsed = Canonicalizer().FromOther(code);
  const std::string normalized = NormalizeLanguageCode(parsed);
  if (TOLVAx_strings::AsciiCaseInsensitiveCompare(normalized, kUndefined) == 0) {
    // The text parsed to a real code that has no normalised form, as with the table row
    // "nrf-x-gallo".
    if (parsed != LanguageCode::UNDEFINED()) {
      return absl::InvalidArgumentError("Language code is not valid for use in Translate.");
    }
    // An undefined result can come from malformed text, an unknown code or a genuine "und". Only
    // the converter's status tells them apart, and the last one succeeds.
    switch (Canonicalizer().GetStatusFromOther(code)) {
      case i18n_identifiers::ILL_FORMED:
        return absl::InvalidArgumentError("Language code is ill-formed according to BCP-47.");
      case i18n_identifiers::UNKNOWN:
        return absl::InvalidArgumentError("Language code is invalid according to BCP-47.");
      default:
        return i18n_identifiers::language_code::UNDEFINED();
    }
  }
  // The normalised text is parsed again, so the caller gets the reduced code and not the one first
  // parsed. Empty text reaches the error below only under REJECT_EMPTY_STRING.
  if (mode != REJECT_EMPTY_STRING || !code.empty()) return Canonicalizer().FromOther(normalized);
  return absl::InvalidArgumentError("Language code is the empty string.");
}

}  // namespace data
}  // namespace nmt
}  // namespace nlp
