// What the breadth-first dictionary state decoder hands the dictionaries'
// breadth-first search: path arbiters that decide, per dictionary path, when
// key prefixes may match and how pinyin initials may mix with full
// syllables, and the beam pruner of weak paths.
//
// A path carries a 32-bit tag: byte 0 counts its tokens, byte 1 its
// confident tokens, byte 2 is the pinyin-initial state.
//
//   NormalDecodingPathArbiter arbiter(token_lattice, /*ratio=*/0.5f);
//   unsigned tag = arbiter.GetNewTag(0, input);          // one token, maybe confident
//   arbiter.ShouldTriggerPrefixMatch(vertex, tag);       // 0.5 * tokens < confident
//
//   BFSPathPruner pruner(/*threshold=*/3);
//   pruner.CanPrune(0, 2, -1.5f);  // false: recorded as the best to 2
//   pruner.CanPrune(0, 2, -9.0f);  // true: more than 3 below that best
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_PATH_ARBITERS_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_PATH_ARBITERS_H_

#include <stdint.h>

#include <memory>

#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"

namespace i18n_input::engine::hmm {

// The bytes of a path tag.
inline constexpr unsigned BFSTagTokens(unsigned tag) { return tag & 0xFF; }
inline constexpr unsigned BFSTagConfidentTokens(unsigned tag) { return (tag >> 8) & 0xFF; }
inline constexpr unsigned BFSTagInitialState(unsigned tag) { return (tag >> 16) & 0xFF; }

// Counts tokens and confident tokens in a path tag. The input's token edge
// is the in-edge at the input's edge index of its end vertex.
class ConfidentTokenRatioBasedArbiterImpl {
 public:
  // The lattice is not owned and must outlive the arbiter.
  ConfidentTokenRatioBasedArbiterImpl(const TokenLattice& token_lattice, float ratio)
      : token_lattice_(token_lattice), ratio_(ratio) {}

  // One more token, and one more confident token when the input's edge is
  // confident. The counts stop at 255 rather than spill into the next byte.
  unsigned GetNewTag(unsigned tag, const BFSIteratorInput& input) const;
  // ratio * tokens < confident tokens.
  bool IsConfidentEnough(unsigned tag) const;

 private:
  const TokenLattice& token_lattice_;
  const float ratio_;
};

// Prefix matching wherever enough of the path's tokens are confident.
class NormalDecodingPathArbiter : public BFSPathArbiterInterface {
 public:
  NormalDecodingPathArbiter(const TokenLattice& token_lattice, float ratio)
      : impl_(token_lattice, ratio) {}

  bool ShouldAppendInput(unsigned tag, const BFSIteratorInput& input) const override {
    return true;
  }
  bool ShouldTriggerPrefixMatch(int vertex, unsigned tag) const override {
    return impl_.IsConfidentEnough(tag);
  }
  unsigned GetNewTag(unsigned tag, const BFSIteratorInput& input) const override {
    return impl_.GetNewTag(tag, input);
  }

 private:
  ConfidentTokenRatioBasedArbiterImpl impl_;
};

// Prefix matching only at the vertex `offset` before the token lattice's
// last one, and only for paths with enough confident tokens.
class LazyDecodingPathArbiter : public BFSPathArbiterInterface {
 public:
  LazyDecodingPathArbiter(const TokenLattice& token_lattice, float ratio, int offset)
      : token_lattice_(token_lattice), impl_(token_lattice, ratio), offset_(offset) {}

  bool ShouldAppendInput(unsigned tag, const BFSIteratorInput& input) const override {
    return true;
  }
  bool ShouldTriggerPrefixMatch(int vertex, unsigned tag) const override;
  unsigned GetNewTag(unsigned tag, const BFSIteratorInput& input) const override {
    return impl_.GetNewTag(tag, input);
  }

 private:
  const TokenLattice& token_lattice_;
  ConfidentTokenRatioBasedArbiterImpl impl_;
  const int offset_;
};

// Keeps pinyin initials (inputs whose text ends in byte 0xFF) and full
// syllables from interleaving: a path may switch once, from initials to
// syllables or the other way, and never back. Byte 2 of the tag:
enum BFSPinyinInitialState : unsigned {
  kBFSPinyinNothingYet = 0,
  kBFSPinyinOnlyInitials = 1,
  kBFSPinyinOnlySyllables = 2,
  kBFSPinyinInitialsThenSyllables = 3,
  kBFSPinyinSyllablesThenInitials = 4,
};

class PinyinInitialPathArbiter : public BFSPathArbiterInterface {
 public:
  // Takes the inner arbiter, which may be null.
  explicit PinyinInitialPathArbiter(std::unique_ptr<BFSPathArbiterInterface> inner)
      : inner_(std::move(inner)) {}

  bool ShouldAppendInput(unsigned tag, const BFSIteratorInput& input) const override;
  bool ShouldTriggerPrefixMatch(int vertex, unsigned tag) const override {
    return inner_ == nullptr || inner_->ShouldTriggerPrefixMatch(vertex, tag);
  }
  unsigned GetNewTag(unsigned tag, const BFSIteratorInput& input) const override;

  static bool IsInitialInput(const BFSIteratorInput& input) {
    return !input.text.empty() && static_cast<uint8_t>(input.text.back()) == 0xFF;
  }

 private:
  std::unique_ptr<BFSPathArbiterInterface> inner_;
};

// Drops a path extension whose weight falls more than `threshold` below the
// best weight recorded so far into its end vertex (counted from vertex 0
// through the best path into the extension's start). One per dictionary:
// each search records its own paths.
class BFSPathPruner : public BFSPrunerInterface {
 public:
  explicit BFSPathPruner(float threshold) : threshold_(threshold) {}

  // Records the extension when it is kept.
  bool CanPrune(int start_vertex, int end_vertex, float weight) const override;
  void ResetFrom(int vertex) override { recorder_.ResetFrom(vertex); }

 private:
  const float threshold_;
  // The interface asks const; keeping paths is what answering means here.
  mutable lib::lattice::LatticeBestPathFromStartRecorder recorder_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_BFS_PATH_ARBITERS_H_
