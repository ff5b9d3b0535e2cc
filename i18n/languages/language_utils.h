// Names, ISO codes and predicates of the language enumeration.
//
//   i18n::languages::Language lang;
//   if (LanguageFromCode("zh_TW", &lang)) {      // CHINESE_T
//     LOG(INFO) << LanguageName(lang) << " " << LanguageCode(lang);  // ChineseT zh-TW
//   }
//
// Look-ups never fail loudly: a name or code that is not known gives false
// and UNKNOWN_LANGUAGE; a value outside 0..182 has the name
// "invalid_language" and the code " invalid_language_code" (leading blank).
// Names and codes are static texts. Every function may be called from any
// thread.
#ifndef TOLVA_I18N_LANGUAGES_LANGUAGE_UTILS_H_
#define TOLVA_I18N_LANGUAGES_LANGUAGE_UTILS_H_

#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"

i18n::languages::Language default_language();  // ENGLISH
const char* default_language_name();            // "ENGLISH"
const char* default_language_code();            // "en"
const char* invalid_language_name();            // "invalid_language"
const char* invalid_language_code();            // " invalid_language_code"

// The display name, which LanguageFromName accepts; it is the enumerator's
// name except "Japanese", "Korean", "Chinese", "Unknown" and "ChineseT".
const char* LanguageName(i18n::languages::Language language);
// The enumerator's name; "NUM_LANGUAGES" for an invalid value.
const char* LanguageEnumName(i18n::languages::Language language);

// Display names (and the accepted spellings "HATIAN_CREOLE", "QUECHAU",
// "UNKNOWN_LANGUAGE", "CHINESE_T"), ignoring ASCII case.
bool LanguageFromName(absl::string_view name, i18n::languages::Language* language);

// The first of the ISO 639-1, ISO 639-2 and other code the row has.
const char* LanguageCode(i18n::languages::Language language);
const char* LanguageCodeISO639_1(i18n::languages::Language language);
const char* LanguageCodeISO639_2(i18n::languages::Language language);
// "zh-CN" for CHINESE, else LanguageCode.
const char* LanguageCodeWithDialects(i18n::languages::Language language);

// Any code of the table ("lif", "mul" and "und" too), ignoring ASCII case,
// with "_" and "-" alike. Only codes of at most 8 bytes are known.
bool LanguageFromCode(absl::string_view code, i18n::languages::Language* language);
// LanguageFromCode, then LanguageFromName.
bool LanguageFromCodeOrName(absl::string_view text, i18n::languages::Language* language);
// The display name of the code's language, or "invalid_language".
const char* LanguageNameFromCode(absl::string_view code);

// Writes the code with "_" separators, the part before the first separator
// in lower case and the rest in upper case ("sr-latn-rs" -> "sr_LATN_RS"),
// NUL-terminated. False when the code does not fit in `size` bytes with its
// NUL; then buffer[0] is 0 (if size >= 1) and nothing else is written.
bool LanguageCodeToUnderscoreForm(absl::string_view code, char* buffer, int size);

bool IsCJKLanguage(i18n::languages::Language language);
bool IsChineseLanguage(i18n::languages::Language language);
bool IsNorwegianLanguage(i18n::languages::Language language);
bool IsPortugueseLanguage(i18n::languages::Language language);
bool IsRomanianLanguage(i18n::languages::Language language);
// Equal, or both Chinese, both Norwegian, both Portuguese or both Romanian;
// false when either value is invalid.
bool IsSameLanguage(i18n::languages::Language a, i18n::languages::Language b);
bool IsRightToLeftLanguage(i18n::languages::Language language);
// The right-to-left languages and those also written in a right-to-left
// script in some regions.
bool IsMaybeRightToLeftLanguage(i18n::languages::Language language);

#endif  // TOLVA_I18N_LANGUAGES_LANGUAGE_UTILS_H_
