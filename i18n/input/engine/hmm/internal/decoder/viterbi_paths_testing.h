// Test helper for the users of the Viterbi search's results: a search whose
// best paths are whatever the test sets, at every vertex.
//
//   FixedPathsViterbiDecoder viterbi;
//   viterbi.SetBestPath({&first_state, &second_state});
//   viterbi.GetBestPaths(3, &paths);  // that one path, score -1
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_VITERBI_PATHS_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_VITERBI_PATHS_TESTING_H_

#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/viterbi_decoder.h"

namespace i18n_input::engine::hmm {

class FixedPathsViterbiDecoder : public ViterbiDecoder {
 public:
  void AppendBestPaths(int /*vertex*/, std::vector<Path>* paths) const override {
    paths->insert(paths->end(), paths_.begin(), paths_.end());
  }
  void SetBestPaths(std::vector<Path> paths) { paths_ = std::move(paths); }
  void SetBestPath(std::vector<const DecodingState*> states) {
    paths_.assign(1, Path{-1.0f, 0, std::move(states)});
  }

 private:
  std::vector<Path> paths_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_VITERBI_PATHS_TESTING_H_
