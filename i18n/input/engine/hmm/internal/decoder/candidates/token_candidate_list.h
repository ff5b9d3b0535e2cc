// TokenCandidateList: the alternative readings of the token that starts at
// one input vertex, as distinct texts, best first. Each candidate keeps the
// token edges that spell its text over one span, so that picking it can
// select all their values at once.
//
//   TokenCandidateList list(&token_lattice, &token_paths, &strings, &path_recorder,
//                           &strategy);
//   if (list.Fill(Range(0, 3))) {
//     list.GetTokenCandidateString(0);  // "ab", the best text starting at 0
//     Range span;
//     std::vector<const TokenValue*> values;
//     list.GetTokenCandidate(0, &span, &values);  // (0, 2) and the original values
//   }
//
// Candidates hold copies of their edges: they stay readable after the token
// lattice changes, until the next Fill or Clear.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_CANDIDATE_LIST_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_CANDIDATE_LIST_H_

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_candidate_strategy_score_provider.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_string_provider_interface.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "i18n/input/engine/hmm/public/token_value.h"

namespace i18n_input::engine::hmm {

// Spells each token edge once: the candidate order asks for texts at every
// comparison. Keyed by the edge's address, so it must not outlive the
// lattice state it was asked about (one fill).
class CachedTokenStringProvider : public TokenStringProviderInterface {
 public:
  // Not owned; null spells every edge as "".
  explicit CachedTokenStringProvider(const TokenStringProviderInterface* provider)
      : provider_(provider) {}

  std::string GetTokenEdgeString(const TokenEdge& edge) const override;

 private:
  const TokenStringProviderInterface* provider_;
  mutable absl::flat_hash_map<const TokenEdge*, std::string> cache_;
};

// The order in which token edges are de-duplicated: by end vertex, then by
// original value (language, id, prefix-matched bit).
struct TokenEdgeComparator {
  bool operator()(const TokenEdge* a, const TokenEdge* b) const {
    if (a->end_vertex != b->end_vertex) return a->end_vertex < b->end_vertex;
    return a->original_value.LessThan(b->original_value);
  }
};

class TokenCandidateList {
 public:
  using Range = lib::lattice::Range;
  using TokenPathFactory = lib::lattice::LatticePathIteratorFactory<TokenEdge, InputLattice>;

  struct TokenCandidate {
    std::string text;
    // Same start and end vertex, best first.
    std::vector<TokenEdge> edges;
  };

  // Nothing is owned and everything must outlive the list; the recorder and
  // the strategy may be null (their ordering steps then tie).
  TokenCandidateList(const TokenLattice* token_lattice, const TokenPathFactory* token_paths,
                     const TokenStringProviderInterface* strings,
                     const lib::lattice::LatticeBestPathToEndRecorder* best_path_recorder,
                     const TokenCandidateStrategyScoreProvider* strategy);
  TokenCandidateList(const TokenCandidateList&) = delete;
  TokenCandidateList& operator=(const TokenCandidateList&) = delete;

  // Languages whose source tokens (typed as source-token input) get no
  // candidates.
  void set_no_candidate_languages(std::vector<int32_t> languages) {
    no_candidate_languages_ = std::move(languages);
  }

  // The distinct texts of the uncorrected token edges that start at
  // range.begin and end at most at range.end, best first. False when there
  // is none; false with the previous candidates kept when range.end lies
  // past the token lattice's last vertex or the range is not 0 <= begin < end.
  bool Fill(const Range& range);
  void Clear() { candidates_.clear(); }

  int size() const { return static_cast<int>(candidates_.size()); }
  const std::vector<TokenCandidate>& candidates() const { return candidates_; }
  // False for an index outside the list. Otherwise `range` (may be null)
  // receives the candidate's span and `values` (may be null) gets the
  // address of each edge's original value appended, best first; they point
  // into the list and stay valid until the next Fill or Clear.
  bool GetTokenCandidate(int index, Range* range, std::vector<const TokenValue*>* values) const;
  // "" for an index outside the list.
  std::string GetTokenCandidateString(int index) const;

  // Whether the last input edge of the token's path that carries text was
  // typed as a source token; false when none carries text.
  bool IsSourceToken(const TokenEdge& edge) const;

 private:
  bool IsNoCandidateLanguage(int16_t language) const;

  std::vector<TokenCandidate> candidates_;
  const TokenLattice* token_lattice_;
  const TokenPathFactory* token_paths_;
  const TokenStringProviderInterface* strings_;
  const lib::lattice::LatticeBestPathToEndRecorder* best_path_recorder_;
  const TokenCandidateStrategyScoreProvider* strategy_;
  std::vector<int32_t> no_candidate_languages_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_TOKEN_CANDIDATE_LIST_H_
