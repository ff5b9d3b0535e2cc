// PreprocWordPieceModelMobile: breaks tokens into the word pieces of a
// WordPiece model that arrives inside the component's spec. Registered as
// "PreprocWordPieceModelMobile" in the group "nlp::PreprocComponent".
//
//   PreprocWordPieceModelMobile/wpm:model_pb_base32_str=#BINDATA#<n>:<base32>
//   PreprocWordPieceModelMobile/wpm:mode=tokenize:model_pb_base32_str=...
//   PreprocWordPieceModelMobile/wpm:shared_model=<handle>
//
// Options: model_pb_base32_str (Base32 text of a serialized
// nlp.WordPieceModelPB) or shared_model (the handle of a loaded model its
// writer shares, nlp_pomar::mobile::LiveSharedModel), and mode ("tokenize"
// or "annotate" in any letter case; annotate without it). In tokenize mode
// each token is replaced by tokens of its pieces; in annotate mode each
// token's surface becomes its pieces joined by spaces and the token count
// stays. A token's words are
// the pieces of its text between spaces; a token without words is left
// as it is. Without a model the component changes nothing.
#ifndef TOLVA_NLP_PREPROC_TOKENIZATION_PREPROC_WORD_PIECE_MODEL_MOBILE_H_
#define TOLVA_NLP_PREPROC_TOKENIZATION_PREPROC_WORD_PIECE_MODEL_MOBILE_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "nlp/preproc/pipeline/preproc_component.h"

namespace nlp {

class WordPiecePreprocessor;

class PreprocWordPieceModelMobile : public PreprocComponent {
 public:
  PreprocWordPieceModelMobile();
  ~PreprocWordPieceModelMobile() override;

  // Bad Base32, an unsupported mode, an unknown key, a model that does not
  // load and a shared model that is not live are InvalidArgument; the
  // component then has no model.
  absl::Status Initialize(absl::string_view options) override;
  // A word the model cannot encode fails the call (InvalidArgument); the
  // segments before it stay split.
  absl::Status Tokenize(const ExtendedPreprocOptions& options,
                        const std::vector<TokenizableSegment*>& segments) const override;
  // A word the model cannot encode fails the call (InvalidArgument); the
  // tokens before it keep their new surfaces.
  absl::Status Annotate(const ExtendedPreprocOptions& options,
                        const std::vector<AnnotatableSegment*>& segments) const override;

  bool has_model() const { return wpm_ != nullptr; }

 private:
  // The pieces of the words of `text`, unknown characters joined; empty
  // when `text` holds no word.
  absl::Status GetPieces(const std::string& text, std::vector<std::string>* pieces) const;

  std::shared_ptr<const WordPiecePreprocessor> wpm_;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_TOKENIZATION_PREPROC_WORD_PIECE_MODEL_MOBILE_H_
