// SensitiveWordFilter: keeps next-word predictions away from sensitive
// words. Prepare() marks, vertex by vertex, where the best decoding of the
// input ends in (or follows) a word the blacklist flags, and may block
// prediction altogether; ShouldFilter() then tells, for one prediction
// candidate, whether the candidate alone or joined to the words decoded
// before it is flagged.
//
//   SensitiveWordFilter filter(&input_lattice, &viterbi, &generation_model, &separators);
//   filter.set_blacklist(blacklist);  // none: everything passes
//   filter.Prepare();
//   if (filter.ShouldPerformPrediction() && !filter.ShouldFilter("word")) ...
//
// Every pointer is borrowed and must outlive the filter. ShouldFilter is
// valid only after a Prepare over the same decoding: it reads the best
// paths and the word iterator that Prepare left behind.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SENSITIVE_WORD_FILTER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SENSITIVE_WORD_FILTER_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi/viterbi_decoder.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/storage/word_attributes/bloom_filter_blacklist.h"
#include "i18n/input/engine/hmm/public/generation_model_interface.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"

namespace i18n_input::engine::hmm {

class SensitiveWordFilter {
 public:
  SensitiveWordFilter(const InputLattice* input_lattice, const ViterbiDecoder* decoder,
                      const GenerationModelInterface* generation_model,
                      const SeparatorManager* separator_manager);
  SensitiveWordFilter(const SensitiveWordFilter&) = delete;
  SensitiveWordFilter& operator=(const SensitiveWordFilter&) = delete;
  ~SensitiveWordFilter();

  // Borrowed; null lets everything through.
  void set_blacklist(const BloomFilterBlacklist* blacklist) { blacklist_ = blacklist; }
  const BloomFilterBlacklist* blacklist() const { return blacklist_; }

  // Forgets what Prepare found: its paths point into the decoding, its
  // word iterator into the dictionaries of the moment.
  void Reset();
  // PrepareInternal at the last input vertex when a blacklist is set.
  void Prepare();
  // Rebuilds the marks, the best paths and the word iterator for the input
  // up to `vertex`.
  void PrepareInternal(int vertex);
  bool ShouldPerformPrediction() const;
  bool ShouldFilter(absl::string_view candidate);

  // The input text between two prepared vertices; empty outside them.
  absl::string_view GetInputString(int start, int end) const;
  // `position` itself below 1; else the last hard separator in 1..position,
  // or 0.
  int FindPreviousSegmentBoundary() const;

  int position() const { return position_; }
  // Whether a prepared vertex is marked; false outside them.
  bool IsVertexSensitive(int vertex) const;

 private:
  using Path = ViterbiDecoder::Path;

  void CacheInputString(int vertex);
  // The first of `paths` whose last state is not an auto-completion; null
  // when there is none.
  static const Path* FirstWordPath(const std::vector<Path>& paths);
  int FlagOf(absl::string_view text) const;

  const InputLattice* input_lattice_;
  const ViterbiDecoder* decoder_;
  const GenerationModelInterface* generation_model_;
  const SeparatorManager* separator_manager_;
  const BloomFilterBlacklist* blacklist_ = nullptr;
  int32_t position_ = -1;
  scoped_destroyable_ptr<GenerationModelInterface::BFSIterator> word_iterator_;
  std::vector<std::vector<Path>> best_paths_;
  std::vector<bool> sensitive_vertices_;
  bool prediction_blocked_ = false;
  std::string input_text_;
  std::vector<int32_t> text_offsets_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_SENSITIVE_WORD_FILTER_H_
