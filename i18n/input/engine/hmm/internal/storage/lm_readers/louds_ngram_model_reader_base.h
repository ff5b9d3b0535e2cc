// LoudsNgramModelReaderBase: what the forward and reverse LOUDS backoff
// n-gram readers share: the metadata, the quantized costs, the vocabulary,
// the reading of those parts and of the trie, the model type name, both
// look-ups (a word after a history or after an n-gram's context) and the
// top-k collection of next words. Each reader keeps its trie (labels in its
// edge container), its own layout of the parts, how it scores a word after a
// context, its walk over the next words of a context and its checks that the
// parts fit one another.
//
//   template <typename E>
//   class LoudsMyNgramModelReader : public LoudsNgramModelReaderBase {
//     // Type "LoudsMy16NgramModel" (E of 16-bit labels), errors start
//     // "[LoudsMyNgramModelReader] ".
//     LoudsMyNgramModelReader()
//         : LoudsNgramModelReaderBase({"My", LoudsLabelBits<E>(), false}) {}
//     // Reads the parts with ReadMetadata, ReadCosts, ReadTrie...
//     absl::StatusOr<uint64_t> LoadFromMemoryChunk(...) override;
//     // Lookup and LookupNGram come here.
//     float ScoreAfter(const Context& context, uint32_t word, ...) const override;
//     // LookupNGramNextWordsContinuedBackoff comes here.
//     void OfferNextWords(const uint32_t* words, int n, NextWords* next) const override;
//   };
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_NGRAM_MODEL_READER_BASE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_NGRAM_MODEL_READER_BASE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/base/quantizer.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_utils.h"
#include "i18n/input/schemas/engine_hmm_language_model.pb.h"

namespace i18n_input::engine::hmm {

// The label width a model type names: 8 or 16 bits, or 0 for bit-packed
// labels.
template <typename E>
constexpr int LoudsLabelBits() {
  if constexpr (std::is_same_v<E, FlatVector<32>>) {
    return 0;
  } else {
    return static_cast<int>(8 * sizeof(typename E::value_type));
  }
}

class LoudsNgramModelReaderBase : public LanguageModelReaderBase {
 public:
  // What tells one reader from the others.
  struct Kind {
    // "" for the forward trie of n-grams, "Reverse" for the trie of
    // reversed contexts.
    absl::string_view layout;
    // From LoudsLabelBits.
    int label_bits;
    // Whether next-word look-ups give the order of each word.
    bool reports_orders;
  };

  // Score of a word no context of the model knows, before the backoff
  // costs met.
  static constexpr float kUnknownWordScore = -50.0f;

  std::string LMType() const override { return type_; }
  std::string WordID2String(uint32_t id) const override;
  uint32_t VocSize() const override { return max_term_id_ + 1; }
  uint32_t MaxTermID() const override { return max_term_id_; }
  uint32_t SentenceStartID() const override;
  uint32_t SentenceEndID() const override;
  uint32_t UnkID() const override { return unk_id_; }
  uint32_t NoneID() const override { return none_id_; }
  uint32_t UnkNotInTestvocID() const override;
  uint64_t NullHistory() const override { return 0; }
  uint64_t SentenceStartHistory() const override { return sentence_start_history_; }
  // Histories are trie nodes; they are never turned back into words.
  bool FindHistory(const uint64_t& history, uint32_t* words, int* n) const override;
  uint64_t GetHistoryFromNGram(const uint32_t* words, int n) const override;
  int StoredMaxOrder() const override { return metadata_.max_order(); }
  int UsedMaxOrder() const override { return metadata_.max_order(); }
  void SetMaxOrder(int order) override;
  bool has_lookup_nextwords() const override { return true; }
  bool IsHistorySupported() const override { return true; }
  bool IsValidWordId(uint32_t id) const override;
  uint32_t StringPiece2WordID(absl::string_view word) const override;
  absl::Status LoadFromFile(const std::string& path, const std::string& load_options) override;
  // The order output is written only where the reader reports orders.
  float Lookup(const uint64_t& history, uint32_t word, uint64_t* next_history,
               int* order) const final {
    return ScoreAfter({history, nullptr, 0}, word, next_history, order);
  }
  // Without a word: kUnknownWordScore, history 0 (and order 0).
  float LookupNGram(const uint32_t* words, int n, uint64_t* history, int* order) const final;
  // Up to k next words of the context, from the longest context down; the
  // unigrams are never offered. Results in heap order, not sorted; orders
  // only where the reader reports them (else left alone).
  void LookupNGramNextWordsContinuedBackoff(const uint32_t* words, int n, int k, int* count,
                                            std::vector<uint32_t>* ids,
                                            std::vector<float>* scores,
                                            std::vector<int>* orders) const override;

  const proto::LoudsNGramModelMetadata& metadata() const { return metadata_; }

 protected:
  // Keeps the k best of the words offered to it, each word once (the first
  // offer of a word counts, as it comes from the longest context).
  class NextWords {
   public:
    struct Word {
      float score;
      uint32_t id;
      int order;
    };

    // Whether k distinct words have been offered: shorter contexts are
    // then not needed.
    bool full() const { return seen_.size() >= limit_; }
    void Offer(uint32_t id, float score, int order) {
      if (!seen_.insert(id).second) return;
      if (seen_.size() > limit_ && score < kept_.front().score) return;
      kept_.push_back({score, id, order});
      if (seen_.size() == limit_) {
        std::make_heap(kept_.begin(), kept_.end(), ByScore);
      } else if (kept_.size() > limit_) {
        std::push_heap(kept_.begin(), kept_.end(), ByScore);
        std::pop_heap(kept_.begin(), kept_.end(), ByScore);
        kept_.pop_back();
      }
    }

   private:
    friend class LoudsNgramModelReaderBase;
    static bool ByScore(const Word& a, const Word& b) { return a.score > b.score; }

    size_t limit_ = 0;
    absl::flat_hash_set<uint32_t> seen_;
    std::vector<Word> kept_;
  };

  // The type name and the error tag come from `kind`.
  explicit LoudsNgramModelReaderBase(const Kind& kind);
  ~LoudsNgramModelReaderBase() override;

  // What a word is scored after: a history the reader handed out, or (when
  // `words` is not null) the n words of an n-gram's context.
  struct Context {
    uint64_t history;
    const uint32_t* words;
    int n;
  };
  // The word's score after the context, backing off as needed; the history
  // after the word and the order of the n-gram found go to the outputs that
  // are not null.
  virtual float ScoreAfter(const Context& context, uint32_t word, uint64_t* next_history,
                           int* order) const = 0;
  // Offers the words that may follow words[0, n) to `next`, context by
  // context from the longest down, until next->full() or no shorter context
  // is left; never the unigrams.
  virtual void OfferNextWords(const uint32_t* words, int n, NextWords* next) const = 0;

  absl::Status Error(absl::string_view what) const;
  float Cost(const uint8_t* costs, size_t i) const { return quantizer_.Decode(costs[i]); }

  // The parts of a model file, each 8-aligned from *offset on, which each
  // moves past the part; errors say which part did not read.
  absl::Status ReadMetadata(const MemoryChunk& chunk, size_t* offset);
  // One byte per cost behind an 8-byte length.
  absl::Status ReadCosts(const MemoryChunk& chunk, size_t* offset, absl::string_view name,
                         MemoryChunk* costs, const uint8_t** data) const;
  template <typename Trie>
  absl::StatusOr<std::unique_ptr<Trie>> ReadTrie(const MemoryChunk& chunk, size_t* offset) const {
    auto trie = std::make_unique<Trie>();
    if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, offset, trie.get()) == 0) {
      return Error("Failed to read louds trie.");
    }
    return trie;
  }
  absl::StatusOr<std::unique_ptr<WordIDTable>> ReadWordIdTable(const MemoryChunk& chunk,
                                                                size_t* offset) const;
  // Keeps the vocabulary of a model whose parts fit.
  void AdoptWords(std::unique_ptr<WordIDTable> words);

  Quantizer quantizer_;
  proto::LoudsNGramModelMetadata metadata_;
  MemoryChunk ngram_score_chunk_;
  const uint8_t* ngram_scores_ = nullptr;
  MemoryChunk backoff_score_chunk_;
  const uint8_t* backoff_scores_ = nullptr;
  std::unique_ptr<WordIDTable> word_id_table_;
  uint32_t max_term_id_ = WordIDTable::kUnsetId;
  uint32_t none_id_ = WordIDTable::kUnsetId;
  uint32_t unk_id_ = WordIDTable::kUnsetId;
  uint64_t sentence_start_history_ = 0;

 private:
  std::string type_;
  std::string tag_;
  bool reports_orders_;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_NGRAM_MODEL_READER_BASE_H_
