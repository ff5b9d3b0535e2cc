/*
 * Turns token paths that match dictionary keys into word states, one end vertex at a time. For a
 * vertex, the tokens ending there are filtered and fed to a breadth-first dictionary iterator,
 * which extends the matches it holds from earlier vertices; the entries it yields are then traced
 * back to their tokens, scored and written to the state lattice, and their scores go to the
 * best-path recorders. Vertices therefore have to be decoded in rising order, because a token may
 * start a word only where earlier states already lead. The iterator depends on the model, the
 * options and the path arbiter, which have to be in place before it is built.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/bfs_dictionary_state_decoder.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "absl/log/log.h"
#include "absl/strings/str_replace.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/bfs_path_arbiters.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/bfs_token_path.h"
#include "i18n/input/engine/hmm/internal/decoder/state_lattice/state_selection_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_selection_manager.h"
#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {

namespace {

using BFSStateEntryData = GenerationModelInterface::EntryData;

// The largest 16-bit vertex number, the type in which states store their vertices; taking the
// minimum with it leaves a smaller value alone.
constexpr int kBFSStateNoChange = 32767;
constexpr char kLatinPathBasedStatePrunerName[] = "LatinPathBasedStatePruner";

// Property bits of a dictionary entry. Bit 0: the word is never completed
// and never reached over a corrected or unconfirmed path; bit 2 keeps the
// state out of the Viterbi search. Bits 1 and 2 are copied to the state.
constexpr uint32_t kBFSEntryPropertyBit0 = 1;
constexpr uint32_t kBFSEntryPropertyBit1 = 2;
constexpr uint32_t kBFSEntryPropertyBit2 = 4;

// Bit 24 of a token value id: a character token, which may start a state
// only at a hard separator when the id-bit rule is on.
constexpr uint64_t kBFSSeparatorRuleIdBit = token_utils::kCharacterTokenBit;

}  // namespace

// The completion capacity is twice the configured number of candidates, so 5 candidates give room
// for 10 states. A negative capacity turns the limit off, which is why it is raised to 0 just for
// sizing the container. The setting of this sub-decoder decides about separator starts when
// present, and the decoder-wide one otherwise.
BFSDictionaryStateDecoder::BFSDictionaryStateDecoder(
    const TokenLattice& token_lattice, Buckets* buckets, StateLattice* state_lattice,
    const GenerationModelInterface* generation_model, const SeparatorManager* separator_manager,
    const TokenSelectionManager* token_selection_manager,
    const StateSelectionManager* state_selection_manager,
    lib::lattice::LatticeBestPathFromStartRecorder* from_start_recorder,
    lib::lattice::LatticeBestPathToEndRecorder* to_end_recorder,
    const proto::SubStateDecoderSetting& setting, const proto::DecoderSetting& decoder_setting)
    : token_lattice_(token_lattice),
      separator_manager_(separator_manager),
      token_selection_manager_(token_selection_manager),
      state_selection_manager_(state_selection_manager),
      from_start_recorder_(from_start_recorder),
      to_end_recorder_(to_end_recorder),
      state_lattice_(state_lattice),
      buckets_(buckets),
      completion_capacity_(2 * decoder_setting.max_completion_candidates()),
      initial_token_score_(decoder_setting.initial_token_path_score()),
      transition_score_(decoder_setting.viterbi_transition_score()),
      pruning_beam_(decoder_setting.token_score_beam()),
      completion_score_(setting.score_offset()),
      iterator_kind_(setting.generation_model_iterator_type()),
      prefix_mode_(setting.lookup_type() == proto::SubStateDecoderSetting::PREFIX),
      allow_expanded_tokens_(setting.allow_expanded_tokens()),
      start_at_separators_only_(setting.has_field_18()
                                    ? setting.field_18()
                                    : decoder_setting.states_start_at_separators()),
      full_word_separator_rule_off_(decoder_setting.segment_by_viterbi()),
      id_bit_separator_rule_off_(decoder_setting.disable_value_id_separator_rule()),
      initial_cut_after_selection_(decoder_setting.pinyin_initial_optimization_level() ==
                                   proto::DecoderSetting::HIGH_OPTIMIZATION),
      pinyin_initial_arbiter_on_(decoder_setting.pinyin_initial_optimization_level() ==
                                     proto::DecoderSetting::MODERATE_OPTIMIZATION ||
                                 decoder_setting.pinyin_initial_optimization_level() ==
                                     proto::DecoderSetting::HIGH_OPTIMIZATION),
      allowed_languages_(setting.token_languages().begin(), setting.token_languages().end()),
      prefix_length_type_(setting.prefix_length_type()),
      initial_top_n_capacity_(setting.field_20()),
      completion_top_n_(static_cast<size_t>(std::max(completion_capacity_, 0))),
      removed_strings_(setting.field_19().begin(), setting.field_19().end()) {
  // Runs before the options are filled, since they take a plain pointer to the arbiter built here.
  BuildPathArbiter(setting, decoder_setting);
  if (setting.has_path_based_pruning_arbiter_name()) {
    if (setting.path_based_pruning_arbiter_name() == kLatinPathBasedStatePrunerName) {
      state_pruner_ = std::make_unique<LatinPathBasedStatePruner>();
    } else {
      // An unknown name is logged and leaves the pruner null, so decoding goes on and no path is
      // pruned by its corrections.
      LOG(ERROR) << "Invalid path based pruning arbiter name: "
                 << setting.path_based_pruning_arbiter_name();
    }
  }

  // Accept empty-text edges, keep no duplicates.
  options_.iterator_options.accept_epsilon = true;
  options_.iterator_options.accept_duplicate = false;
  // Exact lookup has no minimum length; Enumerate matches this by passing 0 input units in that
  // mode.
  options_.min_prefix_input_units = prefix_mode_ ? setting.min_prefix_length() : 0;
  options_.lookup_type =
      prefix_mode_ ? DictionaryInterface::kPrefixMatch : DictionaryInterface::kExactMatch;
  options_.restrict_root_starts = false;
  if (setting.has_wildcard_char()) {
    options_.wildcard_char = setting.wildcard_char();
    options_.lowest_label = setting.min_wildcard_match_length();
    options_.highest_label = setting.max_wildcard_match_length();
  }
  if (setting.field_22()) {
    // The same setting that AddStateLattice adds to inexact matches as completion_score_, so a
    // change to one side has to be carried to the other.
    options_.non_exact_match_penalty = setting.score_offset();
    options_.best_path_recorder = from_start_recorder_;
    options_.max_entry_count = decoder_setting.state_lattice_max_in_edge_num();
  }
  // The decoder keeps ownership. The pointer is null when no arbiter is configured.
  options_.path_arbiter = path_arbiter_.get();
  options_.max_multi_edge_entries = 0;

  // Has to come last, because the iterator is created from options_ in this call. Without a model
  // there is no iterator and decoding a vertex yields no states.
  if (generation_model != nullptr) SetGenerationModel(generation_model);
}

BFSDictionaryStateDecoder::~BFSDictionaryStateDecoder() {
  // The iterator holds the arbiter and this decoder's pruners.
  iterator_.reset();
}

// Builds up to two layers. The inner one depends on the confident-token ratio and exists only for
// prefix lookup with a ratio other than 0; the pinyin-initial arbiter then wraps it, or wraps null
// if there is none. With neither, path_arbiter_ stays null.
void BFSDictionaryStateDecoder::BuildPathArbiter(const proto::SubStateDecoderSetting& setting,
                                                 const proto::DecoderSetting& decoder_setting) {
  std::unique_ptr<BFSPathArbiterInterface> arbiter;
  // The confident-token ratio gates prefix matching per path.
  const float ratio = setting.field_10();
  if (prefix_mode_ && ratio != 0) {
    if (decoder_setting.token_lattice_only()) {
      arbiter = std::make_unique<LazyDecodingPathArbiter>(
          token_lattice_, ratio, decoder_setting.use_bow_and_eow() ? 1 : 0);
    } else {
      arbiter = std::make_unique<NormalDecodingPathArbiter>(token_lattice_, ratio);
    }
  }
  if (pinyin_initial_arbiter_on_) {
    arbiter = std::make_unique<PinyinInitialPathArbiter>(std::move(arbiter));
  }
  path_arbiter_ = std::move(arbiter);
}

// The configured strings are cut out one after another, so a later one works on the result of the
// earlier ones: removing "-" turns "a-b" into "ab". The text returned can thus differ from the
// dictionary's word.
bool BFSDictionaryStateDecoder::GetWord(const DecodingState* state, std::string* word) const {
  if (generation_model_ == nullptr || state == nullptr || word == nullptr) return false;
  if (!generation_model_->GetWord(state->entry_id, word)) return false;
  for (const std::string& removed : removed_strings_) {
    if (!removed.empty()) *word = absl::StrReplaceAll(*word, {{removed, ""}});
  }
  return true;
}

// Asks the model by entry id, so the strings that GetWord cuts out play no part in the
// fingerprint.
bool BFSDictionaryStateDecoder::GetWordFingerprint(const DecodingState* state,
                                                   uint16_t* fingerprint) const {
  return generation_model_ != nullptr && state != nullptr &&
         generation_model_->GetWordFingerprint(state->entry_id, fingerprint);
}

// -1 stands for no source when the model or the state is missing.
int BFSDictionaryStateDecoder::GetPrimaryDataSource(const DecodingState* state) const {
  if (generation_model_ == nullptr || state == nullptr) return -1;
  return generation_model_->GetPrimarySourceIndex(state->entry_id);
}

// Relies on the exact-key flag set by AddStateLattice. A null state counts as a completion.
proto::CandidateStatus_Type BFSDictionaryStateDecoder::GetCandidateType(
    const DecodingState* state) const {
  return state != nullptr && (state->flags & kStateExactKey)
             ? proto::CandidateStatus::STATE
             : proto::CandidateStatus::AUTO_COMPLETION;
}

// The reset comes first so that decoding a vertex again does not feed its tokens to the iterator
// twice. States already written to the lattice are not taken back here; that is up to the caller.
void BFSDictionaryStateDecoder::DecodeVertexPreViterbi(int vertex) {
  ResetFrom(vertex);
  if (iterator_ == nullptr) return;
  Enumerate(vertex);
  AddNewStates(vertex);
}

// This decoder has no work after the Viterbi search. It leaves a lower vertex reported by others
// in place.
void BFSDictionaryStateDecoder::DecodeFromPostViterbi(int /*vertex*/, int* changed_from) {
  if (changed_from != nullptr) *changed_from = std::min(*changed_from, kBFSStateNoChange);
}

void BFSDictionaryStateDecoder::ResetFrom(int vertex) {
  if (iterator_ != nullptr) iterator_->ResetFrom(vertex);
}

// The new iterator starts without any tokens, so vertices decoded under the old model have to be
// decoded again before longer words can be found. The model is held by plain pointer and must
// outlive its use here.
void BFSDictionaryStateDecoder::SetGenerationModel(const GenerationModelInterface* model) {
  generation_model_ = model;
  if (model == nullptr) {
    // The iterator points into the old model.
    iterator_.reset();
    return;
  }
  iterator_.reset(NewBFSIterator(*model, iterator_kind_, options_));
  // The iterator calls back into CreatePruner, so it must not outlive this decoder.
  if (iterator_ != nullptr) iterator_->SetPrunerFactory(this);
}

// A beam of 0 means no pruning and gives null; otherwise the caller takes ownership of the new
// pruner.
BFSPrunerInterface* BFSDictionaryStateDecoder::CreatePruner() {
  if (pruning_beam_ == 0) return nullptr;
  return new BFSPathPruner(pruning_beam_);
}

// Separators weaker than WORD_SEPARATOR do not count, and without a manager there are none.
bool BFSDictionaryStateDecoder::IsHardSeparator(int vertex) const {
  return separator_manager_ != nullptr &&
         separator_manager_->separator_at(vertex) >= WORD_SEPARATOR;
}

// Vertex 0 is open from the outset; a later vertex needs states leading to it from 0, or a word
// starting there could not join a full path. The rules after that can only take the permission
// away, so their order does not matter, but they must follow the reachability test.
bool BFSDictionaryStateDecoder::CanStartAt(const TokenEdge& edge, bool selected,
                                           int selected_end) const {
  const int start = edge.start_vertex;
  const uint64_t id = edge.value.token_id();
  bool can_start = start == 0;
  if (!can_start && start > 0 && static_cast<size_t>(start) <= state_lattice_->vertex_size()) {
    can_start = state_lattice_->bitmaps().IsReachable(0, static_cast<int16_t>(start));
  }
  // Past the end of the selection, initials that are not selected may not start a word. With a
  // selection ending at 3, such a token starting at 4 is refused while one starting at 3 is not
  // affected.
  if (initial_cut_after_selection_ && token_utils::IsInitial(id) && !selected &&
      start > selected_end) {
    can_start = false;
  }
  // Applies either to all tokens or, when segmenting by Viterbi with the id rule left on, to
  // character tokens alone. Vertex 0 is exempt because it needs no separator.
  const bool separator_rule =
      start_at_separators_only_ || (full_word_separator_rule_off_ && !id_bit_separator_rule_off_ &&
                                    (id & kBFSSeparatorRuleIdBit) != 0);
  if (separator_rule && start != 0 && !IsHardSeparator(start)) can_start = false;
  return can_start;
}

void BFSDictionaryStateDecoder::Enumerate(int vertex) {
  if (vertex < 0 || static_cast<size_t>(vertex) >= token_lattice_.vertex_size()) return;
  const int selected_end =
      state_selection_manager_ == nullptr ? 0 : state_selection_manager_->GetSelectedRange().end;
  const size_t n = token_lattice_.in_edge_size(vertex);
  for (size_t i = 0; i < n; ++i) {
    const TokenEdge& t = token_lattice_.in_edge_at(vertex, i);
    const uint64_t id = t.value.token_id();
    const bool selected =
        token_selection_manager_ != nullptr && token_selection_manager_->IsTokenEdgeSelected(t);
    // A token whose id differs from its original one is an expansion; when expansions are off, it
    // passes only if it is confident.
    if (!allow_expanded_tokens_ && id != t.original_value.token_id() && !t.confident) continue;
    // With the pinyin arbiter on, an initial has to be selected or confident to be looked up at
    // all.
    if (pinyin_initial_arbiter_on_ && !selected && !t.confident && token_utils::IsInitial(id)) {
      continue;
    }
    if (!allowed_languages_.empty() && !allowed_languages_.contains(t.value.language())) continue;
    if (token_selection_manager_ != nullptr &&
        !token_selection_manager_->IsTokenEdgeCompatible(t)) {
      continue;
    }

    BFSIteratorInput input;
    input.from = static_cast<uint32_t>(t.start_vertex);
    input.to = vertex;
    input.weight = t.score;
    input.text = t.value.string();
    if (prefix_mode_) {
      // The unit decides how soon the minimum prefix length is met: a token with the text "zh"
      // counts 1 by default, 2 by string length, or as many as the edges in its input path.
      size_t count = 1;
      if (prefix_length_type_ == proto::SubStateDecoderSetting::INPUT_UNIT_COUNT) {
        count = lib::lattice::PathEdgeCount(t.input_path);
      } else if (prefix_length_type_ == proto::SubStateDecoderSetting::ENCODING_STRING_LENGTH) {
        count = input.text.size();
      }
      // Caps at 65535, since a plain cast would turn 65536 into 0.
      input.input_units =
          static_cast<uint16_t>(std::min<size_t>(count, std::numeric_limits<uint16_t>::max()));
    } else {
      input.input_units = 0;
    }
    // The position among the vertex's in-edges. UpdateTokenPathInfo finds the tokens again by
    // vertex and index, so these edges must keep their order while the iterator holds them.
    input.edge_id = static_cast<int32_t>(i);
    input.can_start = CanStartAt(t, selected, selected_end);
    input.extensible = !token_utils::IsNotJoinable(id);
    // A hard separator at the token's start stops it from extending an earlier match, which keeps
    // words from running across the separator.
    input.can_continue = input.extensible && !IsHardSeparator(t.start_vertex);
    // Checks the original value too, so a token expanded from an initial keeps the mark.
    input.property_bits =
        token_utils::IsInitial(id) || token_utils::IsInitial(t.original_value.token_id()) ? 1 : 0;
    const int category = iterator_kind_ == proto::SubStateDecoderSetting::WORD_ITERATOR
                             ? -1
                             : token_utils::GetCategory(id);
    iterator_->Add(category, input);
  }
}

// Entries are handled in runs that share a path id, so tracing the path and looking up its start
// score happen once per run. Completions and words with initials may be limited in number, so they
// are collected during the loop and added to the lattice after it.
void BFSDictionaryStateDecoder::AddNewStates(int vertex) {
  iterator_->PrepareEntries(vertex);
  completion_top_n_.clear();
  initial_top_ns_.clear();

  // States may not start before the nearest hard separator below the vertex.
  int floor = 0;
  // The search runs down from vertex - 1, since a separator at the vertex itself merely ends the
  // word. With hard separators at 2 and 4 and the vertex at 6, the floor is 4 and a path starting
  // at 3 is skipped.
  if (separator_manager_ != nullptr) {
    const int top = std::min(static_cast<int>(separator_manager_->size()) - 1, vertex - 1);
    for (int k = top; k >= 1; --k) {
      if (IsHardSeparator(k)) {
        floor = k;
        break;
      }
    }
  }

  bool have_path = false;
  bool path_usable = false;
  uint64_t path_id = 0;
  TokenPathInfo info;
  std::optional<uint32_t> path_reference;
  float best_from_start = 0;
  for (; !iterator_->Done(); iterator_->Next()) {
    BFSStateEntryData entry;
    if (!iterator_->GetEntryData(&entry)) {
      LOG(ERROR) << "Can't get the entry data.";
      continue;
    }
    if (!have_path || entry.path_id != path_id) {
      have_path = true;
      path_id = entry.path_id;
      // Dropping the old reference keeps states of the new path from pointing at the previous
      // path's tokens.
      path_reference.reset();
      path_usable = UpdateTokenPathInfo(path_id, &info);
      if (!path_usable) {
        LOG(ERROR) << "Update token path info fail.";
        continue;
      }
      best_from_start = from_start_recorder_ == nullptr
                            ? 0
                            : from_start_recorder_->GetBestScoreFromStart(info.start);
    }
    // Every entry of a path that failed is skipped, not only the first.
    if (!path_usable || info.prune || info.start < floor) continue;
    // Unless segmentation is left to Viterbi, a full word may start inside the input only at a
    // hard separator.
    if (!full_word_separator_rule_off_ && entry.full_word && info.start != 0 &&
        !IsHardSeparator(info.start)) {
      continue;
    }
    // Saved on first need, so a path whose entries are all skipped takes no storage; later entries
    // of the run share the reference.
    if (!path_reference) {
      path_reference = SaveTokenPath(info, vertex);
      if (!path_reference) {
        path_usable = false;
        continue;
      }
    }
    AddStateLattice(info, entry, *path_reference, vertex, best_from_start);
  }

  for (const DecodingState& state : completion_top_n_) state_lattice_->AddEdge(state);
  // The keys are span lengths, so words of different length do not compete: at vertex 5, starts 2
  // and 3 fill separate lists for spans 3 and 2.
  for (const auto& [span, top_n] : initial_top_ns_) {
    for (const DecodingState& state : top_n) state_lattice_->AddEdge(state);
  }
}

// Collects over the path's tokens what scoring and flags need later. On false, info is not fully
// filled and must not be used.
bool BFSDictionaryStateDecoder::UpdateTokenPathInfo(uint64_t path_id, TokenPathInfo* info) const {
  *info = TokenPathInfo();
  if (!ReadBFSTokenPath(*iterator_, token_lattice_, path_id, &info->path, &info->start,
                        &info->weight)) {
    return false;
  }
  for (const lib::lattice::EdgeStub& stub : info->path) {
    const TokenEdge& t = token_lattice_.in_edge_at(stub.vertex, stub.index);
    // Judged by the original value, so a token typed as an initial still counts after its
    // expansion to a full one.
    info->has_initial |= token_utils::IsInitial(t.original_value.token_id());
    info->has_correction |= t.corrected;
    // Selecting a token confirms it even if it is not marked confident; one unconfirmed token is
    // enough to mark the path.
    if (!t.confident && (token_selection_manager_ == nullptr ||
                         !token_selection_manager_->IsTokenEdgeSelected(t))) {
      info->has_unconfirmed = true;
    }
    info->corrections += t.edit_distance;
    info->input_units += static_cast<int32_t>(lib::lattice::PathEdgeCount(t.input_path));
  }
  // Comes after the loop because the pruner weighs the summed corrections against the summed input
  // units.
  info->prune = state_pruner_ != nullptr && state_pruner_->ShouldPrune(*info);
  return true;
}

// Only the in-edge indices are stored. Together with the end vertex they are enough, because each
// token found gives the vertex at which the next index applies. An empty result makes AddNewStates
// give up on the path.
std::optional<uint32_t> BFSDictionaryStateDecoder::SaveTokenPath(const TokenPathInfo& info,
                                                                 int vertex) {
  std::vector<uint32_t> in_edges;
  in_edges.reserve(info.path.size());
  for (const lib::lattice::EdgeStub& stub : info.path) in_edges.push_back(stub.index);
  std::optional<uint32_t> reference = lib::lattice::SavePath(buckets_, static_cast<size_t>(vertex),
                                                             in_edges.begin(), in_edges.end());
  if (!reference) {
    LOG(ERROR) << "Can't save a token path of " << info.path.size() << " edges ending at " << vertex
               << ".";
  }
  return reference;
}

// With key score 0, token weight -2 and completion offset -1, the channel score is -3. A word
// score of -5, a best score of -4 up to the start and a transition of -0.25 then give a path score
// of -12.25. The recorders get -8.25, without the -4, since their edge covers just this word.
void BFSDictionaryStateDecoder::AddStateLattice(const TokenPathInfo& info,
                                                const BFSStateEntryData& entry,
                                                uint32_t path_reference, int vertex,
                                                float best_from_start) {
  const bool exact = entry.key_exact_match;
  const uint32_t property = entry.property_bits;
  float channel = entry.key_score + info.weight;
  if (!exact) {
    if (property & kBFSEntryPropertyBit0) return;
    channel += completion_score_;
  }
  if ((info.has_correction || info.has_unconfirmed) && (property & kBFSEntryPropertyBit0)) return;
  if (info.has_initial) channel += initial_token_score_;

  DecodingState state;
  state.entry_id = entry.entry_id;
  state.decoder = this;
  state.payload_id = entry.payload_id;
  state.payload_sub_id = entry.payload_sub_id;
  state.path_reference = path_reference;
  // States store vertices in 16 bits, so the input must stay within that range.
  state.start_vertex = static_cast<int16_t>(info.start);
  state.end_vertex = static_cast<int16_t>(vertex);
  state.channel_score = channel;
  state.word_score = entry.word_score;
  state.path_score = transition_score_ + (channel + entry.word_score + best_from_start);
  state.score_offset = 0;
  state.data_source_mask = entry.source_mask;
  uint16_t flags = 0;
  if (entry.single_source) flags |= kStateSingleDataSource;
  if (entry.user_score != BFSStateEntryData::kInvalidScore) flags |= kStateUserScorePresent;
  // Two conditions must hold: property bit 2 is clear and the entry's setting flag is on.
  if (!(property & kBFSEntryPropertyBit2) && entry.setting_flag) flags |= kStateInViterbi;
  if (exact) flags |= kStateExactKey;
  if (entry.full_word) flags |= kStateFullWord;
  if (info.has_correction) flags |= kStateCorrected;
  if (property & kBFSEntryPropertyBit2) flags |= kStateEntryProperty2;
  if (property & kBFSEntryPropertyBit1) flags |= kStateEntryProperty1;
  if (!info.has_unconfirmed) flags |= kStateConfident;
  if (info.has_initial) flags |= kStateHasInitialToken;
  state.flags = flags;

  // Completions compete in one list for the vertex. Exact matches with an initial and more than
  // one token go to the list for their span if a capacity is set; what remains goes straight to
  // the lattice. With a negative completion capacity, inexact matches take these later branches
  // too.
  if (!exact && completion_capacity_ >= 0) {
    completion_top_n_.push(state);
  } else if (info.has_initial && info.path.size() > 1 && initial_top_n_capacity_ > 0) {
    auto [it, inserted] = initial_top_ns_.try_emplace(vertex - info.start);
    // A new list gets its capacity before the first push; an existing one must not be reset, or
    // the states collected so far would be lost.
    if (inserted) it->second.reset(static_cast<size_t>(initial_top_n_capacity_));
    it->second.push(state);
  } else {
    state_lattice_->AddEdge(state);
  }

  const lib::lattice::ScoredEdge reported(state.start_vertex, state.end_vertex,
                                          channel + entry.word_score + transition_score_);
  if (from_start_recorder_ != nullptr) from_start_recorder_->AddEdge(reported);
  if (to_end_recorder_ != nullptr) to_end_recorder_->AddEdge(reported);
}

// The number of corrections allowed grows with the input: none for 1 unit, one for 2 to 4 units,
// two from 5 units on. Two corrections thus prune a path of 4 units but not one of 5.
bool LatinPathBasedStatePruner::ShouldPrune(
    const BFSDictionaryStateDecoder::TokenPathInfo& info) const {
  if (info.input_units == 1) return info.corrections > 0;
  if (info.input_units > 4) return info.corrections > 2;
  return info.corrections > 1;
}

}  // namespace i18n_input::engine::hmm
