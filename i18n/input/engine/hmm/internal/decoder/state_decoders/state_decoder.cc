/*
 * Builds the state decoders a setting lists and runs them over the token lattice, gathering their
 * states in one state lattice and the states' token paths in one set of buckets.
 * ResetDecoderSetting comes first; after that DecodeFromPreViterbi cuts both stores at a vertex
 * and refills them from there, and DecodeFromPostViterbi lets the decoders add to them. Both
 * passes end by moving the best states of the touched vertices to the front. A state finds its
 * token path through its end vertex and path reference, so lattice and buckets are cut at the same
 * vertex. The decoders write through pointers to these members and must be destroyed before them.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/state_decoder.h"

#include <stddef.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/auto_completion_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/bfs_dictionary_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/confident_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/dictionary_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/unknown_state_decoder.h"

namespace i18n_input::engine::hmm {

// Only stores its arguments. Decoders cannot be built yet, since their limits come from
// decoder_setting_, which ResetDecoderSetting fills.
StateDecoder::StateDecoder(const TokenLattice& token_lattice,
                           const GenerationModelInterface* generation_model,
                           const GenerationModelInterface* prediction_generation_model,
                           const SeparatorManager& separator_manager,
                           const ViterbiDecoder* viterbi_decoder,
                           const TokenSelectionManager& token_selection_manager,
                           lib::lattice::LatticeBestPathFromStartRecorder* best_path_from_start,
                           lib::lattice::LatticeBestPathToEndRecorder* best_path_to_end,
                           lib::lattice::LatticeBestPathToEndRecorder* second_best_path_to_end)
    : token_lattice_(token_lattice),
      generation_model_(generation_model),
      prediction_generation_model_(prediction_generation_model),
      separator_manager_(separator_manager),
      viterbi_decoder_(viterbi_decoder),
      token_selection_manager_(token_selection_manager),
      best_path_from_start_(best_path_from_start),
      best_path_to_end_(best_path_to_end),
      second_best_path_to_end_(second_best_path_to_end) {}

// The decoders point into the lattice and buckets: they go first.
StateDecoder::~StateDecoder() { DestroyStateDecoders(); }

// Pops from the back because vector::clear gives no promise about order; this way a decoder goes
// while those listed before it still exist.
void StateDecoder::DestroyStateDecoders() {
  while (!state_decoders_.empty()) state_decoders_.pop_back();
}

// The setting is stored first because CreateSubStateDecoder reads the shared limits from
// decoder_setting_, not from its argument. The lattice is emptied before the old decoders are
// destroyed, so no state is left that names one of them as its decoder.
void StateDecoder::ResetDecoderSetting(const proto::DecoderSetting& setting) {
  decoder_setting_ = setting;
  state_lattice_.ResetFrom(0);
  state_lattice_.set_max_in_edge_num(decoder_setting_.state_lattice_max_in_edge_num());
  CreateStateDecoders(decoder_setting_);
}

void StateDecoder::CreateStateDecoders(const proto::DecoderSetting& setting) {
  // The old decoders go before new ones are made, so two sets never write into the same lattice.
  DestroyStateDecoders();
  for (const proto::SubStateDecoderSetting& sub : setting.sub_state_decoder_setting()) {
    std::unique_ptr<StateDecoderBase> decoder = CreateSubStateDecoder(sub);
    // A skipped kind leaves no gap: for the kinds dictionary, context, unknown the unknown decoder
    // ends up at index 1, so positions here need not match positions in the setting.
    if (decoder == nullptr) continue;
    // The constructors take no token dictionary, so one that was set earlier has to be handed over
    // here. If none is set yet, SetTokenDictionary reaches the decoders later.
    if (token_dictionary_ != nullptr) decoder->SetTokenDictionary(token_dictionary_);
    state_decoders_.push_back(std::move(decoder));
  }
}

// The caller owns the result, and it is not entered in state_decoders_. It holds pointers to this
// object's lattice and buckets, so it must not outlive this object.
std::unique_ptr<StateDecoderBase> StateDecoder::CreateSubStateDecoder(
    const proto::SubStateDecoderSetting& setting) {
  // Every decoder writes into the state lattice and the token path buckets
  // and reads the token lattice; what else each kind takes:
  //   auto-completion: prediction generation model, Viterbi decoder, both
  //     recorders, setting 37, sub-setting 3, 4, setting 31, sub-setting 17, 5;
  //   breadth-first dictionary: generation model, separators, token and state
  //     selections, both recorders, the sub-setting and the whole setting;
  //   dictionary and transliteration dictionary: generation model,
  //     separators, token selections, the three recorders, setting 22, 41,
  //     21, 37, 23, 28;
  //   confident: as the dictionary kinds, plus the token builder and the
  //     sub-setting;
  //   unknown: separators, token selections, token builder, both recorders
  //     and the sub-setting.
  const proto::DecoderSetting& d = decoder_setting_;
  // The two dictionary kinds take the same arguments.
  const auto make_dictionary_decoder =
      [&]<typename Decoder>() -> std::unique_ptr<StateDecoderBase> {
    return std::make_unique<Decoder>(
        token_lattice_, generation_model_, separator_manager_, token_selection_manager_,
        best_path_from_start_, best_path_to_end_, second_best_path_to_end_,
        d.token_expansion_limit(), d.max_viterbi_states_per_vertex(),
        d.initial_token_path_score(), d.viterbi_transition_score(), d.token_score_beam(),
        d.states_start_at_separators(), &token_path_buckets_, &state_lattice_);
  };
  switch (setting.state_decoder_type()) {
    case proto::SubStateDecoderSetting::AUTO_COMPLETION_STATE_DECODER:
      return std::make_unique<AutoCompletionStateDecoder>(
          token_lattice_, prediction_generation_model_, viterbi_decoder_, best_path_from_start_,
          best_path_to_end_, d.viterbi_transition_score(), setting.min_prefix_length(),
          setting.max_prefix_count(), d.max_completion_candidates(),
          setting.completion_length_weight(), setting.score_offset(), &token_path_buckets_,
          &state_lattice_);
    case proto::SubStateDecoderSetting::BFS_DICTIONARY_STATE_DECODER:
      return std::make_unique<BFSDictionaryStateDecoder>(
          token_lattice_, &token_path_buckets_, &state_lattice_, generation_model_,
          &separator_manager_, &token_selection_manager_, state_selection_manager_,
          best_path_from_start_, best_path_to_end_, setting, d);
    case proto::SubStateDecoderSetting::DICTIONARY_STATE_DECODER:
      // The decoder class appears in no parameter of the lambda, so it cannot be deduced and is
      // named through operator().
      return make_dictionary_decoder.template operator()<DictionaryStateDecoder>();
    case proto::SubStateDecoderSetting::T13N_DICTIONARY_STATE_DECODER:
      return make_dictionary_decoder.template operator()<T13nDictionaryStateDecoder>();
    case proto::SubStateDecoderSetting::CONFIDENT_STATE_DECODER:
      return std::make_unique<ConfidentStateDecoder>(
          token_lattice_, generation_model_, separator_manager_, token_selection_manager_,
          token_builder_, best_path_from_start_, best_path_to_end_, second_best_path_to_end_,
          d.token_expansion_limit(), d.max_viterbi_states_per_vertex(),
          d.initial_token_path_score(), d.viterbi_transition_score(), d.token_score_beam(),
          d.states_start_at_separators(), &token_path_buckets_, &state_lattice_, setting);
    case proto::SubStateDecoderSetting::UNKNOWN_STATE_DECODER:
      return std::make_unique<UnknownStateDecoder>(
          token_lattice_, separator_manager_, token_selection_manager_, token_builder_,
          best_path_from_start_, best_path_to_end_, &token_path_buckets_, &state_lattice_,
          setting);
    default:
      break;
  }
  // Reached only from the default case, as the other cases return. The cast logs the kind's
  // number, and the null result makes CreateStateDecoders go on with the next entry.
  LOG(ERROR) << "Unknown decoder type : " << static_cast<int>(setting.state_decoder_type());
  return nullptr;
}

// Stored for decoders built later, which get it through their constructors, and passed on to those
// that already exist. Nothing is decoded again here.
void StateDecoder::SetGenerationModel(const GenerationModelInterface* model) {
  generation_model_ = model;
  for (const std::unique_ptr<StateDecoderBase>& decoder : state_decoders_) {
    decoder->SetGenerationModel(model);
  }
}

void StateDecoder::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  token_dictionary_ = dictionary;
  for (const std::unique_ptr<StateDecoderBase>& decoder : state_decoders_) {
    decoder->SetTokenDictionary(dictionary);
  }
}

// Stops at the shorter of the two lattices: with 6 state vertices and 4 token vertices it covers 0
// to 3. A `from` at or past that limit, such as the 32767 that means no change, runs no iteration.
void StateDecoder::ExtractTopStates(int from) {
  const int limit =
      static_cast<int>(std::min(state_lattice_.vertex_size(), token_lattice_.vertex_size()));
  // A negative setting is raised to 0 before the cast, since as a size_t it would become a huge
  // count.
  const size_t top =
      static_cast<size_t>(std::max(decoder_setting_.max_viterbi_states_per_vertex(), 0));
  for (int i = std::max(from, 0); i < limit; ++i) {
    if (state_lattice_.in_edge_size(i) > 0) state_lattice_.ExtractTopInEdges(i, top);
  }
}

// Running it again from the same vertex does not pile up states, because the old ones are dropped
// first. Unlike ResetFrom, it does not call the decoders' own ResetFrom.
void StateDecoder::DecodeFromPreViterbi(int vertex) {
  vertex = std::max(vertex, 0);
  // A vertex past the end has nothing to cut. The check also comes before the cast, so a vertex
  // too large for int16_t is not wrapped to a wrong index.
  if (static_cast<size_t>(vertex) < state_lattice_.vertex_size()) {
    state_lattice_.ResetFrom(static_cast<int16_t>(vertex));
    token_path_buckets_.Resize(vertex);
  }
  const int last = token_lattice_.last_vertex();
  // All decoders finish vertex u before the first one starts on u + 1, and at each vertex they run
  // in list order. A start beyond the last token vertex runs none of them.
  for (int u = vertex; u <= last; ++u) {
    for (const std::unique_ptr<StateDecoderBase>& decoder : state_decoders_) {
      decoder->DecodeVertexPreViterbi(u);
    }
  }
  // Waits until every decoder has run, because the best state at a vertex may come from the last
  // one.
  ExtractTopStates(vertex);
}

void StateDecoder::DecodeFromPostViterbi(int vertex, int* changed_from) {
  int first_changed = lib::lattice::kMaxVertexIndex;
  for (const std::unique_ptr<StateDecoderBase>& decoder : state_decoders_) {
    // Each decoder gets a fresh value, so one that leaves it alone counts as no change. Reports of
    // 4, 2 and nothing give 2.
    int changed = lib::lattice::kMaxVertexIndex;
    decoder->DecodeFromPostViterbi(vertex, &changed);
    first_changed = std::min(first_changed, changed);
  }
  // Starts at the first changed vertex, not at `vertex`: a decoder may report a change further
  // back.
  ExtractTopStates(first_changed);
  if (changed_from != nullptr) *changed_from = first_changed;
}

void StateDecoder::ResetFrom(int vertex) {
  vertex = std::max(vertex, 0);
  if (static_cast<size_t>(vertex) < state_lattice_.vertex_size()) {
    state_lattice_.ResetFrom(static_cast<int16_t>(vertex));
    token_path_buckets_.Resize(vertex);
  }
  // The decoders are told even if the lattice had nothing to cut, as they may keep data of their
  // own. They get the clamped vertex, never a negative one.
  for (const std::unique_ptr<StateDecoderBase>& decoder : state_decoders_) {
    decoder->ResetFrom(vertex);
  }
}

// A refused range leaves everything as it was. The token path buckets are not touched in either
// case, so the path references of the remaining states still lead to their paths.
bool StateDecoder::Compact(const lib::lattice::Range& range) {
  if (range.end != state_lattice_.last_vertex()) return false;
  // A begin outside [0, end] would wrap as a vertex index.
  const int begin = std::clamp(range.begin, 0, range.end);
  state_lattice_.Compact(static_cast<int16_t>(begin), static_cast<int16_t>(range.end));
  return true;
}

// The end vertex picks the bucket and the path reference the entry in it. The iterator reads the
// buckets and the token lattice, so use it before either is cut at or below that vertex. A state
// over tokens 0-3 and 3-4 gives 3-4 first, then 0-3.
StateDecoder::Iterator StateDecoder::GetIterator(const DecodingState& state) const {
  return lib::lattice::PathIteratorFor(state.end_vertex, state.path_reference, token_path_buckets_,
                                       token_lattice_);
}

}  // namespace i18n_input::engine::hmm
