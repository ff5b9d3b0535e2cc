// The translation engine's short language codes: the one normalised form of
// a language that model files, supported-language lists and pair keys use.
//
//   nlp::nmt::data::NormalizeLanguageCode("zh-TW");    // "zh-Hant"
//   nlp::nmt::data::NormalizeLanguageCode("pt-BR");    // "pt"
//   nlp::nmt::data::NormalizeLanguageCode("en-GB");    // "en-GB"
//   absl::Status s = nlp::nmt::data::ValidateLanguage(code_from_caller);
//
// A normalised code keeps a script or region only when it changes the
// likely written form of the language. Whatever cannot be normalised gives
// "und"; only the validating functions report errors. Every function may run
// on any thread.
#ifndef TOLVA_NLP_NMT_DATA_LANGUAGE_CODES_H_
#define TOLVA_NLP_NMT_DATA_LANGUAGE_CODES_H_

#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/identifiers/language_code.h"
#include "i18n/languages/language.pb.h"

namespace nlp {
namespace nmt {
namespace data {

std::string NormalizeLanguageCode(const i18n_identifiers::LanguageCode& code);
// The text parsed with the canonicalising converter first.
std::string NormalizeLanguageCode(absl::string_view code);
// PORTUGUESE gives "pt", like PORTUGUESE_B.
std::string NormalizeLanguageCode(i18n::languages::Language language);

bool IsNormalized(const i18n_identifiers::LanguageCode& code);
bool IsNormalized(absl::string_view code);

// A language name of the enumeration ("Korean") when the text starts with a
// capital letter and is one, else the text as a code.
std::string LanguageCodeFromNameOrCode(absl::string_view name_or_code);
// The enumeration's code of the text's language: "iw" for "he", "zh" for
// "zh-TW".
std::string GetLegacyLanguageString(absl::string_view code);
// The language subtag of the parsed text.
std::string GetBaseLanguage(absl::string_view code);

// OK for "und" in any case and for every text that normalises to something
// else; invalid-argument "Invalid language code [<text>]" otherwise.
absl::Status ValidateLanguage(absl::string_view code);

enum EmptyStringMode {
  ACCEPT_EMPTY_STRING = 0,
  REJECT_EMPTY_STRING = 1,
};

// The parsed normalised code, or invalid-argument with why the text is not
// a usable code.
absl::StatusOr<i18n_identifiers::LanguageCode> ParseAndNormalizeLanguageCode(
    absl::string_view code, EmptyStringMode mode);

}  // namespace data
}  // namespace nmt
}  // namespace nlp

#endif  // TOLVA_NLP_NMT_DATA_LANGUAGE_CODES_H_
