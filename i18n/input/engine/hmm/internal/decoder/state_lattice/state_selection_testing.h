// Test helpers for the state selection and its users: a decoder stand-in
// that answers words from a table, and word states added to a state lattice
// and found again by entry id.
//
//   WordTableStateInfoProvider words({{1, "a"}, {2, "ab"}});
//   AddWordStates({{1, 0, 1}, {2, 0, 2}}, &words, &lattice);
//   const DecodingState& ab = FindStateByEntryId(lattice, 2);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_SELECTION_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_SELECTION_TESTING_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_info_provider_interface.h"

namespace i18n_input::engine::hmm {

// Words by entry id; a state whose id has no word cannot be read.
class WordTableStateInfoProvider : public StateInfoProviderInterface {
 public:
  explicit WordTableStateInfoProvider(std::map<uint64_t, std::string> words)
      : words_(std::move(words)) {}
  void set_word(uint64_t id, std::string word) { words_[id] = std::move(word); }
  bool GetWord(const DecodingState* state, std::string* word) const override {
    auto it = words_.find(state->entry_id);
    if (it == words_.end()) return false;
    *word = it->second;
    return true;
  }
  bool GetWordFingerprint(const DecodingState*, uint16_t*) const override { return false; }
  int GetPrimaryDataSource(const DecodingState*) const override { return -1; }
  proto::CandidateStatus_Type GetCandidateType(const DecodingState*) const override {
    return proto::CandidateStatus::STATE;
  }

 private:
  std::map<uint64_t, std::string> words_;
};

struct WordStateSpan {
  uint64_t id;
  int16_t start;
  int16_t end;
};

// One state per span, produced by `words`.
inline void AddWordStates(const std::vector<WordStateSpan>& spans,
                          const StateInfoProviderInterface* words, StateLattice* lattice) {
  for (const WordStateSpan& span : spans) {
    DecodingState state;
    state.entry_id = span.id;
    state.decoder = words;
    state.start_vertex = span.start;
    state.end_vertex = span.end;
    lattice->AddEdge(state);
  }
}

// The kept state with the entry id; a test without it is broken.
inline const DecodingState& FindStateByEntryId(const StateLattice& lattice, uint64_t id) {
  for (int v = 1; v < static_cast<int>(lattice.vertex_size()); ++v) {
    for (size_t k = 0; k < lattice.in_edge_size(v); ++k) {
      if (lattice.in_edge_at(v, k).entry_id == id) return lattice.in_edge_at(v, k);
    }
  }
  LOG(FATAL) << "no state with entry id " << id;
}

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_STATE_SELECTION_TESTING_H_
