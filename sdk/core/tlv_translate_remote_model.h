// The remote model of one language's translate package, named "translate:"
// and the pair name, and served by the translate model manager.
//
//   auto model = TLVTranslateRemoteModel::translateRemoteModelWithLanguage("iw");
//   model->language();  // "he"
//   model->name();      // "translate:en_iw"
#ifndef TOLVA_SDK_CORE_TLV_TRANSLATE_REMOTE_MODEL_H_
#define TOLVA_SDK_CORE_TLV_TRANSLATE_REMOTE_MODEL_H_

#include <memory>
#include <optional>
#include <string>

#include "absl/strings/string_view.h"
#include "sdk/core/tlv_remote_model.h"
#include "sdk/core/tlv_translate_language.h"

class TLVTranslateRemoteModel : public TLVRemoteModel {
 public:
  // A new model for `language`.
  static std::shared_ptr<TLVTranslateRemoteModel> translateRemoteModelWithLanguage(
      absl::string_view language);

  // initWithLanguage: — the language is normalised; for an unsupported code
  // it is absent and so is the name (an empty name).
  explicit TLVTranslateRemoteModel(absl::string_view language);

  const std::optional<TLVTranslateLanguage>& language() const { return language_; }
  const std::optional<TLVTranslateLanguage>& languageTag() const { return language_; }

  // "TLVTranslateRemoteModel Language: <code>", "(null)" when absent.
  std::string Description() const override;

  // The pair name of a language ("de" gives "de_en", "he" gives "en_iw").
  static std::string translateModelNameForLanguage(absl::string_view language);
  // "translate:" and the pair name; empty for an absent language.
  static std::string remoteModelNameForLanguage(
      const std::optional<TLVTranslateLanguage>& language);
  // The pair name back from a model name: "translate:de_en" gives "de_en";
  // names that are not exactly "translate:<pair>" give none.
  static std::optional<std::string> translateModelNameFromRemoteModelName(
      absl::string_view name);

 protected:
  bool isKindOfThisClass(const platform::foundation::Object& other) const override;

 private:
  struct Normalized {};
  TLVTranslateRemoteModel(Normalized, std::optional<TLVTranslateLanguage> language);

  const std::optional<TLVTranslateLanguage> language_;
};

#endif  // TOLVA_SDK_CORE_TLV_TRANSLATE_REMOTE_MODEL_H_
