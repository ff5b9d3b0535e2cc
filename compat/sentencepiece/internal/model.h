// Model: the piece table of a SentencePiece model and the segmentation that
// its type defines (unigram or BPE), over text the Normalizer has made.
// Results are (piece text, id) pairs whose texts are views of the normalized
// text and together spell it.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<Model> model, Model::Create(proto));
//   Model::EncodeResult pieces = model->Encode(normalized);
//
// Internal to the SentencePiece layer. Const operations may run on many
// threads at once; the sampling ones draw from a per-thread generator.
#ifndef COMPAT_SENTENCEPIECE_INTERNAL_MODEL_H_
#define COMPAT_SENTENCEPIECE_INTERNAL_MODEL_H_

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "compat/sentencepiece/internal/normalizer.h"

namespace sentencepiece {

class ModelProto;

namespace internal {

// The generator behind sampling on the calling thread; seeded from
// std::random_device unless SetRandomSeed was called.
std::mt19937& RandomGenerator();
void SetRandomSeed(unsigned int seed);

// The byte a byte piece "<0xXX>" (upper-case hex) stands for, else -1.
int PieceToByte(absl::string_view piece);

// A byte trie over piece texts for common-prefix search. Its edges are
// runs of bytes of the texts themselves, one edge for each run without a
// branch or a piece's end, so it holds a few words per piece however long
// the pieces are.
class PieceTrie {
 public:
  PieceTrie() = default;
  // Builds from (text, id) pairs with distinct, non-empty texts, which must
  // outlive the trie.
  explicit PieceTrie(std::vector<std::pair<absl::string_view, int>> pieces);

  // Calls f(id, length) for every piece that starts `text`, shortest first.
  template <typename F>
  void ForEachPrefix(absl::string_view text, F&& f) const {
    if (nodes_.empty()) return;
    uint32_t node = 0;
    size_t at = 0;
    while (at < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[at]);
      uint32_t edge = kNone;
      if (node == 0) {
        edge = root_edges_[c];
      } else {
        const Node& n = nodes_[node];
        for (uint32_t e = n.first_edge; e < n.first_edge + n.num_edges; ++e) {
          if (edge_firsts_[e] == c) {
            edge = e;
            break;
          }
        }
      }
      if (edge == kNone) return;
      const Edge& e = edges_[edge];
      if (text.size() - at < e.size ||
          text.substr(at, e.size) != absl::string_view(e.text, e.size)) {
        return;
      }
      at += e.size;
      node = e.target;
      if (nodes_[node].id >= 0) f(nodes_[node].id, at);
    }
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  struct Node {
    uint32_t first_edge = 0;
    uint32_t num_edges = 0;
    int32_t id = -1;
  };
  struct Edge {
    const char* text;  // within a piece's text
    uint32_t size;
    uint32_t target;
  };
  std::vector<Node> nodes_;  // nodes_[0] is the root
  // Edges by index, a node's side by side, and the first byte of each.
  std::vector<Edge> edges_;
  std::vector<unsigned char> edge_firsts_;
  uint32_t root_edges_[256];
};

class Model {
 public:
  using EncodeResult = std::vector<std::pair<absl::string_view, int>>;
  using NBestEncodeResult = std::vector<std::pair<EncodeResult, float>>;

  // Reads the pieces of `proto` (which must outlive the model) and checks
  // them: one unknown piece, no empty or repeated piece, byte pieces exactly
  // when byte_fallback is set and then all 256 of them, a supported type.
  static absl::StatusOr<std::unique_ptr<Model>> Create(const ModelProto& proto);
  virtual ~Model() = default;

  // The best segmentation.
  virtual EncodeResult Encode(absl::string_view normalized) const = 0;
  // A random segmentation: for unigram one drawn from all of them with
  // `alpha` as the inverse temperature, for BPE merges skipped with
  // probability `alpha` (dropout).
  virtual EncodeResult SampleEncode(absl::string_view normalized,
                                    float alpha) const = 0;
  // The `nbest_size` best segmentations with their scores, best first;
  // empty when the model type has none.
  virtual NBestEncodeResult NBestEncode(absl::string_view normalized,
                                        int nbest_size) const {
    return {};
  }
  virtual bool IsNBestEncodeAvailable() const { return false; }

  const ModelProto& proto() const { return proto_; }
  int GetPieceSize() const { return static_cast<int>(types_.size()); }
  // Control, unknown and byte pieces first, then the others; the unknown id
  // when the text is no piece.
  int PieceToId(absl::string_view piece) const;
  const std::string& IdToPiece(int id) const;
  float GetScore(int id) const;
  bool IsControl(int id) const { return TypeIs(id, kControl); }
  bool IsUnknown(int id) const { return TypeIs(id, kUnknown); }
  bool IsUnused(int id) const { return TypeIs(id, kUnused); }
  bool IsUserDefined(int id) const { return TypeIs(id, kUserDefined); }
  bool IsByte(int id) const { return TypeIs(id, kByte); }
  int unk_id() const { return unk_id_; }
  bool ByteFallbackEnabled() const { return byte_fallback_; }
  // The id of the byte piece <0xXX>; only with byte fallback.
  int ByteToId(unsigned char b) const { return byte_ids_[b]; }
  // The user-defined pieces, which the normalizer keeps as they are.
  const PrefixMatcher& prefix_matcher() const { return *matcher_; }

 protected:
  // Mirrors ModelProto.SentencePiece.Type.
  enum PieceType : uint8_t {
    kNormal = 1,
    kUnknown = 2,
    kControl = 3,
    kUserDefined = 4,
    kUnused = 5,
    kByte = 6,
  };

  explicit Model(const ModelProto& proto) : proto_(proto) {}
  // Reads and checks the piece table, then calls InitModel.
  absl::Status Init();
  // What the model type builds over the piece table.
  virtual absl::Status InitModel() { return absl::OkStatus(); }

  bool TypeIs(int id, PieceType type) const {
    return id >= 0 && id < static_cast<int>(types_.size()) &&
           types_[id] == type;
  }
  // Normal, user-defined and unused pieces.
  int FindPiece(absl::string_view piece) const {
    auto it = pieces_.find(piece);
    return it == pieces_.end() ? -1 : it->second;
  }

  const ModelProto& proto_;
  std::vector<PieceType> types_;
  std::vector<float> scores_;
  absl::flat_hash_map<absl::string_view, int> pieces_;  // views into proto_
  absl::flat_hash_map<absl::string_view, int>
      reserved_;  // control, unknown, byte
  int unk_id_ = -1;
  bool byte_fallback_ = false;
  int byte_ids_[256];
  float min_score_ = 0;  // lowest score of a normal piece
  float max_score_ = 0;  // highest score of a normal piece, at least 0
  std::unique_ptr<PrefixMatcher> matcher_;
};

}  // namespace internal
}  // namespace sentencepiece

#endif  // COMPAT_SENTENCEPIECE_INTERNAL_MODEL_H_
