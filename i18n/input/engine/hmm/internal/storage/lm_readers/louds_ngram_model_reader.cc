/*
 * Loads a backoff n-gram trie from one memory chunk and scores words by walking it. Loading reads
 * the parts in file order, checks them against one another and only then takes over the trie, the
 * backoff links and the vocabulary; look-ups need a load that succeeded. Scoring starts from a
 * history or walks the context's last words to a node, then seeks the word there and in ever
 * shorter contexts. Next-word collection finds its node by the same walk and offers the children
 * of each context. Decoded costs are subtracted, so a higher score is better.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_ngram_model_reader.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/storage_utils.h"
#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine::hmm {

template <typename E>
void LoudsNgramModelReader<E>::Backoff(int node, int* next, float* score) const {
  const int from = node;
  *next = static_cast<int>(backoff_nodes_->at(from));
  // Only nodes up to last_backoff_node_ have an entry in backoff_scores_; later nodes back off at
  // no cost, and indexing for them could run past the array.
  if (from <= last_backoff_node_) *score -= Cost(backoff_scores_, from);
}

template <typename E>
void LoudsNgramModelReader<E>::LookupNextWordWithBackoff(int node, uint32_t word, int* next,
                                                         float* score) const {
  using Label = typename Trie::Label;
  while (true) {
    // The root needs no search: word 4 is node 5. A word above max_term_id_ gives 0, which
    // ScoreAfter takes as unknown.
    if (node == 0) {
      *next = word <= max_term_id_ ? static_cast<int>(word + 1) : 0;
      return;
    }
    const int child = trie_->FindChildNode(node, static_cast<Label>(word));
    if (child >= 0) {
      *next = child;
      return;
    }
    // The loop ends because CheckParts accepts only links to a smaller node id, so repeated steps
    // reach the root.
    Backoff(node, &node, score);
  }
}

template <typename E>
float LoudsNgramModelReader<E>::ScoreAfter(const Context& context, uint32_t word,
                                           uint64_t* next_history, int* /*order*/) const {
  int node = static_cast<int>(static_cast<uint32_t>(context.history));
  if (context.words != nullptr) {
    // Only the last max_order - 1 words of the context count; their
    // backoff costs do not.
    node = 0;
    float dropped = 0;
    // With max_order 3 and four context words the walk starts at 4 + 1 - 3 = 2 and takes words 2
    // and 3; a shorter context starts at 0.
    for (int i = std::max(0, context.n + 1 - metadata_.max_order()); i < context.n; ++i) {
      LookupNextWordWithBackoff(node, context.words[i], &node, &dropped);
    }
  }
  float score = 0;
  int next = 0;
  LookupNextWordWithBackoff(node, word, &next, &score);
  // Even the root had no node for the word. The backoff costs met on the way stay in the score,
  // and history 0 makes the next word start without context.
  if (next == 0) {
    if (next_history != nullptr) *next_history = 0;
    return score + kUnknownWordScore;
  }
  // Backing off from a node past last_backoff_node_ is free, so the history can be its backoff
  // node at once. With last_backoff_node_ 10, node 14 linked to 6 gives history 6, while node 9
  // stays 9.
  if (next_history != nullptr) {
    *next_history = next > last_backoff_node_ ? backoff_nodes_->at(next) : next;
  }
  float s = score - Cost(ngram_scores_, next);
  if (metadata_.apply_unk_penalty() && word == unk_id_) s += metadata_.unk_penalty();
  return s;
}

template <typename E>
void LoudsNgramModelReader<E>::OfferNextWords(const uint32_t* words, int n,
                                              NextWords* next) const {
  int node = 0;
  float running = 0;
  // This is the same window as in ScoreAfter. The clamp to 0 below keeps the start index at n, so
  // that nothing is walked, when n or max_order - 1 is negative.
  const int context = std::min(n, metadata_.max_order() - 1);
  for (int i = n - std::max(context, 0); i < n; ++i) {
    LookupNextWordWithBackoff(node, words[i], &node, &running);
  }
  // Costs met while finding the context's node are dropped; only backing off from that node on
  // lowers the offered scores.
  running = 0;
  // Fullness is tested between contexts, not between children, so all children of a context
  // compete for the k places even after k words were seen. Stopping at node 0 leaves out the
  // unigrams.
  while (!next->full() && node != 0) {
    trie_->ForEachChild(node, [&](int child, auto label) {
      next->Offer(label, running - Cost(ngram_scores_, child), 0);
    });
    Backoff(node, &node, &running);
  }
}

template <typename E>
absl::Status LoudsNgramModelReader<E>::CheckParts(const Trie& trie,
                                                  const FlatVector<32>& backoff_nodes,
                                                  const WordIDTable* words) const {
  const size_t nodes = trie.num_nodes();
  if (ngram_score_chunk_.GetSize() < nodes) {
    return Error(
        absl::StrCat(ngram_score_chunk_.GetSize(), " ngram scores for ", nodes, " trie nodes."));
  }
  if (last_backoff_node_ >= static_cast<int64_t>(nodes)) {
    return Error(absl::StrCat("last_backoff_node ", last_backoff_node_, " is not below the ", nodes,
                              " trie nodes."));
  }
  // Indexes 0 to last_backoff_node_ are read, so a last node of 10 needs 11 costs.
  if (static_cast<int64_t>(backoff_score_chunk_.GetSize()) < last_backoff_node_ + 1) {
    return Error(absl::StrCat(backoff_score_chunk_.GetSize(),
                              " backoff scores up to last_backoff_node ", last_backoff_node_, "."));
  }
  if (backoff_nodes.size() != nodes) {
    return Error(absl::StrCat("The backoff node table has ", backoff_nodes.size(), " entries for ",
                              nodes, " trie nodes."));
  }
  // A backoff context is shorter than its n-gram, so breadth-first it is an
  // earlier node; anything else points past the trie or loops.
  for (size_t i = 1; i < nodes; ++i) {
    // The loop leaves out the root because walks stop there and never follow its link. The length
    // check above keeps this read inside the table.
    const uint32_t to = backoff_nodes.at(i);
    if (to >= nodes) {
      return Error(absl::StrCat("The backoff node of node ", i, " is ", to, ", past the ", nodes,
                                " trie nodes."));
    }
    if (to >= i) {
      return Error(
          absl::StrCat("The backoff node of node ", i, " is ", to, ", not an earlier node."));
    }
  }
  // The unigram of word w is node w + 1 without a search.
  const uint64_t max_term_id = words->GetSpecialWordID(WordIDTable::MAX_TERM_ID);
  // The sum is made in 64 bits, so an id of 4294967295 cannot wrap to 0 and pass. A largest id of
  // 4 needs node 5, hence at least 6 nodes.
  if (max_term_id + 1 >= nodes) {
    return Error(absl::StrCat("The vocabulary's largest id ", max_term_id,
                              " has no unigram among the ", nodes, " trie nodes."));
  }
  return absl::OkStatus();
}

template <typename E>
absl::StatusOr<uint64_t> LoudsNgramModelReader<E>::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*load_options*/) {
  size_t offset = 0;
  if (absl::Status read = ReadMetadata(chunk, &offset); !read.ok()) return read;
  last_backoff_node_ = metadata_.last_backoff_node();
  if (absl::Status read = ReadCosts(chunk, &offset, "ngram", &ngram_score_chunk_, &ngram_scores_);
      !read.ok()) {
    return read;
  }
  if (absl::Status read =
          ReadCosts(chunk, &offset, "backoff", &backoff_score_chunk_, &backoff_scores_);
      !read.ok()) {
    return read;
  }
  absl::StatusOr<std::unique_ptr<Trie>> trie = ReadTrie<Trie>(chunk, &offset);
  if (!trie.ok()) return trie.status();
  auto backoff_nodes = std::make_unique<FlatVector<32>>();
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, backoff_nodes.get()) ==
      0) {
    return Error("Failed to read backoff node table.");
  }
  absl::StatusOr<std::unique_ptr<WordIDTable>> words = ReadWordIdTable(chunk, &offset);
  if (!words.ok()) return words.status();
  if (absl::Status fits = CheckParts(**trie, *backoff_nodes, words->get()); !fits.ok()) {
    return fits;
  }

  trie_ = *std::move(trie);
  AdoptWords(*std::move(words));
  backoff_nodes_ = std::move(backoff_nodes);
  int start = 0;
  float unused = 0;
  // The words must be adopted first, as this step reads the sentence start id and max_term_id_.
  // From the root no backoff cost can arise: start id 1 gives history 2, and an id above
  // max_term_id_ gives 0.
  LookupNextWordWithBackoff(0, SentenceStartID(), &start, &unused);
  sentence_start_history_ = static_cast<uint64_t>(start);
  return offset;
}

// The member definitions are in this source file, so another edge container needs its own
// instantiation here to link.
template class LoudsNgramModelReader<SimpleArray<unsigned char>>;
template class LoudsNgramModelReader<SimpleArray<unsigned short>>;
template class LoudsNgramModelReader<FlatVector<32>>;

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, Louds8NgramModelReader,
                     "Louds8NgramModelReader");
// The alias is the string LMType() returns for this reader, so a reported type name can also be
// used to create one.
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "Louds8NgramModel", "Louds8NgramModelReader");
TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, Louds16NgramModelReader,
                     "Louds16NgramModelReader");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "Louds16NgramModel", "Louds16NgramModelReader");
TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, CompactLoudsNgramModelReader,
                     "CompactLoudsNgramModelReader");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "CompactLoudsNgramModel",
                     "CompactLoudsNgramModelReader");

}  // namespace i18n_input::engine::hmm
