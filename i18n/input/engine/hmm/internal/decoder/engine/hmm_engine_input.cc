// HmmEngine's input editing and the decoding cascade that runs after every
// change: input lattice -> token lattice -> state lattice -> Viterbi search
// -> default composition, each redone only from the first changed vertex.
#include <algorithm>
#include <string>
#include <vector>

#include "absl/log/log.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"

namespace i18n_input::engine::hmm {

namespace {

// A bound of kMaxVertexIndex stands for `last`.
lib::lattice::Range ResolveEngineRange(const lib::lattice::Range& range, int last) {
  // The two bounds are resolved apart: with last 3, (0, kMaxVertexIndex) becomes (0, 3), and a
  // range open at both ends becomes the empty (3, 3). Other values, negative or past the end, pass
  // through as they are, so checking them is left to what follows in the caller.
  return lib::lattice::Range(range.begin == lib::lattice::kMaxVertexIndex ? last : range.begin,
                             range.end == lib::lattice::kMaxVertexIndex ? last : range.end);
}

}  // namespace

int HmmEngine::LastInputVertex() const { return input_decoder_.LastVertex(); }

// Answers 0 while there is no state decoder, as if nothing had been decoded.
int HmmEngine::LastStateVertex() const {
  return state_decoder_ == nullptr ? 0 : state_decoder_->state_lattice().last_vertex();
}

// The limit is tested before an input is added: with a maximum of 4, last vertex 3 still passes
// and last vertex 4 does not. An uninitialized engine counts as having no room, which spares the
// input methods a check of their own.
bool HmmEngine::HasInputCapacity() const {
  return initialized_ && LastInputVertex() < decoder_setting_.max_input_length();
}

// decode_from_vertex_ is the first vertex whose decoding is still due. A finished cascade leaves
// it one past the input, so with 3 inputs it stands at 4 and nothing is owed; an edit held back by
// batch editing leaves it at 3 or lower.
bool HmmEngine::IsDecodingOwed() const { return decode_from_vertex_ <= LastInputVertex(); }

// Either setting makes a token choice act on the step from input to tokens. SelectTokenCandidate
// then also records the choice by its string, and DecodeAfterTokenSelection starts one lattice
// earlier.
bool HmmEngine::SelectsTokensFromInput() const {
  return decoder_setting_.enable_least_initial_pruning() ||
         decoder_setting_.pinyin_initial_optimization_level() ==
             proto::DecoderSetting::LEGACY_LEAST_INITIAL_PRUNING;
}

void HmmEngine::DebugLogScoredInputVector(int verbosity, const std::vector<ScoredInput>& inputs) {
  // Leaving early keeps the formatting below from being paid for on every append when the log is
  // off.
  if (!VLOG_IS_ON(verbosity)) return;
  VLOG(verbosity) << ">>>>>>>> Scored Input Vector >>>>>>>>";
  for (size_t i = 0; i < inputs.size(); ++i) {
    VLOG(verbosity) << absl::StrFormat("[%d] %-2s(%8.4f)", i, inputs[i].text, inputs[i].score);
  }
  VLOG(verbosity) << "<<<<<<<< Scored Input Vector <<<<<<<<";
}

void HmmEngine::DebugLogScoredInputSequenceVector(
    int verbosity, const std::vector<ScoredTokenSequence>& sequences) {
  if (!VLOG_IS_ON(verbosity)) return;
  VLOG(verbosity) << ">>>>>>>> Scored Token Sequence Vector >>>>>>>>";
  for (size_t i = 0; i < sequences.size(); ++i) {
    std::string line = absl::StrFormat("[%3d] ", i);
    for (const InputToken& token : sequences[i].tokens) {
      absl::StrAppendFormat(&line, " %-6s ", token.text);
    }
    absl::StrAppendFormat(&line, "(%8.4f, %8.4f)", sequences[i].score, sequences[i].second_score);
    VLOG(verbosity) << line;
  }
  VLOG(verbosity) << "<<<<<<<< Scored Token Sequence Vector <<<<<<<<";
}

// Returns the vertex the new input ends at, or -1 if it was refused. The inputs of one call are
// alternatives for a single position, not a sequence; a STRING_INPUT is the exception, as it takes
// exactly one string and spreads it over several positions through AppendStr, which calls back
// here for each character.
int HmmEngine::Append(const std::vector<ScoredInput>& inputs, InputType type) {
  DebugLogScoredInputVector(2, inputs);
  if (!HasInputCapacity() || inputs.empty()) return -1;
  if (type == STRING_INPUT) return inputs.size() == 1 ? AppendStr(inputs.front()) : -1;
  // An open bulk region is closed before the lattice grows, because EndBulkInput compacts up to
  // the last vertex and would otherwise take in the new one.
  EndBulkInput();
  const int v = input_decoder_.Push(inputs, type);
  // 0 is what a full reset leaves, and the first push moves it on to the new vertex. Any other
  // value stays: in a batch, "a" gives vertex 1 and "b" gives 2, and decoding must still start at
  // 1.
  if (decode_from_vertex_ == 0) decode_from_vertex_ = v;
  DecodeFromInputLattice(v);
  return v;
}

// Returns 0 if the text holds no word, -1 if it was refused, and otherwise the vertex of the last
// input pushed. Words are told apart in one of three ways: by separator levels, by tag inputs
// around each word, or, with use_bow_and_eow alone, not at all.
int HmmEngine::AppendStr(const ScoredInput& input) {
  const std::vector<std::string> words =
      absl::StrSplit(input.text, ' ', absl::SkipEmpty());
  if (words.empty()) return 0;
  // The first vertex this call can create. With 2 inputs present it is 3, so cutting from it on a
  // refusal brings back exactly those 2.
  const int resume = LastInputVertex() + 1;
  const bool marks_words = decoder_setting_.use_bow_and_eow();
  const bool tags_words = marks_words && decoder_setting_.use_word_separator_tags();
  int v = 0;
  // Any refused append undoes the whole call, so that a string is taken
  // whole or not at all.
  auto push = [&](std::string text, float score) {
    v = Append({ScoredInput(std::move(text), score, 0)}, KEY_INPUT);
    return v != -1;
  };
  for (const std::string& raw_word : words) {
    if (!marks_words) {
      // Here v is still the end of the word before, so "ab c" given to an empty engine marks
      // vertices 0 and 2. The space itself takes up no vertex.
      SetSeparator(v, WORD_SEPARATOR);
    } else if (tags_words && !push(kBOWToken, 0)) {
      break;
    }
    std::string word = raw_word;
    if (input_normalizer_ != nullptr) {
      std::string normalized = input_normalizer_->NormalizeInput(word);
      // An empty result from the normalizer would lose the word without a trace, so the word is
      // then kept as typed.
      if (!normalized.empty()) word = std::move(normalized);
    }
    std::vector<std::string> chars;
    // Splitting by UTF-8 character gives a multi-byte letter one vertex rather than one for each
    // byte.
    string_utils::SplitToUTF8Chars(word, &chars);
    bool refused = false;
    for (std::string& ch : chars) {
      // Every character carries the score of the whole string, while the tags around a word score
      // 0.
      if (!push(std::move(ch), input.score)) {
        refused = true;
        break;
      }
    }
    if (refused || (tags_words && !push(kEOWToken, 0))) break;
  }
  // v holds the result of the latest push, so it is -1 exactly when one was refused, whichever of
  // the breaks above ended the loop.
  if (v != -1) return v;
  // With a maximum of 4 and 2 inputs present, "c abc" takes vertices 3 and 4 before "b" is
  // refused; this cut from 3 removes both.
  ResetFrom(resume);
  // The composition went with the cut; rebuild it over what is left.
  if (!decoder_setting_.token_lattice_only()) UpdateDefaultComposition(LastStateVertex());
  return -1;
}

// Adds one edge between chosen vertices and returns the vertex to decode from, or -1. The edge may
// run beside an existing one and so add no vertex, but the capacity check applies to it all the
// same.
int HmmEngine::AddInputEdge(int from, int to, const ScoredInput& input, InputType type) {
  if (!HasInputCapacity()) return -1;
  const int v = input_decoder_.AddInputEdge(from, to, input, type, /*confident=*/true, nullptr);
  // A refused edge leaves at this point, before the open bulk region is closed.
  if (v == -1) return -1;
  EndBulkInput();
  // Unlike a push, an edge can end at a vertex that is already decoded, so the mark may have to
  // move back: after 2 decoded inputs it is 3, and a second edge from 1 to 2 lowers it to 2.
  decode_from_vertex_ = decode_from_vertex_ == 0 ? v : std::min(decode_from_vertex_, v);
  DecodeFromInputLattice(v);
  return v;
}

HmmEngine::Range HmmEngine::BulkInput(const std::vector<ScoredTokenSequence>& sequences,
                                      const Range& range) {
  return BulkInputOfType(sequences, range, SOURCE_TOKEN_INPUT);
}

HmmEngine::Range HmmEngine::BulkInputTargetTokens(
    const std::vector<ScoredTokenSequence>& sequences, const Range& range) {
  return BulkInputOfType(sequences, range, TARGET_TOKEN_INPUT);
}

// Puts whole token sequences over a range and returns the range as the input decoder settled it,
// or (-1, -1). The region stays open after the call, so that a later call with the same begin can
// work on it again; an edit elsewhere closes it through EndBulkInput.
HmmEngine::Range HmmEngine::BulkInputOfType(const std::vector<ScoredTokenSequence>& sequences,
                                            const Range& range, InputType type) {
  DebugLogScoredInputSequenceVector(2, sequences);
  if (!HasInputCapacity() || sequences.empty()) return Range(-1, -1);
  Range resolved = ResolveEngineRange(range, LastInputVertex());
  // The same begin continues the open region and must not compact it. A different begin starts a
  // new one, so the old one is finished first.
  if (resolved.begin != bulk_input_start_) EndBulkInput();
  int changed_from = 0;
  // The decoder may adjust the resolved range and reports the first vertex that changed, which is
  // where decoding resumes.
  if (!input_decoder_.BulkInput(sequences, type, &resolved, &changed_from)) return Range(-1, -1);
  DecodeFromInputLattice(changed_from);
  bulk_input_start_ = resolved.begin;
  return resolved;
}

// Cheap to call before any edit: -1 means that no region is open, and a region with nothing after
// its start has nothing to compact. In both cases just the mark is cleared.
void HmmEngine::EndBulkInput() {
  const int last = LastInputVertex();
  if (bulk_input_start_ != -1 && bulk_input_start_ < last) {
    input_decoder_.EndBulkInput();
    CompactLattice(Range(bulk_input_start_, last));
  }
  bulk_input_start_ = -1;
}

// Runs from the derived lattice back to its source: states, then tokens, then inputs. If one layer
// declines, the layers below it are left alone, so none is compacted under a layer that was not.
void HmmEngine::CompactLattice(const Range& range) {
  if (state_decoder_->Compact(range) && token_decoder_->Compact(range)) {
    input_decoder_.Compact(range);
  }
}

bool HmmEngine::SetTokenSeparator(int vertex) { return SetSeparator(vertex, TOKEN_SEPARATOR); }

// Clears whatever level is set, so it also removes a WORD_SEPARATOR, for which HasTokenSeparator
// answers false.
bool HmmEngine::RemoveTokenSeparator(int vertex) { return SetSeparator(vertex, NO_SEPARATOR); }

bool HmmEngine::HasTokenSeparator(int vertex) const {
  return vertex >= 0 && vertex <= LastInputVertex() &&
         separator_manager_.separator_at(vertex) == TOKEN_SEPARATOR;
}

// Valid vertices run from 0 to the last input vertex, both included. Setting the level that is
// already there succeeds without decoding.
bool HmmEngine::SetSeparator(int vertex, SeparatorLevel level) {
  if (!initialized_) return false;
  if (vertex == lib::lattice::kMaxVertexIndex) vertex = LastInputVertex();
  if (vertex < 0 || vertex > LastInputVertex()) return false;
  if (separator_manager_.separator_at(vertex) != level) {
    EndBulkInput();
    separator_manager_.set_separator_at(vertex, level);
    // What ends at the vertex itself does not cross the separator and can stay. In "abc", a
    // separator at 1 affects the token "ab", which ends at 2, so decoding starts at 2.
    DecodeFromInputLattice(vertex + 1);
  }
  return true;
}

SeparatorLevel HmmEngine::GetSeparator(int vertex) const {
  return separator_manager_.separator_at(vertex);
}

// Removes a suffix of the input: the range has to end at the last vertex, and the vertex at its
// begin is kept. Deleting (2, 3) from three inputs cuts from vertex 3 and leaves two.
bool HmmEngine::Delete(const Range& range) {
  if (!initialized_) return false;
  const Range r = ResolveEngineRange(range, LastInputVertex());
  if (r.begin < 0 || r.begin > r.end || r.end != LastInputVertex()) return false;
  ResetFrom(r.begin + 1);
  const StateLattice& states = state_decoder_->state_lattice();
  // The vertex that is now last may have no state ending at it, and a composition could then not
  // reach the end of the input. Its states are decoded again from the tokens. The size test comes
  // first because it bounds the index.
  if (static_cast<size_t>(r.begin) < states.vertex_size() && states.in_edge_size(r.begin) == 0 &&
      !decoder_setting_.segment_by_viterbi()) {
    DecodeFromTokenLattice(r.begin);
  }
  EndBulkInput();
  if (decoder_setting_.token_lattice_only()) return true;
  return UpdateDefaultComposition(LastStateVertex());
}

// Cuts vertex v and everything after it, keeping what ends before v. Parts indexed by vertex are
// cut at v, while candidate lists, filters and the composition are dropped whole. Nothing is
// decoded here; the two marks are only lowered, so callers must decode or rebuild the composition
// themselves.
void HmmEngine::ResetFrom(int vertex) {
  const int v = std::clamp(vertex, 0, static_cast<int>(lib::lattice::kMaxVertexIndex));
  // The region is forgotten without being compacted, since its start may lie in the part being
  // cut.
  bulk_input_start_ = -1;
  prediction_candidate_list_.Reset();
  sensitive_word_filter_.Reset();
  composition_manager_->Reset();
  input_decoder_.ResetFrom(v);
  separator_manager_.reset_separator_from(v);
  token_path_recorder_.ResetFrom(v);
  token_decoder_->ResetFrom(v);
  state_decoder_->ResetFrom(v);
  state_start_recorder_.ResetFrom(v);
  state_end_recorder_.ResetFrom(v);
  viterbi_decoder_.ResetFrom(v);
  candidate_list_->Reset();
  // Its candidates name ranges of the input being cut.
  token_candidate_list_->Clear();
  state_compatible_filter_->Reset();
  state_selection_manager_->ResetFrom(v);
  token_selection_manager_->ResetFrom(v);
  decode_from_vertex_ = std::min(decode_from_vertex_, v);
  viterbi_from_vertex_ = std::min(viterbi_from_vertex_, v);
}

void HmmEngine::Reset() {
  if (!initialized_) return;
  ResetFrom(0);
  decoding_generation_model_.UpdateInterpolationQuota();
  prediction_generation_model_.UpdateInterpolationQuota();
  // Also ends a batch left open and runs the cascade once over the empty input, which takes the
  // marks off 0.
  EndBatchEditing();
}

void HmmEngine::BeginBatchEditing() { batch_editing_ = true; }

void HmmEngine::EndBatchEditing() {
  // The flag has to fall first, as DecodeFromInputLattice returns at once while it is set. The
  // decoding then covers every edit since the earliest one in a single pass.
  batch_editing_ = false;
  if (initialized_) DecodeFromInputLattice(decode_from_vertex_);
}

void HmmEngine::DecodeFromInputLattice(int vertex) {
  if (batch_editing_) return;
  token_path_recorder_.ResetFrom(vertex);
  // The token decoder answers with the vertex from which the states are to be redone, which need
  // not be the one passed in.
  const int t = token_decoder_->DecodeFrom(vertex);
  if (decoder_setting_.token_lattice_only()) return;
  DecodeFromTokenLattice(t);
}

// Searches up to twice. The second group of state decoders runs after the first search and may add
// states; if it reports a changed vertex, search and composition are repeated from there.
// kMaxVertexIndex, the starting value, means no change.
void HmmEngine::DecodeFromTokenLattice(int vertex) {
  state_start_recorder_.ResetFrom(vertex);
  state_end_recorder_.ResetFrom(vertex);
  state_decoder_->DecodeFromPreViterbi(vertex);
  DecodeFromStateLattice(vertex);
  int changed_from = lib::lattice::kMaxVertexIndex;
  state_decoder_->DecodeFromPostViterbi(vertex, &changed_from);
  if (changed_from != lib::lattice::kMaxVertexIndex) DecodeFromStateLattice(changed_from);
}

void HmmEngine::DecodeFromStateLattice(int vertex) {
  const int last = LastStateVertex();
  if (decoder_setting_.viterbi_beam_size() > 0) {
    // The search starts at the earlier of the caller's vertex and what is still unsearched, but
    // not before 1, since no state can end at vertex 0. Moving the mark to last + 1 afterwards
    // records that all paths up to last are current.
    ViterbiDecode(std::max(std::min(viterbi_from_vertex_, vertex), 1), last);
    viterbi_from_vertex_ = last + 1;
  }
  UpdateDefaultComposition(last);
  decode_from_vertex_ = LastInputVertex() + 1;
}

// Rebuilds the paths ending at vertices from to last. Up to the end of the selection the states
// the user fixed are the sole ones offered; past it the kept states compete. An empty span returns
// before the reset, leaving earlier paths intact.
void HmmEngine::ViterbiDecode(int from, int last) {
  if (last < from) return;
  viterbi_decoder_.ResetFrom(from);
  const int selected_end = state_selection_manager_->GetSelectedRange().end;
  std::vector<const DecodingState*> selected;
  for (int i = from; i <= selected_end; ++i) {
    selected.clear();
    state_selection_manager_->GetSelectedDecodingStates(i, &selected);
    for (const DecodingState* state : selected) {
      viterbi_decoder_.AddState(state->start_vertex, state->end_vertex, state);
    }
  }
  const StateLattice& states = state_decoder_->state_lattice();
  const int per_vertex = decoder_setting_.max_viterbi_states_per_vertex();
  for (int j = std::max(from, selected_end + 1); j <= last; ++j) {
    const int kept = static_cast<int>(states.in_edge_size(j));
    int added = 0;
    // Kept states are tried in lattice order until per_vertex of them were added. Those skipped
    // below do not count towards that limit.
    for (int k = 0; k < kept && added < per_vertex; ++k) {
      const DecodingState& state = states.in_edge_at(j, k);
      if ((state.flags & kStateInViterbi) == 0) continue;
      // A state that starts inside the selection and ends after it would contradict it: with (0,
      // 2) selected, a state over (1, 3) is dropped and one over (2, 3) is taken. The setting lets
      // such a state in if its text agrees with the selection.
      if (state.start_vertex < selected_end &&
          !(decoder_setting_.accept_states_before_range() &&
            state_compatible_filter_->IsStateCompatible(state))) {
        continue;
      }
      viterbi_decoder_.AddState(state.start_vertex, state.end_vertex, &state);
      ++added;
    }
  }
  viterbi_decoder_.FinishAddState(last);
}

bool HmmEngine::UpdateDefaultComposition(int vertex) {
  if (decoder_setting_.compose_from_confident_state()) {
    const StateLattice& states = state_decoder_->state_lattice();
    const int kept = static_cast<int>(states.in_edge_size(vertex));
    for (int k = 0; k < kept; ++k) {
      const DecodingState& state = states.in_edge_at(vertex, k);
      if (state.decoder == nullptr ||
          state.decoder->GetCandidateType(&state) != proto::CandidateStatus::CONFIDENT_TOKEN_PATH) {
        continue;
      }
      if (state_compatible_filter_->IsStateCompatible(state, /*exact=*/true)) {
        return composition_manager_->UpdateCompositionWithState(state);
      }
      // Only the first confident state is considered. If it does not fit the selection exactly,
      // the composition comes from the general update below rather than from a lower confident
      // state.
      break;
    }
  }
  return composition_manager_->UpdateComposition();
}

// Fills the list for a range and shows one of its candidates in the composition. This is not a
// pure read: it runs owed decoding, and a range that begins after the selection first has the gap
// before it selected.
bool HmmEngine::FillCandidateList(const Range& range) {
  if (!initialized_) return false;
  candidate_list_->Reset();
  if (IsDecodingOwed()) {
    DecodeFromTokenLattice(decode_from_vertex_);
  } else {
    // Restores the default composition, which an earlier fill or highlight may have replaced with
    // that of a candidate.
    UpdateDefaultComposition(LastStateVertex());
  }
  const int last_input = LastInputVertex();
  const int last_state = LastStateVertex();
  const Range resolved = ResolveEngineRange(range, last_input);
  int b = resolved.begin;
  int e = resolved.end;
  if (!decoder_setting_.clip_range_to_state_lattice() && e > last_state) return false;
  e = std::min(e, last_state);
  const StateLattice& states = state_decoder_->state_lattice();
  // The end is held within the input and the lattice before its edges are counted. An end at which
  // no state arrives has nothing to offer.
  if (b < 0 || b >= e || e > last_input || static_cast<size_t>(e) >= states.vertex_size() ||
      states.in_edge_size(e) == 0) {
    return false;
  }

  int s = state_selection_manager_->GetSelectedRange().end;
  // Candidates must start where the selection ends. For (2, 3) with nothing selected, (0, 2) is
  // selected first, and the new end of the selection is read back.
  if (b > s) {
    if (!SelectRange(Range(s, b))) return false;
    s = state_selection_manager_->GetSelectedRange().end;
  }
  // The range begins inside the selection. The selected states are turned into plain text over (0,
  // s), and the overlap is ignored during the fill, so that candidates differing from the selected
  // text can be listed too.
  if (s > b) {
    const std::string text =
        state_compatible_filter_->GetSelectedCompatibleStringInRange(Range(0, s));
    state_selection_manager_->SelectRangeText(Range(0, s), text, &decode_from_vertex_);
    state_compatible_filter_->SetIgnoreOverlappedRangeString(true);
  }
  const bool filled = FillCandidatesAndCompose(Range(b, e), s);
  // Cleared whether or not the fill succeeded, because later searches consult the same filter.
  state_compatible_filter_->SetIgnoreOverlappedRangeString(false);
  return filled;
}

bool HmmEngine::FillCandidatesAndCompose(const Range& range, int selected_end) {
  if (decoder_setting_.viterbi_beam_size() != 0) {
    DecodeFromStateLattice(viterbi_from_vertex_);
    // The search was finished for the last vertex; the candidates need paths that end at the end
    // of the range.
    viterbi_decoder_.FinishAddState(range.end);
  }
  if (!candidate_list_->FillCandidateList(range)) return false;
  if (range.begin < selected_end) {
    candidate_list_->BoostSelectedCandidateInRange(Range(range.begin, selected_end));
  }
  const int index = decoder_setting_.composition_update_strategy() ==
                            proto::DecoderSetting::COMPOSITION_UPDATE_FIRST_CANDIDATE
                        ? 0
                        : static_cast<int>(candidate_list_->highlighted_index());
  // With no candidate to show, the default composition stays and the filled list still counts as
  // success.
  if (index < 0 || index >= candidate_list_->GetCandidateCount()) return true;
  const Candidate& candidate = candidate_list_->GetCandidate(index);
  // A candidate that stops short of the range needs the rest searched behind it. One that reaches
  // the end is composed directly.
  if (candidate.GetEndVertexIndex() < range.end && ViterbiDecodeWithCandidate(candidate)) {
    composition_manager_->UpdateComposition();
  } else {
    composition_manager_->UpdateCompositionWithCandidate(&candidate);
  }
  return true;
}

// Searches the rest of the input as if the candidate had been chosen, by selecting its state for
// the length of the search. Candidates that come from the search itself are turned away, as are
// those that do not start at the end of the selection. True means that a path reaches the last
// vertex, ready for UpdateComposition.
bool HmmEngine::ViterbiDecodeWithCandidate(const Candidate& candidate) {
  if (decoder_setting_.viterbi_beam_size() <= 0) return false;
  const proto::CandidateStatus_Type type = candidate.type();
  if (type == proto::CandidateStatus::VITERBI ||
      type == proto::CandidateStatus::VITERBI_AUTO_COMPLETION ||
      type == proto::CandidateStatus::CONFIDENT_TOKEN_PATH_VITERBI_CANDIDATE) {
    return false;
  }
  const DecodingState* state = candidate.GetDecodingState();
  if (state == nullptr ||
      candidate.GetStartVertexIndex() != state_selection_manager_->GetSelectedRange().end) {
    return false;
  }
  int next = 0;
  if (!state_selection_manager_->Select(*state, &next)) return false;
  int x = candidate.GetEndVertexIndex();
  if (decoder_setting_.use_bow_and_eow() &&
      (type == proto::CandidateStatus::AUTO_COMPLETION ||
       type == proto::CandidateStatus::VITERBI_AUTO_COMPLETION)) {
    ++x;
  }
  // The trial overwrites paths from x on, so the mark is lowered to have the next regular search
  // redo them.
  viterbi_from_vertex_ = std::min(viterbi_from_vertex_, x);
  const int last = LastStateVertex();
  ViterbiDecode(x, last);
  // Takes the trial selection back, keeping what was selected up to the candidate's start.
  state_selection_manager_->ResetFrom(candidate.GetStartVertexIndex() + 1);
  return viterbi_decoder_.HasBestPathEndAt(last);
}

bool HmmEngine::SelectCandidate(int index) {
  if (!IsCandidateIndexValid(index)) return false;
  const Candidate& candidate = candidate_list_->GetCandidate(index);
  int next = 0;
  const bool selected =
      candidate.GetStatePaths() != nullptr
          ? state_selection_manager_->Select(candidate.GetStatePaths()->paths, &next)
          : candidate.GetDecodingState() != nullptr &&
                state_selection_manager_->Select(*candidate.GetDecodingState(), &next);
  if (!selected) return false;
  // The candidate reference must not be used after this line, as it points into the list being
  // emptied.
  candidate_list_->Reset();
  DecodeFromStateLattice(next);
  return true;
}

bool HmmEngine::DeleteCandidate(int index) {
  if (!IsCandidateIndexValid(index)) return false;
  // Read before the reset, which ends the candidate. Decoding restarts at start + 1, the first
  // vertex where a state from that start can end.
  const int start = candidate_list_->GetCandidate(index).GetStartVertexIndex();
  candidate_list_->Reset();
  DecodeFromTokenLattice(start + 1);
  return true;
}

bool HmmEngine::HighlightCandidate(int index) {
  if (!IsCandidateIndexValid(index)) return false;
  if (static_cast<int>(candidate_list_->highlighted_index()) == index) return true;
  candidate_list_->HighlightCandidate(index);
  // Under this strategy the composition stays tied to candidate 0, so moving the highlight leaves
  // it unchanged.
  if (decoder_setting_.composition_update_strategy() ==
      proto::DecoderSetting::COMPOSITION_UPDATE_FIRST_CANDIDATE) {
    return true;
  }
  const Candidate& candidate = candidate_list_->GetCandidate(index);
  if (ViterbiDecodeWithCandidate(candidate)) {
    composition_manager_->UpdateComposition();
  } else {
    composition_manager_->UpdateCompositionWithCandidate(&candidate);
  }
  return true;
}

// Open bounds stand for the last state vertex, but the check is made against the last input
// vertex. An empty range passes; the callers decide what it means.
bool HmmEngine::ResolveSelectionRange(const Range& range, Range* resolved) const {
  if (!initialized_) return false;
  *resolved = ResolveEngineRange(range, LastStateVertex());
  return resolved->begin >= 0 && resolved->begin <= resolved->end &&
         resolved->end <= LastInputVertex();
}

bool HmmEngine::SelectRange(const Range& range) {
  if (!initialized_) return false;
  // Must come before the range is resolved, since an open end depends on how far the state lattice
  // reaches.
  if (IsDecodingOwed()) DecodeFromTokenLattice(decode_from_vertex_);
  Range r;
  if (!ResolveSelectionRange(range, &r)) return false;
  int next = 0;
  if (!state_selection_manager_->SelectRange(r, &next)) return false;
  DecodeFromStateLattice(next);
  return true;
}

bool HmmEngine::SelectRangeText(const Range& range, absl::string_view text) {
  Range r;
  if (!ResolveSelectionRange(range, &r)) return false;
  int next = 0;
  if (!state_selection_manager_->SelectRangeText(r, std::string(text), &next)) return false;
  state_compatible_filter_->SetIgnoreOverlappedRangeString(false);
  DecodeFromStateLattice(next);
  return true;
}

bool HmmEngine::UnconvertSegments(const Range& range) {
  Range r;
  if (!ResolveSelectionRange(range, &r)) return false;
  // An empty range has nothing to undo and counts as success.
  if (r.begin == r.end) return true;
  int next = 0;
  if (!state_selection_manager_->UnselectRange(r, &next)) return false;
  DecodeFromStateLattice(next);
  return true;
}

void HmmEngine::DecodeAfterTokenSelection(int vertex) {
  if (SelectsTokensFromInput()) {
    DecodeFromInputLattice(vertex);
  } else {
    DecodeFromTokenLattice(vertex);
  }
}

bool HmmEngine::FillTokenCandidateList(const Range& range) {
  if (!initialized_) return false;
  const int last_token = token_decoder_->token_lattice().last_vertex();
  Range r = ResolveEngineRange(range, last_token);
  // An end past the tokens is cut: over three tokens (0, 7) becomes (0, 3), while (5, 7) becomes
  // (5, 3) and is refused below. A refused range never reaches Fill, so the old list stays.
  r.end = std::min(r.end, last_token);
  if (r.begin < 0 || r.begin >= r.end || r.end > LastInputVertex()) return false;
  return token_candidate_list_->Fill(r);
}

bool HmmEngine::SelectTokenCandidate(int index) {
  if (!initialized_) return false;
  Range range;
  std::vector<const TokenValue*> values;
  if (!token_candidate_list_->GetTokenCandidate(index, &range, &values)) return false;
  bool changed = false;
  for (const TokenValue* value : values) {
    // The |= form calls SelectToken for every value, where || would stop at the first success.
    changed |= token_selection_manager_->SelectToken(range, *value);
  }
  if (SelectsTokensFromInput()) {
    changed |= token_selection_manager_->SelectTokenByString(
        range, token_candidate_list_->GetTokenCandidateString(index));
  } else if (values.empty()) {
    return false;
  }
  if (!changed) return false;
  DecodeAfterTokenSelection(range.end);
  return true;
}

bool HmmEngine::FillPredictionCandidateList() {
  if (!initialized_) return false;
  if (IsDecodingOwed()) DecodeFromTokenLattice(decode_from_vertex_);
  return prediction_candidate_list_.Fill();
}

// A touch may mean several keys. Without a space among them they are plain alternatives for one
// position. With one, the space becomes a word boundary running beside the other keys, so that
// both readings end at the same vertex.
int HmmEngine::AppendTouchPoint(const keyboard::decoder::TouchPoint& point) {
  const std::vector<ScoredInput> inputs = touch_decoder_.GetNearestInputs(point);
  auto is_space = [](const ScoredInput& input) { return input.text == " "; };
  const auto space = std::find_if(inputs.begin(), inputs.end(), is_space);
  if (space == inputs.end()) return Append(inputs, KEY_INPUT);
  if (!HasInputCapacity()) return -1;
  // The first of the best-scoring keys is every key edge's confident text.
  const ScoredInput* best = nullptr;
  for (const ScoredInput& input : inputs) {
    if (!is_space(input) && (best == nullptr || input.score > best->score)) best = &input;
  }
  // A space alone adds no edge unless words are marked by inputs: refused
  // rather than answered with a vertex that does not exist.
  const bool marks_words = decoder_setting_.use_bow_and_eow();
  if (best == nullptr && !marks_words) return -1;
  const int last = LastInputVertex();
  // With last 2 and marked words, the end tag runs from 2 to 3, the begin tag from 3 to 4, and
  // each key from 2 to 4. Without marks the space is dropped and the keys run from 2 to 3.
  const int end = marks_words ? last + 2 : last + 1;
  if (end > lib::lattice::kMaxVertexIndex) return -1;
  EndBulkInput();
  if (marks_words) {
    // The space ends the word before the key and begins the next one.
    input_decoder_.AddInputEdge(last, last + 1, ScoredInput(kEOWToken, 0, 0), KEY_INPUT,
                                /*confident=*/true, nullptr);
    input_decoder_.AddInputEdge(last + 1, end,
                                ScoredInput(kBOWToken, space->score, space->second_score),
                                KEY_INPUT, /*confident=*/true, nullptr);
  }
  // best is null here only if no key but a space came back, and then every input is skipped before
  // best is read.
  for (const ScoredInput& input : inputs) {
    if (is_space(input)) continue;
    input_decoder_.AddInputEdge(last, end, input, KEY_INPUT, input.score == best->score,
                                &best->text);
  }
  // The first new edge may end at last + 1 rather than at end, so decoding starts there.
  decode_from_vertex_ =
      decode_from_vertex_ == 0 ? last + 1 : std::min(decode_from_vertex_, last + 1);
  DecodeFromInputLattice(last + 1);
  return end;
}

// Returns how many tokens, counted from the front, are now fixed. A null or refused token ends the
// run, and one already selected counts without being selected again.
int HmmEngine::SelectTokens(const std::vector<const Token*>& tokens) {
  if (!initialized_) return 0;
  int count = 0;
  for (const Token* token : tokens) {
    if (token == nullptr) break;
    if (!token->selected &&
        !token_selection_manager_->SelectToken(token->range, token->original_value)) {
      break;
    }
    ++count;
  }
  // Restarting at the first token's end relies on the tokens being given from left to right. The
  // count test also covers an empty list, which has no front.
  if (count > 0) DecodeAfterTokenSelection(tokens.front()->range.end);
  return count;
}

bool HmmEngine::UnselectTokens(const Range& range) {
  if (!initialized_) return false;
  const Range r =
      ResolveEngineRange(range, token_decoder_->token_lattice().last_vertex());
  if (r.begin < 0 || r.begin > r.end || r.end > LastInputVertex()) return false;
  if (r.begin == r.end) return true;
  int next = 0;
  if (!token_selection_manager_->UnselectRange(r, &next)) return false;
  DecodeAfterTokenSelection(next);
  return true;
}

}  // namespace i18n_input::engine::hmm
