// Picks the best supported language for a wanted language or a weighted
// list of them, with ICU's locale matcher over CLDR's language-matching
// data.
//
//   LanguageMatcher::Builder builder;
//   builder.SetSupportedLanguages({en, fr, de});
//   LanguageMatcher matcher(builder);
//   matcher.GetBestMatchForLang(en_gb);                     // en
//   matcher.GetBestMatchForLangListString("fr-CH, de;q=0.5"); // fr
//
// Without a match the answer is the default: the builder's default
// language, else (unless SetUseDefault(false)) the first supported one. A
// built matcher is immutable and may be used from several threads.
#ifndef TOLVA_I18N_IDENTIFIERS_LANGUAGE_MATCHER_H_
#define TOLVA_I18N_IDENTIFIERS_LANGUAGE_MATCHER_H_

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/identifiers/language_code.h"
#include "i18n/identifiers/language_priority_list.h"
#include "unicode/uversion.h"

U_NAMESPACE_BEGIN
class LocaleMatcher;
U_NAMESPACE_END

namespace i18n_identifiers {

class IcuLocaleConverter;

class LanguageMatcher {
 public:
  class Builder {
   public:
    Builder& SetSupportedLanguages(std::vector<LanguageCode> languages) {
      supported_languages_ = std::move(languages);
      return *this;
    }
    // The list's codes by descending weight; equal weights keep their order.
    Builder& SetSupportedLanguagesFromPriorityList(const LanguagePriorityList& list);
    Builder& SetDefaultLanguage(const LanguageCode& language) {
      default_language_ = language;
      return *this;
    }
    // False: no default answer at all.
    Builder& SetUseDefault(bool use_default) {
      use_default_ = use_default;
      return *this;
    }
    Builder& SetFavorScript(bool favor_script) {
      favor_script_ = favor_script;
      return *this;
    }
    Builder& SetDemotionPerDesiredLanguage(bool demotion) {
      demotion_per_desired_language_ = demotion;
      return *this;
    }
    // ICU's match direction: 0 with one-way matches, 1 two-way only.
    Builder& SetDirection(int direction) {
      direction_ = direction;
      return *this;
    }
    // Matches no farther apart than these two languages.
    Builder& SetMaxDistance(const LanguageCode& desired, const LanguageCode& supported) {
      max_distance_.emplace(desired, supported);
      return *this;
    }

    const std::vector<LanguageCode>& supported_languages() const { return supported_languages_; }
    // "LanguageMatcher::Builder(supported=[en, fr] default=en only-two-way)".
    std::string ToDebugString() const;

   private:
    friend class LanguageMatcher;

    std::vector<LanguageCode> supported_languages_;
    std::optional<LanguageCode> default_language_;
    bool use_default_ = true;
    bool favor_script_ = false;
    bool demotion_per_desired_language_ = true;
    int direction_ = 0;
    std::optional<std::pair<LanguageCode, LanguageCode>> max_distance_;
  };

  // Supports the list's codes by descending weight, with the first as the
  // default answer.
  explicit LanguageMatcher(const LanguagePriorityList& list);
  explicit LanguageMatcher(const Builder& builder);
  LanguageMatcher(LanguageMatcher&& other) noexcept;
  LanguageMatcher& operator=(LanguageMatcher&& other) noexcept;
  ~LanguageMatcher();

  // The best supported language, else the default answer (maybe absent).
  std::optional<LanguageCode> GetBestMatchForLang(const LanguageCode& language) const;
  // Wanted languages are tried by descending weight.
  std::optional<LanguageCode> GetBestMatchForLangPriorityList(
      const LanguagePriorityList& list) const;
  std::optional<LanguageCode> GetBestMatchForLangListString(absl::string_view text) const;
  // The index among the supported languages, -1 for no match.
  int GetBestSupportedIndexForLang(const LanguageCode& language) const;
  bool IsMatch(const LanguageCode& desired, const LanguageCode& supported) const;
  // ICU's match score of two languages, 0 (unrelated) to 1 (the same).
  static double Match(const LanguageCode& desired, const LanguageCode& supported);

  const std::vector<LanguageCode>& supported_languages() const { return supported_languages_; }

 private:
  std::optional<LanguageCode> AnswerForIndex(int index) const;

  const IcuLocaleConverter* converter_;
  // Null only when ICU could not build it; then nothing matches.
  std::unique_ptr<icu::LocaleMatcher> matcher_;
  std::vector<LanguageCode> supported_languages_;
  std::optional<LanguageCode> default_language_;
};

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_LANGUAGE_MATCHER_H_
