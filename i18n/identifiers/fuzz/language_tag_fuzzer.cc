// Language tags and Accept-Language lists from outside (package specs,
// profile tables, callers). Input: a field of list text, then the tag text.
// A tag converts to a canonical code that converts to itself, whose parents
// end at the root, and a priority list prints to text that reads back as the
// same list (unless it holds the root, which prints as nothing).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "absl/strings/string_view.h"
#include "i18n/identifiers/currency_code_converter.h"
#include "i18n/identifiers/language_code.h"
#include "i18n/identifiers/language_code_converter.h"
#include "i18n/identifiers/language_info.h"
#include "i18n/identifiers/language_matcher.h"
#include "i18n/identifiers/language_priority_list.h"
#include "i18n/identifiers/region_code_converter.h"
#include "i18n/identifiers/script_code_converter.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using i18n_identifiers::LanguageCode;
using i18n_identifiers::LanguageCodeConverter;

const i18n_identifiers::LanguageMatcher& Matcher() {
  static const auto* matcher = [] {
    const LanguageCodeConverter* converter = LanguageCodeConverter::GetSingleton();
    i18n_identifiers::LanguageMatcher::Builder builder;
    builder.SetSupportedLanguages({converter->FromOther("en"), converter->FromOther("de"),
                                   converter->FromOther("pt-BR"), converter->FromOther("zh-Hant")});
    return new i18n_identifiers::LanguageMatcher(builder);
  }();
  return *matcher;
}

// `code` came from a conversion with `synonyms`; `depth` 0 also checks the
// code with its likely subtags added.
void CheckCode(const LanguageCode& code, i18n_identifiers::SynonymConversion synonyms,
               int depth = 0) {
  const LanguageCodeConverter* converter = LanguageCodeConverter::GetSingleton();
  if (code == LanguageCode::UNDEFINED()) return;
  const std::string text(code.ToString());
  const LanguageCode again = converter->FromOtherGeneral(text, synonyms);
  FUZZ_CHECK(again == code) << "canonical " << text << " converts to " << again;
  LanguageCode step = code;
  for (int i = 0; step != LanguageCode::ROOT(); ++i) {
    FUZZ_CHECK(i < 64) << "the parents of " << text << " never reach the root";
    step = step.parent();
  }
  (void)code.language_subtag();
  (void)code.written_language();
  (void)code.region_subtag();
  (void)code.variants();
  (void)code.transform_language();
  (void)code.transform_options();
  (void)code.options();
  (void)code.private_use();

  const i18n_identifiers::LanguageInfo* info = i18n_identifiers::LanguageInfo::GetSingleton();
  if (std::optional<LanguageCode> added = info->AddLikelySubtags(code); added && depth == 0) {
    CheckCode(*added, synonyms, depth + 1);
  }
  (void)info->MinimizeSubtags(code);
  (void)info->GetLikelyScriptCode(code);
  (void)info->GetLikelyRegionCode(code);
  (void)info->IsRightToLeftLanguage(code);
  (void)info->HasCapitalization(code);
  (void)info->GetCurrency(code);
  (void)Matcher().GetBestMatchForLang(code);
}

}  // namespace

TOLVA_FUZZ_TARGET(language_tag_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string list_text = in.Field();
  const absl::string_view tag = in.Rest();
  const LanguageCodeConverter* converter = LanguageCodeConverter::GetSingleton();

  (void)converter->GetStatusFromOther(tag);
  CheckCode(converter->FromOther(tag), i18n_identifiers::FOLD_SYNONYMS);
  CheckCode(converter->TryFromOther(tag), i18n_identifiers::FOLD_SYNONYMS);
  CheckCode(converter->FromOtherGeneral(tag, i18n_identifiers::DISTINGUISH_SYNONYMS),
            i18n_identifiers::DISTINGUISH_SYNONYMS);
  (void)i18n_identifiers::ScriptCodeConverter::GetSingleton()->FromOther(tag);
  (void)i18n_identifiers::CanonicalRegionConverter::GetSingleton()->FromOther(tag);
  (void)i18n_identifiers::CanonicalCurrencyCodeConverter::GetSingleton()->FromOther(tag);

  i18n_identifiers::LanguagePriorityList list;
  list.AddLangListString(list_text);
  const std::string printed = list.ToString();
  // The root ("root") prints as nothing, which reads back as no entry.
  bool has_root = false;
  for (const auto& entry : list.GetList()) has_root |= entry.language == LanguageCode::ROOT();
  if (!has_root) {
    i18n_identifiers::LanguagePriorityList again;
    again.AddLangListString(printed);
    FUZZ_CHECK(again.ToString() == printed) << printed << " read back as " << again.ToString();
  }
  (void)Matcher().GetBestMatchForLangListString(list_text);
  (void)Matcher().GetBestMatchForLangPriorityList(list);
  return 0;
}
