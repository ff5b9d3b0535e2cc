/*
 * Turns dictionary words into decoding states for the token paths that end at a vertex.
 * DecodeVertexPreViterbi starts the matcher, which walks the token lattice from that vertex
 * towards the input start. StateArbiter decides through Push and Pop which edges may extend the
 * walk and keeps the dictionary look-up in step with it. A matched path passes through the
 * delegate to AddStatesOfPath, which adds a state per accepted entry to the shared state lattice
 * and reports it to the recorders. Vertices must be decoded in rising order, because a state
 * builds on the best score and the reachability of its start vertex.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/dictionary_state_decoder.h"

#include <algorithm>
#include <optional>

#include "absl/strings/str_replace.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {

namespace {

// Entry property bits as the dictionary decoders read them.
constexpr uint32_t kDictStateOffensiveProperty = 1u << 0;
// Only copied into the state's flags; it decides nothing here.
constexpr uint32_t kDictStateProperty1 = 1u << 1;
// Keeps a state out of the Viterbi search: DictStateFlags sets kStateInViterbi only for entries
// without this bit.
constexpr uint32_t kDictStateProperty2 = 1u << 2;

// Reported by DecodeFromPostViterbi when nothing changed.
constexpr int kDictStateNothingChanged = lib::lattice::kMaxVertexIndex;

// True for a token whose id was changed from the original one without being confident. The arbiter
// limits how many of these one path may hold; confident changes are not counted.
bool DictStateIsExpandedGuess(const TokenEdge& edge) {
  return edge.value.token_id() != edge.original_value.token_id() && !edge.confident;
}

// Property bits 0x02 give kStateEntryProperty1 and leave the state in the search, while 0x06 gives
// both property flags and takes it out.
uint16_t DictStateFlags(const GenerationModelInterface::EntryData& entry, bool corrected) {
  uint16_t flags = 0;
  if (entry.single_source) flags |= kStateSingleDataSource;
  if (entry.user_score != GenerationModelInterface::EntryData::kInvalidScore)
    flags |= kStateUserScorePresent;
  if (!(entry.property_bits & kDictStateProperty2)) flags |= kStateInViterbi;
  if (entry.key_exact_match) flags |= kStateExactKey;
  if (entry.full_word) flags |= kStateFullWord;
  if (corrected) flags |= kStateCorrected;
  if (entry.property_bits & kDictStateProperty2) flags |= kStateEntryProperty2;
  if (entry.property_bits & kDictStateProperty1) flags |= kStateEntryProperty1;
  return flags;
}

}  // namespace

// --- StateArbiter -------------------------------------------------------

StateArbiter::StateArbiter(const GenerationModelInterface* model,
                           const SeparatorManager* separators,
                           const TokenSelectionManager* selections, int32_t max_expanded_tokens,
                           float beam_width)
    : token_iterator_(model == nullptr ? nullptr
                                       : model->GetTokenIterator(DictionaryInterface::kExactMatch)),
      separators_(separators),
      selections_(selections),
      max_expanded_tokens_(max_expanded_tokens),
      beam_width_(beam_width) {}

// The iterator stays owned by the arbiter and stands at the end of the current walk. The depth
// noted here tells Pop which edges belonged to a matched path; with a beam width of 0 no scores
// are kept and it stays 0.
bool StateArbiter::Match(GenerationModelInterface::TokenIterator** result) {
  if (token_iterator_ == nullptr || token_iterator_->Done()) return false;
  *result = token_iterator_.get();
  match_depth_ = static_cast<int32_t>(accumulated_scores_.size());
  return true;
}

// Tries to extend the walk backwards by one edge. The marks and scores are pushed only after every
// check has passed, so a refused edge leaves nothing for Pop to undo.
bool StateArbiter::Push(const TokenEdge& edge) {
  const int s = edge.start_vertex;
  const int e = edge.end_vertex;
  if (s < separator_floor_) return false;
  // Tokens never cross a hard separator, so once a token starting at one is
  // met, every path of this walk passes through it.
  if (s > separator_floor_ && separators_->separator_at(s) >= WORD_SEPARATOR) {
    // The floor only rises until Reset, and Pop does not lower it. With a separator at 3, an edge
    // from 3 to 6 sets the floor to 3, and an edge starting at 2 is refused from then on.
    separator_floor_ = s;
  }
  const bool expanded = DictStateIsExpandedGuess(edge);
  // With a limit of 1 a second expanded guess is refused, while unexpanded or confident tokens may
  // still follow; a limit of 0 refuses every guess.
  if (expanded && expanded_tokens_ >= max_expanded_tokens_) return false;

  float accumulated = 0;
  // A width of 0 turns the beam off, and then no scores are stored at all.
  if (beam_width_ != 0) {
    // New slots start at kMinScore, so nothing is cut at a vertex until a matched path has given
    // it a score.
    if (best_scores_.size() < static_cast<size_t>(e) + 1) best_scores_.resize(e + 1, kMinScore);
    accumulated = (accumulated_scores_.empty() ? 0 : accumulated_scores_.back()) + edge.score;
    // Compares the score from s to the end of the walk with the best that a matched path had
    // there. With a width of 5 and a best of -3, a sum of -9 is cut because -4 is below -3, while
    // -8 just stays.
    if (accumulated + beam_width_ < best_scores_[s]) return false;
  }
  // A token that is not joinable must be the whole path: nothing may be pushed after it, and it
  // may not be pushed onto a walk that already has an edge.
  const bool joinable = !token_utils::IsNotJoinable(edge.value.token_id());
  if (!joinable_) return false;
  if (!joinable && !expanded_marks_.empty()) return false;
  if (!selections_->IsTokenEdgeCompatible(edge)) return false;
  // The look-up is advanced last. If a check failed after this push, the iterator would be one
  // token ahead of expanded_marks_, and Pop takes one from each.
  if (token_iterator_ == nullptr ||
      !token_iterator_->PushTokenString(token_utils::GetCategory(edge.value.token_id()),
                                        edge.value.string())) {
    return false;
  }

  expanded_marks_.push_back(expanded);
  if (expanded) ++expanded_tokens_;
  if (beam_width_ != 0) {
    accumulated_scores_.push_back(accumulated);
    start_vertices_.push_back(static_cast<int16_t>(s));
  }
  joinable_ = joinable;
  return true;
}

// Does nothing on an empty walk. Otherwise the iterator cannot be null, because Push accepts no
// edge without one.
void StateArbiter::Pop() {
  if (expanded_marks_.empty()) return;
  token_iterator_->Pop();
  if (expanded_marks_.back()) --expanded_tokens_;
  expanded_marks_.pop_back();
  if (beam_width_ != 0 && !accumulated_scores_.empty()) {
    // A popped edge of the last matched path lends its score to its start.
    if (match_depth_ >= static_cast<int32_t>(accumulated_scores_.size())) {
      // After a match at depth 3, popping the third edge gives its sum to its start vertex and
      // lowers the depth to 2. If another edge is then pushed and popped without a match, 2 is
      // below the size of 3 and it lends nothing.
      float& best = best_scores_[start_vertices_.back()];
      best = std::max(best, accumulated_scores_.back());
      --match_depth_;
    }
    accumulated_scores_.pop_back();
    start_vertices_.pop_back();
  }
  // Whatever edge is left on the walk must be joinable, since Push would have accepted nothing on
  // top of one that is not.
  joinable_ = true;
}

// Also clears what Pop leaves behind, the separator floor and the best scores. Both hold for one
// end vertex only and would wrongly cut the walk from another.
void StateArbiter::Reset() {
  if (token_iterator_ != nullptr) token_iterator_->Reset();
  expanded_marks_.clear();
  expanded_tokens_ = 0;
  separator_floor_ = 0;
  accumulated_scores_.clear();
  start_vertices_.clear();
  best_scores_.clear();
  match_depth_ = 0;
  joinable_ = true;
}

// --- CachedPathInfo -----------------------------------------------------

void CachedPathInfo::Clear() { Truncate(0); }

// The five vectors run in parallel, one slot per token, and must be resized together.
void CachedPathInfo::Truncate(size_t n) {
  stubs_.resize(n);
  scores_.resize(n);
  initial_flags_.resize(n);
  corrected_flags_.resize(n);
  in_edge_indices_.resize(n);
}

// Paths list the last token first, so paths that share their ending share a prefix here and only
// the rest is computed. With indices 2, 0, 1 cached, a path of 2, 0, 3 keeps two slots and adds
// one.
void CachedPathInfo::CachePath(const TokenLattice& lattice,
                               const std::vector<lib::lattice::EdgeStub>& path) {
  // Within one walk equal in-edge indices at a position name equal edges.
  size_t same = 0;
  const size_t common = std::min(path.size(), in_edge_indices_.size());
  while (same < common && static_cast<uint32_t>(in_edge_indices_[same]) == path[same].index) {
    ++same;
  }
  Truncate(same);
  for (size_t i = same; i < path.size(); ++i) {
    const TokenEdge& edge = lattice.in_edge_at(path[i].vertex, path[i].index);
    const bool first = i == 0;
    stubs_.push_back(path[i]);
    // Each slot sums up everything from the path's last token to this one: a running score, and
    // flags that stay set once a token sets them. The final slot therefore describes the whole
    // path.
    scores_.push_back((first ? 0 : scores_.back()) + edge.score);
    // Reads the original id, so a token that was expanded from an initial still counts as one.
    initial_flags_.push_back((!first && initial_flags_.back()) ||
                             token_utils::IsInitial(edge.original_value.token_id()));
    corrected_flags_.push_back((!first && corrected_flags_.back()) || edge.corrected);
    in_edge_indices_.push_back(static_cast<int16_t>(path[i].index));
  }
}

// --- DictionaryStateDecoder ---------------------------------------------

class DictionaryStateDecoder::MatcherDelegate : public TokenPathMatcher::Delegate {
 public:
  explicit MatcherDelegate(DictionaryStateDecoder* decoder) : decoder_(decoder) {}

  // In-edge indices name the same edges only among paths with one end vertex, so a cache kept from
  // another vertex could match by accident.
  void OnEnumerateStart() override { cache_.Clear(); }
  bool OnPathMatched(GenerationModelInterface::TokenIterator* entries,
                     const std::vector<lib::lattice::EdgeStub>& path) override {
    decoder_->AddStatesOfPath(entries, path, &cache_);
    return true;
  }

 private:
  CachedPathInfo cache_;
  DictionaryStateDecoder* decoder_;
};

DictionaryStateDecoder::DictionaryStateDecoder(
    const TokenLattice& token_lattice, const GenerationModelInterface* model,
    const SeparatorManager& separators, const TokenSelectionManager& selections,
    lib::lattice::LatticeBestPathFromStartRecorder* from_start,
    lib::lattice::LatticeBestPathToEndRecorder* to_end,
    lib::lattice::LatticeBestPathToEndRecorder* /*second_to_end*/, int32_t max_expanded_tokens,
    int32_t /*unused_count*/, float initial_token_score, float transition_score, float beam_width,
    bool start_at_separators_only, lib::lattice::ObjectSequenceBuckets<int16_t>* token_paths,
    StateLattice* state_lattice)
    : token_lattice_(token_lattice),
      model_(model),
      separators_(separators),
      selections_(selections),
      from_start_(from_start),
      to_end_(to_end),
      state_lattice_(state_lattice),
      token_paths_(token_paths),
      max_expanded_tokens_(max_expanded_tokens),
      initial_token_score_(initial_token_score),
      transition_score_(transition_score),
      beam_width_(beam_width),
      start_at_separators_only_(start_at_separators_only),
      delegate_(std::make_unique<MatcherDelegate>(this)) {
  // Runs in the body because the matcher is given the pointer of delegate_, which must exist by
  // then.
  RebuildMatcher();
}

DictionaryStateDecoder::~DictionaryStateDecoder() = default;

// The matcher holds a plain pointer to the arbiter and so goes first. Without a model both stay
// null, and decoding a vertex adds no states.
void DictionaryStateDecoder::RebuildMatcher() {
  matcher_.reset();
  arbiter_.reset();
  if (model_ == nullptr) return;
  arbiter_ = std::make_unique<StateArbiter>(model_, &separators_, &selections_,
                                            max_expanded_tokens_, beam_width_);
  matcher_ = std::make_unique<TokenPathMatcher>(&token_lattice_, delegate_.get(), arbiter_.get());
}

// The arbiter's iterator belongs to the old model, so replacing model_ alone would leave look-ups
// running on it. Entry ids are resolved in the current model, so states made earlier have to be
// decoded again.
void DictionaryStateDecoder::SetGenerationModel(const GenerationModelInterface* model) {
  model_ = model;
  RebuildMatcher();
}

// A state stores only its entry id, and the word is fetched from the model on demand; without a
// model the answer is false.
bool DictionaryStateDecoder::GetWord(const DecodingState* state, std::string* word) const {
  return model_ != nullptr && model_->GetWord(state->entry_id, word);
}

bool DictionaryStateDecoder::GetWordFingerprint(const DecodingState* state,
                                                uint16_t* fingerprint) const {
  return model_ != nullptr && model_->GetWordFingerprint(state->entry_id, fingerprint);
}

int DictionaryStateDecoder::GetPrimaryDataSource(const DecodingState* state) const {
  return model_ == nullptr ? -1 : model_->GetPrimarySourceIndex(state->entry_id);
}

proto::CandidateStatus_Type DictionaryStateDecoder::GetCandidateType(
    const DecodingState* /*state*/) const {
  return proto::CandidateStatus::STATE;
}

void DictionaryStateDecoder::DecodeVertexPreViterbi(int vertex) {
  ResetFrom(vertex);
  if (matcher_ != nullptr) matcher_->Enumerate(vertex);
}

void DictionaryStateDecoder::DecodeFromPostViterbi(int /*vertex*/, int* changed_from) {
  // All states are added before the search, so the highest vertex index is reported, which marks
  // no vertex as changed. The caller may pass null.
  if (changed_from != nullptr) *changed_from = kDictStateNothingChanged;
}

void DictionaryStateDecoder::AddStatesOfPath(GenerationModelInterface::TokenIterator* entries,
                                             const std::vector<lib::lattice::EdgeStub>& path,
                                             CachedPathInfo* cache) {
  // The path runs from its last token to its first, so the back gives the word's start vertex and
  // the front its end.
  const lib::lattice::EdgeStub& first_token = path.back();
  const int s = token_lattice_.in_edge_at(first_token.vertex, first_token.index).start_vertex;
  const int t = path.front().vertex;
  // A state whose start cannot be reached from vertex 0 could not be part of a full path. The size
  // test comes first to keep the reachability look-up within range.
  if (s != 0 && (s < 0 || static_cast<size_t>(s) > state_lattice_->vertex_size() ||
                 !state_lattice_->bitmaps().IsReachable(0, static_cast<int16_t>(s)))) {
    return;
  }
  if (start_at_separators_only_ && separators_.separator_at(s) < WORD_SEPARATOR) return;
  if (entries->Done()) return;

  cache->CachePath(token_lattice_, path);
  const size_t last = cache->size() - 1;
  const bool corrected = cache->has_corrected_token(last);
  // The initial-token score is added once, however many initials the path has. Tokens of -1.5 and
  // -2 with an initial score of -3 give -6.5 for one initial or for two.
  const float token_score =
      cache->score(last) + (cache->has_initial_token(last) ? initial_token_score_ : 0);
  // Can be read once before the loop, since the edges added below end after s and cannot change
  // the best score there.
  const float best_from_start = from_start_ == nullptr ? 0 : from_start_->GetBestScoreFromStart(s);

  // The path is stored once, before its first state; a path the reference
  // cannot name (more than 255 edges) makes no state at all.
  std::optional<uint32_t> path_reference;
  for (; !entries->Done(); entries->Next()) {
    GenerationModelInterface::EntryData entry;
    if (!entries->GetEntryData(&entry)) continue;
    // A corrected path must not bring up a word with this property; the same word stays available
    // to paths without a correction.
    if (corrected && (entry.property_bits & kDictStateOffensiveProperty)) continue;
    if (!path_reference) {
      const std::vector<int16_t>& in_edges = cache->in_edge_indices();
      path_reference = lib::lattice::SavePath(token_paths_, t, in_edges.begin(), in_edges.end());
      // The limit depends on the path and not on the entry, so the remaining entries would fail in
      // the same way.
      if (!path_reference) return;
    }
    DecodingState state;
    state.entry_id = entry.entry_id;
    state.decoder = this;
    state.flags = DictStateFlags(entry, corrected);
    state.payload_id = entry.payload_id;
    state.payload_sub_id = entry.payload_sub_id;
    state.path_reference = *path_reference;
    state.start_vertex = static_cast<int16_t>(s);
    state.end_vertex = static_cast<int16_t>(t);
    state.channel_score = token_score + entry.key_score;
    state.word_score = entry.word_score;
    // With a token score of -3.5, a key score of -0.5, a word score of -2 and a transition score
    // of -1 the edge scores -7. If the best way to the start scores -10, the path score is -17.
    const float edge_score = state.channel_score + state.word_score + transition_score_;
    state.path_score = best_from_start + edge_score;
    state.score_offset = 0;
    state.data_source_mask = entry.source_mask;
    state_lattice_->AddEdge(state);
    // The recorders get the score of this edge alone, -7 in that example. Passing path_score would
    // count the way up to the start vertex twice.
    const lib::lattice::ScoredEdge scored(state.start_vertex, state.end_vertex, edge_score);
    if (from_start_ != nullptr) from_start_->AddEdge(scored);
    if (to_end_ != nullptr) to_end_->AddEdge(scored);
  }
}

// --- T13nDictionaryStateDecoder -----------------------------------------

bool T13nDictionaryStateDecoder::GetWord(const DecodingState* state, std::string* word) const {
  if (!DictionaryStateDecoder::GetWord(state, word)) return false;
  // With a null word the caller learns only whether there is one, and there is no text to edit.
  if (word == nullptr) return true;
  // Removes the mark from the text handed out only; the dictionary entry and the state keep it.
  absl::StrReplaceAll({{kSchwaDeletionMark, ""}}, word);
  return true;
}

}  // namespace i18n_input::engine::hmm
