/*
 * Fills in the language and its code from whichever of the two the caller has, and keeps the map
 * of named options. Values already in the map win over those added later as text.
 */
#include "nlp/preproc/pipeline/extended_preproc_options.h"

#include <utility>

#include "i18n/identifiers/language_code_converter.h"
#include "i18n/identifiers/language_enum_language_code_converter.h"
#include "nlp/components/component_utilities.h"
#include "nlp/nmt/data/language_codes.h"

namespace nlp {

// Both values are stored as given; nothing checks that they agree.
ExtendedPreprocOptions::ExtendedPreprocOptions(i18n::languages::Language language,
                                               absl::string_view language_code)
    : language(language), language_code(language_code) {}

ExtendedPreprocOptions::ExtendedPreprocOptions(i18n::languages::Language language)
    : language(language),
      language_code(i18n_identifiers::LanguageEnumLanguageCodeConverter::GetSingleton()
                        .FromOther(language)
                        .ToString()) {}

ExtendedPreprocOptions::ExtendedPreprocOptions(absl::string_view language_code, bool normalize)
    : language_code(normalize ? nmt::data::NormalizeLanguageCode(language_code)
                              : std::string(language_code)) {
  // In this body the plain name language_code is the parameter, not the member, so the match uses
  // the code before normalising: "pt-BR" finds PORTUGUESE_B.
  language = i18n_identifiers::LanguageEnumLanguageCodeConverter::GetSingleton().ToOtherBestMatch(
      i18n_identifiers::LanguageCodeConverter::GetSingleton()->FromOther(language_code));
  // Brings the language in line with the normalised code, so "pt-BR" ends as "pt" with PORTUGUESE.
  if (normalize && this->language_code == "pt") language = i18n::languages::PORTUGUESE;
}

std::optional<std::string> ExtendedPreprocOptions::GetOption(absl::string_view key) const {
  const auto it = options.find(std::string(key));
  if (it == options.end()) return std::nullopt;
  return it->second;
}

bool ExtendedPreprocOptions::HasOption(absl::string_view key) const {
  return options.count(std::string(key)) > 0;
}

absl::Status ExtendedPreprocOptions::AddOptions(absl::string_view text) {
  // The whole text is parsed before the first insertion, which is why malformed text adds nothing.
  absl::StatusOr<ComponentOptionList> parsed = ComponentUtilities::ParseOptions(text, ':');
  if (!parsed.ok()) return parsed.status();
  for (std::pair<std::string, std::string>& item : *parsed) {
    // emplace leaves an existing key alone: with b=9 present, "a=1:b=2:a=3" results in a=1 and
    // b=9.
    options.emplace(std::move(item.first), std::move(item.second));
  }
  return absl::OkStatus();
}

void ExtendedPreprocOptions::SetHopwellOptions() {
  token_delimiters = " \t";
  segment_delimiters = "";
}

}  // namespace nlp
