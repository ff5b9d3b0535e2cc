/*
 * Builds at most one confident state for each decoded end vertex and puts it in the state lattice.
 * DecodeVertex first walks the vertex's token edges, extending a best token path kept in tables
 * indexed by vertex and feeding the edges to the breadth-first dictionary iterator. The state then
 * comes from the best dictionary entry that starts at the separator floor, or else from the token
 * path. Vertices must be decoded in rising order, because a table row is built from the rows of
 * its edges' start vertices. GetWord later spells a state from its saved path.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/confident_state_decoder.h"

#include <algorithm>
#include <optional>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/bfs_token_path.h"
#include "i18n/input/engine/hmm/internal/edges/token.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {

namespace {

// State ids: a running number above 14 bits of data source.
constexpr int kConfidentSourceBits = 14;
// All 14 low bits set, 16383, stands for no source; GetPrimaryDataSource turns it into -1.
constexpr uint64_t kConfidentNoSource = (uint64_t{1} << kConfidentSourceBits) - 1;
constexpr uint64_t kConfidentCounterModulus = (uint64_t{1} << 50) - 1;
// Marks every state of this decoder, and entries kept out of its words.
constexpr uint32_t kConfidentStateSourceMask = 0x02000000;
constexpr uint32_t kConfidentSkippedEntryMask = 0x10;

// A path reference holds at most this many edges.
constexpr size_t kConfidentMaxPathEdges = 255;

// Property bits of a dictionary entry: bit 0 marks a word that only wins
// when nothing else does, bit 2 keeps the state out of the Viterbi search;
// bits 1 and 2 are copied to the state's flags.
constexpr uint32_t kConfidentEntryProperty0 = 1;
constexpr uint32_t kConfidentEntryProperty1 = 2;
constexpr uint32_t kConfidentEntryProperty2 = 4;

}  // namespace

ConfidentStateDecoder::ConfidentStateDecoder(
    const TokenLattice& token_lattice, const GenerationModelInterface* model,
    const SeparatorManager& separators, const TokenSelectionManager& selections,
    const TokenBuilder* token_builder, lib::lattice::LatticeBestPathFromStartRecorder* from_start,
    lib::lattice::LatticeBestPathToEndRecorder* to_end,
    lib::lattice::LatticeBestPathToEndRecorder* /*second_to_end*/, int32_t /*unused_count_a*/,
    int32_t /*unused_count_b*/, float /*unused_a*/, float /*unused_b*/, float /*unused_c*/,
    bool /*unused_flag*/, lib::lattice::ObjectSequenceBuckets<int16_t>* token_paths,
    StateLattice* state_lattice, const proto::SubStateDecoderSetting& setting)
    : token_lattice_(token_lattice),
      separators_(separators),
      selections_(selections),
      token_builder_(token_builder),
      from_start_(from_start),
      to_end_(to_end),
      state_lattice_(state_lattice),
      token_paths_(token_paths),
      setting_(setting),
      languages_(setting.token_languages().begin(), setting.token_languages().end()),
      iterator_kind_(setting.generation_model_iterator_type()) {
  // Row 0 is where token paths begin, with zero scores and no in-edge. It has to exist before the
  // first vertex is enumerated.
  ResizeTables(1);
  if (model != nullptr) SetGenerationModel(model);
}

// Replaces both iterators, which drops what the old ones had collected. A null model leaves the
// decoder without a dictionary, so token paths can then be built only in the any-edge mode.
void ConfidentStateDecoder::SetGenerationModel(const GenerationModelInterface* model) {
  model_ = model;
  word_iterator_.reset(model == nullptr ? nullptr
                                        : model->GetTokenIterator(DictionaryInterface::kExactMatch));
  // Makes DecodeVertex refuse vertices above 1 until decoding restarts, since the new
  // breadth-first iterator has seen none of the earlier edges.
  model_reset_ = true;
  // An iterator of the previous model must not outlive it, also when the
  // kind names no iterator.
  bfs_iterator_.reset();
  if (model == nullptr) return;
  bfs_iterator_.reset(
      NewBFSIterator(*model, iterator_kind_, GenerationModelInterface::BFSIteratorOptions()));
  if (bfs_iterator_ == nullptr) LOG(ERROR) << "Unknown iterator type : " << iterator_kind_;
}

// Reads the low 14 bits that NextStateId packed into the id: (5 << 14) + 3 gives 3.
int ConfidentStateDecoder::GetPrimaryDataSource(const DecodingState* state) const {
  const uint64_t source = state->entry_id & kConfidentNoSource;
  return source == kConfidentNoSource ? -1 : static_cast<int>(source);
}

void ConfidentStateDecoder::DecodeFromPostViterbi(int /*vertex*/, int* changed_from) {
  if (changed_from != nullptr) *changed_from = lib::lattice::kMaxVertexIndex;
}

// Cuts or grows the four tables together so that their sizes agree. New rows read as unreached,
// but surviving rows keep their values, so a vertex that is to be rebuilt must first be cut away.
void ConfidentStateDecoder::ResizeTables(size_t size) {
  best_in_edges_.resize(size, -1);
  path_token_scores_.resize(size, 0);
  path_ranking_scores_.resize(size, 0);
  initial_counts_.resize(size, kMaxInitialCount);
}

// Drops what was decoded at the vertex and after it: with vertex 4, rows 0 to 3 remain. The clamp
// to 1 protects the start row.
void ConfidentStateDecoder::ResetDecodedResult(int vertex) {
  vertex = std::max(vertex, 1);
  if (setting_.skip_edges_before_recorded_position()) {
    while (!break_points_.empty() && break_points_.back() >= vertex) break_points_.pop_back();
    // ResetFrom reads back() without a check, so the list must not stay empty.
    if (break_points_.empty()) break_points_.push_back(0);
  }
  ResizeTables(static_cast<size_t>(vertex));
  if (bfs_iterator_ != nullptr) bfs_iterator_->ResetFrom(vertex);
}

// With break points in use, the vertices between the last remaining one and the reset vertex are
// decoded again. For break points 0, 2, 5 and vertex 4, the 5 is dropped, the iterator is reset
// from 3, and vertex 3 is redone.
void ConfidentStateDecoder::ResetFrom(int vertex) {
  ResetDecodedResult(vertex);
  if (!setting_.skip_edges_before_recorded_position()) return;
  const int from = break_points_.back() + 1;
  if (bfs_iterator_ != nullptr) bfs_iterator_->ResetFrom(from);
  for (int i = from; i < vertex; ++i) DecodeVertex(i, /*redo=*/true);
}

// Cuts the old rows before anything else, so even a refused call leaves the vertex undecoded.
// Decoding vertex 1 or lower lifts the block set by a model change.
void ConfidentStateDecoder::DecodeVertex(int vertex, bool redo) {
  ResetDecodedResult(vertex);
  if (vertex > 1 && model_reset_) {
    LOG(WARNING) << "Must decode from start vertex if generation model is " << "reset, " << vertex;
    return;
  }
  model_reset_ = false;
  if (vertex <= 0) return;
  // Must come first: the update below reads the table row and the iterator entries that this
  // fills.
  Enumerate(vertex, redo);
  UpdateBestConfidentStates(vertex, redo);
}

// Looks up a single token's string in the token's own category and takes the first entry's word,
// whatever its score. The iterator is shared with GetWord, so each call loses its earlier
// position.
bool ConfidentStateDecoder::LookUpTokenWord(const TokenEdge& edge, std::string* word) const {
  if (word_iterator_ == nullptr) return false;
  word_iterator_->Reset();
  if (!word_iterator_->PushTokenString(token_utils::GetCategory(edge.value.token_id()),
                                       edge.value.string()) ||
      word_iterator_->Done()) {
    return false;
  }
  return word_iterator_->GetWord(word);
}

// One pass over the in-edges does two jobs: it picks the best token path into the vertex and feeds
// the dictionary search. A vertex the token lattice lacks gets no row, which
// UpdateBestStateFromTokenPath checks for.
void ConfidentStateDecoder::Enumerate(int vertex, bool redo) {
  if (static_cast<size_t>(vertex) >= token_lattice_.vertex_size()) return;
  ResizeTables(static_cast<size_t>(vertex) + 1);
  best_in_edges_[vertex] = -1;
  const int floor = HardSeparatorFloor(separators_, vertex);
  const size_t count = token_lattice_.in_edge_size(vertex);
  // One confident edge shuts out the unconfident edges at this vertex; without one, they take
  // part.
  bool any_confident = false;
  for (size_t l = 0; l < count && !any_confident; ++l) {
    any_confident = token_lattice_.in_edge_at(vertex, l).confident;
  }
  const bool by_word = setting_.update_confident_path_by_word();
  const bool by_any_edge = setting_.update_confident_path_by_any_edge();
  for (size_t l = 0; l < count; ++l) {
    const TokenEdge& t = token_lattice_.in_edge_at(vertex, l);
    const uint64_t id = t.value.token_id();
    const int s = t.start_vertex;
    if (any_confident && !t.confident) continue;
    if (token_utils::IsNotJoinable(id) || token_utils::IsUnknown(id)) continue;
    if (!languages_.empty() && languages_.count(t.value.language()) == 0) continue;
    // An edge from before the floor would step over it: with floor 3, an edge from 2 to 5 is
    // skipped.
    if (!selections_.IsTokenEdgeCompatible(t) || s < floor) continue;
    // During a redo the last break point acts as a second floor; a first decode is not limited by
    // it.
    if (setting_.skip_edges_before_recorded_position() && redo &&
        (break_points_.empty() || s < break_points_.back())) {
      continue;
    }
    std::string unused_word;
    // The start must be vertex 0 or have an in-edge of its own, so that the walk back in
    // UpdateBestStateFromTokenPath does not run into a gap.
    if (by_word && (by_any_edge || LookUpTokenWord(t, &unused_word)) &&
        (s == 0 || best_in_edges_[s] >= 0)) {
      const float ranking = path_ranking_scores_[s] + t.ranking_score;
      const int32_t initials =
          initial_counts_[s] + (token_utils::IsInitial(t.original_value.token_id()) ? 1 : 0);
      // Fewer initial tokens first: an initial is a guess at a whole word.
      const bool better = best_in_edges_[vertex] < 0 || initials < initial_counts_[vertex] ||
                          (initials == initial_counts_[vertex] &&
                           ranking > path_ranking_scores_[vertex]);
      // A path with one more initial loses even if it ranks -2 against -8. A full tie keeps the
      // earlier edge.
      if (better) {
        best_in_edges_[vertex] = static_cast<int32_t>(l);
        // The ranking score chooses the edge, but the plain score is summed separately because it
        // becomes the state's channel score.
        path_token_scores_[vertex] = path_token_scores_[s] + t.score;
        path_ranking_scores_[vertex] = ranking;
        initial_counts_[vertex] = initials;
      }
    }
    // Without this setting only the first edge to pass the filters counts, and the breadth-first
    // iterator receives no input.
    if (!setting_.enumerate_all_token_edges()) break;
    if (bfs_iterator_ == nullptr) continue;
    BFSIteratorInput input;
    input.from = static_cast<uint32_t>(s);
    input.to = vertex;
    input.weight = t.score;
    input.text = t.value.string();
    input.input_units = 0;
    input.edge_id = static_cast<int32_t>(l);
    // Words may begin only at the floor, matching the start that UpdateBestStateFromDict demands
    // of an entry.
    input.can_start = s == floor;
    input.can_continue = !token_utils::IsNotJoinable(id);
    input.extensible = input.can_continue;
    input.property_bits = 0;
    bfs_iterator_->Add(iterator_kind_ == proto::SubStateDecoderSetting::WORD_ITERATOR
                           ? kAnyCategory
                           : token_utils::GetCategory(id),
                       input);
  }
}

// The number runs from 1 to 2^50 - 1 and then begins again at 1, so it fits above the source bits
// and is never 0. Counter 4 with source 3 gives (5 << 14) + 3 = 81923. A source of -1 is masked to
// the no-source value.
uint64_t ConfidentStateDecoder::NextStateId(uint32_t source_bits) {
  const uint64_t number = state_counter_ % kConfidentCounterModulus + 1;
  ++state_counter_;
  return (number << kConfidentSourceBits) + (source_bits & kConfidentNoSource);
}

// Expects in_edges with the last token first but starts with the first token first. The break
// points move only once the path is stored, so a failed save leaves the old ones in force.
std::optional<uint32_t> ConfidentStateDecoder::SaveTokenPath(const std::vector<int16_t>& in_edges,
                                                             std::deque<int32_t> starts,
                                                             int vertex) {
  const std::optional<uint32_t> path =
      lib::lattice::SavePath(token_paths_, vertex, in_edges.begin(), in_edges.end());
  if (path && setting_.skip_edges_before_recorded_position()) break_points_ = std::move(starts);
  return path;
}

// Needs a breadth-first iterator, which the caller has checked. After a failure info may be partly
// filled and must not be used.
bool ConfidentStateDecoder::UpdateTokenPathInfo(uint64_t path_id, TokenPathInfo* info) const {
  *info = TokenPathInfo();
  if (!ReadBFSTokenPath(*bfs_iterator_, token_lattice_, path_id, &info->path, &info->start,
                        &info->weight)) {
    return false;
  }
  for (const lib::lattice::EdgeStub& stub : info->path) {
    const TokenEdge& t = token_lattice_.in_edge_at(stub.vertex, stub.index);
    // One token that is not a character token marks the whole path, which later keeps the state
    // out of the Viterbi search.
    info->lacks_character_bit |= !token_utils::IsCharacterToken(t.value.token_id());
  }
  return true;
}

// Chooses one entry among those ending at the vertex and fills the state from it. Each false
// return comes before the first write to state, so the caller can go on to the token path.
bool ConfidentStateDecoder::UpdateBestStateFromDict(int vertex, DecodingState* state) {
  if (!setting_.enumerate_all_token_edges() || bfs_iterator_ == nullptr) return false;
  bfs_iterator_->PrepareEntries(vertex);
  if (bfs_iterator_->Done()) return false;
  const int floor = std::max(HardSeparatorFloor(separators_, vertex), 0);

  std::optional<GenerationModelInterface::EntryData> kept;
  TokenPathInfo kept_info;
  float kept_score = 0;
  bool have_path = false;
  bool path_usable = false;
  uint64_t path_id = 0;
  TokenPathInfo info;
  for (; !bfs_iterator_->Done(); bfs_iterator_->Next()) {
    GenerationModelInterface::EntryData entry;
    if (!bfs_iterator_->GetEntryData(&entry)) {
      LOG(ERROR) << "Can't get the entry data.";
      continue;
    }
    if (entry.source_mask & kConfidentSkippedEntryMask) continue;
    // Consecutive entries with the same path id share one reading of the path. Only the previous
    // id is remembered, so an id that comes back later is read again.
    if (!have_path || entry.path_id != path_id) {
      have_path = true;
      path_id = entry.path_id;
      path_usable = UpdateTokenPathInfo(path_id, &info);
      if (!path_usable) {
        LOG(ERROR) << "Update token path info fail.";
        continue;
      }
    }
    // Every entry of a path that failed is skipped, not only the first.
    if (!path_usable || info.start != floor) continue;
    const float score = entry.key_score + info.weight + entry.word_score;
    const bool blocked = entry.property_bits & kConfidentEntryProperty0;
    bool better = !kept.has_value();
    if (!better) {
      const bool kept_blocked = kept->property_bits & kConfidentEntryProperty0;
      // An unblocked entry at -9 replaces a blocked one at -2. Between two of the same kind the
      // higher score wins, and a tie keeps the first.
      better = blocked == kept_blocked ? score > kept_score : kept_blocked;
    }
    if (better) {
      kept = entry;
      kept_info = info;
      kept_score = score;
    }
  }
  if (!kept) return false;

  std::vector<int16_t> in_edges;
  std::deque<int32_t> starts;
  // The path comes last token first. The edge indexes keep that order, while the starts are
  // reversed so that the last break point is the one nearest the vertex.
  for (const lib::lattice::EdgeStub& stub : kept_info.path) {
    in_edges.push_back(static_cast<int16_t>(stub.index));
    starts.push_front(token_lattice_.in_edge_at(stub.vertex, stub.index).start_vertex);
  }
  const std::optional<uint32_t> path = SaveTokenPath(in_edges, std::move(starts), vertex);
  if (!path) return false;

  const GenerationModelInterface::EntryData& entry = *kept;
  // The model is not null here, because a breadth-first iterator exists only while a model is set.
  state->entry_id =
      NextStateId(static_cast<uint32_t>(model_->GetPrimarySourceIndex(entry.entry_id)));
  state->decoder = this;
  state->payload_id = entry.payload_id;
  state->payload_sub_id = entry.payload_sub_id;
  state->path_reference = *path;
  state->start_vertex = static_cast<int16_t>(floor);
  state->end_vertex = static_cast<int16_t>(vertex);
  // Leaves the key score plus the path weight: for -1, -2 and a word score of -4, the path score
  // is -7 and the channel score -3.
  state->channel_score = kept_score - entry.word_score;
  state->word_score = entry.word_score;
  state->path_score = kept_score;
  state->score_offset = 0;
  state->data_source_mask = entry.source_mask | kConfidentStateSourceMask;
  uint16_t flags = kStateConfident;
  if (entry.single_source) flags |= kStateSingleDataSource;
  if (entry.user_score != GenerationModelInterface::EntryData::kInvalidScore) {
    flags |= kStateUserScorePresent;
  }
  // Either the entry's property bit or a single token that is not a character token is enough to
  // withhold this flag.
  if (!(entry.property_bits & kConfidentEntryProperty2) && !kept_info.lacks_character_bit) {
    flags |= kStateInViterbi;
  }
  if (entry.key_exact_match) flags |= kStateExactKey;
  if (entry.full_word) flags |= kStateFullWord;
  if (entry.property_bits & kConfidentEntryProperty2) flags |= kStateEntryProperty2;
  if (entry.property_bits & kConfidentEntryProperty1) flags |= kStateEntryProperty1;
  state->flags = flags;
  return true;
}

// Follows the best in-edges back from the vertex to the floor. With edges 0 to 2 and 2 to 5,
// vertex 5 and floor 0, in_edges holds the edge into 5 and then the one into 2, while starts holds
// 0, 2.
bool ConfidentStateDecoder::UpdateBestStateFromTokenPath(int vertex, DecodingState* state) {
  const int floor = std::max(HardSeparatorFloor(separators_, vertex), 0);
  std::vector<int16_t> in_edges;  // last token first
  std::deque<int32_t> starts;     // first token first
  bool lacks_character_bit = false;
  for (int u = vertex; u > floor;) {
    // A path the reference cannot name would make the state read other
    // edges: it gets no state.
    if (static_cast<size_t>(u) >= best_in_edges_.size() || best_in_edges_[u] < 0 ||
        in_edges.size() >= kConfidentMaxPathEdges) {
      return false;
    }
    const TokenEdge& edge = token_lattice_.in_edge_at(u, best_in_edges_[u]);
    in_edges.push_back(static_cast<int16_t>(best_in_edges_[u]));
    starts.push_front(edge.start_vertex);
    lacks_character_bit |= !token_utils::IsCharacterToken(edge.value.token_id());
    u = edge.start_vertex;
  }
  // Happens when the vertex is not beyond the floor, which leaves nothing to cover.
  if (in_edges.empty()) return false;
  const std::optional<uint32_t> path = SaveTokenPath(in_edges, std::move(starts), vertex);
  if (!path) return false;

  // No dictionary entry stands behind this state, so its id carries the no-source value and its
  // word score is a fixed constant.
  state->entry_id = NextStateId(static_cast<uint32_t>(kConfidentNoSource));
  state->decoder = this;
  state->payload_id = 0;
  state->payload_sub_id = 0;
  state->path_reference = *path;
  state->start_vertex = static_cast<int16_t>(floor);
  state->end_vertex = static_cast<int16_t>(vertex);
  state->channel_score = path_token_scores_[vertex];
  state->word_score = kTokenPathWordScore;
  state->path_score = state->channel_score + kTokenPathWordScore;
  state->score_offset = 0;
  state->data_source_mask = kConfidentStateSourceMask;
  state->flags = kTokenPathFlags;
  // With field_16 set, the preset flags stay whole even when a token is not a character token.
  if (lacks_character_bit && !setting_.field_16()) state->flags &= ~kStateInViterbi;
  return true;
}

// A dictionary entry takes precedence, and the token path is tried only when there is none. A
// first decode adds the state as a new edge, while a redo overwrites the earlier one in place, so
// repeating a vertex does not pile up confident states.
void ConfidentStateDecoder::UpdateBestConfidentStates(int vertex, bool redo) {
  DecodingState state;
  const bool made = UpdateBestStateFromDict(vertex, &state) ||
                    (setting_.update_confident_path_by_word() &&
                     UpdateBestStateFromTokenPath(vertex, &state));
  if (!made) return;
  if (!redo) {
    state_lattice_->AddEdge(state);
    // Dictionary and token path states enter the recorders with the same constant score. A redo
    // leaves the recorders alone.
    const lib::lattice::ScoredEdge scored(state.start_vertex, state.end_vertex,
                                          kTokenPathWordScore);
    if (from_start_ != nullptr) from_start_->AddEdge(scored);
    if (to_end_ != nullptr) to_end_->AddEdge(scored);
    return;
  }
  if (static_cast<size_t>(vertex) >= state_lattice_->vertex_size()) return;
  // The lattice may hold states of other decoders, so each state's own decoder is asked for its
  // type. The first confident one is replaced; if there is none, the new state is dropped.
  for (size_t i = 0; i < state_lattice_->in_edge_size(vertex); ++i) {
    DecodingState* kept = state_lattice_->mutable_in_edge_at(vertex, i);
    if (kept->decoder != nullptr &&
        kept->decoder->GetCandidateType(kept) == proto::CandidateStatus::CONFIDENT_TOKEN_PATH) {
      *kept = state;
      return;
    }
  }
}

// Tries the whole path as one dictionary word, then spells it token by token. The output is
// written only on success. The token lattice and saved paths must still hold what the state was
// built from.
bool ConfidentStateDecoder::GetWord(const DecodingState* state, std::string* word) const {
  std::vector<const TokenEdge*> edges;  // input order
  for (auto it = lib::lattice::PathIteratorFor(state->end_vertex, state->path_reference,
                                               *token_paths_, token_lattice_);
       !it.Done(); it.Next()) {
    edges.insert(edges.begin(), &it.edge());
  }
  std::string out;
  // The whole path as one dictionary word: the best-scored entry.
  if (setting_.enumerate_all_token_edges() && word_iterator_ != nullptr && !edges.empty()) {
    const int category = token_utils::GetCategory(edges.front()->value.token_id());
    std::string text;
    bool same_category = true;
    for (const TokenEdge* e : edges) {
      // A look-up takes a single category, so a path of mixed categories goes straight to the
      // spelling by tokens.
      same_category &= token_utils::GetCategory(e->value.token_id()) == category;
      text += e->value.string();
    }
    if (same_category && !text.empty()) {
      word_iterator_->Reset();
      if (word_iterator_->PushTokenString(category, text)) {
        float best = 0;
        bool found = false;
        for (; !word_iterator_->Done(); word_iterator_->Next()) {
          GenerationModelInterface::EntryData entry;
          std::string candidate;
          // The word is fetched last, only for an entry that would win. If that fails, best is
          // unchanged and a lower-scored entry can still be chosen.
          if (!word_iterator_->GetEntryData(&entry) ||
              (entry.source_mask & kConfidentSkippedEntryMask) ||
              (found && entry.word_score <= best) || !word_iterator_->GetWord(&candidate)) {
            continue;
          }
          best = entry.word_score;
          found = true;
          out = std::move(candidate);
        }
        if (found) {
          *word = std::move(out);
          return true;
        }
      }
    }
  }
  out.clear();
  if (setting_.update_confident_path_by_any_edge()) {
    if (token_dictionary_ == nullptr || token_builder_ == nullptr) return false;
    for (const TokenEdge* e : edges) {
      Token token;
      token_builder_->GetTokenFromTokenEdge(*e, &token);
      out += token.GetString(/*confident=*/true);
    }
  } else {
    // One token without a dictionary word fails the whole call, so no partial word is handed out.
    for (const TokenEdge* e : edges) {
      std::string piece;
      if (!LookUpTokenWord(*e, &piece)) return false;
      out += piece;
    }
  }
  *word = std::move(out);
  return true;
}

}  // namespace i18n_input::engine::hmm
