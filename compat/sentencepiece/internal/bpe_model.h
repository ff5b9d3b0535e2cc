// BpeModel: segmentation by byte-pair merges. The text starts as single
// characters (user-defined pieces whole and never merged); the adjacent pair
// whose joined text is the highest-scoring piece is merged, the leftmost on
// a tie, until no pair joins into a piece. With dropout each merge is
// skipped with a given probability.
//
// Internal to the SentencePiece layer; made by Model::Create.
#ifndef COMPAT_SENTENCEPIECE_INTERNAL_BPE_MODEL_H_
#define COMPAT_SENTENCEPIECE_INTERNAL_BPE_MODEL_H_

#include "compat/sentencepiece/internal/model.h"

namespace sentencepiece {
namespace internal {

class BpeModel : public Model {
 public:
  explicit BpeModel(const ModelProto& proto) : Model(proto) {}

  EncodeResult Encode(absl::string_view normalized) const override {
    return EncodeWithDropout(normalized, 0.0f);
  }
  // `alpha` is the probability of skipping each merge.
  EncodeResult SampleEncode(absl::string_view normalized,
                            float alpha) const override {
    return EncodeWithDropout(normalized, alpha);
  }

 private:
  EncodeResult EncodeWithDropout(absl::string_view normalized,
                                 float dropout) const;
};

}  // namespace internal
}  // namespace sentencepiece

#endif  // COMPAT_SENTENCEPIECE_INTERNAL_BPE_MODEL_H_
