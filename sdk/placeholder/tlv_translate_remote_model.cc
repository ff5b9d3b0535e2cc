/*
 * Derives a model's name from its language: the code is normalised, mapped to its internal form
 * and paired with English. Spellings of one language therefore share a name: "iw" and "he" both
 * give "translate:en_iw".
 */
#include "sdk/placeholder/tlv_translate_remote_model.h"

namespace {

// An unsupported code has no pair; its model is named after the code as
// given, which no lookup will ever match.
std::string ModelName(const std::optional<TLVTranslateLanguage>& language,
                      const std::string& code) {
  if (!language.has_value()) return "translate:" + code;
  return "translate:" + TLVTranslateRemoteModel::translateModelNameForLanguage(*language);
}

}  // namespace

std::shared_ptr<TLVTranslateRemoteModel> TLVTranslateRemoteModel::translateRemoteModelWithLanguage(
    const std::string& language) {
  return std::make_shared<TLVTranslateRemoteModel>(language);
}

// The code is normalised twice because the base class is initialised before language_, so the name
// cannot be built from the member.
TLVTranslateRemoteModel::TLVTranslateRemoteModel(const std::string& language)
    : TLVRemoteModel(ModelName(TLVTranslateNormalizeLanguageTag(language), language),
                     TLVTranslateModelManagerInterop),
      language_(TLVTranslateNormalizeLanguageTag(language)) {}

std::string TLVTranslateRemoteModel::translateModelNameForLanguage(
    const TLVTranslateLanguage& language) {
  TLVTranslateLanguage code = TLVTranslateInternalLanguageCodeForLanguage(language);
  // The pair is in alphabetical order: "fr" gives "en_fr". English is not less than itself and
  // gives "en_en".
  return std::string("en") < code ? "en_" + code : code + "_en";
}

std::string TLVTranslateRemoteModel::Description() const {
  return "TLVTranslateRemoteModel Language: " + language_.value_or("(null)");
}
