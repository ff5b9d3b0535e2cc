// UnigramModel: segmentation by a unigram language model over the pieces.
// The best segmentation maximises the sum of piece scores (Viterbi); a
// character that starts no piece of its own length becomes an unknown piece
// scored below every real one; user-defined pieces score above the others
// of their length. Also the n best segmentations (A* search) and sampling
// over all of them (forward filtering, backward sampling).
//
// Internal to the SentencePiece layer; made by Model::Create.
#ifndef COMPAT_SENTENCEPIECE_INTERNAL_UNIGRAM_MODEL_H_
#define COMPAT_SENTENCEPIECE_INTERNAL_UNIGRAM_MODEL_H_

#include <cstdint>
#include <vector>

#include "compat/sentencepiece/internal/model.h"

namespace sentencepiece {
namespace internal {

class UnigramModel : public Model {
 public:
  explicit UnigramModel(const ModelProto& proto) : Model(proto) {}

  EncodeResult Encode(absl::string_view normalized) const override;
  EncodeResult SampleEncode(absl::string_view normalized,
                            float alpha) const override;
  NBestEncodeResult NBestEncode(absl::string_view normalized,
                                int nbest_size) const override;
  bool IsNBestEncodeAvailable() const override { return true; }

 private:
  // Every way to cut the text: nodes by start and by end position.
  struct Lattice {
    struct Node {
      int id;
      uint32_t begin;
      uint32_t length;
      float score;
    };
    std::vector<Node> nodes;
    std::vector<std::vector<int>> ending_at;  // node indices by end position
  };

  absl::Status InitModel() override;
  // The score a piece of `length` bytes adds to a path; a user-defined
  // piece's bonus is taken off in double, as the tools do.
  double PieceScore(int id, size_t length) const {
    return IsUserDefined(id)
               ? static_cast<double>(static_cast<float>(length) * max_score_) - 0.1
               : scores_[id];
  }
  void BuildLattice(absl::string_view normalized, Lattice* lattice) const;

  PieceTrie trie_;
};

}  // namespace internal
}  // namespace sentencepiece

#endif  // COMPAT_SENTENCEPIECE_INTERNAL_UNIGRAM_MODEL_H_
