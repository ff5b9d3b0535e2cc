/*
 * Turns the unfinished end of the input into whole-word states on the state lattice.
 * DecodeFromPostViterbi drives the work once the Viterbi search has run: GetPrefixRange bounds the
 * tail, CollectPrefixes reads it as texts, GetSuggestions looks those up and scores the longer
 * words, and the best-ranked ones go to AddState. A state needs a token path in the last vertex's
 * bucket, so AddViterbiPrefixToTokenPathPool writes one for Viterbi prefixes first. That step can
 * depend on the end-of-word ids gathered by SetTokenDictionary, which therefore has to run before
 * decoding. Suggestions point at prefixes and prefixes at lattice states, so these links hold only
 * within one decoding call.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/auto_completion_state_decoder.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "i18n/input/engine/hmm/internal/decoder/viterbi/viterbi_decoder.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_path.h"
#include "i18n/input/engine/hmm/lib/lattice/scored_edge.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "util/utf8/unicode/unicodetext.h"

namespace i18n_input::engine::hmm {

namespace {

// Property bit 0: the word is never offered as a completion.
constexpr uint32_t kCompletionBlockedProperty = 1;
// These two bits do not affect whether a word is offered; AddState only copies them into the flags
// of the new state.
constexpr uint32_t kCompletionEntryProperty1 = 2;
constexpr uint32_t kCompletionEntryProperty2 = 4;

// Counts code points rather than bytes, so a two-letter accented prefix is not taken for a longer
// one. PointToUTF8 only refers to the bytes of `text`, without copying them.
int CompletionCodePointCount(const std::string& text) {
  UnicodeText unicode;
  unicode.PointToUTF8(text.data(), static_cast<int>(text.size()));
  return unicode.size();
}

// The empty check comes first because back() on an empty string is undefined.
bool EndsWithEndOfWord(const std::string& word) {
  return !word.empty() && word.back() == kEOWTokenChar;
}

}  // namespace

// Only stores its arguments. The prediction model, the Viterbi decoder and both recorders may be
// null and are tested before use; `token_paths` and `state_lattice` are dereferenced without a
// test, so decoding needs them to be set.
AutoCompletionStateDecoder::AutoCompletionStateDecoder(
    const TokenLattice& token_lattice, const GenerationModelInterface* prediction_model,
    const ViterbiDecoder* viterbi_decoder,
    lib::lattice::LatticeBestPathFromStartRecorder* from_start,
    lib::lattice::LatticeBestPathToEndRecorder* to_end, float transition_score,
    int32_t min_prefix_length, int32_t max_prefixes, int32_t max_suggestions, float length_weight,
    float completion_offset, lib::lattice::ObjectSequenceBuckets<int16_t>* token_paths,
    StateLattice* state_lattice)
    : token_lattice_(token_lattice),
      prediction_model_(prediction_model),
      viterbi_decoder_(viterbi_decoder),
      from_start_(from_start),
      to_end_(to_end),
      transition_score_(transition_score),
      min_prefix_length_(min_prefix_length),
      max_prefixes_(max_prefixes),
      max_suggestions_(max_suggestions),
      length_weight_(length_weight),
      completion_offset_(completion_offset),
      token_paths_(token_paths),
      state_lattice_(state_lattice) {}

AutoCompletionStateDecoder::~AutoCompletionStateDecoder() = default;

// The entry id was taken from this same prediction model in AddState, so only states added by this
// decoder can be resolved here.
bool AutoCompletionStateDecoder::GetWord(const DecodingState* state, std::string* word) const {
  return prediction_model_ != nullptr && state != nullptr && word != nullptr &&
         prediction_model_->GetWord(state->entry_id, word);
}

bool AutoCompletionStateDecoder::GetWordFingerprint(const DecodingState* state,
                                                    uint16_t* fingerprint) const {
  return prediction_model_ != nullptr && state != nullptr &&
         prediction_model_->GetWordFingerprint(state->entry_id, fingerprint);
}

void AutoCompletionStateDecoder::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  // Cleared before any early return, so a null dictionary or a failed lookup leaves the set empty
  // instead of keeping ids from the previous dictionary. With an empty set, Viterbi prefixes that
  // stop short of the last vertex get no token path and their suggestions are dropped.
  end_of_word_token_ids_.clear();
  if (dictionary == nullptr) return;
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dictionary->GetIterator());
  if (it == nullptr || !it->PushSource(kAnyCategory, kUnknownLanguage, kEOWToken) ||
      !it->PushSeparator()) {
    return;
  }
  for (; !it->Done(); it->Next()) {
    TokenValue value;
    if (it->GetTokenValue(&value)) end_of_word_token_ids_.insert(value.token_id());
  }
}

// Walks back from the last vertex to the nearest one whose first in-edge is a character token; the
// tail starts there, or at 0 if there is none. With last vertex 6 and such a token ending at 2,
// the range is (2, 6), or (2, 5) when the last step is taken to be an end-of-word token.
lib::lattice::Range AutoCompletionStateDecoder::GetPrefixRange(int last_vertex) const {
  // The state lattice has to reach the same vertex as the tokens; otherwise the empty range makes
  // the caller stop.
  if (state_lattice_->last_vertex() != last_vertex) return lib::lattice::Range(0, 0);
  int end = last_vertex;
  // The unfinished word starts after the last character token.
  int begin = 0;
  for (int n = last_vertex; n >= 1; --n) {
    if (token_lattice_.in_edge_size(n) > 0 &&
        token_utils::IsCharacterToken(token_lattice_.in_edge_at(n, 0).value.token_id())) {
      begin = n;
      break;
    }
  }
  // When the last vertex itself ends a character token, begin equals end, nothing is unfinished
  // and the range stays empty.
  if (begin != end) {
    // A finished word (or none) at the last vertex: complete what precedes
    // its end-of-word token.
    std::string word;
    // Only the first state at the last vertex is consulted. No state, an unreadable word or a
    // trailing end-of-word character all move the end back by one, which may itself empty the
    // range: (5, 6) becomes (5, 5).
    if (state_lattice_->in_edge_size(last_vertex) == 0 ||
        !state_lattice_->in_edge_at(last_vertex, 0).GetWord(&word) || EndsWithEndOfWord(word)) {
      end = last_vertex - 1;
    }
  }
  return lib::lattice::Range(begin, end);
}

// Puts the confident prefix first, if there is one, then Viterbi tails in the order GetBestPaths
// returns them. The order matters, because GetSuggestions lets the first prefix that reaches a
// word keep it.
void AutoCompletionStateDecoder::CollectPrefixes(
    const lib::lattice::Range& range, std::vector<std::unique_ptr<Prefix>>* prefixes) const {
  const int last_vertex = token_lattice_.last_vertex();
  for (size_t i = 0; i < state_lattice_->in_edge_size(last_vertex); ++i) {
    const DecodingState& state = state_lattice_->in_edge_at(last_vertex, i);
    if (state.decoder == nullptr ||
        state.decoder->GetCandidateType(&state) != proto::CandidateStatus::CONFIDENT_TOKEN_PATH) {
      continue;
    }
    std::string word;
    if (state.GetWord(&word)) {
      // Completions are looked up by bare spelling, so the end-of-word character must go or no
      // longer word would match.
      if (EndsWithEndOfWord(word)) word.pop_back();
      auto prefix = std::make_unique<ConfidentPrefix>();
      prefix->text = std::move(word);
      prefix->score = state.channel_score;
      prefix->start_vertex = state.start_vertex;
      // This state already ends at the last vertex, so its stored token path is in the right
      // bucket and can be reused as it is. The non-negative offset also marks the prefix as
      // needing no storing later.
      prefix->token_path_count =
          static_cast<int32_t>(lib::lattice::PathEdgeCount(state.path_reference));
      prefix->token_path_offset =
          static_cast<int32_t>(lib::lattice::PathOffset(state.path_reference));
      prefixes->push_back(std::move(prefix));
    }
    // Only the first confident state counts, even if its word could not be read.
    break;
  }

  // The confident prefix uses up one place: with a limit of 1 and a confident prefix found, no
  // Viterbi path is looked at. A negative limit also stops here.
  if (viterbi_decoder_ == nullptr ||
      static_cast<int64_t>(prefixes->size()) >= static_cast<int64_t>(max_prefixes_)) {
    return;
  }
  std::vector<ViterbiDecoder::Path> paths;
  viterbi_decoder_->GetBestPaths(range.end, &paths);
  std::map<std::string, ViterbiPrefix*> by_text;
  for (const ViterbiDecoder::Path& path : paths) {
    if (static_cast<int64_t>(prefixes->size()) >= static_cast<int64_t>(max_prefixes_)) break;
    size_t tail_begin = 0;
    // Skips states that finish at or before the start of the tail. A state that straddles the
    // start is kept whole, so the prefix can begin earlier than range.begin. With begin 3, states
    // 0-2 and 2-5 give a prefix that starts at vertex 2.
    while (tail_begin < path.states.size() && path.states[tail_begin]->end_vertex <= range.begin) {
      ++tail_begin;
    }
    if (tail_begin == path.states.size()) continue;
    std::string text;
    float score = 0;
    bool readable = true;
    for (size_t i = tail_begin; i < path.states.size() && readable; ++i) {
      std::string word;
      readable = path.states[i]->GetWord(&word);
      text += word;
      score += path.states[i]->channel_score;
    }
    // One unreadable word discards the whole path, since a text with a gap would complete the
    // wrong words.
    if (!readable || CompletionCodePointCount(text) < min_prefix_length_) continue;
    auto [it, inserted] = by_text.try_emplace(text, nullptr);
    // Paths that spell the same tail share one prefix: the best score is kept, while the start
    // vertex and states stay those of the first path. Confident prefixes are not in this map, so
    // the same text can still occur once more from a Viterbi path.
    if (!inserted) {
      it->second->score = std::max(it->second->score, score);
      continue;
    }
    auto prefix = std::make_unique<ViterbiPrefix>();
    prefix->text = std::move(text);
    prefix->score = score;
    prefix->start_vertex = path.states[tail_begin]->start_vertex;
    prefix->path_score = path.score;
    prefix->states = path.states;
    prefix->tail_begin = tail_begin;
    // The raw pointer stays valid as the vector grows, because the vector moves only the owning
    // pointers, not the prefixes.
    it->second = prefix.get();
    prefixes->push_back(std::move(prefix));
  }
}

// Lengths are in bytes. With a positive weight, a word loses more the further it runs past the
// prefix: weight 2, a 3-byte prefix and a 6-byte word give 2 * (3/6 - 1) = -1. The caller has
// already ruled out empty words, so the division is defined.
void AutoCompletionStateDecoder::UpdateScores(const Prefix& prefix, Suggestion* suggestion) const {
  const float p = static_cast<float>(prefix.text.size());
  const float w = static_cast<float>(suggestion->word.size());
  suggestion->completion_score = prefix.score + length_weight_ * (p / w - 1) + completion_offset_;
  suggestion->total_score = suggestion->entry.word_score + suggestion->completion_score;
}

void AutoCompletionStateDecoder::GetSuggestions(
    const std::vector<std::unique_ptr<Prefix>>& prefixes,
    std::map<std::string, Suggestion>* suggestions) {
  for (const std::unique_ptr<Prefix>& prefix : prefixes) {
    // An empty prefix would offer the whole dictionary.
    if (prefix->text.empty()) continue;
    // One iterator serves all prefixes, so it is rewound first; otherwise PushWord would continue
    // from the previous prefix.
    word_iterator_->Reset();
    if (!word_iterator_->PushWord(prefix->text)) continue;
    for (; !word_iterator_->Done(); word_iterator_->Next()) {
      std::string word;
      // An empty word cannot complete anything (and would divide by zero).
      if (!word_iterator_->GetWord(&word) || word.empty() || word.size() == prefix->text.size()) {
        continue;
      }
      GenerationModelInterface::EntryData entry;
      if (!word_iterator_->GetEntryData(&entry) ||
          (entry.property_bits & kCompletionBlockedProperty)) {
        continue;
      }
      Suggestion candidate;
      candidate.prefix = prefix.get();
      candidate.entry = entry;
      candidate.word = word;
      UpdateScores(*prefix, &candidate);
      auto [it, inserted] = suggestions->try_emplace(word, candidate);
      if (inserted) continue;
      // A word several prefixes reach keeps its first prefix and entry and
      // the best completion score.
      Suggestion& kept = it->second;
      // The total is rebuilt from the kept entry's word score. With word score -2, a completion
      // score rising from -3 to -1 lifts the total from -5 to -3.
      kept.completion_score = std::max(kept.completion_score, candidate.completion_score);
      kept.total_score = kept.entry.word_score + kept.completion_score;
    }
  }
}

// Joins the token paths of the tail's states into one path under the last vertex, so that a single
// state can span them all. Edges are listed backwards: states A (a1, a2) and B (b1), closed by an
// end-of-word token e, give e, b1, a2, a1. On failure the prefix keeps offset -1.
bool AutoCompletionStateDecoder::AddViterbiPrefixToTokenPathPool(ViterbiPrefix* prefix,
                                                                 int last_vertex) {
  std::vector<int16_t> in_edges;  // last token first
  const DecodingState& last_state = *prefix->states.back();
  if (last_state.end_vertex != last_vertex) {
    // The end-of-word token of the last word's category must close the
    // path, or the path stored under the last vertex would not lead back
    // through the prefix's tokens.
    if (lib::lattice::PathEdgeCount(last_state.path_reference) == 0) return false;
    const int category = token_utils::GetCategory(
        lib::lattice::PathIteratorFor(last_state.end_vertex, last_state.path_reference,
                                      *token_paths_, token_lattice_)
            .edge()
            .value.token_id());
    std::optional<int16_t> end_of_word;
    for (size_t i = 0; i < token_lattice_.in_edge_size(last_vertex); ++i) {
      const TokenEdge& edge = token_lattice_.in_edge_at(last_vertex, i);
      const uint64_t id = edge.value.token_id();
      if (end_of_word_token_ids_.contains(id) && token_utils::GetCategory(id) == category) {
        // The first end-of-word edge of the right category settles the matter. If it does not
        // start where the last state ends, the search stops with nothing found and the prefix is
        // given up.
        if (edge.start_vertex == last_state.end_vertex) end_of_word = static_cast<int16_t>(i);
        break;
      }
    }
    if (!end_of_word) return false;
    in_edges.push_back(*end_of_word);
  }
  // Goes from the last state down to tail_begin; each state's edges are already stored last token
  // first, so appending them in this order keeps the whole list reversed. States before the tail
  // are left out, as the new state starts at the tail.
  for (size_t i = prefix->states.size(); i > prefix->tail_begin; --i) {
    const DecodingState& state = *prefix->states[i - 1];
    const std::vector<int16_t>& bucket = token_paths_->bucket(state.end_vertex);
    const size_t offset = lib::lattice::PathOffset(state.path_reference);
    const size_t count = lib::lattice::PathEdgeCount(state.path_reference);
    // A reference that runs past its bucket would copy beyond the end of the vector.
    if (offset + count > bucket.size()) return false;
    in_edges.insert(in_edges.end(), bucket.begin() + offset, bucket.begin() + offset + count);
  }
  const std::optional<uint32_t> reference = lib::lattice::SavePath(
      token_paths_, static_cast<size_t>(last_vertex), in_edges.begin(), in_edges.end());
  if (!reference) return false;
  prefix->token_path_count = static_cast<int32_t>(lib::lattice::PathEdgeCount(*reference));
  prefix->token_path_offset = static_cast<int32_t>(lib::lattice::PathOffset(*reference));
  return true;
}

// Needs a prefix whose token path is already stored. The new state covers the whole tail as one
// word, from the prefix's start vertex to the last vertex; if the path reference cannot be packed,
// the suggestion is dropped.
void AutoCompletionStateDecoder::AddState(const Suggestion& suggestion, int last_vertex) {
  const Prefix& prefix = *suggestion.prefix;
  const std::optional<uint32_t> reference = lib::lattice::PackPathReference(
      static_cast<size_t>(prefix.token_path_offset), static_cast<size_t>(prefix.token_path_count));
  if (!reference) return;
  const GenerationModelInterface::EntryData& entry = suggestion.entry;
  DecodingState state;
  state.entry_id = entry.entry_id;
  state.decoder = this;
  state.payload_id = entry.payload_id;
  state.payload_sub_id = entry.payload_sub_id;
  state.path_reference = *reference;
  state.start_vertex = static_cast<int16_t>(prefix.start_vertex);
  state.end_vertex = static_cast<int16_t>(last_vertex);
  state.channel_score = suggestion.completion_score;
  state.word_score = entry.word_score;
  const float from_start =
      from_start_ == nullptr ? 0 : from_start_->GetBestScoreFromStart(prefix.start_vertex);
  // The state's own path score leaves out the transition score, while the edge reported to the
  // recorders includes it. With a best start score of -4, a total of -3 and a transition of -1,
  // the state gets -7 and the edge -4.
  state.path_score = from_start + suggestion.total_score;
  state.score_offset = 0;
  state.data_source_mask = entry.source_mask;
  uint16_t flags = 0;
  if (entry.single_source) flags |= kStateSingleDataSource;
  if (entry.user_score != GenerationModelInterface::EntryData::kInvalidScore) {
    flags |= kStateUserScorePresent;
  }
  if (entry.full_word) flags |= kStateFullWord;
  if (entry.property_bits & kCompletionEntryProperty2) flags |= kStateEntryProperty2;
  if (entry.property_bits & kCompletionEntryProperty1) flags |= kStateEntryProperty1;
  state.flags = flags;
  state_lattice_->AddEdge(state);

  const lib::lattice::ScoredEdge reported(state.start_vertex, state.end_vertex,
                                          suggestion.total_score + transition_score_);
  if (from_start_ != nullptr) from_start_->AddEdge(reported);
  if (to_end_ != nullptr) to_end_->AddEdge(reported);
}

void AutoCompletionStateDecoder::DecodeFromPostViterbi(int vertex, int* changed_from) {
  // Set before the early returns, so each of them reports that no vertex changed.
  if (changed_from != nullptr) *changed_from = lib::lattice::kMaxVertexIndex;
  if (max_suggestions_ == 0 || max_prefixes_ == 0 || prediction_model_ == nullptr) return;
  word_iterator_.reset(prediction_model_->GetWordIterator(DictionaryInterface::kPrefixMatch));
  if (word_iterator_ == nullptr) return;
  const int last_vertex = token_lattice_.last_vertex();
  // Both lattices must have the same number of vertices, since the last vertex of one is used to
  // index the other.
  if (token_lattice_.vertex_size() != state_lattice_->vertex_size() || last_vertex < vertex) {
    return;
  }
  const lib::lattice::Range range = GetPrefixRange(last_vertex);
  if (range.begin >= range.end) return;

  std::vector<std::unique_ptr<Prefix>> prefixes;
  CollectPrefixes(range, &prefixes);
  std::map<std::string, Suggestion> suggestions;
  GetSuggestions(prefixes, &suggestions);

  std::vector<Suggestion*> ordered;
  ordered.reserve(suggestions.size());
  for (auto& [word, suggestion] : suggestions) ordered.push_back(&suggestion);
  // The map yields words in byte order and the sort is stable, so words with equal totals stay in
  // that order and the cut below gives repeatable results.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Suggestion* a, const Suggestion* b) {
    return a->total_score > b->total_score;
  });
  // Cutting before paths are stored means that only prefixes with a surviving suggestion take
  // space in the token path pool.
  if (max_suggestions_ >= 0 && static_cast<size_t>(max_suggestions_) < ordered.size()) {
    ordered.resize(static_cast<size_t>(max_suggestions_));
  }

  // Every path is stored before the first state is added: adding states at
  // the last vertex may move the states the Viterbi paths point to.
  std::set<const Prefix*> unusable;
  for (Suggestion* suggestion : ordered) {
    auto* viterbi_prefix = dynamic_cast<ViterbiPrefix*>(suggestion->prefix);
    // Confident prefixes fail the cast and already have a path. A Viterbi prefix shared by several
    // suggestions is stored once, and a failed one is not tried again.
    if (viterbi_prefix == nullptr || viterbi_prefix->token_path_offset >= 0 ||
        unusable.contains(viterbi_prefix)) {
      continue;
    }
    if (!AddViterbiPrefixToTokenPathPool(viterbi_prefix, last_vertex)) {
      unusable.insert(viterbi_prefix);
    }
  }
  for (const Suggestion* suggestion : ordered) {
    // Suggestions with an unusable prefix are skipped, and lower-ranked ones already cut off do
    // not take their place, so fewer than the maximum may be added.
    if (!unusable.contains(suggestion->prefix)) AddState(*suggestion, last_vertex);
  }
  // Reported even when no state was added, because the attempt got as far as the last vertex.
  if (changed_from != nullptr) *changed_from = last_vertex;
}

}  // namespace i18n_input::engine::hmm
