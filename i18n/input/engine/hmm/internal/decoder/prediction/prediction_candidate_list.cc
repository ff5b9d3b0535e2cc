/*
 * Proposes continuations for text that is already fixed and ranks them in one list. Fill() drives
 * the work: it checks the input lattice, gathers next words from the language models and word
 * completions from the prefix dictionary, removes filtered texts, sorts and cuts the list, then
 * slips in one emoji. The models and the emoji look-up take their preceding words from
 * SegmentContext(), which splits the decoded input by word markers, Viterbi states or separators.
 * Next words and completions meet in AddToCandidateList(), which merges equal texts through an
 * index map that is valid just while positions in the list stay put. Decoder settings and models
 * have to be in place before Fill(), and each fill starts from an empty list.
 */
#include "i18n/input/engine/hmm/internal/decoder/prediction/prediction_candidate_list.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"

namespace i18n_input::engine::hmm {
namespace {

// Property bit of dictionary entries that must never be proposed.
constexpr uint32_t kPredictionOffensiveProperty = 1;
// Words of the last decoding joined for the emoji look-up.
constexpr int kEmojiContextWords = 4;
// Completions may run this many characters past the prefix (exclusive).
constexpr int kCompletionExtraChars = 6;
// Beyond this difference the smaller term of a log-sum is below float
// resolution.
const float kPredictionLogSumCutoff = 126.0f / std::log2(std::exp(1.0f));

// Computes ln(e^a + e^b) without leaving log space, so very small probabilities do not underflow.
// With a = b = -1 the gap is 0 and the result is -1 + ln 2, about -0.307. One term may be minus
// infinity: the gap is then infinite and the finite term comes back unchanged.
float PredictionLogSum(float a, float b) {
  const float high = std::max(a, b);
  const float gap = std::abs(a - b);
  if (gap > kPredictionLogSumCutoff) return high;
  return high + std::log1p(std::exp(-gap));
}

// Counts UTF-8 characters rather than bytes, so a three-byte character adds 1.
int PredictionCharCount(const std::vector<std::string>& words) {
  int length = 0;
  for (const std::string& w : words) length += string_utils::UTF8StrLen(w);
  return length;
}

GenerationModelInterface::BFSIteratorOptions PredictionWordIteratorOptions() {
  GenerationModelInterface::BFSIteratorOptions options;
  options.lookup_type = DictionaryInterface::kExactMatch;
  return options;
}

bool IsOffensiveEntry(const GenerationModelInterface::EntryData& entry) {
  return (entry.property_bits & kPredictionOffensiveProperty) != 0;
}

// The rank of an emoji: the first four bytes of its value payload, little-
// endian. Stored payloads drop their trailing zero bytes: missing bytes are
// zero.
bool EmojiRank(const DictionaryInterface::Iterator& iterator, int32_t* rank) {
  MemoryChunk payload;
  if (!iterator.GetValuePayload(&payload)) return false;
  const uint8_t* bytes = payload.GetConstBasePointer();
  // A null payload pointer counts as zero bytes, which gives rank 0 and still succeeds. Bytes
  // after the fourth are ignored.
  const size_t n = bytes == nullptr ? 0 : std::min<size_t>(payload.GetSize(), 4);
  uint32_t value = 0;
  // The bytes 05 01 give 5 + 1 * 256 = 261. Widening to uint32_t before the shift keeps the fourth
  // byte from being shifted into the sign bit of an int.
  for (size_t i = 0; i < n; ++i) value |= uint32_t{bytes[i]} << (8 * i);
  *rank = static_cast<int32_t>(value);
  return true;
}

}  // namespace

PredictionCandidateList::PredictionCandidateList(
    const InputLattice* input_lattice, const ViterbiDecoder* decoder,
    const GenerationModelInterface* generation_model, const SeparatorManager* separator_manager,
    const lib::lattice::LatticeBestPathFromStartRecorder* start_recorder,
    SensitiveWordFilter* filter)
    : input_lattice_(input_lattice),
      decoder_(decoder),
      generation_model_(generation_model),
      separator_manager_(separator_manager),
      start_recorder_(start_recorder),
      filter_(filter) {}

PredictionCandidateList::~PredictionCandidateList() = default;

// Caches the logarithms of both interpolation weights so that scoring a word needs no further log
// of them. A weight of 0 makes log_weight_ minus infinity, but interpolation is skipped at that
// value. A weight of 1 makes the complement minus infinity, and PredictionLogSum then returns the
// dictionary term alone.
void PredictionCandidateList::ResetDecoderSetting(const proto::DecoderSetting& setting) {
  segment_by_viterbi_ = setting.segment_by_viterbi();
  segment_by_word_markers_ = setting.use_bow_and_eow();
  interpolation_weight_ = setting.prediction_interpolation_weight();
  log_weight_ = std::log(interpolation_weight_);
  log_complement_weight_ = std::log(1.0f - interpolation_weight_);
  Reset();
}

// Leaves the word-marker flag, the weights and the current candidates as they are. If word markers
// are on, they still decide how contexts are cut.
void PredictionCandidateList::ResetDecoderSettingforTest(bool segment_by_viterbi) {
  segment_by_viterbi_ = segment_by_viterbi;
}

void PredictionCandidateList::ResetDecoderSettingforTest(bool segment_by_viterbi,
                                                         bool segment_by_word_markers) {
  segment_by_viterbi_ = segment_by_viterbi;
  segment_by_word_markers_ = segment_by_word_markers;
}

// Both containers have to be cleared together, because seen_texts_ maps a text to its index in
// candidates_.
void PredictionCandidateList::Reset() {
  candidates_.clear();
  seen_texts_.clear();
}

// Vertices are numbered from 0, so a lattice of 5 vertices ends at vertex 4. An empty lattice also
// yields 0, which makes the loops over input vertices do nothing.
int PredictionCandidateList::LastInputVertex() const {
  const int vertices = static_cast<int>(input_lattice_->vertex_size());
  return vertices == 0 ? 0 : vertices - 1;
}

// Starts at vertex 1, as the first vertex is where the input begins. A lattice without input
// passes with a total of 0. After a false return, `total` holds just the part summed before the
// offending vertex.
bool PredictionCandidateList::GetInputLatticeStringsTotalLength(int* total) const {
  *total = 0;
  for (int v = 1; v <= LastInputVertex(); ++v) {
    if (input_lattice_->in_edge_size(v) != 1) return false;
    const InputEdge& edge = input_lattice_->in_edge_at(v, 0);

    if (edge.input_type != TARGET_TOKEN_INPUT) return false;
    *total += static_cast<int>(edge.text.size());
  }
  return true;
}

// The list is cleared before the input check, so a refused input leaves no candidates of an
// earlier fill behind.
bool PredictionCandidateList::Fill() {
  Reset();
  int total = 0;
  if (!GetInputLatticeStringsTotalLength(&total)) return false;
  if (filter_ != nullptr) {
    // Prepare() has to run before the filter is asked for its verdict. A filter that declines
    // prediction is not a failure: the result is true with an empty list.
    filter_->Prepare();
    if (!filter_->ShouldPerformPrediction()) return true;
  }
  FillLanguageModelPredictionCandidates();
  FillPrefixMatchingPredictionCandidates();
  // Filtering comes before the cut to kMaxCandidateCount, so that a removed text does not use up a
  // place that a lower-scored one could take.
  if (filter_ != nullptr) RemoveFilteredCandidates();

  const size_t kept = std::min<size_t>(candidates_.size(), kMaxCandidateCount);
  // Puts just the best `kept` entries in order; the rest are dropped right after, so sorting them
  // would be wasted. The order of equal scores is not defined.
  std::partial_sort(candidates_.begin(), candidates_.begin() + kept, candidates_.end(),
                    [](const PredictionCandidate& a, const PredictionCandidate& b) {
                      return a.score > b.score;
                    });
  candidates_.resize(kept);
  // Indices no longer match; nothing is added by text from here on.
  seen_texts_.clear();

  FillEmojiPredictionCandidates();
  // The emoji can raise a full list from 20 to 21 entries; the cut then drops the lowest-ranked
  // one, not the emoji near the front.
  if (candidates_.size() > kMaxCandidateCount) candidates_.resize(kMaxCandidateCount);
  return true;
}

void PredictionCandidateList::RemoveFilteredCandidates() {
  // Erasing shifts the later candidates, so the indices in seen_texts_ are stale from here on.
  // AddToCandidateList() must not run again before the next Reset().
  candidates_.erase(std::remove_if(candidates_.begin(), candidates_.end(),
                                   [this](const PredictionCandidate& c) {
                                     return filter_->ShouldFilter(c.text);
                                   }),
                    candidates_.end());
}

// Keeps one entry per text. A repeated text collects the masks of its sources, while score and
// context data come from the better-scored source, with ties going to the later one. For example,
// an n-gram word at -3 (mask 2) found again by the LSTM at -2 (mask 0x800) ends at -2 with mask
// 0x802.
void PredictionCandidateList::AddToCandidateList(const std::string& text, float score,
                                                 uint32_t context_length,
                                                 uint32_t context_word_count, uint32_t mask) {
  // The current size is the index the new candidate will get, so the emplace_back below has to
  // follow before anything else changes the list.
  auto [found, added] = seen_texts_.try_emplace(text, static_cast<int>(candidates_.size()));
  if (added) {
    candidates_.emplace_back(score, text, context_length, context_word_count, mask);
    return;
  }
  PredictionCandidate& earlier = candidates_[found->second];
  earlier.data_source_mask |= mask;
  if (score >= earlier.score) {
    earlier.score = score;
    earlier.context_length = context_length;
    earlier.context_word_count = context_word_count;
  }
}

// An order of at least 2 is needed because a unigram model has no room for a context word. Without
// Viterbi segmentation the input must also end at a word separator; otherwise its last word may be
// unfinished and is no basis for a next word.
bool PredictionCandidateList::IsNgramModelReadyForPrediction() const {
  return ngram_model_ != nullptr && ngram_model_->has_lookup_nextwords() &&
         ngram_model_->StoredMaxOrder() > 1 &&
         (segment_by_viterbi_ ||
          separator_manager_->separator_at(LastInputVertex()) >= WORD_SEPARATOR);
}

bool PredictionCandidateList::IsLstmModelReadyForPrediction() const {
  return lstm_model_ != nullptr && lstm_model_->Initialized();
}

// A model of order 3 predicts from 2 words; one of order 12 would take 11 and is cut to 9. The
// caller must have checked that the n-gram model is set.
int PredictionCandidateList::NgramContextSize() const {
  // Models of an order above 10 would reach the LSTM context: they are cut.
  return std::min(ngram_model_->StoredMaxOrder() - 1, kMaxNgramContextWords);
}

void PredictionCandidateList::FillLanguageModelPredictionCandidates() {
  const bool ngram_ready = IsNgramModelReadyForPrediction();
  const bool lstm_ready = IsLstmModelReadyForPrediction();
  if (!ngram_ready && !lstm_ready) return;
  const int ngram_size = ngram_ready ? NgramContextSize() : 0;
  // One segmentation serves both models, so it is as wide as the wider one needs. The n-gram step
  // later takes just the last words of each context.
  const int width = lstm_ready ? std::max(ngram_size, kLSTMMaxOrder) : ngram_size;
  const std::vector<Context> contexts = SegmentContext(width);
  if (contexts.empty()) return;

  scoped_destroyable_ptr<WordIterator> word_iterator(
      generation_model_ == nullptr
          ? nullptr
          : generation_model_->GetWordIterator(DictionaryInterface::kExactMatch));
  // A threshold below 1 lets both models predict from each context. Otherwise the context length
  // picks one: with a threshold of 3, two words go to the n-gram model and three or more to the
  // LSTM.
  const int threshold = lstm_context_threshold_;
  for (const Context& context : contexts) {
    const int words = static_cast<int>(context.words.size());
    if (ngram_ready && (threshold < 1 || words < threshold)) {
      FillNGramModelPredictionCandidatesGivenContext(context, ngram_size, word_iterator.get());
    }
    if (lstm_ready && (threshold < 1 || words >= threshold)) {
      FillLstmModelPredictionCandidatesGivenContext(context);
    }
  }
}

// Looks up next words for the last m words of the context, where m is at most `n`, then drops
// special, low-scored and offensive ones before adding the rest. `word_iterator` may be null, and
// the caller shares it between contexts.
void PredictionCandidateList::FillNGramModelPredictionCandidatesGivenContext(
    const Context& context, int n, WordIterator* word_iterator) {
  const int words = static_cast<int>(context.words.size());
  const int m = std::min(words, n);
  if (m < 1) return;
  const uint32_t context_length = static_cast<uint32_t>(PredictionCharCount(context.words));

  // Offensive words are spelled with the context in front of them.
  scoped_destroyable_ptr<BFSIterator> bfs(
      generation_model_ == nullptr
          ? nullptr
          : generation_model_->GetBFSWordIterator(PredictionWordIteratorOptions()));
  if (bfs != nullptr) {
    // Lays the context words out as a chain, with word i on the edge from i to i + 1. With two
    // context words the candidate later takes the edge from 2 to 3, so an entry that spans context
    // and candidate can be recognised as well.
    for (int i = 0; i < words; ++i) {
      BFSIteratorInput input;
      input.from = static_cast<uint32_t>(i);
      input.to = i + 1;
      input.text = context.words[i];
      bfs->Add(-1, input);
    }
  }

  std::vector<uint32_t> ids;
  for (int i = words - m; i < words; ++i) {
    const uint32_t id = ngram_model_->String2WordID(context.words[i]);
    // One unknown word among the last m ends n-gram prediction for this context. Words further
    // back are not checked, as their ids are not passed to the model.
    if (id == ngram_model_->UnkID()) return;
    ids.push_back(id);
  }
  int count = 0;
  std::vector<uint32_t> next_ids;
  std::vector<float> next_scores;
  std::vector<int> orders;
  ngram_model_->LookupNGramNextWordsContinuedBackoff(ids.data(), m, kMaxCandidateCount, &count,
                                                     &next_ids, &next_scores, &orders);
  // Bounds the count by both result vectors, since the loop below indexes them in parallel.
  count = std::min<int>({count, static_cast<int>(next_ids.size()),
                         static_cast<int>(next_scores.size())});

  GenerationModelInterface::EntryData entry;
  for (int k = 0; k < count; ++k) {
    const uint32_t id = next_ids[k];
    const float s = next_scores[k];
    // These ids are markers of the model rather than words a user could be offered.
    if (id == ngram_model_->UnkID() || id == ngram_model_->SentenceEndID() ||
        id == ngram_model_->NoneID()) {
      continue;
    }
    const std::string word = ngram_model_->WordID2String(id);
    if (word.empty()) continue;
    // The threshold is compared with the model's own score, before the context score or the
    // interpolation is added. A threshold of 0 or above switches the check off.
    if (ngram_score_threshold_ < 0 && s < ngram_score_threshold_) continue;

    if (bfs != nullptr) {
      BFSIteratorInput input;
      input.from = static_cast<uint32_t>(words);
      input.to = words + 1;
      input.text = word;
      bfs->Add(-1, input);
      bfs->PrepareEntries(words + 1);
      bool offensive = false;
      for (; !bfs->Done() && !offensive; bfs->Next()) {
        offensive = bfs->GetEntryData(&entry) && IsOffensiveEntry(entry);
      }
      // The context chain is built once and reused, so the candidate's edge has to go before the
      // next candidate is added at the same vertices.
      bfs->ResetFrom(words + 1);
      if (offensive) continue;
    }

    // Interpolation needs a dictionary score to mix in, so a word without an exact dictionary
    // entry is dropped here, as is an offensive one.
    if (interpolation_weight_ > 0) {
      if (word_iterator == nullptr) continue;
      word_iterator->Reset();
      if (!word_iterator->PushWord(word) || word_iterator->Done() ||
          !word_iterator->GetEntryData(&entry) || IsOffensiveEntry(entry)) {
        continue;
      }
      // This is ln(w * dictionary probability + (1 - w) * n-gram probability) on top of the
      // context score. With w = 0.1 and probabilities 0.02 and 0.3 the sum is 0.002 + 0.27 =
      // 0.272, whose logarithm is about -1.302.
      const float score = context.score + PredictionLogSum(entry.word_score + log_weight_,
                                                           s + log_complement_weight_);
      AddToCandidateList(word, score, context_length, static_cast<uint32_t>(m),
                         kInterpolatedNgramMask);
    } else {
      AddToCandidateList(word, context.score + s, context_length, static_cast<uint32_t>(m),
                         kNgramMask);
    }
  }
}

// Passes the whole context to the model, not a shortened tail as the n-gram step does. Adding the
// context score makes words predicted from different decodings comparable.
void PredictionCandidateList::FillLstmModelPredictionCandidatesGivenContext(
    const Context& context) {
  const uint32_t context_length = static_cast<uint32_t>(PredictionCharCount(context.words));
  VLOG(1) << "words = " << absl::StrJoin(context.words, ",");
  std::vector<std::string> next;
  std::vector<float> scores;
  lstm_model_->Predict(context.words, &next, &scores, kMaxCandidateCount);
  const size_t count = std::min(next.size(), scores.size());
  for (size_t k = 0; k < count; ++k) {
    if (lstm_score_threshold_ < 0 && scores[k] < lstm_score_threshold_) continue;
    AddToCandidateList(next[k], context.score + scores[k], context_length,
                       static_cast<uint32_t>(context.words.size()), kLstmMask);
  }
}

// Collects ever longer prefixes by walking back from the end of the input to the nearest word
// separator. If the input itself ends at a separator, `start` equals `last` and nothing is
// completed.
void PredictionCandidateList::FillPrefixMatchingPredictionCandidates() {
  if (generation_model_ == nullptr) return;
  scoped_destroyable_ptr<WordIterator> prefix_iterator(
      generation_model_->GetWordIterator(DictionaryInterface::kPrefixMatch));
  if (prefix_iterator == nullptr) return;
  const int last = LastInputVertex();
  int start = 0;
  for (int v = last; v >= 1; --v) {
    if (separator_manager_->separator_at(v) >= WORD_SEPARATOR) {
      start = v;
      break;
    }
  }
  std::string taken;
  for (int v = last; v > start; --v) {
    if (input_lattice_->in_edge_size(v) == 0) return;
    // Edges are visited from right to left, so each text goes in front. With edges "a", "b", "c"
    // and no separator after vertex 0, the prefixes are "c", "bc" and "abc".
    taken.insert(0, input_lattice_->in_edge_at(v, 0).text);
    AddPredictionCandidatesByPrefix(v - 1, taken, prefix_iterator.get());
  }
}

// Adds the remainders of dictionary words that begin with `prefix`, where `position` is the vertex
// at which the prefix starts. Without Viterbi segmentation the prefix must start at vertex 0, and
// a word separator must stand there.
void PredictionCandidateList::AddPredictionCandidatesByPrefix(int position,
                                                              const std::string& prefix,
                                                              WordIterator* prefix_iterator) {
  if (!segment_by_viterbi_ &&
      (position != 0 || separator_manager_->separator_at(0) < WORD_SEPARATOR)) {
    return;
  }
  if (!prefix_iterator->PushWord(prefix)) return;
  const int k = string_utils::UTF8StrLen(prefix);
  // The best score up to the prefix stands for the text before it, so completions that start at
  // different vertices can be compared.
  const float start_score = start_recorder_->GetBestScoreFromStart(position);
  GenerationModelInterface::EntryData entry;
  std::string word;
  for (; !prefix_iterator->Done(); prefix_iterator->Next()) {
    word.clear();
    if (!prefix_iterator->GetEntryData(&entry) || IsOffensiveEntry(entry) ||
        !prefix_iterator->GetWord(&word)) {
      continue;
    }
    // A word no longer than the prefix completes nothing.
    if (word.size() <= prefix.size()) continue;
    const int j = string_utils::UTF8StrLen(word);
    // A prefix of 3 characters accepts words of 4 to 8 characters.
    if (j >= k + kCompletionExtraChars) continue;
    // The ratio of typed to full length penalises long completions. For the prefix "hel" and the
    // word "hello" it adds ln(3/5), about -0.511.
    const float score = std::log(static_cast<float>(k) / static_cast<float>(j)) +
                        entry.word_score + start_score;
    // Just the part still to be typed is proposed, "lo" in the case of "hello". Cutting by bytes
    // works because the word starts with the very bytes of the prefix.
    AddToCandidateList(word.substr(prefix.size()), score, 0, 0, kPrefixMask);
  }
  prefix_iterator->Reset();
}

// Takes the best-scored context, the first one on a tie, and joins its tails without spaces: the
// words "a", "b", "c" give "abc", "bc", "c". Without a context the result is empty.
std::vector<std::string> PredictionCandidateList::GetLastSegments() const {
  const std::vector<Context> contexts = SegmentContext(kEmojiContextWords);
  const Context* best = nullptr;
  for (const Context& c : contexts) {
    if (best == nullptr || c.score > best->score) best = &c;
  }
  std::vector<std::string> segments;
  if (best == nullptr) return segments;
  const std::vector<std::string>& words = best->words;
  for (size_t first = 0; first < words.size(); ++first) {
    segments.push_back(absl::StrJoin(words.begin() + first, words.end(), ""));
  }
  return segments;
}

// Tries the longest segment first and stops at the first one with a usable emoji, so a match on
// several words beats a match on the last word alone.
void PredictionCandidateList::FillEmojiPredictionCandidates() {
  if (emoji_dictionary_ == nullptr) return;
  scoped_destroyable_ptr<DictionaryInterface::Iterator> keys(
      emoji_dictionary_->GetKeyIterator(DictionaryInterface::kExactMatch));
  if (keys == nullptr) return;
  std::string value;
  for (const std::string& segment : GetLastSegments()) {
    if (keys->Push(segment) && !keys->Done()) {
      std::string emoji;
      int32_t best_rank = std::numeric_limits<int32_t>::max();
      bool found = false;
      for (; !keys->Done(); keys->Next()) {
        int32_t rank = 0;
        if (!keys->GetValue(&value) || !EmojiRank(*keys, &rank)) continue;
        // The lowest rank wins, and the first entry wins a tie. `found` is tested separately so
        // that an entry whose rank equals the initial maximum can still be chosen.
        if (!found || rank < best_rank) {
          found = true;
          best_rank = rank;
          emoji = value;
        }
      }
      if (found) {
        PredictionCandidate candidate(1.0f, emoji, 0, 0, kEmojiMask);
        // The emoji goes in after sorting, so its fixed score does not decide its place: it comes
        // second, behind the best candidate, or first in an empty list.
        candidates_.insert(candidates_.empty() ? candidates_.end() : candidates_.begin() + 1,
                           std::move(candidate));
        return;
      }
    }
    keys->Reset();
  }
}

// The order of the tests matters when both flags are set: word markers take precedence over
// Viterbi states. Separators are the fallback.
std::vector<PredictionCandidateList::Context> PredictionCandidateList::SegmentContext(
    int n) const {
  if (segment_by_word_markers_) return SegmentContextByBOWAndEOW(n);
  if (segment_by_viterbi_) return SegmentContextByViterbi(n);
  return SegmentContextBySeparator(n);
}

// Joins the state texts of each path and cuts the result at the word markers, so a word may span
// several states. Words keep their leading marker. With M as the marker, "MabMcd" gives "Mab",
// "Mcd" for n = 2 and just "Mcd" for n = 1.
std::vector<PredictionCandidateList::Context> PredictionCandidateList::SegmentContextByBOWAndEOW(
    int n) const {
  const int last = LastInputVertex();
  std::vector<ViterbiDecoder::Path> paths;
  decoder_->GetBestPaths(last, &paths);
  // Different paths can yield the same last words. They share one context here, which keeps the
  // best path score, so the models are not asked twice.
  std::map<std::vector<std::string>, float> best_by_words;
  std::string word;
  for (const ViterbiDecoder::Path& path : paths) {
    if (path.states.empty()) continue;
    const DecodingState& tail = *path.states.back();
    // The context has to end exactly where the input ends, so paths that stop elsewhere or end in
    // an auto-completion are skipped.
    if (tail.end_vertex != last || tail.IsAutoCompletion()) continue;
    std::string text;
    bool readable = true;
    for (const DecodingState* state : path.states) {
      word.clear();
      // One unreadable state discards the whole path, because leaving it out would join text that
      // does not belong together.
      if (!state->GetWord(&word)) {
        readable = false;
        break;
      }
      text += word;
    }
    if (!readable) continue;
    std::vector<std::string> words;
    size_t end = text.size();
    while (static_cast<int>(words.size()) < n && end > 0) {
      // Searching from end - 1 moves past the marker found last, as `end` then stands on it. The
      // loop condition end > 0 keeps the subtraction from wrapping around.
      const size_t marker = text.rfind(kBOWTokenChar, end - 1);
      // Text before the first marker is not a word of its own.
      if (marker == std::string::npos) break;
      words.push_back(text.substr(marker, end - marker));
      end = marker;
    }
    if (words.empty()) continue;
    std::reverse(words.begin(), words.end());
    auto [it, added] = best_by_words.try_emplace(std::move(words), path.score);
    if (!added) it->second = std::max(it->second, path.score);
  }
  std::vector<Context> contexts;
  for (auto& [words, score] : best_by_words) contexts.push_back(Context{words, score});
  return contexts;
}

// Treats each state of a path as one word. Equal word lists from different paths stay separate
// contexts; their repeated candidates are merged later by AddToCandidateList().
std::vector<PredictionCandidateList::Context> PredictionCandidateList::SegmentContextByViterbi(
    int n) const {
  const int last = LastInputVertex();
  std::vector<ViterbiDecoder::Path> paths;
  decoder_->GetBestPaths(last, &paths);
  std::vector<Context> contexts;
  std::string word;
  for (const ViterbiDecoder::Path& path : paths) {
    if (path.states.empty()) continue;
    const DecodingState& tail = *path.states.back();
    if (tail.end_vertex != last || tail.IsAutoCompletion()) continue;
    Context context;
    context.score = path.score;
    bool readable = true;
    // Walks back from the end and stops after `n` words. A state that is not a full word discards
    // the path if it lies within that range; earlier states are not looked at.
    for (auto it = path.states.rbegin();
         it != path.states.rend() && static_cast<int>(context.words.size()) < n; ++it) {
      word.clear();
      if (!((*it)->flags & kStateFullWord) || !(*it)->GetWord(&word)) {
        readable = false;
        break;
      }
      context.words.push_back(word);
    }
    if (!readable || context.words.empty()) continue;
    std::reverse(context.words.begin(), context.words.end());
    contexts.push_back(std::move(context));
  }
  return contexts;
}

// Follows the input edges back from the last vertex and closes a word at each separator, giving at
// most one context. With edges "a", "b", "c" and a separator at vertex 2, the words are "ab" and
// "c".
std::vector<PredictionCandidateList::Context> PredictionCandidateList::SegmentContextBySeparator(
    int n) const {
  const int last = LastInputVertex();
  Context context;
  context.score = start_recorder_->GetBestScoreFromStart(last);
  std::string word;
  int v = last;
  while (static_cast<int>(context.words.size()) < n && v > 0) {
    if (input_lattice_->in_edge_size(v) == 0) return {};
    const InputEdge& edge = input_lattice_->in_edge_at(v, 0);
    // An edge must start before the vertex it ends at; otherwise `v` would not decrease and the
    // loop might never finish.
    if (edge.input_type != TARGET_TOKEN_INPUT || edge.start_vertex >= v) return {};
    // Put in front, so that edges of several characters read forwards too.
    word.insert(0, edge.text);
    v = edge.start_vertex;
    // Vertex 0 closes the first word even when no separator is recorded there.
    if (v == 0 || separator_manager_->separator_at(v) >= WORD_SEPARATOR) {
      context.words.push_back(std::move(word));
      // A moved-from string has unspecified content, so it is cleared before the next word is
      // collected.
      word.clear();
    }
  }
  if (context.words.empty()) return {};
  std::reverse(context.words.begin(), context.words.end());
  return {std::move(context)};
}

void PredictionCandidateList::DebugLogCandidateList(int verbosity) const {
  // Returning early spares the loop over the candidates when this verbosity is off.
  if (!VLOG_IS_ON(verbosity)) return;
  VLOG(verbosity) << ">>>>>>>> Prediction Candidate List >>>>>>>>";
  for (size_t i = 0; i < candidates_.size(); ++i) {
    VLOG(verbosity) << absl::StrFormat("[%3d] %s s:%8.4f", static_cast<int>(i),
                                       candidates_[i].text, candidates_[i].score);
  }
  VLOG(verbosity) << "<<<<<<<< Prediction Candidate List <<<<<<<<";
}

}  // namespace i18n_input::engine::hmm
