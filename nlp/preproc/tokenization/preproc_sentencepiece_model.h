// PreprocSentencePieceModel: cuts tokens into SentencePiece pieces, each
// piece kept with the token it came from. Registered as
// "PreprocSentencePieceModel".
//
//   PreprocSentencePieceModel/spm:mode=tokenize:model=/path/to/m.model
//   PreprocSentencePieceModel/tok:mode=annotate:serialized_model=#BINDATA#<n>:<Base32>
//   PreprocSentencePieceModel/tok:mode=annotate:shared_model=<handle>
//
// Tokenize mode replaces every token by one token per piece, annotated
// with the piece's byte range in the tokens joined by single spaces;
// annotate mode keeps the tokens and replaces each surface by its pieces
// joined with spaces (meta tokens are left alone). Outside inference the
// segmentation may be sampled: `regularization_alpha` and
// `regularization_l` (unigram models) or `bpe_dropout` (BPE models).
// Without a model the component passes segments through, unless `strict`.
//
// Options: model, serialized_model (Base32), shared_model (the handle of a
// loaded model its writer shares, nlp_pomar::mobile::LiveSharedModel; one
// that is not live fails Initialize), mode (tokenize or annotate),
// bpe_dropout, regularization_alpha, regularization_l, strict.
#ifndef TOLVA_NLP_PREPROC_TOKENIZATION_PREPROC_SENTENCEPIECE_MODEL_H_
#define TOLVA_NLP_PREPROC_TOKENIZATION_PREPROC_SENTENCEPIECE_MODEL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "nlp/preproc/pipeline/preproc_component.h"

namespace sentencepiece {
class SentencePieceProcessor;
}  // namespace sentencepiece

namespace nlp {

class PreprocSentencePieceModel : public PreprocComponent {
 public:
  PreprocSentencePieceModel();
  ~PreprocSentencePieceModel() override;

  absl::Status Initialize(absl::string_view options) override;
  absl::Status Tokenize(const ExtendedPreprocOptions& options,
                        const std::vector<TokenizableSegment*>& segments) const override;
  absl::Status Annotate(const ExtendedPreprocOptions& options,
                        const std::vector<AnnotatableSegment*>& segments) const override;

  // Whether a model is loaded (else the component passes segments through).
  bool has_model() const { return processor_ != nullptr; }

 private:
  struct SamplingParameters {
    float alpha = 0;
    int32_t nbest_size = 1;
  };

  // What a call without a model gives: OK (nothing changes), or the
  // failure of the options' strict mode.
  absl::Status ModellessCall(const ExtendedPreprocOptions& options) const;
  SamplingParameters SamplingFor(const ExtendedPreprocOptions& options) const;
  // The model for messages: the path, or the size of a serialized model.
  std::string ModelForMessages() const;
  // Checks the sampling options against the loaded model and keeps it.
  absl::Status UseModel(std::shared_ptr<const sentencepiece::SentencePieceProcessor> processor);

  std::shared_ptr<const sentencepiece::SentencePieceProcessor> processor_;
  float bpe_dropout_ = 0;
  float regularization_alpha_ = 0;
  int32_t regularization_l_ = 1;
  bool strict_ = false;
  bool is_bpe_ = false;
  // The path, the decoded serialized model, or the shared model's handle.
  std::string model_;
  bool model_is_path_ = false;
  bool model_is_shared_ = false;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_TOKENIZATION_PREPROC_SENTENCEPIECE_MODEL_H_
