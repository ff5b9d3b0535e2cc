// The model kind "FSTTranslitModel": transliteration with a cascade of
// transducers (FstDecoder), read from a model directory or file, or from the
// handle of "model.fst".
//
//   A directory holding "fst_model_options.pb" loads the files it lists, in
//   order, each inverted; without it the directory's "model.fst"; a path
//   naming a file (or ending in "model.fst") loads that file alone.
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_FST_TRANSLIT_MODEL_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_FST_TRANSLIT_MODEL_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "nlp/quend/translit/api/fst_decoder.h"
#include "nlp/quend/translit/api/translit_model.h"

namespace translit {
namespace api {

inline constexpr char kFstModelFileName[] = "model.fst";
inline constexpr char kFstModelOptionsFileName[] = "fst_model_options.pb";

class FSTTranslitModel : public TranslitModelInterface {
 public:
  FSTTranslitModel(absl::string_view language, const TranslitModelConfig& config,
                   absl::string_view rapid_response_data, int32_t top_k,
                   absl::string_view service);
  ~FSTTranslitModel() override;

  // The rules, then the decoder from the model path or else the handles.
  absl::Status Load() override;
  // The decoder's best k (top_k_) transliterations; rules are not consulted.
  TopKList GetTopKTransliterations(absl::string_view text) const override;
  std::string ApplyModel(absl::string_view text) const override;

  absl::Status InitFromModelDir(absl::string_view path);
  absl::Status InitFromFileHandle(const ResourceToFileHandle& handles);

 private:
  std::unique_ptr<FstDecoder> decoder_;
  ResourceToFileHandle used_handles_;
};

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_FST_TRANSLIT_MODEL_H_
