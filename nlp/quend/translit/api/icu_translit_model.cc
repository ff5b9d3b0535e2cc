/*
 * Romanises text through an IcuRewrite, which Load() prepares for language_ once the base class
 * has loaded; the class is registered under the string "ICUTranslitModel".
 */
#include "nlp/quend/translit/api/icu_translit_model.h"

#include "util/status/status_macros.h"

namespace translit {
namespace api {

ICUTranslitModel::ICUTranslitModel(absl::string_view language,
                                   const TranslitModelConfig& config,
                                   absl::string_view rapid_response_data, int32_t top_k,
                                   absl::string_view service)
    : TranslitModelInterface(language, config, rapid_response_data, top_k, service,
                             /*accepts_whole_text=*/true) {}

absl::Status ICUTranslitModel::Load() {
  RETURN_IF_ERROR(TranslitModelInterface::Load());
  return rewrite_.LoadLanguage(language_);
}

std::string ICUTranslitModel::ApplyModel(absl::string_view text) const {
  // A failed rewrite is not reported: the caller gets a copy of its input, so an unchanged result
  // does not tell failure from text that needed no change.
  absl::StatusOr<std::string> rewritten = rewrite_.Rewrite(text);
  return rewritten.ok() ? *std::move(rewritten) : std::string(text);
}

TOLVA_REGISTER_CLASS(TranslitModelRegisterer, ICUTranslitModel, "ICUTranslitModel");

}  // namespace api
}  // namespace translit
