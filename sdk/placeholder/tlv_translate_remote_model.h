// The remote model of one language's translate package, named "translate:"
// and the pair with English. (Placeholder until the SDK lands.)
#ifndef TOLVA_SDK_PLACEHOLDER_TLV_TRANSLATE_REMOTE_MODEL_H_
#define TOLVA_SDK_PLACEHOLDER_TLV_TRANSLATE_REMOTE_MODEL_H_

#include <memory>
#include <optional>
#include <string>

#include "sdk/placeholder/tlv_remote_model.h"
#include "sdk/placeholder/tlv_translate_language.h"

class TLVTranslateRemoteModel : public TLVRemoteModel {
 public:
  static std::shared_ptr<TLVTranslateRemoteModel> translateRemoteModelWithLanguage(
      const std::string& language);

  // `language` is normalised; an unsupported code leaves it absent.
  explicit TLVTranslateRemoteModel(const std::string& language);

  const std::optional<TLVTranslateLanguage>& language() const { return language_; }
  const std::optional<TLVTranslateLanguage>& languageTag() const { return language_; }

  // "de" gives "de_en", "he" gives "en_iw".
  static std::string translateModelNameForLanguage(const TLVTranslateLanguage& language);

  // "TLVTranslateRemoteModel Language: <code>".
  std::string Description() const override;

 private:
  std::optional<TLVTranslateLanguage> language_;
};

#endif  // TOLVA_SDK_PLACEHOLDER_TLV_TRANSLATE_REMOTE_MODEL_H_
