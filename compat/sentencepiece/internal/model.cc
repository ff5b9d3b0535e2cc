/*
 * Checks the piece table of a SentencePiece model proto and builds the lookups that segmentation
 * runs on. Create picks the subclass by model type and calls Init, which fills the type, score,
 * text and byte tables in one pass, builds the matcher for user-defined pieces and ends with
 * InitModel; a failed check drops the half-built model. PieceTrie turns a list of pieces into a
 * compressed trie held in flat arrays. Sampling draws from per-thread generators that share one
 * process-wide seed state.
 */
#include "compat/sentencepiece/internal/model.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <map>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "compat/sentencepiece/internal/bpe_model.h"
#include "compat/sentencepiece/internal/unigram_model.h"
#include "compat/sentencepiece/sentencepiece_model.pb.h"

namespace sentencepiece {
namespace internal {
namespace {

// The seed is shared, the generators are not: each thread compares generation with the last value
// it saw to learn that a new seed has been set.
struct SeedState {
  std::atomic<bool> set{false};
  std::atomic<unsigned int> seed{0};
  std::atomic<unsigned int> generation{0};
};

SeedState& GlobalSeed() {
  // Never freed, so a thread still running while the process exits does not find it destroyed.
  static SeedState* state = new SeedState;
  return *state;
}

}  // namespace

// Only this exact six-byte form parses: "<0x41>" gives 4 * 16 + 1 = 65, while "<0x4a>" gives -1
// for its lower-case digit.
int PieceToByte(absl::string_view piece) {
  if (piece.size() != 6 || !absl::StartsWith(piece, "<0x") || piece[5] != '>') {
    return -1;
  }
  int value = 0;
  for (char c : piece.substr(3, 2)) {
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= c - '0';
    } else if (c >= 'A' && c <= 'F') {
      value |= c - 'A' + 10;
    } else {
      return -1;
    }
  }
  return value;
}

// A thread keeps its random_device seed until SetRandomSeed is first called. Reseeding waits for
// the thread's next call here, and threads that pick up the same seed produce the same sequence.
std::mt19937& RandomGenerator() {
  thread_local std::mt19937 generator(std::random_device{}());
  thread_local unsigned int seen_generation = 0;
  SeedState& state = GlobalSeed();
  const unsigned int generation = state.generation.load();
  if (generation != seen_generation) {
    seen_generation = generation;
    generator.seed(state.seed.load());
  }
  return generator;
}

void SetRandomSeed(unsigned int seed) {
  SeedState& state = GlobalSeed();
  // The seed goes in before the generation moves, so a thread that sees the new generation cannot
  // read the older seed.
  state.seed.store(seed);
  state.generation.fetch_add(1);
}

PieceTrie::PieceTrie(std::vector<std::pair<absl::string_view, int>> pieces) {
  // Sorted, the pieces under a node lie side by side, those of one child
  // too, and a child's run is as long as the first and last piece under it
  // agree. Each node's edges are laid out before any of its children's.
  std::sort(pieces.begin(), pieces.end());
  std::fill(std::begin(root_edges_), std::end(root_edges_), kNone);
  struct Pending {
    uint32_t node;
    size_t begin, end;  // its pieces
    size_t depth;       // the bytes its path spells
  };
  nodes_.emplace_back();
  std::vector<Pending> pending = {{0, 0, pieces.size(), 0}};
  while (!pending.empty()) {
    Pending next = pending.back();
    pending.pop_back();
    // A text sorts before its extensions, so a piece that ends at this node is the first of the
    // run, and as the texts are distinct there is at most one.
    if (next.begin < next.end && pieces[next.begin].first.size() == next.depth) {
      nodes_[next.node].id = pieces[next.begin++].second;
    }
    nodes_[next.node].first_edge = static_cast<uint32_t>(edges_.size());
    for (size_t begin = next.begin; begin < next.end;) {
      const absl::string_view first = pieces[begin].first;
      size_t end = begin + 1;
      while (end < next.end && pieces[end].first[next.depth] == first[next.depth]) ++end;
      const absl::string_view last = pieces[end - 1].first;
      // With "abc" and "abd" alone the edge grows to "ab" and the child branches on "c" and "d";
      // if "ab" is a piece too it comes first, and its length stops the edge at 2.
      size_t depth = next.depth + 1;
      while (depth < first.size() && depth < last.size() && first[depth] == last[depth]) ++depth;
      const auto child = static_cast<uint32_t>(nodes_.size());
      // This may move the array, which is why nodes are reached by index and no reference to one
      // is held across the loop.
      nodes_.emplace_back();
      if (next.node == 0) {
        root_edges_[static_cast<unsigned char>(first[next.depth])] =
            static_cast<uint32_t>(edges_.size());
      }
      edges_.push_back(
          {first.data() + next.depth, static_cast<uint32_t>(depth - next.depth), child});
      edge_firsts_.push_back(static_cast<unsigned char>(first[next.depth]));
      // Deferred until this node's edges are all in place; laying out the child now would put its
      // edges between them.
      pending.push_back({child, begin, end, depth});
      begin = end;
    }
    nodes_[next.node].num_edges =
        static_cast<uint32_t>(edges_.size()) - nodes_[next.node].first_edge;
  }
}

absl::StatusOr<std::unique_ptr<Model>> Model::Create(const ModelProto& proto) {
  std::unique_ptr<Model> model;
  switch (proto.trainer_spec().model_type()) {
    case TrainerSpec::UNIGRAM:
      model = std::make_unique<UnigramModel>(proto);
      break;
    case TrainerSpec::BPE:
      model = std::make_unique<BpeModel>(proto);
      break;
    default:
      return absl::UnimplementedError(absl::StrCat(
          "model type ",
          TrainerSpec::ModelType_Name(proto.trainer_spec().model_type()),
          " is not supported; only UNIGRAM and BPE are"));
  }
  // InitModel is virtual and cannot reach the subclass from the base constructor, hence this
  // second step.
  if (absl::Status s = model->Init(); !s.ok()) return s;
  return model;
}

absl::Status Model::Init() {
  const int size = proto_.pieces_size();
  if (size == 0) return absl::InvalidArgumentError("the model has no pieces");
  byte_fallback_ = proto_.trainer_spec().byte_fallback();
  std::fill(std::begin(byte_ids_), std::end(byte_ids_), -1);
  types_.resize(size);
  scores_.resize(size);
  pieces_.reserve(size);
  min_score_ = FLT_MAX;
  // Not below 0: with the usual negative scores a user-defined piece then
  // scores about -0.1 whatever its length, above any split of it.
  max_score_ = 0;
  std::vector<std::string> user_defined;
  for (int i = 0; i < size; ++i) {
    const ModelProto::SentencePiece& sp = proto_.pieces(i);
    if (sp.piece().empty()) {
      return absl::InvalidArgumentError(absl::StrCat("piece ", i, " is empty"));
    }
    if (!std::isfinite(sp.score())) {
      return absl::InvalidArgumentError(absl::StrCat(
          "piece ", i, " has a score that is not a finite number"));
    }
    types_[i] = static_cast<PieceType>(sp.type());
    scores_[i] = sp.score();
    const bool plain = sp.type() == ModelProto::SentencePiece::NORMAL ||
                       sp.type() == ModelProto::SentencePiece::USER_DEFINED ||
                       sp.type() == ModelProto::SentencePiece::UNUSED;
    // Texts must be unique within each map but not across both: a control piece and a normal piece
    // may share a text, and PieceToId then returns the control one.
    if (!(plain ? pieces_ : reserved_).emplace(sp.piece(), i).second) {
      return absl::InvalidArgumentError(
          absl::StrCat("piece \"", sp.piece(), "\" is defined twice"));
    }
    switch (sp.type()) {
      case ModelProto::SentencePiece::NORMAL:
        min_score_ = std::min(min_score_, sp.score());
        max_score_ = std::max(max_score_, sp.score());
        break;
      case ModelProto::SentencePiece::USER_DEFINED:
        user_defined.push_back(sp.piece());
        break;
      case ModelProto::SentencePiece::UNKNOWN:
        if (unk_id_ >= 0) {
          return absl::InvalidArgumentError("the model has two unknown pieces");
        }
        unk_id_ = i;
        break;
      case ModelProto::SentencePiece::BYTE: {
        if (!byte_fallback_) {
          return absl::InvalidArgumentError(
              absl::StrCat("byte piece \"", sp.piece(),
                           "\" in a model without byte_fallback"));
        }
        const int b = PieceToByte(sp.piece());
        if (b < 0) {
          return absl::InvalidArgumentError(
              absl::StrCat("byte piece \"", sp.piece(), "\" names no byte"));
        }
        // A byte has one accepted spelling and repeats were refused above, so no slot is written
        // twice.
        byte_ids_[b] = i;
        break;
      }
      default:
        break;
    }
  }
  if (unk_id_ < 0)
    return absl::InvalidArgumentError("the model has no unknown piece");
  if (byte_fallback_) {
    for (int b = 0; b < 256; ++b) {
      if (byte_ids_[b] < 0) {
        return absl::InvalidArgumentError(absl::StrCat(
            "byte_fallback is set but the model has no piece for byte ", b));
      }
    }
  }
  if (min_score_ == FLT_MAX) min_score_ = 0;  // no normal piece
  matcher_ = std::make_unique<PrefixMatcher>(user_defined);
  return InitModel();
}

int Model::PieceToId(absl::string_view piece) const {
  if (auto it = reserved_.find(piece); it != reserved_.end()) return it->second;
  if (auto it = pieces_.find(piece); it != pieces_.end()) return it->second;
  return unk_id_;
}

const std::string& Model::IdToPiece(int id) const {
  static const std::string* empty = new std::string;
  if (id < 0 || id >= GetPieceSize()) return *empty;
  return proto_.pieces(id).piece();
}

float Model::GetScore(int id) const {
  return id >= 0 && id < GetPieceSize() ? scores_[id] : 0.0f;
}

}  // namespace internal
}  // namespace sentencepiece
