/*
 * Keeps the normalized form of both language tags; one that normalization gives no value for stays
 * empty and appears as "(null)" in the description.
 */
#include "sdk/tlv_translator_options.h"

#include "absl/strings/str_cat.h"

TLVTranslatorOptions::TLVTranslatorOptions(absl::string_view sourceLanguage,
                                           absl::string_view targetLanguage)
    : source_(TLVTranslateNormalizeLanguageTag(sourceLanguage)),
      target_(TLVTranslateNormalizeLanguageTag(targetLanguage)) {}

std::string TLVTranslatorOptions::Description() const {
  return absl::StrCat("sourceLanguage: ", source_.value_or("(null)"),
                      ", targetLanguage: ", target_.value_or("(null)"));
}
