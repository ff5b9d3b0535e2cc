// The model kind "HMMTranslitModel": romanisation through the input-method
// engine. The language pair (language, "en") enrols "data_scheme.jpg" and
// "setting_scheme.jpg" with the files they name, from the model directory
// or else from the model's file handles, and each piece of text is answered
// with the engine's best candidate, cleaned of its word separators: the
// pieces of the candidate between spaces are joined, each without the "_"
// that closes it (a lone "_" stays).
//
//   ASSIGN_OR_RETURN(auto model, TranslitModelFactory::CompactRomanizer(
//                                    "ko", "translate_ondevice", "", dir, {}));
//   model->GetTransliteration("한국");  // "hanguk"
//
// A piece without a candidate comes back unchanged.
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_HMM_TRANSLIT_MODEL_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_HMM_TRANSLIT_MODEL_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "i18n/input/transliteration/hmm_decoder_transliterator.h"
#include "i18n/input/transliteration/transliterator_factory.h"
#include "nlp/quend/translit/api/translit_model.h"

namespace translit {
namespace api {

inline constexpr char kHMMDataSchemeFileName[] = "data_scheme.jpg";
inline constexpr char kHMMSettingSchemeFileName[] = "setting_scheme.jpg";

class HMMTranslitModel : public TranslitModelInterface {
 public:
  HMMTranslitModel(absl::string_view language, const TranslitModelConfig& config,
                   absl::string_view rapid_response_data, int32_t top_k,
                   absl::string_view service);
  ~HMMTranslitModel() override;

  // The rules, then the engine of the pair. Fails, naming the pair as
  // "(language,en)", when the engine's files do not load.
  absl::Status Load() override;
  std::string ApplyModel(absl::string_view text) const override;

 private:
  // The factory goes after the transliterator: its engine reads the
  // factory's models.
  std::unique_ptr<i18n_input::transliteration::TransliteratorFactory> factory_;
  std::unique_ptr<i18n_input::transliteration::HmmDecoderTransliterator> transliterator_;
};

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_HMM_TRANSLIT_MODEL_H_
