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

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_ngram_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_trie.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/simple_array.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

template <typename E>
class LoudsNgramModelReader : public LoudsNgramModelReaderBase {
 public:
  LoudsNgramModelReader() : LoudsNgramModelReaderBase({"", LoudsLabelBits<E>(), false}) {}

  const LoudsTrie<E>* trie() const { return trie_.get(); }

  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;

 private:
  using Trie = LoudsTrie<E>;

  // The child of `node` for `word`, backing off (and adding the backoff
  // costs to *score) until one is found; 0 for a word beyond the vocabulary.
  void LookupNextWordWithBackoff(int node, uint32_t word, int* next, float* score) const;
  void Backoff(int node, int* next, float* score) const;
  // From the context's node (a history is one); the order is not reported.
  float ScoreAfter(const Context& context, uint32_t word, uint64_t* next_history,
                   int* order) const override;
  // The children of the context's node, then of its backoff nodes.
  void OfferNextWords(const uint32_t* words, int n, NextWords* next) const override;
  // Whether the loaded parts fit one another.
  absl::Status CheckParts(const Trie& trie, const FlatVector<32>& backoff_nodes,
                          const WordIDTable* words) const;

  std::unique_ptr<Trie> trie_;
  std::unique_ptr<FlatVector<32>> backoff_nodes_;
  int64_t last_backoff_node_ = 0;
};

using Louds8NgramModelReader = LoudsNgramModelReader<SimpleArray<unsigned char>>;
using Louds16NgramModelReader = LoudsNgramModelReader<SimpleArray<unsigned short>>;
using CompactLoudsNgramModelReader = LoudsNgramModelReader<FlatVector<32>>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_NGRAM_MODEL_READER_H_
