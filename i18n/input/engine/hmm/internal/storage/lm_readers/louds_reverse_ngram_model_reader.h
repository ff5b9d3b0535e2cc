// LoudsReverseNgramModelReader<E>: a backoff n-gram model whose LOUDS trie
// holds only contexts, spelled from the newest word back; each context node
// owns a sorted list of the words that may follow it, each with a one-byte
// quantized cost, and a one-byte backoff cost. Scoring is a walk down the
// reversed context and a binary search in one short list; next-word
// prediction reads a node's list. A history packs the context nodes of the
// last word (low 32 bits) and of the last two words (high 32 bits).
//
//   std::unique_ptr<DataModelInterface> model(
//       DataModelFactory::CreateByTypeName("LoudsReverse16NgramModel"));
//   if (model->LoadFromMemoryChunk(chunk, "").ok()) {
//     auto* lm = LanguageModelReaderBase::AsLanguageModel(model.get());
//     uint64_t history = lm->SentenceStartHistory();
//     float score = lm->Lookup(history, lm->StringPiece2WordID("haus"), &history, nullptr);
//   }
//
// Three instances, registered with their aliases:
// "LoudsReverse8NgramModelReader", "LoudsReverse16NgramModelReader" and
// "CompactLoudsReverseNgramModelReader". Context words are truncated to the
// label width; the last-word search compares full ids.
//
// File (each item 8-aligned): the LoudsNGramModelMetadata string behind a
// 4-byte length; the backoff costs behind an 8-byte length; the last-word
// count of each context node (FlatVector<32>); the last words (label
// container E); the n-gram costs behind an 8-byte length; the trie; a
// WordIDTable. The load refuses parts that do not fit one another, so
// look-ups never leave the model's bytes.
//
// Look-ups keep their node lists in scratch vectors per thread and reader
// type: a loaded reader serves several threads without locks.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_REVERSE_NGRAM_MODEL_READER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_REVERSE_NGRAM_MODEL_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_ngram_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_trie.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/simple_array.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

template <typename E>
class LoudsReverseNgramModelReader : public LoudsNgramModelReaderBase {
 public:
  LoudsReverseNgramModelReader()
      : LoudsNgramModelReaderBase({"Reverse", LoudsLabelBits<E>(), true}) {}

  const LoudsTrie<E>* trie() const { return trie_.get(); }

  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string& load_options) override;

 private:
  using Trie = LoudsTrie<E>;
  using Label = typename Trie::Label;

  // nodes = [0, node of the last word, node of the last two words, ...].
  void FindParentNodes(const uint32_t* words, int n, std::vector<int>* nodes) const;
  void GetParentNodes(uint64_t history, std::vector<int>* nodes) const;
  bool FindLastWord(int node, uint32_t word, float* score) const;
  void LookupNextWordWithBackoff(uint32_t word, std::vector<int>* nodes, float* score, int* order,
                                 uint64_t* history) const;
  uint64_t UpdateHistory(uint32_t word, const std::vector<int>& nodes) const;
  // From the context's nodes: those a history packs, or those of the
  // context's words.
  float ScoreAfter(const Context& context, uint32_t word, uint64_t* next_history,
                   int* order) const override;
  // The last-word list of the context's node, then of its shorter contexts.
  void OfferNextWords(const uint32_t* words, int n, NextWords* next) const override;
  absl::Status CheckParts(const Trie& trie, const FlatVector<32>& counts) const;

  std::unique_ptr<Trie> trie_;
  std::unique_ptr<FlatVector<32>> last_word_ends_;
  std::unique_ptr<E> last_words_;
};

using LoudsReverse8NgramModelReader = LoudsReverseNgramModelReader<SimpleArray<unsigned char>>;
using LoudsReverse16NgramModelReader = LoudsReverseNgramModelReader<SimpleArray<unsigned short>>;
using CompactLoudsReverseNgramModelReader = LoudsReverseNgramModelReader<FlatVector<32>>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_REVERSE_NGRAM_MODEL_READER_H_
