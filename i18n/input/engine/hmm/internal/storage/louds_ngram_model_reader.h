// LoudsNgramModelReader<E>: a backoff n-gram model whose n-grams form one
// LOUDS trie (labels in an edge container E); each node has a one-byte
// quantized cost and, up to `last_backoff_node`, a one-byte backoff cost and
// a link to the node of its backoff context. A history is a node id, so a
// look-up is one child search plus backoff steps. The unigram of word w is
// node w + 1.
//
//   std::unique_ptr<DataModelInterface> model(
//       DataModelFactory::CreateByTypeName("Louds16NgramModel"));
//   if (model->LoadFromMemoryChunk(chunk, "").ok()) {
//     auto* lm = LanguageModelReaderBase::AsLanguageModel(model.get());
//     uint64_t history = lm->SentenceStartHistory();
//     float score = lm->Lookup(history, lm->StringPiece2WordID("haus"), &history, nullptr);
//   }
//
// Three instances, registered with their aliases: "Louds8NgramModelReader"
// (8-bit labels), "Louds16NgramModelReader" (16-bit) and
// "CompactLoudsNgramModelReader" (bit-packed). Word ids are compared with
// labels truncated to the label width.
//
// File (each item 8-aligned): the LoudsNGramModelMetadata string behind a
// 4-byte length; the n-gram costs and the backoff costs, each behind an
// 8-byte length; the trie; the backoff node table (FlatVector<32>); a
// WordIDTable. The load refuses parts that do not fit one another (too few
// costs, a backoff table of another length or pointing to a node that is
// not an earlier one, a vocabulary beyond the unigram nodes), so look-ups
// never leave the model's bytes and backing off always ends.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_NGRAM_MODEL_READER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_NGRAM_MODEL_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/louds_trie.h"
#include "i18n/input/engine/hmm/internal/storage/quantizer.h"
#include "i18n/input/engine/hmm/internal/storage/simple_array.h"
#include "i18n/input/engine/hmm/internal/storage/word_id_table.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/schemas/engine_hmm_language_model.pb.h"

namespace i18n_input::engine::hmm {

template <typename E>
class LoudsNgramModelReader : public LanguageModelReaderBase {
 public:
  using Trie = LoudsTrie<E>;

  // Score of a word beyond the vocabulary, before the backoff costs met.
  static constexpr float kOutOfVocabularyScore = -50.0f;

  LoudsNgramModelReader();
  ~LoudsNgramModelReader() override;

  std::string LMType() const override;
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
  float LookupNGram(const uint32_t* words, int n, uint64_t* history, int* order) const override;
  // Histories are trie nodes; they are never turned back into words.
  bool FindHistory(const uint64_t& history, uint32_t* words, int* n) const override;
  uint64_t GetHistoryFromNGram(const uint32_t* words, int n) const override;
  int StoredMaxOrder() const override { return metadata_.max_order(); }
  int UsedMaxOrder() const override { return metadata_.max_order(); }
  void SetMaxOrder(int order) override;
  bool has_lookup_nextwords() const override { return true; }
  // The order output is not written.
  float Lookup(const uint64_t& history, uint32_t word, uint64_t* next_history,
               int* order) const override;
  // Up to k next words of the context, from the longest context down; the
  // unigrams are never offered. ids and scores in heap order, not sorted.
  void LookupNGramNextWordsContinuedBackoff(const uint32_t* words, int n, int k, int* count,
                                            std::vector<uint32_t>* ids,
                                            std::vector<float>* scores,
                                            std::vector<int>* orders) const override;

  bool IsHistorySupported() const override { return true; }
  bool IsValidWordId(uint32_t id) const override;
  uint32_t StringPiece2WordID(absl::string_view word) const override;

  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;
  absl::Status LoadFromFile(const std::string& path, const std::string& load_options) override;

  const proto::LoudsNGramModelMetadata& metadata() const { return metadata_; }
  const Trie* trie() const { return trie_.get(); }

 private:
  float Cost(const uint8_t* costs, int node) const { return quantizer_.Decode(costs[node]); }
  // The child of `node` for `word`, backing off (and adding the backoff
  // costs to *score) until one is found; 0 for a word beyond the vocabulary.
  void LookupNextWordWithBackoff(int node, uint32_t word, int* next, float* score) const;
  void Backoff(int node, int* next, float* score) const;
  // Whether the loaded parts fit one another.
  absl::Status CheckParts(const Trie& trie, const FlatVector<32>& backoff_nodes,
                          const WordIDTable* words) const;

  Quantizer quantizer_;
  proto::LoudsNGramModelMetadata metadata_;
  MemoryChunk ngram_score_chunk_;
  const uint8_t* ngram_scores_ = nullptr;
  MemoryChunk backoff_score_chunk_;
  const uint8_t* backoff_scores_ = nullptr;
  std::unique_ptr<Trie> trie_;
  std::unique_ptr<FlatVector<32>> backoff_nodes_;
  std::unique_ptr<WordIDTable> word_id_table_;
  int64_t last_backoff_node_ = 0;
  uint32_t max_term_id_ = WordIDTable::kUnsetId;
  uint32_t none_id_ = WordIDTable::kUnsetId;
  uint32_t unk_id_ = WordIDTable::kUnsetId;
  uint64_t sentence_start_history_ = 0;
};

using Louds8NgramModelReader = LoudsNgramModelReader<SimpleArray<unsigned char>>;
using Louds16NgramModelReader = LoudsNgramModelReader<SimpleArray<unsigned short>>;
using CompactLoudsNgramModelReader = LoudsNgramModelReader<FlatVector<32>>;

template <>
std::string LoudsNgramModelReader<SimpleArray<unsigned char>>::LMType() const;
template <>
std::string LoudsNgramModelReader<SimpleArray<unsigned short>>::LMType() const;
template <>
std::string LoudsNgramModelReader<FlatVector<32>>::LMType() const;

extern template class LoudsNgramModelReader<SimpleArray<unsigned char>>;
extern template class LoudsNgramModelReader<SimpleArray<unsigned short>>;
extern template class LoudsNgramModelReader<FlatVector<32>>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_NGRAM_MODEL_READER_H_
