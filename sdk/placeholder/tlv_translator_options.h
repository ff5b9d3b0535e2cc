// The language pair of a translator. (Placeholder until the SDK lands.)
#ifndef TOLVA_SDK_PLACEHOLDER_TLV_TRANSLATOR_OPTIONS_H_
#define TOLVA_SDK_PLACEHOLDER_TLV_TRANSLATOR_OPTIONS_H_

#include <optional>
#include <string>

#include "platform/foundation/object.h"
#include "sdk/placeholder/tlv_translate_language.h"

class TLVTranslatorOptions : public platform::foundation::Object {
 public:
  // Both codes are normalised; an unsupported one is left absent.
  TLVTranslatorOptions(const std::string& sourceLanguage, const std::string& targetLanguage)
      : sourceLanguage_(TLVTranslateNormalizeLanguageTag(sourceLanguage)),
        targetLanguage_(TLVTranslateNormalizeLanguageTag(targetLanguage)) {}

  const std::optional<TLVTranslateLanguage>& sourceLanguage() const { return sourceLanguage_; }
  const std::optional<TLVTranslateLanguage>& targetLanguage() const { return targetLanguage_; }

  // "sourceLanguage: <code>, targetLanguage: <code>".
  std::string Description() const override {
    return "sourceLanguage: " + sourceLanguage_.value_or("(null)") +
           ", targetLanguage: " + targetLanguage_.value_or("(null)");
  }

 private:
  std::optional<TLVTranslateLanguage> sourceLanguage_;
  std::optional<TLVTranslateLanguage> targetLanguage_;
};

#endif  // TOLVA_SDK_PLACEHOLDER_TLV_TRANSLATOR_OPTIONS_H_
