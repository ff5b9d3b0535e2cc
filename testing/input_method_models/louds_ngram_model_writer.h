// Test writer of LOUDS backoff n-gram model files, as the input-method
// engine's LOUDS readers load them: n-grams with one-byte costs and backoff
// costs become a breadth-first trie (unigram of word w = node w + 1), its
// LOUDS bits, the backoff node table and a WordIDTable of the vocabulary.
//
//   tolva_testing::LoudsNgramModelSpec spec;
//   spec.words = {"<s>", "das", "haus"};
//   spec.sentence_start_id = 0;
//   spec.ngrams = {{{0, 1}, 30, 10}, {{0, 1, 2}, 20}};  // (words, cost, backoff)
//   std::string file = tolva_testing::MakeLoudsNgramModel(spec, tolva_testing::LoudsLabels::k16);
//
// The same spec also makes a reverse model (contexts newest word first, each
// with its sorted last words): MakeLoudsReverseNgramModel(spec, labels).
//
// Build and write separately to damage one part of a file:
//   tolva_testing::LoudsNgramModelParts parts = tolva_testing::BuildLoudsNgramModel(spec);
//   parts.ngram_costs.pop_back();
//   std::string broken = tolva_testing::WriteLoudsNgramModel(parts, LoudsLabels::k8);
#ifndef TESTING_LOUDS_NGRAM_MODEL_WRITER_H_
#define TESTING_LOUDS_NGRAM_MODEL_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "i18n/input/schemas/engine_hmm_language_model.pb.h"

namespace tolva_testing {

// The edge-label container of the trie: 8 bits, 16 bits or bit-packed.
enum class LoudsLabels { k8, k16, kCompact };

struct LoudsNgramEntry {
  std::vector<uint32_t> words;
  uint8_t cost = 0;
  // Read only below the highest order.
  uint8_t backoff = 0;
};

struct LoudsNgramModelSpec {
  static constexpr uint32_t kUnset = 0xFFFFFFFFu;

  // Spellings of word ids 0, 1, ... (MAPPED_IDS); none gives a table
  // without a trie.
  std::vector<std::string> words;
  // Unset: words.size() - 1.
  std::optional<uint32_t> max_term_id;
  uint32_t sentence_start_id = kUnset;
  uint32_t sentence_end_id = kUnset;
  uint32_t unk_id = kUnset;
  uint32_t none_id = kUnset;
  uint32_t unk_not_in_testvoc_id = kUnset;
  // Every prefix of an n-gram must be listed too (aborts otherwise); the
  // unigrams of ids 0 .. max term id that are missing are added with cost 0.
  std::vector<LoudsNgramEntry> ngrams;
  bool apply_unk_penalty = false;
  std::optional<float> unk_penalty;
};

// A model's parts before they are written.
struct LoudsNgramModelParts {
  i18n_input::engine::hmm::proto::LoudsNGramModelMetadata metadata;
  // The n-gram of each node, breadth-first (node 0, the root, has none).
  std::vector<std::vector<uint32_t>> node_ngrams;
  std::string ngram_costs;
  // Nodes 0 .. last_backoff_node.
  std::string backoff_costs;
  std::vector<uint32_t> labels;
  std::vector<bool> louds_bits;
  std::vector<uint32_t> backoff_nodes;
  // A persisted WordIDTable.
  std::string word_id_table;
};

LoudsNgramModelParts BuildLoudsNgramModel(const LoudsNgramModelSpec& spec);
std::string WriteLoudsNgramModel(const LoudsNgramModelParts& parts, LoudsLabels labels);
std::string MakeLoudsNgramModel(const LoudsNgramModelSpec& spec, LoudsLabels labels);

// The node of an n-gram, or -1.
int LoudsNodeOf(const LoudsNgramModelParts& parts, const std::vector<uint32_t>& ngram);

// A LOUDS trie image: the labels (truncated to the width) and the bits.
std::string LoudsTrieBytes(const std::vector<uint32_t>& labels, const std::vector<bool>& bits,
                           LoudsLabels width);

// A reverse model's parts: every n-gram below the top order is a context
// node (breadth-first over the newest-first spelling; node 0 is the empty
// context), and each node lists the words that follow its context.
struct LoudsReverseNgramModelParts {
  i18n_input::engine::hmm::proto::LoudsNGramModelMetadata metadata;
  // The context of each node, oldest word first.
  std::vector<std::vector<uint32_t>> node_contexts;
  // One per node.
  std::string backoff_costs;
  std::vector<uint32_t> last_word_counts;
  std::vector<uint32_t> last_words;
  // One per last word.
  std::string ngram_costs;
  std::vector<uint32_t> labels;
  std::vector<bool> louds_bits;
  std::string word_id_table;
};

LoudsReverseNgramModelParts BuildLoudsReverseNgramModel(const LoudsNgramModelSpec& spec);
std::string WriteLoudsReverseNgramModel(const LoudsReverseNgramModelParts& parts,
                                        LoudsLabels labels);
std::string MakeLoudsReverseNgramModel(const LoudsNgramModelSpec& spec, LoudsLabels labels);
// The context node of `context` (oldest word first), or -1.
int LoudsReverseNodeOf(const LoudsReverseNgramModelParts& parts,
                       const std::vector<uint32_t>& context);

}  // namespace tolva_testing

#endif  // TESTING_LOUDS_NGRAM_MODEL_WRITER_H_
