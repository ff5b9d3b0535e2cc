/*
 * Creates an ICU transliterator from a language code, an id list, rule text or a rule file, and
 * runs text through it. LoadLanguage turns its code into an id list and ends in LoadIds; LoadFile
 * reads its file and ends in LoadRules. Those two build the new object in a local pointer and move
 * it into the member only on success, which is why a failed load leaves the earlier one working.
 * LoadLanguage and LoadRules also run ICUTransliteration::Init, whereas LoadIds relies on an
 * earlier call having done so.
 */
#include "nlp/quend/translit/api/icu_rewrite.h"

#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/log/log.h"
#include "file/base/interface/helpers.h"
#include "file/base/options/options.h"
#include "nlp/quend/utils/portable_init_ostrand.h"
#include "util/status/ret_check.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace translit {
namespace api {
namespace {

using ::i18n_translit::ICUTransliteration;

constexpr char kGenericIds[] = "Any-Latin";

// Built on the first call and deliberately never deleted, so the pointers that IcuIdsForLanguage
// returns stay valid for the life of the program. The parts of an id list run from left to right:
// for "ko", Hanja first becomes Hangul, and Any-Latin then romanises the result. Any-Latin is in
// every list and also takes letters of other scripts that the language's own step left alone.
const absl::flat_hash_map<std::string, std::string>& LangIdToICUId() {
  static const auto* const kLangIdToICUId = new absl::flat_hash_map<std::string, std::string>{
      {"am", "Amharic-Latin/BGN; Any-Latin"},
      {"az", "Azerbaijani-Latin/BGN; Any-Latin"},
      {"be", "Belarusian-Latin; Any-Latin"},
      {"bg", "Bulgarian-Latin/BGN; Any-Latin"},
      {"bn", "Bengali-Latin; Any-Latin; PostprocessHan"},
      {"dv", "Maldivian-Latin/BGN; Any-Latin"},
      {"el", "Greek-Latin/UNGEGN; Any-Latin; [:Nonspacing Mark:]Remove"},
      {"fa", "Persian-Latin/BGN; Any-Latin"},
      {"gu", "Gujarati-Latin; Any-Latin; PostprocessHan"},
      {"hi", "PreprocessHindi; Any-Latin; PostprocessHindi"},
      {"hy", "Armenian-Latin/BGN; Any-Latin"},
      {"iw", "Hebrew-Latin/BGN;Any-Latin"},
      {"ka", "Georgian-Latin/BGN; Any-Latin"},
      {"kk", "Kazakh-Latin; Any-Latin"},
      {"kn", "Kannada-Latin; Any-Latin; PostprocessHan"},
      {"ko", "Hanja-Hangul; Any-Latin"},
      {"ky", "Kyrgyz-Latin; Any-Latin"},
      {"mk", "Macedonian-Latin/BGN; Any-Latin"},
      {"ml", "Malayalam-Latin_additional; Any-Latin"},
      {"mn", "Mongolian-Latin; Any-Latin"},
      {"mr", "Devanagari-Latin; Any-Latin; PostprocessHan"},
      {"ne", "Devanagari-Latin; Any-Latin; PostprocessHan"},
      {"or", "Oriya-Latin; Any-Latin; PostprocessHan"},
      {"pa", "Gurmukhi-Latin; Any-Latin; PostprocessHan"},
      {"ps", "Pashto-Latin/BGN; Any-Latin"},
      {"ru", "Russian-Latin_BGNsorvikfix; Any-Latin"},
      {"si", "Sinhalese-Latin; Any-Latin"},
      {"sr", "Serbian-Latin/BGN; Any-Latin"},
      {"ta", "Tamil-Latin; Any-Latin; PostprocessHan"},
      {"te", "Telugu-Latin; Any-Latin; PostprocessHan"},
      {"tg", "Tajik-Latin; Any-Latin"},
      {"th", "Thai-Latin; Any-Latin; PostprocessHan"},
      {"tk", "Turkmen-Latin/BGN; Any-Latin"},
      {"ug", "Uyghur-UyghurPhonemic; Any-Latin"},
      {"uk", "Ukrainian-Latin/BGN; Any-Latin"},
      {"uz", "Uzbek-Latin; Any-Latin"},
      {"yue", "Han-JyutpingBase; Any-Latin"},
      {"zh", "PolyphoneHan-Latin; Any-Latin"},
  };
  return *kLangIdToICUId;
}

}  // namespace

const std::string* IcuIdsForLanguage(absl::string_view language) {
  const auto& table = LangIdToICUId();
  // The match is exact, with no folding of case and no cutting of regions: "zh" is found, "ZH" and
  // "zh-TW" are not.
  const auto found = table.find(language);
  return found == table.end() ? nullptr : &found->second;
}

absl::Status IcuRewrite::LoadLanguage(absl::string_view language) {
  const std::string* ids = IcuIdsForLanguage(language);
  // An unlisted language is no error; it is logged and served by the generic rule, so callers
  // cannot tell from the status which one they got.
  if (ids == nullptr) {
    LOG(INFO) << "No ICU translit ID available for language: '" << language
              << "'. Using the generic rule '" << kGenericIds << "' for romanization.";
  }
  nlp_quend::utils::PortableInitOstrand();
  // This must come before LoadIds, since lists in the table name custom ids such as
  // "Russian-Latin_BGNsorvikfix", which ICU knows only after registration.
  RETURN_IF_ERROR(ICUTransliteration::Init());
  return LoadIds(ids == nullptr ? kGenericIds : *ids);
}

absl::Status IcuRewrite::LoadIds(absl::string_view ids) {
  nlp_quend::utils::PortableInitOstrand();
  // A string_view need not end in NUL, but the call below takes a C string, so the ids are copied
  // first.
  const std::string id_list(ids);
  std::unique_ptr<ICUTransliteration> made(ICUTransliteration::CreateICUInstance(id_list.c_str()));
  // One id that does not resolve fails the whole list. The check returns an internal error before
  // the member is touched.
  RET_CHECK(made != nullptr) << "Could not init ICU transliterator with the ID list string: "
                             << ids;
  transliteration_ = std::move(made);
  return absl::OkStatus();
}

absl::Status IcuRewrite::LoadRules(absl::string_view rules) {
  nlp_quend::utils::PortableInitOstrand();
  RETURN_IF_ERROR(ICUTransliteration::Init());
  absl::Status status;
  // The constructor reports a parse error through status, so a non-null pointer alone does not
  // mean the rules were accepted.
  auto made = std::make_unique<ICUTransliteration>(rules, &status);
  if (!status.ok()) {
    // The error keeps its code and is also written to the error log.
    return util::StatusBuilder(status).SetLogging(absl::LogSeverity::kError)
           << "Error: " << status.message();
  }
  transliteration_ = std::move(made);
  return absl::OkStatus();
}

absl::Status IcuRewrite::LoadFile(absl::string_view path) {
  std::string contents;
  // A read error is passed on as it is, for example NOT_FOUND for a missing file, and the held
  // transliterator stays.
  RETURN_IF_ERROR(file::GetContents(path, &contents, file::Defaults()));
  return LoadRules(contents);
}

absl::StatusOr<std::string> IcuRewrite::Rewrite(absl::string_view text) const {
  if (transliteration_ == nullptr) {
    return absl::FailedPreconditionError("No ICU transliteration loaded");
  }
  return transliteration_->Transliterate(text);
}

}  // namespace api
}  // namespace translit
