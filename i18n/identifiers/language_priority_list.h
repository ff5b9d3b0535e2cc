// Weighted lists of language codes, as an HTTP Accept-Language header gives
// them.
//
//   LanguagePriorityList list;
//   list.AddLangListString("fr-CH, fr;q=0.9, en;q=0.8");
//   list.ToString();              // "fr-CH, fr;q=0.9, en;q=0.8"
//   list.AddLangAndWeight(en, 0); // removes en
//
// A code occurs at most once and every weight lies in (0, 1]. Lists are
// plain values without locking.
#ifndef TOLVA_I18N_IDENTIFIERS_LANGUAGE_PRIORITY_LIST_H_
#define TOLVA_I18N_IDENTIFIERS_LANGUAGE_PRIORITY_LIST_H_

#include <ostream>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "i18n/identifiers/language_code.h"

namespace i18n_identifiers {

struct LanguageWeightPair {
  LanguageCode language;
  double weight;

  friend bool operator==(const LanguageWeightPair& a, const LanguageWeightPair& b) {
    return a.language == b.language && a.weight == b.weight;
  }
  friend bool operator!=(const LanguageWeightPair& a, const LanguageWeightPair& b) {
    return !(a == b);
  }
};

class LanguageWeightPairList : public std::vector<LanguageWeightPair> {
 public:
  using std::vector<LanguageWeightPair>::vector;

  // "en, fr;q=0.5": codes joined by ", ", each followed by ";q=" and the
  // shortest exact form of its weight unless the weight is 1.
  std::string ToString() const;
};

std::ostream& operator<<(std::ostream& os, const LanguageWeightPairList& list);

class LanguagePriorityList {
 public:
  // Removes the code, then appends it with the weight if 0 < weight <= 1.
  void AddLangAndWeight(const LanguageCode& code, double weight);
  void AddLang(const LanguageCode& code) { AddLangAndWeight(code, 1.0); }
  void AddLangSet(absl::Span<const LanguageCode> codes);
  void AddLangPriorityList(const LanguagePriorityList& other);
  // Accept-Language text: comma-separated codes, each with an optional
  // ";q=" weight. A few English and German language names are understood;
  // pieces that are not codes are skipped; a later piece naming the same
  // code replaces the earlier one.
  void AddLangListString(absl::string_view text) { AddLangListStringGeneral(text, true); }
  // As above; `fold` false parses with the converter's TryFromOther instead
  // of FromOther.
  void AddLangListStringGeneral(absl::string_view text, bool fold);

  const LanguageWeightPairList& GetList() const { return list_; }
  std::string ToString() const { return list_.ToString(); }

 private:
  LanguageWeightPairList list_;
};

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_LANGUAGE_PRIORITY_LIST_H_
