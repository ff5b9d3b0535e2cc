// Test helper: the input, token and state lattices of one input with the
// path factories, selections, token builder and segment builder over them,
// wired as the engine wires them, for the tests of what reads decoded
// states (segments, the composition, candidate lists).
//
//   DecoderLatticesForTest lattices(/*max_in_edge_num=*/4);
//   lattices.input_lattice.AddEdge(InputEdge(-1, 0, KEY_INPUT, "k", 0, 1));
//   lattices.AddToken("k", /*id=*/11, 0, 1, /*input_path=*/{0});
//   state.path_reference = lattices.state_paths.Save(1, {0});
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DECODER_LATTICES_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DECODER_LATTICES_TESTING_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/state_lattice/bucket_path_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/candidates/segment.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/token_builder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"

namespace i18n_input::engine::hmm {

struct DecoderLatticesForTest {
  // Every lattice and the state selection keep `max_in_edge_num` in-edges
  // per vertex: below that, in-edges stay in the order they were added.
  explicit DecoderLatticesForTest(int max_in_edge_num) {
    input_lattice.set_max_in_edge_num(max_in_edge_num);
    token_lattice.set_max_in_edge_num(max_in_edge_num);
    state_lattice.set_max_in_edge_num(max_in_edge_num);
    state_selections.ResetMaxInEdgeNum(max_in_edge_num);
  }
  DecoderLatticesForTest(const DecoderLatticesForTest&) = delete;
  DecoderLatticesForTest& operator=(const DecoderLatticesForTest&) = delete;

  // A confident token whose value and original value are (text, id), over
  // the input in-edges `input_path` (last edge first).
  void AddToken(const std::string& text, uint64_t id, int16_t start, int16_t end,
                const std::vector<int>& input_path) {
    token_lattice.AddEdge(TokenEdge(TokenValue(text, id), TokenValue(text, id), true, -1, -1,
                                    token_paths.Save(end, input_path), start, end));
  }

  InputLattice input_lattice;
  TokenLattice token_lattice;
  StateLattice state_lattice;
  BucketPathFactory<TokenEdge, InputLattice> token_paths{input_lattice};
  BucketPathFactory<DecodingState, TokenLattice> state_paths{token_lattice};
  TokenSelectionManager token_selections{token_lattice};
  TokenBuilder token_builder{input_lattice, token_lattice, token_paths,
                             state_paths,   token_selections, nullptr};
  StateSelectionManager state_selections{state_lattice};
  SegmentBuilder segment_builder{&state_selections, &token_builder};
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_DECODER_LATTICES_TESTING_H_
