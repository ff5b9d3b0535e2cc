// The model kind "ICUTranslitModel": romanisation of a language with the ICU
// transliterator its IcuRewrite chooses (the language's id list, else
// "Any-Latin"). It reads no model files.
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_ICU_TRANSLIT_MODEL_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_ICU_TRANSLIT_MODEL_H_

#include <cstdint>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "nlp/quend/translit/api/icu_rewrite.h"
#include "nlp/quend/translit/api/translit_model.h"

namespace translit {
namespace api {

class ICUTranslitModel : public TranslitModelInterface {
 public:
  ICUTranslitModel(absl::string_view language, const TranslitModelConfig& config,
                   absl::string_view rapid_response_data, int32_t top_k,
                   absl::string_view service);

  // The rules, then the language's transliterator; the first failure.
  absl::Status Load() override;
  // The text itself when nothing is loaded.
  std::string ApplyModel(absl::string_view text) const override;

 private:
  IcuRewrite rewrite_;
};

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_ICU_TRANSLIT_MODEL_H_
