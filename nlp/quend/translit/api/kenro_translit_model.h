// The model kind "KenroTranslitModel": romanisation of Japanese. The reverse
// converter reads the text (kanji and kana) as hiragana with the reading
// model "model.data", and HiraganaToRomajiTranslitModel spells the reading
// in romaji. Text is always cut at spaces and line feeds, each piece read
// on its own; a piece without a reading (empty, too long, no complete
// path) comes back unchanged.
//
//   ASSIGN_OR_RETURN(auto model, TranslitModelFactory::CompactRomanizer(
//                                    "ja", "translate_ondevice", "", dir, {}));
//   model->GetTransliteration("東京");  // "toukyou"
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_KENRO_TRANSLIT_MODEL_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_KENRO_TRANSLIT_MODEL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/japanese_reverse_converter.h"
#include "nlp/quend/translit/api/hiragana_to_romaji_translit_model.h"
#include "nlp/quend/translit/api/translit_model.h"

namespace translit {
namespace api {

inline constexpr char kKenroModelFileName[] = "model.data";

class KenroTranslitModel : public TranslitModelInterface {
 public:
  KenroTranslitModel(absl::string_view language, const TranslitModelConfig& config,
                     absl::string_view rapid_response_data, int32_t top_k,
                     absl::string_view service);
  ~KenroTranslitModel() override;

  // The rules, then the converter from the model path or else the handles.
  // A model file that does not deserialize fails with the tokenizer's
  // "Model data is broken or has an unexpected format. ...".
  absl::Status Load() override;
  std::string ApplyModel(absl::string_view text) const override;

  // "model.data" inside `dir` (or `dir` itself when it names a file), read
  // into memory the converter reads in place.
  absl::Status InitFromModelDir(absl::string_view dir);
  // The handle of "model.data", read in place and held for the model's life.
  absl::Status InitFromFileHandle(const ResourceToFileHandle& resources);

 private:
  // Replaces the converter with one over `data`; its set-up error if any.
  absl::Status ResetConverter(const void* data, uint64_t size);

  // Declared first so that they are released last: the converter reads
  // their bytes until it is gone.
  ResourceToFileHandle held_resources_;
  std::vector<uint8_t> model_bytes_;
  std::unique_ptr<i18n_kenro::JapaneseReverseConverterImpl> converter_;
  std::unique_ptr<HiraganaToRomajiTranslitModel> hiragana_converter_;
};

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_KENRO_TRANSLIT_MODEL_H_
