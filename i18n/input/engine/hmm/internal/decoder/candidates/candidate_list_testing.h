// Test fixture for the candidate list and its users: an input of one
// character per vertex with one token per character, word states over runs
// of those tokens, a Viterbi decoder stand-in that hands out fixed best
// paths, and a CandidateList over all of it.
//
//   CandidateListFixture f("abc");
//   f.AddState({.id = 1, .start = 0, .end = 2, .word = "AB", .path_score = -1});
//   f.AddPath(/*end=*/2, /*score=*/-2, {1});
//   f.list().FillCandidateList(Range(0, 2));
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_LIST_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_LIST_TESTING_H_

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/bucket_path_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/candidate_list.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/decoder_lattices_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_compatible_filter.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi/viterbi_decoder.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/public/token_value.h"

namespace i18n_input::engine::hmm {

// Best paths set by the test, by end vertex.
class FixedPathsViterbiDecoder : public ViterbiDecoder {
 public:
  void GetBestPaths(int vertex, std::vector<Path>* paths) const override {
    paths->clear();
    AppendBestPaths(vertex, paths);
  }
  void AppendBestPaths(int vertex, std::vector<Path>* paths) const override {
    auto found = paths_.find(vertex);
    if (found != paths_.end())
      paths->insert(paths->end(), found->second.begin(), found->second.end());
  }
  void AddPath(int vertex, Path path) { paths_[vertex].push_back(std::move(path)); }

 private:
  std::map<int, std::vector<Path>> paths_;
};

// Words from the table, with a candidate kind and a data source per entry.
class CandidateWordTable : public WordTableStateInfoProvider {
 public:
  CandidateWordTable() : WordTableStateInfoProvider({}) {}
  void Set(uint64_t id, std::string word, CandidateType kind, int source) {
    set_word(id, std::move(word));
    kinds_[id] = {kind, source};
  }
  int GetPrimaryDataSource(const DecodingState* state) const override {
    auto found = kinds_.find(state->entry_id);
    return found == kinds_.end() ? -1 : found->second.second;
  }
  CandidateType GetCandidateType(const DecodingState* state) const override {
    auto found = kinds_.find(state->entry_id);
    return found == kinds_.end() ? proto::CandidateStatus::STATE : found->second.first;
  }

 private:
  std::map<uint64_t, std::pair<CandidateType, int>> kinds_;
};

struct CandidateStateSpec {
  uint64_t id = 0;
  int16_t start = 0;
  int16_t end = 0;
  std::string word;
  float path_score = 0;
  uint16_t flags = kStateFullWord;
  CandidateType kind = proto::CandidateStatus::STATE;
  float channel_score = 0;
  float word_score = 0;
  int source = -1;
};

class CandidateListFixture {
 public:
  // One input character and one token per vertex step; `languages`, when
  // given, holds each token's language.
  explicit CandidateListFixture(const std::string& input, std::vector<int16_t> languages = {},
                                int max_states_per_vertex = 64)
      : lattices_(max_states_per_vertex),
        filter_(&lattices_.state_selections),
        to_end_(max_states_per_vertex),
        list_(&lattices_.state_lattice, &to_end_, &filter_, &viterbi_, &lattices_.token_builder,
              &lattices_.segment_builder, nullptr) {
    lattices_.input_lattice.set_max_in_edge_num(4);
    lattices_.token_lattice.set_max_in_edge_num(4);
    for (int i = 0; i < static_cast<int>(input.size()); ++i) {
      const std::string key(1, input[i]);
      lattices_.input_lattice.AddEdge(InputEdge(-1, 0, KEY_INPUT, key, i, i + 1));
      const int16_t language = i < static_cast<int>(languages.size()) ? languages[i] : 0;
      const TokenValue value(key, 100 + i, language);
      lattices_.token_lattice.AddEdge(TokenEdge(value, value, true, -1, -1,
                                                lattices_.token_paths.Save(i + 1, {0}), i, i + 1));
    }
  }

  // The state covers the tokens of its range; add states by increasing end
  // vertex before reading any back.
  void AddState(const CandidateStateSpec& spec) {
    words_.Set(spec.id, spec.word, spec.kind, spec.source);
    DecodingState state;
    state.entry_id = spec.id;
    state.decoder = &words_;
    state.flags = spec.flags;
    state.start_vertex = spec.start;
    state.end_vertex = spec.end;
    state.path_score = spec.path_score;
    state.channel_score = spec.channel_score;
    state.word_score = spec.word_score;
    state.path_reference =
        lattices_.state_paths.Save(spec.end, std::vector<int>(spec.end - spec.start, 0));
    lattices_.state_lattice.AddEdge(state);
  }
  const DecodingState& S(uint64_t id) const {
    return FindStateByEntryId(lattices_.state_lattice, id);
  }
  // A best path ending at `end` over the states of `ids`, in order.
  void AddPath(int end, float score, const std::vector<uint64_t>& ids, int32_t flag = 0) {
    ViterbiDecoder::Path path;
    path.score = score;
    path.flag = flag;
    for (uint64_t id : ids) path.states.push_back(&S(id));
    viterbi_.AddPath(end, std::move(path));
  }

  CandidateList& list() { return list_; }
  StateSelectionManager& state_selections() { return lattices_.state_selections; }
  const StateLattice& state_lattice() const { return lattices_.state_lattice; }

 private:
  CandidateWordTable words_;
  DecoderLatticesForTest lattices_;
  StateCompatibleFilter filter_;
  lib::lattice::LatticeBestPathToEndRecorder to_end_;
  FixedPathsViterbiDecoder viterbi_;
  CandidateList list_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_LIST_TESTING_H_
