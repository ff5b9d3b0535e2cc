// One ICU transliterator behind a small interface, made from an ICU id list
// or from rule text, and the one-time registration of the program's own
// rule transliterators (the embedded rule files) with ICU.
//
//   RETURN_IF_ERROR(i18n_translit::ICUTransliteration::Init());
//   std::unique_ptr<ICUTransliteration> t(
//       ICUTransliteration::CreateICUInstance("Russian-Latin_BGNsorvikfix; Any-Latin"));
//   if (t != nullptr) t->Transliterate("щука");   // "shchuka"
//
//   absl::Status status;
//   ICUTransliteration from_rules("a > b;", &status);   // status tells
//
// A transliteration is read-only once made and may be used from several
// threads.
#ifndef TOLVA_I18N_TRANSLIT_ICU_TRANSLITERATION_H_
#define TOLVA_I18N_TRANSLIT_ICU_TRANSLITERATION_H_

#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "unicode/translit.h"

namespace i18n_translit {

class Transliteration {
 public:
  virtual ~Transliteration() = default;
  virtual std::string Transliterate(absl::string_view text) const = 0;
};

class ICUTransliteration : public Transliteration {
 public:
  // The transliterator of an id or compound id list, forward. When ICU
  // cannot resolve it, status() tells why and nothing may be transliterated.
  explicit ICUTransliteration(const char* id);
  // The transliterator of rule text, forward. On failure `*status` (not
  // null) takes the error unless it already holds one, and nothing may be
  // transliterated.
  ICUTransliteration(absl::string_view rules, absl::Status* status);
  ~ICUTransliteration() override;

  // Requires a successful construction.
  std::string Transliterate(absl::string_view text) const override;

  const absl::Status& status() const { return status_; }

  // Registers the custom rule transliterators with ICU once per process.
  // Returns the first failure, at every call. The two of word lists
  // (PolyphoneHan-Latin, Hanja-Hangul), slow to compile, wait for the first
  // id list or rules that name them: the constructors register them then,
  // and a failure to is their status.
  static absl::Status Init();
  // Their ids, in the order Init registers them.
  static absl::Span<const char* const> CustomIds();

  // A new transliteration of an id list, owned by the caller; null (the
  // reason logged) when ICU cannot resolve the list.
  static ICUTransliteration* CreateICUInstance(const char* id);

 private:
  std::unique_ptr<icu::Transliterator> delegate_;
  absl::Status status_;
};

}  // namespace i18n_translit

#endif  // TOLVA_I18N_TRANSLIT_ICU_TRANSLITERATION_H_
