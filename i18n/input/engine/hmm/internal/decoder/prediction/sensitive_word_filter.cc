/*
 * Decides whether a word may be predicted after the typed text, by looking up decoded spans and
 * the candidate in a blacklist. Prepare goes over the vertices from left to right, marks the
 * sensitive ones and may block prediction altogether; ShouldPerformPrediction and ShouldFilter
 * then read that state. ShouldFilter adds the candidate as one more edge behind the typed text, so
 * that dictionary words made of both are looked up too. The state is a snapshot, so Prepare has to
 * run again once the input has changed.
 */
#include "i18n/input/engine/hmm/internal/decoder/prediction/sensitive_word_filter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"

namespace i18n_input::engine::hmm {
namespace {

// How many decoded words before a vertex are joined with what ends there.
constexpr int kSensitiveJoinsAtVertex = 4;
// One less than at a vertex, because the candidate's word is the last part of the join: both ways
// at most four words are looked up together.
constexpr int kSensitiveJoinsBeforeCandidate = 3;

// An exact-match word look-up over every dictionary, unbounded.
GenerationModelInterface::BFSIteratorOptions SensitiveWordIteratorOptions() {
  GenerationModelInterface::BFSIteratorOptions options;
  options.lookup_type = DictionaryInterface::kExactMatch;
  return options;
}

BFSIteratorInput SensitiveWordInput(int from, int to, absl::string_view text) {
  BFSIteratorInput input;
  input.from = static_cast<uint32_t>(from);
  input.to = to;
  input.text = text;
  return input;
}

}  // namespace

SensitiveWordFilter::SensitiveWordFilter(const InputLattice* input_lattice,
                                         const ViterbiDecoder* decoder,
                                         const GenerationModelInterface* generation_model,
                                         const SeparatorManager* separator_manager)
    : input_lattice_(input_lattice),
      decoder_(decoder),
      generation_model_(generation_model),
      separator_manager_(separator_manager) {}

SensitiveWordFilter::~SensitiveWordFilter() = default;

// With no iterator and a position of -1, ShouldFilter lets candidates pass until the next Prepare.
// The blacklist itself stays set.
void SensitiveWordFilter::Reset() {
  position_ = -1;
  word_iterator_.reset();
  best_paths_.clear();
  sensitive_vertices_.clear();
  prediction_blocked_ = false;
  input_text_.clear();
  text_offsets_.clear();
}

void SensitiveWordFilter::Prepare() {
  if (blacklist_ == nullptr) return;
  const int vertices = static_cast<int>(input_lattice_->vertex_size());
  PrepareInternal(vertices == 0 ? 0 : vertices - 1);
}

// Entry v of text_offsets_ is the length in bytes of the text up to vertex v: "the" gives 0, 1, 2,
// 3. A vertex without an incoming edge repeats the previous length, which keeps index and vertex
// equal. The first edge alone is read, so alternatives at a vertex do not count.
void SensitiveWordFilter::CacheInputString(int vertex) {
  input_text_.clear();
  text_offsets_.assign(1, 0);
  const int vertices = static_cast<int>(input_lattice_->vertex_size());
  for (int v = 1; v <= vertex; ++v) {
    if (v < vertices && input_lattice_->in_edge_size(v) > 0) {
      input_text_ += input_lattice_->in_edge_at(v, 0).text;
    }
    text_offsets_.push_back(static_cast<int32_t>(input_text_.size()));
  }
}

// For "thecat", 3 and 6 give "cat". A range outside the cached text gives an empty view. The view
// points into input_text_ and ends with the next Prepare or Reset.
absl::string_view SensitiveWordFilter::GetInputString(int start, int end) const {
  const int size = static_cast<int>(text_offsets_.size());
  if (start < 0 || end < start || end >= size) return {};
  return absl::string_view(input_text_)
      .substr(text_offsets_[start], text_offsets_[end] - text_offsets_[start]);
}

// The end of the input counts as well: after "the cat " the result is 6, after "the cat" it is 3,
// and with no separator it is 0.
int SensitiveWordFilter::FindPreviousSegmentBoundary() const {
  if (position_ < 1) return position_;
  for (int k = position_; k >= 1; --k) {
    if (separator_manager_->separator_at(k) >= WORD_SEPARATOR) return k;
  }
  return 0;
}

bool SensitiveWordFilter::IsVertexSensitive(int vertex) const {
  return vertex >= 0 && static_cast<size_t>(vertex) < sensitive_vertices_.size() &&
         sensitive_vertices_[vertex];
}

// Skips paths that end in an auto-completion, as their last word was not fully typed. The result
// points into the given vector, or is null if no path fits.
const SensitiveWordFilter::Path* SensitiveWordFilter::FirstWordPath(
    const std::vector<Path>& paths) {
  for (const Path& path : paths) {
    if (!path.states.empty() && !path.states.back()->IsAutoCompletion()) return &path;
  }
  return nullptr;
}

// Does not check blacklist_; Prepare and ShouldFilter return early without one.
int SensitiveWordFilter::FlagOf(absl::string_view text) const {
  return blacklist_->GetSensitiveFlag(text);
}

void SensitiveWordFilter::PrepareInternal(int vertex) {
  position_ = std::max(vertex, 0);
  CacheInputString(position_);

  word_iterator_.reset(generation_model_ == nullptr
                           ? nullptr
                           : generation_model_->GetBFSWordIterator(SensitiveWordIteratorOptions()));
  const int vertices = static_cast<int>(input_lattice_->vertex_size());
  if (word_iterator_ != nullptr) {
    // Feeds the iterator the edges since the last separator, so a candidate can complete the
    // unfinished word but not join one already closed. After "the ca" these are "c" and "a"; after
    // a final separator there are none.
    for (int c = FindPreviousSegmentBoundary() + 1; c <= position_; ++c) {
      if (c >= vertices || input_lattice_->in_edge_size(c) == 0) continue;
      const InputEdge& edge = input_lattice_->in_edge_at(c, 0);
      word_iterator_->Add(-1, SensitiveWordInput(edge.start_vertex, c, edge.text));
    }
  }

  sensitive_vertices_.assign(position_ + 1, false);
  best_paths_.assign(position_ + 1, {});
  prediction_blocked_ = false;
  for (int i = 1; i <= position_; ++i) {
    decoder_->GetBestPaths(i, &best_paths_[i]);
    const Path* path = FirstWordPath(best_paths_[i]);
    if (path == nullptr) continue;
    const std::vector<const DecodingState*>& states = path->states;
    const DecodingState& last = *states.back();
    int flag = 0;
    const int joins = std::min<int>(kSensitiveJoinsAtVertex, static_cast<int>(states.size()));
    // Looks up ever longer spans that end here: for the states "a", "b", "c" these are "c", "bc"
    // and "abc". Their flags are combined.
    for (int j = 0; j < joins; ++j) {
      const DecodingState& first = *states[states.size() - 1 - j];
      flag |= FlagOf(GetInputString(first.start_vertex, last.end_vertex));
    }
    if (flag != 0) {
      sensitive_vertices_[i] = true;
      // A stop word blocks prediction at the end of the input; further back it just marks its
      // vertex.
      if (i == position_ && (flag & BloomFilterBlacklist::kStopsPrediction)) {
        prediction_blocked_ = true;
        return;
      }
    } else {
      // Without a hit the vertex takes over the mark from where its last word starts, so a
      // sensitive word still counts several words later. This needs the earlier vertices to be
      // done first.
      sensitive_vertices_[i] = IsVertexSensitive(last.start_vertex);
    }
  }
}

bool SensitiveWordFilter::ShouldPerformPrediction() const {
  return blacklist_ == nullptr || !prediction_blocked_;
}

bool SensitiveWordFilter::ShouldFilter(absl::string_view candidate) {
  if (blacklist_ == nullptr) return false;
  if (prediction_blocked_) return true;
  // Nothing prepared (or no dictionary to spell the candidate with).
  if (word_iterator_ == nullptr || position_ < 0) return false;

  const int end = position_ + 1;
  // Drops the edge of the candidate checked before, so one iterator serves a whole list.
  word_iterator_->ResetFrom(end);
  word_iterator_->Add(-1, SensitiveWordInput(position_, end, candidate));
  word_iterator_->PrepareEntries(end);
  std::string word;
  std::vector<lib::lattice::EdgeStub> edges;
  for (; !word_iterator_->Done(); word_iterator_->Next()) {
    GenerationModelInterface::EntryData entry;
    word.clear();
    edges.clear();
    if (!word_iterator_->GetEntryData(&entry) || !word_iterator_->GetWord(&word) ||
        !word_iterator_->GetReversedLatticeEdgePath(entry.path_id, &edges)) {
      continue;
    }
    const int flag = FlagOf(word);
    if (flag & BloomFilterBlacklist::kAlwaysSensitive) return true;
    // Counts back one vertex per edge: with "ca" typed and the candidate "t", end is 3 and "cat"
    // has three edges, so it starts at 0.
    const int start = end - static_cast<int>(edges.size());
    if (edges.empty() || start < 0) continue;
    // A word sensitive in context counts only if it follows a sensitive vertex.
    if ((flag & BloomFilterBlacklist::kSensitiveInContext) && IsVertexSensitive(start)) {
      return true;
    }
    if (start == 0) return false;

    const Path* path = FirstWordPath(best_paths_[start]);
    if (path == nullptr) continue;
    const std::vector<const DecodingState*>& states = path->states;
    const int joins =
        std::min<int>(kSensitiveJoinsBeforeCandidate, static_cast<int>(states.size()));
    for (int j = 0; j < joins; ++j) {
      const DecodingState& before = *states[states.size() - 1 - j];
      // Typed text and word are joined without a space, "the" and "cat" to "thecat". The context
      // is then judged where the joined text starts, not where the word does.
      const int joined = FlagOf(absl::StrCat(GetInputString(before.start_vertex, start), word));
      if ((joined & BloomFilterBlacklist::kAlwaysSensitive) ||
          ((joined & BloomFilterBlacklist::kSensitiveInContext) &&
           IsVertexSensitive(before.start_vertex))) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace i18n_input::engine::hmm
