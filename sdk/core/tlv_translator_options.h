// The language pair of a translator.
//
//   auto options = std::make_shared<TLVTranslatorOptions>("nb", "en");
//   options->sourceLanguage();  // "no"
//   options->Description();     // "sourceLanguage: no, targetLanguage: en"
#ifndef TOLVA_SDK_CORE_TLV_TRANSLATOR_OPTIONS_H_
#define TOLVA_SDK_CORE_TLV_TRANSLATOR_OPTIONS_H_

#include <optional>
#include <string>

#include "absl/strings/string_view.h"
#include "platform/foundation/object.h"
#include "sdk/core/tlv_translate_language.h"

class TLVTranslatorOptions : public platform::foundation::Object {
 public:
  // initWithSourceLanguage:targetLanguage: — stores both codes normalised;
  // an unsupported code is stored as absent.
  TLVTranslatorOptions(absl::string_view sourceLanguage, absl::string_view targetLanguage);

  const std::optional<TLVTranslateLanguage>& sourceLanguage() const { return source_; }
  const std::optional<TLVTranslateLanguage>& targetLanguage() const { return target_; }

  // "sourceLanguage: <code>, targetLanguage: <code>", "(null)" for an absent
  // code. Options with the same languages share it, which makes it the
  // translator cache key.
  std::string Description() const override;

 private:
  const std::optional<TLVTranslateLanguage> source_;
  const std::optional<TLVTranslateLanguage> target_;
};

#endif  // TOLVA_SDK_CORE_TLV_TRANSLATOR_OPTIONS_H_
