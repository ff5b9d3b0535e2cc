/*
 * Folds each token input into a path's tag, so the arbiters themselves hold no per-path memory and
 * one arbiter can serve many paths. The pinyin arbiter wraps another arbiter, which updates its
 * part of the tag first; the outer one then rewrites only the state byte. The pruner does keep
 * state: the weights it records decide later answers, so the order of its calls matters.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/bfs_path_arbiters.h"

#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"

namespace i18n_input::engine::hmm {

unsigned ConfidentTokenRatioBasedArbiterImpl::GetNewTag(unsigned tag,
                                                        const BFSIteratorInput& input) const {
  bool confident = false;
  // An index the lattice does not hold counts as a plain token. The sign tests come first because
  // the cast would turn a negative index into a huge one.
  if (input.to >= 0 && input.edge_id >= 0 &&
      static_cast<size_t>(input.edge_id) < token_lattice_.in_edge_size(input.to)) {
    confident = token_lattice_.in_edge_at(input.to, input.edge_id).confident;
  }
  if (BFSTagTokens(tag) < 0xFF) tag += 1;
  if (confident && BFSTagConfidentTokens(tag) < 0xFF) tag += 0x100;
  return tag;
}

bool ConfidentTokenRatioBasedArbiterImpl::IsConfidentEnough(unsigned tag) const {
  // With ratio 0.5, tag 0x0204 fails since 2 is not below 2, while 0x0304 passes. A path without
  // tokens fails too.
  return ratio_ * static_cast<float>(BFSTagTokens(tag)) <
         static_cast<float>(BFSTagConfidentTokens(tag));
}

bool LazyDecodingPathArbiter::ShouldTriggerPrefixMatch(int vertex, unsigned tag) const {
  return vertex == token_lattice_.last_vertex() - offset_ && impl_.IsConfidentEnough(tag);
}

bool PinyinInitialPathArbiter::ShouldAppendInput(unsigned tag,
                                                 const BFSIteratorInput& input) const {
  const unsigned state = BFSTagInitialState(tag);
  const bool initial = IsInitialInput(input);
  if (state == kBFSPinyinSyllablesThenInitials && !initial) return false;
  if (state == kBFSPinyinInitialsThenSyllables && initial) return false;
  return inner_ == nullptr || inner_->ShouldAppendInput(tag, input);
}

unsigned PinyinInitialPathArbiter::GetNewTag(unsigned tag, const BFSIteratorInput& input) const {
  if (inner_ != nullptr) tag = inner_->GetNewTag(tag, input);
  const bool initial = IsInitialInput(input);
  unsigned state = BFSTagInitialState(tag);
  switch (state) {
    case kBFSPinyinNothingYet:
      state = initial ? kBFSPinyinOnlyInitials : kBFSPinyinOnlySyllables;
      break;
    case kBFSPinyinOnlyInitials:
      if (!initial) state = kBFSPinyinInitialsThenSyllables;
      break;
    case kBFSPinyinOnlySyllables:
      if (initial) state = kBFSPinyinSyllablesThenInitials;
      break;
    // The two mixed states stay as they are; ShouldAppendInput refuses the inputs that would leave
    // them.
    default:
      break;
  }
  // Without an inner arbiter, a syllable turns tag 0x010203 into 0x030203.
  return (tag & ~0xFF0000u) | (state << 16);
}

bool BFSPathPruner::CanPrune(int start_vertex, int end_vertex, float weight) const {
  recorder_.Expand(start_vertex);
  if (recorder_.GetBestScoreFromStart(start_vertex) + weight + threshold_ <
      recorder_.GetBestScoreFromStart(end_vertex)) {
    return true;
  }
  // Only kept extensions are recorded, so a dropped one cannot influence later answers.
  recorder_.AddEdge(lib::lattice::ScoredEdge(static_cast<int16_t>(start_vertex),
                                             static_cast<int16_t>(end_vertex), weight));
  return false;
}

}  // namespace i18n_input::engine::hmm
