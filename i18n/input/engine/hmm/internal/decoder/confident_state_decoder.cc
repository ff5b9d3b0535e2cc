/*
 * Keeps the best path of usable token edges ending at each input vertex and turns it into a
 * decoding state. Enumerate fills one row of the path tables per vertex from the rows of earlier
 * vertices, so vertices are decoded in rising order; UpdateBestConfidentStates then walks the
 * chosen edges back, saves the path and adds or replaces a state. The state holds only a path
 * reference, which GetWord follows when the text is asked for. The break points, start vertices of
 * the last path saved, let ResetFrom redo just the tail.
 */
#include "i18n/input/engine/hmm/internal/decoder/confident_state_decoder.h"

#include <algorithm>
#include <optional>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/decoder/token.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {

namespace {

// State ids: a running number above 14 bits of data source.
constexpr int kConfidentSourceBits = 14;
constexpr uint64_t kConfidentNoSource = (uint64_t{1} << kConfidentSourceBits) - 1;
// One less than the 2^50 values left above the source bits, because NextStateId adds 1 to the
// remainder: numbers run from 1 to 2^50 - 1, and the shifted result still fits 64 bits.
constexpr uint64_t kConfidentCounterModulus = (uint64_t{1} << 50) - 1;
// Marks every state of this decoder, and entries kept out of its words.
constexpr uint32_t kConfidentStateSourceMask = 0x02000000;
constexpr uint32_t kConfidentSkippedEntryMask = 0x10;

// A path reference holds at most this many edges.
constexpr size_t kConfidentMaxPathEdges = 255;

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
      languages_(setting.token_languages().begin(), setting.token_languages().end()) {
  ResizeTables(1);
  if (model != nullptr) SetGenerationModel(model);
}

void ConfidentStateDecoder::SetGenerationModel(const GenerationModelInterface* model) {
  model_ = model;
  word_iterator_.reset(model == nullptr ? nullptr
                                        : model->GetTokenIterator(DictionaryInterface::kExactMatch));
  // The rows kept so far were chosen with the former model's words, so DecodeVertex refuses
  // vertices above 1 until decoding has started over.
  model_reset_ = true;
}

// Reads back the low 14 bits written by NextStateId. States made here carry the all-ones value,
// 16383, and so give -1.
int ConfidentStateDecoder::GetPrimaryDataSource(const DecodingState* state) const {
  const uint64_t source = state->entry_id & kConfidentNoSource;
  return source == kConfidentNoSource ? -1 : static_cast<int>(source);
}

void ConfidentStateDecoder::DecodeFromPostViterbi(int /*vertex*/, int* changed_from) {
  if (changed_from != nullptr) *changed_from = lib::lattice::kMaxVertexIndex;
}

// Shrinking drops the rows of later vertices; growing keeps the existing rows and marks new ones
// as having no path (-1). The four tables must keep one length, since the same vertex index reads
// them all.
void ConfidentStateDecoder::ResizeTables(size_t size) {
  best_in_edges_.resize(size, -1);
  path_token_scores_.resize(size, 0);
  path_ranking_scores_.resize(size, 0);
  initial_counts_.resize(size, kMaxInitialCount);
}

// Keeps the rows of vertices below the given one, and row 0 in any case, as paths start from its
// zero scores. With break points {0, 1, 3} and vertex 3, {0, 1} remain.
void ConfidentStateDecoder::ResetDecodedResult(int vertex) {
  vertex = std::max(vertex, 1);
  if (setting_.skip_edges_before_recorded_position()) {
    while (!break_points_.empty() && break_points_.back() >= vertex) break_points_.pop_back();
    if (break_points_.empty()) break_points_.push_back(0);
  }
  ResizeTables(static_cast<size_t>(vertex));
}

void ConfidentStateDecoder::ResetFrom(int vertex) {
  ResetDecodedResult(vertex);
  if (!setting_.skip_edges_before_recorded_position()) return;
  // The first vertex is fixed before the loop, as DecodeVertex may replace break_points_. With a
  // last break point of 0 and vertex 3, vertices 1 and 2 are decoded again.
  for (int i = break_points_.back() + 1; i < vertex; ++i) DecodeVertex(i, /*redo=*/true);
}

void ConfidentStateDecoder::DecodeVertex(int vertex, bool redo) {
  ResetDecodedResult(vertex);
  if (vertex > 1 && model_reset_) {
    LOG(WARNING) << "Must decode from start vertex if generation model is " << "reset, " << vertex;
    return;
  }
  model_reset_ = false;
  if (vertex <= 0) return;
  Enumerate(vertex, redo);
  UpdateBestConfidentStates(vertex, redo);
}

// Takes the first word offered for this single token. The iterator is shared with GetWord, so a
// lookup begins with Reset and ends any iteration still under way.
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

void ConfidentStateDecoder::Enumerate(int vertex, bool redo) {
  // A vertex past the lattice gets no row, which makes UpdateBestStateFromTokenPath return false
  // for it.
  if (static_cast<size_t>(vertex) >= token_lattice_.vertex_size()) return;
  ResizeTables(static_cast<size_t>(vertex) + 1);
  best_in_edges_[vertex] = -1;
  const int floor = HardSeparatorFloor(separators_, vertex);
  const size_t count = token_lattice_.in_edge_size(vertex);
  bool any_confident = false;
  // One confident edge rules out the unconfident edges of this vertex, even if that confident edge
  // fails a later filter.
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
    if (!selections_.IsTokenEdgeCompatible(t) || s < floor) continue;
    // With break points {0, 1}, redoing vertex 2 passes over an edge 0-2 but still takes 1-2.
    if (setting_.skip_edges_before_recorded_position() && redo &&
        (break_points_.empty() || s < break_points_.back())) {
      continue;
    }
    std::string unused_word;
    // A path grows only from vertex 0 or from a vertex that already has a path, so the chain of
    // best edges always leads back to 0.
    if (by_word && (by_any_edge || LookUpTokenWord(t, &unused_word)) &&
        (s == 0 || best_in_edges_[s] >= 0)) {
      const float ranking = path_ranking_scores_[s] + t.ranking_score;
      // The count of vertex 0 is kMaxInitialCount, an offset shared by every path, so comparing
      // the sums still compares the numbers of initials.
      const int32_t initials =
          initial_counts_[s] + (token_utils::IsInitial(t.original_value.token_id()) ? 1 : 0);
      // Fewer initial tokens first: an initial is a guess at a whole word.
      const bool better = best_in_edges_[vertex] < 0 || initials < initial_counts_[vertex] ||
                          (initials == initial_counts_[vertex] &&
                           ranking > path_ranking_scores_[vertex]);
      // On equal initial counts and equal rankings the earlier edge stays.
      if (better) {
        best_in_edges_[vertex] = static_cast<int32_t>(l);
        path_token_scores_[vertex] = path_token_scores_[s] + t.score;
        path_ranking_scores_[vertex] = ranking;
        initial_counts_[vertex] = initials;
      }
    }
    // Without the look-ahead the first edge to pass the filters is the last one tried, even if it
    // had no word and made no path.
    if (!setting_.enumerate_all_token_edges()) break;
  }
}

uint64_t ConfidentStateDecoder::NextStateId(uint32_t source_bits) {
  const uint64_t number = state_counter_ % kConfidentCounterModulus + 1;
  ++state_counter_;
  return (number << kConfidentSourceBits) + (source_bits & kConfidentNoSource);
}

// Follows the best edges from the vertex back to the last hard separator and fills the state from
// them. On false the state and break_points_ are unchanged: there is no path, it has over 255
// edges, or it could not be saved.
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
  if (in_edges.empty()) return false;
  const std::optional<uint32_t> path =
      lib::lattice::SavePath(token_paths_, vertex, in_edges.begin(), in_edges.end());
  if (!path) return false;
  // Edges 0-1 and 1-2 give {0, 1}. This waits until the path is saved, so a vertex that fails
  // keeps the former points.
  if (setting_.skip_edges_before_recorded_position()) break_points_ = std::move(starts);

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
  // One token without the character bit clears the flag for the whole state, unless field_16 is
  // set.
  if (lacks_character_bit && !setting_.field_16()) state->flags &= ~kStateInViterbi;
  return true;
}

void ConfidentStateDecoder::UpdateBestConfidentStates(int vertex, bool redo) {
  DecodingState state;
  if (!setting_.update_confident_path_by_word() || !UpdateBestStateFromTokenPath(vertex, &state)) {
    return;
  }
  if (!redo) {
    state_lattice_->AddEdge(state);
    const lib::lattice::ScoredEdge scored(state.start_vertex, state.end_vertex,
                                          kTokenPathWordScore);
    if (from_start_ != nullptr) from_start_->AddEdge(scored);
    if (to_end_ != nullptr) to_end_->AddEdge(scored);
    return;
  }
  if (static_cast<size_t>(vertex) >= state_lattice_->vertex_size()) return;
  // A redo overwrites the old state whole, id included. Nothing is added to the lattice or the
  // recorders, and if no state of this type is found the new one is dropped.
  for (size_t i = 0; i < state_lattice_->in_edge_size(vertex); ++i) {
    DecodingState* kept = state_lattice_->mutable_in_edge_at(vertex, i);
    if (kept->decoder != nullptr &&
        kept->decoder->GetCandidateType(kept) == proto::CandidateStatus::CONFIDENT_TOKEN_PATH) {
      *kept = state;
      return;
    }
  }
}

// Tries the joined token strings as one dictionary entry, then falls back to one piece per token.
// For ka and mi, an entry for kami gives its own word; without one, the words of ka and mi are
// joined. On false the caller's string is left alone.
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
      // The joined string is looked up under a single category, so a path of mixed categories goes
      // token by token.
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
          // GetWord is tested last, so an entry without a word never raises the best score. Of
          // entries with equal scores the first stays.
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
