// Reorders candidate transliterations by how likely a language model over
// subword pieces finds them: each candidate is cut into pieces by a
// SentencePiece model, and the cheapest path of those pieces through the
// language-model FST is its cost.
//
//   LMRescorer rescorer;
//   RETURN_IF_ERROR(rescorer.Load(dir + "/sentence_piece_model.fst", dir + "/lm.fst",
//                                 {0.0f, 1.0f}));
//   // [(text, score × 0.0 + cost × 1.0)], lowest first
//   auto ranked = rescorer.RescoreTopKTransliterations({{"namaste", 2.5f}, {"namastey", 3.0f}});
//
// Both files are read through the file library (embedded files under
// "/memfile", where the pipeline keeps its models). A loaded rescorer is only read, from
// any number of threads. OpenFst stays inside piece_language_model.cc (C++17).
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_LM_RESCORING_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_LM_RESCORING_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"

namespace sentencepiece {
class SentencePieceProcessor;
}  // namespace sentencepiece

namespace translit {
namespace api {

class PieceLanguageModel;

class LMRescorer {
 public:
  LMRescorer();
  ~LMRescorer();
  LMRescorer(const LMRescorer&) = delete;
  LMRescorer& operator=(const LMRescorer&) = delete;

  // Loads the subword model and the language-model FST ("vector" type, its
  // input symbols naming the pieces, "<UNK>" standing for unknown ones).
  // `weights.first` multiplies a candidate's incoming score and
  // `weights.second` its language-model cost. A rescorer whose Load failed
  // is discarded by its caller.
  absl::Status Load(absl::string_view spm_file, absl::string_view fst_file,
                    std::pair<float, float> weights);

  // The text with its language-model cost: that of the cheapest accepting
  // path of its pieces. Fails when the text cannot be encoded, a piece has
  // no symbol (and the model no "<UNK>"), or no path accepts the pieces.
  absl::StatusOr<std::pair<std::string, float>> RescoreTransliteration(
      absl::string_view text) const;

  // Every candidate once, rescored where the model can score it (otherwise
  // with its old score), sorted by ascending score; the order of equal
  // scores is not fixed.
  std::vector<std::pair<std::string, float>> RescoreTopKTransliterations(
      absl::Span<const std::pair<std::string, float>> candidates) const;

 private:
  // The language-model FST (owned, with its compiler of piece strings).

  std::unique_ptr<PieceLanguageModel> lm_;
  std::unique_ptr<sentencepiece::SentencePieceProcessor> spm_;
  std::pair<float, float> weights_ = {0.0f, 1.0f};
};

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_LM_RESCORING_H_
