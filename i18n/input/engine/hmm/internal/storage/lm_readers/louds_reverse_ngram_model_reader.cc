/*
 * Scores words with an n-gram model whose trie holds only contexts, spelled from their last word
 * backwards, while the words that follow a context sit in a separate array with their costs. A
 * look-up lists the nodes of all matching contexts from the root to the longest, then searches
 * from the longest down, charging a backoff cost for each one it leaves. The history handed back
 * packs the nodes of the next context into 64 bits. Loading checks the parts against each other
 * before the trie is installed. Look-ups share scratch lists per thread, whose contents last for
 * one call.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_reverse_ngram_model_reader.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/storage_utils.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine::hmm {
namespace {

// Look-up lists reused by every look-up of one thread, so that a loaded
// reader needs neither locks nor allocations once warm.
struct ReverseLoudsScratch {
  // Must stay apart from next_nodes: UpdateHistory still reads this list while it fills the other.
  std::vector<int> nodes;
  std::vector<int> next_nodes;
  std::vector<uint32_t> words;
};

// One per thread and reader type.
template <typename E>
ReverseLoudsScratch& ReverseLoudsScratchOf() {
  // Readers of the same type on one thread share this object, so nothing in it may be relied on
  // after a look-up returns.
  thread_local ReverseLoudsScratch scratch;
  return scratch;
}

}  // namespace

// Fills nodes so that nodes[i] is the context of the last i words, with the root at index 0. For
// "das haus" it steps from the root to "haus" and from there to "das", giving {0, haus, das haus}.
// It stops at the first missing step, so the list always holds at least the root.
template <typename E>
void LoudsReverseNgramModelReader<E>::FindParentNodes(const uint32_t* words, int n,
                                                      std::vector<int>* nodes) const {
  nodes->assign(1, 0);
  if (trie_ == nullptr) return;
  int node = 0;
  for (int i = n - 1; i >= 0; --i) {
    node = trie_->FindChildNode(node, static_cast<Label>(words[i]));
    if (node < 0) return;
    nodes->push_back(node);
  }
}

// Unpacks what UpdateHistory packed: the shortest context is in the low 32 bits and the next
// longer one above it, which gives the same list as FindParentNodes.
template <typename E>
void LoudsReverseNgramModelReader<E>::GetParentNodes(uint64_t history,
                                                     std::vector<int>* nodes) const {
  nodes->assign(1, 0);
  // Without a trie the limit is 0, so no slot is accepted and the list is just the root.
  const uint64_t limit = trie_ == nullptr ? 0 : trie_->num_nodes();
  // A slot that names no node (a history from elsewhere) ends the list.
  for (uint64_t h = history; h != 0; h >>= 32) {
    const uint64_t slot = h & 0xFFFFFFFFu;
    if (slot == 0 || slot >= limit) return;
    nodes->push_back(static_cast<int>(slot));
  }
}

// Node n owns the positions from last_word_ends_[n - 1] up to, not including, last_word_ends_[n].
// The binary search needs the words ascending within that range, and the position found also
// indexes the costs. On failure score is left untouched, which the caller relies on.
template <typename E>
bool LoudsReverseNgramModelReader<E>::FindLastWord(int node, uint32_t word, float* score) const {
  if (last_word_ends_ == nullptr || static_cast<size_t>(node) >= last_word_ends_->size()) {
    return false;
  }
  size_t pos = node == 0 ? 0 : last_word_ends_->at(node - 1);
  const size_t stop = last_word_ends_->at(node);
  if (stop <= pos) return false;
  size_t count = stop - pos;
  // Words before pos are smaller than the target. In {2, 5, 9} looking for 5, the middle 5 is not
  // smaller, so count drops to 1; then 2 is smaller, pos moves to 1 and the search ends there.
  while (count > 0) {
    const size_t half = count / 2;
    if (static_cast<uint32_t>(last_words_->at(pos + half)) < word) {
      pos += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  if (pos >= stop || static_cast<uint32_t>(last_words_->at(pos)) != word) return false;
  *score = -Cost(ngram_scores_, pos);
  return true;
}

template <typename E>
void LoudsReverseNgramModelReader<E>::LookupNextWordWithBackoff(uint32_t word,
                                                                std::vector<int>* nodes,
                                                                float* score, int* order,
                                                                uint64_t* history) const {
  // The list holds the root plus the context words, so its size is the order of the n-gram tried
  // first: two context words give 3. Each step back lowers it by one, down to 1 at the root.
  if (order != nullptr) *order = static_cast<int>(nodes->size());
  int node = nodes->back();
  // Remains in force if not even the root has the word.
  float found = kUnknownWordScore;
  if (!FindLastWord(node, word, &found)) {
    while (nodes->size() > 1) {
      *score -= Cost(backoff_scores_, node);
      // The cost charged belongs to the context being left, so it is taken before node moves on to
      // the shorter one.
      nodes->pop_back();
      node = nodes->back();
      if (order != nullptr) --*order;
      if (FindLastWord(node, word, &found)) break;
    }
  }
  *score += found;
  // This model adds the penalty whatever apply_unk_penalty says.
  if (word == unk_id_ && unk_id_ != WordIDTable::kUnsetId) *score += metadata_.unk_penalty();
  // Has to come after the search, when nodes has shrunk to the context that really matched.
  if (history != nullptr) *history = UpdateHistory(word, *nodes);
}

// Builds the next context from the matched words plus the new one, and looks it up afresh because
// the trie starts at the newest word. With order 3, nodes {0, haus, das haus} and word "ist", k is
// 1: the words are "haus ist", and the nodes of "ist" and "haus ist" are packed.
template <typename E>
uint64_t LoudsReverseNgramModelReader<E>::UpdateHistory(uint32_t word,
                                                        const std::vector<int>& nodes) const {
  const int size = static_cast<int>(nodes.size());
  // A context of max_order - 1 words is already full, so its oldest word makes way for the new
  // one.
  int k = size == metadata_.max_order() ? size - 2 : size - 1;
  // A unigram model gives 1 - 2 = -1 here, which has to become 0.
  if (k < 1) k = 0;
  ReverseLoudsScratch& scratch = ReverseLoudsScratchOf<E>();
  scratch.words.clear();
  // nodes[j] carries the j-th word from the end as its label, so counting down restores the
  // reading order.
  for (int j = k; j >= 1; --j) {
    scratch.words.push_back(static_cast<uint32_t>(trie_->labels().at(nodes[j])));
  }
  scratch.words.push_back(word);
  FindParentNodes(scratch.words.data(), k + 1, &scratch.next_nodes);
  uint64_t h = 0;
  // The longest context goes in first and is shifted up, leaving the shortest in the low bits
  // where GetParentNodes starts.
  for (size_t j = scratch.next_nodes.size() - 1; j >= 1; --j) {
    h = (h << 32) | static_cast<uint32_t>(scratch.next_nodes[j]);
  }
  return h;
}

template <typename E>
float LoudsReverseNgramModelReader<E>::ScoreAfter(const Context& context, uint32_t word,
                                                  uint64_t* next_history, int* order) const {
  std::vector<int>& nodes = ReverseLoudsScratchOf<E>().nodes;
  // The context comes either as words or, when that pointer is null, as a packed history.
  if (context.words != nullptr) {
    FindParentNodes(context.words, context.n, &nodes);
  } else {
    GetParentNodes(context.history, &nodes);
  }
  float score = 0;
  LookupNextWordWithBackoff(word, &nodes, &score, order, next_history);
  return score;
}

// Offers the followers of the longest matching context, then those of shorter ones with the
// backoff costs added up so far. It ends when enough words are held or the root is reached, whose
// unigrams are not offered.
template <typename E>
void LoudsReverseNgramModelReader<E>::OfferNextWords(const uint32_t* words, int n,
                                                     NextWords* next) const {
  std::vector<int>& nodes = ReverseLoudsScratchOf<E>().nodes;
  FindParentNodes(words, n, &nodes);
  int depth = static_cast<int>(nodes.size());
  int node = nodes.back();
  nodes.pop_back();
  float running = 0;
  while (!next->full() && node != 0) {
    // A node other than 0 can only come from a loaded trie, and node - 1 is then a valid index.
    const size_t stop = last_word_ends_->at(node);
    for (size_t i = last_word_ends_->at(node - 1); i < stop; ++i) {
      next->Offer(static_cast<uint32_t>(last_words_->at(i)), running - Cost(ngram_scores_, i),
                  depth);
    }
    // Tested between contexts, not inside the loop above, so all followers of one context compete
    // before the walk stops.
    if (next->full()) break;
    running -= Cost(backoff_scores_, node);
    node = nodes.back();
    nodes.pop_back();
    --depth;
  }
}

// The look-ups index these arrays by node and by position without further checks, so the sizes
// must agree before the model is used.
template <typename E>
absl::Status LoudsReverseNgramModelReader<E>::CheckParts(const Trie& trie,
                                                         const FlatVector<32>& counts) const {
  const size_t nodes = trie.num_nodes();
  if (nodes == 0) return Error("The trie has no root context.");
  if (counts.size() != nodes) {
    return Error(
        absl::StrCat(counts.size(), " last word counts for ", nodes, " trie nodes."));
  }
  if (backoff_score_chunk_.GetSize() != nodes) {
    return Error(absl::StrCat(backoff_score_chunk_.GetSize(),
                                          " backoff scores for ", nodes, " trie nodes."));
  }
  // Summed in 64 bits, since 32 could wrap: two counts of 2^31 would add up to 0.
  uint64_t total = 0;
  for (size_t i = 0; i < counts.size(); ++i) total += counts.at(i);
  if (total != last_words_->size()) {
    return Error(absl::StrCat("The last word counts add up to ", total, ", not the ",
                                          last_words_->size(), " last words."));
  }
  // Surplus scores are accepted; too few would make Cost read past the end.
  if (ngram_score_chunk_.GetSize() < last_words_->size()) {
    return Error(absl::StrCat(ngram_score_chunk_.GetSize(), " ngram scores for ",
                                          last_words_->size(), " last words."));
  }
  return absl::OkStatus();
}

// The order of the reads is the layout of the file, each one moving offset past its part. Returns
// the number of bytes consumed.
template <typename E>
absl::StatusOr<uint64_t> LoudsReverseNgramModelReader<E>::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*load_options*/) {
  size_t offset = 0;
  if (absl::Status read = ReadMetadata(chunk, &offset); !read.ok()) return read;
  if (absl::Status read =
          ReadCosts(chunk, &offset, "backoff", &backoff_score_chunk_, &backoff_scores_);
      !read.ok()) {
    return read;
  }
  FlatVector<32> counts;
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, &counts) == 0) {
    return Error("Failed to read index number vector.");
  }
  auto last_words = std::make_unique<E>();
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, last_words.get()) == 0) {
    return Error("Failed to read last word index array.");
  }
  // Stored ahead of the checks because CheckParts compares the counts and scores with it.
  last_words_ = std::move(last_words);
  if (absl::Status read = ReadCosts(chunk, &offset, "ngram", &ngram_score_chunk_, &ngram_scores_);
      !read.ok()) {
    return read;
  }
  absl::StatusOr<std::unique_ptr<Trie>> trie = ReadTrie<Trie>(chunk, &offset);
  if (!trie.ok()) return trie.status();
  if (absl::Status fits = CheckParts(**trie, counts); !fits.ok()) return fits;
  std::vector<uint32_t> ends(counts.size());
  uint32_t end = 0;
  // Turns counts into running ends: {3, 0, 2} becomes {3, 3, 5}, so node 1 has no words and node 2
  // owns positions 3 and 4.
  for (size_t i = 0; i < counts.size(); ++i) ends[i] = end += counts.at(i);
  auto last_word_ends = std::make_unique<FlatVector<32>>();
  if (!last_word_ends->Build(ends)) return Error("Failed to build last word ends.");
  last_word_ends_ = std::move(last_word_ends);
  absl::StatusOr<std::unique_ptr<WordIDTable>> words = ReadWordIdTable(chunk, &offset);
  if (!words.ok()) return words.status();

  // Installed after the last read that can fail. FindParentNodes below needs it in place.
  trie_ = *std::move(trie);
  AdoptWords(*std::move(words));
  const uint32_t start = SentenceStartID();
  std::vector<int> start_nodes;
  FindParentNodes(&start, 1, &start_nodes);
  // A single node in the low bits is already a packed history. If the sentence start has no
  // context node, sentences begin from the empty history.
  sentence_start_history_ = start_nodes.size() > 1 ? static_cast<uint64_t>(start_nodes[1]) : 0;
  return offset;
}

// The member templates are defined in this source file, so the last-word array types to be used
// elsewhere must be instantiated here.
template class LoudsReverseNgramModelReader<SimpleArray<unsigned char>>;
template class LoudsReverseNgramModelReader<SimpleArray<unsigned short>>;
template class LoudsReverseNgramModelReader<FlatVector<32>>;

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, LoudsReverse8NgramModelReader,
                     "LoudsReverse8NgramModelReader");
// The alias refers to the class by its registered name, so the two strings have to match.
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "LoudsReverse8NgramModel",
                     "LoudsReverse8NgramModelReader");
TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, LoudsReverse16NgramModelReader,
                     "LoudsReverse16NgramModelReader");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "LoudsReverse16NgramModel",
                     "LoudsReverse16NgramModelReader");
TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, CompactLoudsReverseNgramModelReader,
                     "CompactLoudsReverseNgramModelReader");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "CompactLoudsReverseNgramModel",
                     "CompactLoudsReverseNgramModelReader");

}  // namespace i18n_input::engine::hmm
