/*
 * Builds the names of translate models from language codes and takes such names apart again.
 * Construction normalises the code once, then uses that one result both for the base class's model
 * name and for the stored language, so the two agree.
 */
#include "sdk/core/tlv_translate_remote_model.h"

#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "sdk/core/tlv_model_manager_interop.h"
#include "sdk/core/tlv_utilities.h"

std::shared_ptr<TLVTranslateRemoteModel> TLVTranslateRemoteModel::translateRemoteModelWithLanguage(
    absl::string_view language) {
  return std::make_shared<TLVTranslateRemoteModel>(language);
}

TLVTranslateRemoteModel::TLVTranslateRemoteModel(absl::string_view language)
    : TLVTranslateRemoteModel(Normalized{}, TLVTranslateNormalizeLanguageTag(language)) {}

// The base class is initialised before language_, so the name is computed before the value is
// moved away.
TLVTranslateRemoteModel::TLVTranslateRemoteModel(Normalized,
                                                 std::optional<TLVTranslateLanguage> language)
    : TLVRemoteModel(remoteModelNameForLanguage(language),
                     &TLVTranslateModelManagerInterop::kProtocol),
      language_(std::move(language)) {}

std::string TLVTranslateRemoteModel::Description() const {
  return absl::StrCat("TLVTranslateRemoteModel Language: ", language_.value_or(kTLVNullDescription));
}

bool TLVTranslateRemoteModel::isKindOfThisClass(const platform::foundation::Object& other) const {
  return dynamic_cast<const TLVTranslateRemoteModel*>(&other) != nullptr;
}

std::string TLVTranslateRemoteModel::translateModelNameForLanguage(absl::string_view language) {
  const TLVTranslateLanguage internal = TLVTranslateInternalLanguageCodeForLanguage(language);
  const absl::string_view english = TLVTranslateLanguageEnglish;
  // The code that sorts first is written first: "id" comes after "en" and gives "en_id".
  if (english < internal) return absl::StrCat(english, "_", internal);
  return absl::StrCat(internal, "_", english);
}

std::string TLVTranslateRemoteModel::remoteModelNameForLanguage(
    const std::optional<TLVTranslateLanguage>& language) {
  if (!language.has_value()) return "";
  return absl::StrCat("translate:", translateModelNameForLanguage(*language));
}

std::optional<std::string> TLVTranslateRemoteModel::translateModelNameFromRemoteModelName(
    absl::string_view name) {
  std::vector<absl::string_view> parts = absl::StrSplit(name, ':');
  // Exactly one colon is accepted: "translate:de_en" splits into two parts, "de_en" into one and
  // "translate:a:b" into three. The second part is returned as it stands.
  if (parts.size() != 2 || parts[0] != "translate") return std::nullopt;
  return std::string(parts[1]);
}
