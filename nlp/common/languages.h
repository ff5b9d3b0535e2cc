// The phrase-based decoder's own language table: language names and codes,
// compared after ASCII lower-casing, to values of the language enumeration,
// and values back to their name and preferred code.
//
//   i18n::languages::Language lang;
//   if (kestrin_nlp::Languages::LanguageFromCodeOrName("Japanese", &lang)) {
//     kestrin_nlp::Languages::LanguageCode(lang);   // "ja"
//   }
//
// Only the ISO codes of a row are keys, and the further code of a row that
// has neither ("zh-TW", "pt-PT"); so "he", "nb" and "zh-CN" are unknown here,
// unlike in the global table of i18n/languages. The table and its maps are
// made on first use and then only read, from any thread.
#ifndef TOLVA_NLP_COMMON_LANGUAGES_H_
#define TOLVA_NLP_COMMON_LANGUAGES_H_

#include <map>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"

namespace kestrin_nlp {

class Languages {
 public:
  struct LanguageEntry {
    i18n::languages::Language language;  // the row's index
    std::string name;
    std::string iso_639_1;  // or ""
    std::string iso_639_2;  // or ""
    std::string other;      // or ""; a key only in rows without ISO codes
  };

  static constexpr int kNumEntries = 183;

  Languages() = delete;

  // True and the row's value when the lower-cased text is a key; otherwise
  // false and UNKNOWN_LANGUAGE. `*language` is written either way.
  static bool LanguageFromName(absl::string_view name, i18n::languages::Language* language);
  static bool LanguageFromCode(absl::string_view code, i18n::languages::Language* language);
  // The code look-up, then the name look-up.
  static bool LanguageFromCodeOrName(absl::string_view text, i18n::languages::Language* language);

  // The row's name and preferred code (ISO 639-1, else ISO 639-2, else the
  // other code). Fatal for a value outside 0..182.
  static const std::string& LanguageName(const i18n::languages::Language& language);
  static const std::string& LanguageCode(const i18n::languages::Language& language);

  // kNumEntries rows; the row at index i holds the value i.
  static const std::vector<LanguageEntry>& LanguageTable();
  // Lower-cased codes (334) and names with the alias "chinese_t" (184).
  static const std::map<std::string, i18n::languages::Language>& CodeToLang();
  static const std::map<std::string, i18n::languages::Language>& NameToLang();

  // Build the two maps from the table; fatal on a duplicate key or a row
  // without any code.
  static std::map<std::string, i18n::languages::Language> GetCodeToLang();
  static std::map<std::string, i18n::languages::Language> GetNameToLang();
};

}  // namespace kestrin_nlp

#endif  // TOLVA_NLP_COMMON_LANGUAGES_H_
