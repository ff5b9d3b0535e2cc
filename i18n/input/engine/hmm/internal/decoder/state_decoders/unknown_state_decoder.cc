/*
 * Turns single token edges of unknown type into states that span the same vertices, and later
 * rebuilds a state's text from its stored path. Decoding one vertex filters the token edges ending
 * there, saves each survivor's in-edge index in the shared path buckets, then adds the state to
 * the lattice and its span and score to both recorders. The text is not stored in the state:
 * GetWord walks the saved path back through the token lattice, so buckets and lattice must still
 * hold those edges when a word is asked for.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/unknown_state_decoder.h"

#include <algorithm>
#include <optional>

#include "i18n/input/engine/hmm/internal/edges/token.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {

using lib::lattice::ScoredEdge;

UnknownStateDecoder::UnknownStateDecoder(
    const TokenLattice& token_lattice, const SeparatorManager& separators,
    const TokenSelectionManager& token_selections, const TokenBuilder* token_builder,
    lib::lattice::LatticeBestPathFromStartRecorder* from_start_recorder,
    lib::lattice::LatticeBestPathToEndRecorder* to_end_recorder,
    lib::lattice::ObjectSequenceBuckets<int16_t>* token_paths, StateLattice* state_lattice,
    const proto::SubStateDecoderSetting& setting)
    : token_lattice_(token_lattice),
      separators_(separators),
      token_selections_(token_selections),
      token_builder_(token_builder),
      from_start_recorder_(from_start_recorder),
      to_end_recorder_(to_end_recorder),
      state_lattice_(state_lattice),
      token_paths_(token_paths),
      setting_(setting),
      languages_(setting.token_languages().begin(), setting.token_languages().end()) {}

bool UnknownStateDecoder::GetWord(const DecodingState* state, std::string* word) const {
  word->clear();
  // The word is already cleared, so a caller that gets false sees an empty string, not old text.
  if (token_builder_ == nullptr) return false;
  // The path yields its last token first: each token goes in front.
  for (auto it = lib::lattice::PathIteratorFor(state->end_vertex, state->path_reference,
                                               *token_paths_, token_lattice_);
       !it.Done(); it.Next()) {
    Token token;
    token_builder_->GetTokenFromTokenEdge(it.edge(), &token);
    word->insert(0, token.GetString(/*confident=*/true));
  }
  return true;
}

void UnknownStateDecoder::DecodeVertexPreViterbi(int vertex) {
  if (vertex < 0 || static_cast<size_t>(vertex) >= token_lattice_.vertex_size()) return;
  // An edge may start at the floor but not before it: with a floor of 3, a token over 2-5 is
  // skipped and one over 3-5 is kept.
  const int floor = HardSeparatorFloor(separators_, vertex);
  const size_t count = token_lattice_.in_edge_size(vertex);
  for (size_t j = 0; j < count; ++j) {
    const TokenEdge& edge = token_lattice_.in_edge_at(vertex, j);
    if (!token_utils::IsUnknown(edge.value.token_id())) continue;
    // An empty set means no language filter.
    if (!languages_.empty() && languages_.count(edge.value.language()) == 0) continue;
    if (edge.start_vertex < floor || !token_selections_.IsTokenEdgeCompatible(edge)) continue;
    // The path is this one index, passed below as the range from &in_edge to &in_edge + 1.
    const int in_edge = static_cast<int>(j);
    // A path the reference cannot name would make the state read other
    // edges: such an edge gets no state.
    const std::optional<uint32_t> path =
        lib::lattice::SavePath(token_paths_, vertex, &in_edge, &in_edge + 1);
    if (!path) continue;
    DecodingState state;
    state.entry_id = 1;
    state.decoder = this;
    state.flags = kUnknownStateFlags;
    state.payload_id = 1;
    state.payload_sub_id = 0;
    // The reference is read together with end_vertex, which GetWord passes along with it to find
    // the edge.
    state.path_reference = *path;
    state.start_vertex = edge.start_vertex;
    state.end_vertex = static_cast<int16_t>(vertex);
    state.channel_score = kUnknownStateScore;
    state.word_score = kUnknownStateScore;
    state.path_score = kUnknownStateScore;
    state.score_offset = 0;
    state.data_source_mask = 0;
    state_lattice_->AddEdge(state);
    const ScoredEdge scored(state.start_vertex, state.end_vertex, kUnknownStateScore);
    from_start_recorder_->AddEdge(scored);
    to_end_recorder_->AddEdge(scored);
  }
}

void UnknownStateDecoder::DecodeFromPostViterbi(int /*vertex*/, int* changed_from) {
  // The highest vertex index marks no lower vertex as changed.
  if (changed_from != nullptr) *changed_from = lib::lattice::kMaxVertexIndex;
}

}  // namespace i18n_input::engine::hmm
