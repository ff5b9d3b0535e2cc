/*
 * Holds a source and a target code, each normalised on its own at construction, so options made
 * from "nb" and from "no" print the same description.
 */
#include "sdk/core/tlv_translator_options.h"

#include "absl/strings/str_cat.h"
#include "sdk/core/tlv_utilities.h"

TLVTranslatorOptions::TLVTranslatorOptions(absl::string_view sourceLanguage,
                                           absl::string_view targetLanguage)
    : source_(TLVTranslateNormalizeLanguageTag(sourceLanguage)),
      target_(TLVTranslateNormalizeLanguageTag(targetLanguage)) {}

std::string TLVTranslatorOptions::Description() const {
  return absl::StrCat("sourceLanguage: ", source_.value_or(kTLVNullDescription),
                      ", targetLanguage: ", target_.value_or(kTLVNullDescription));
}
