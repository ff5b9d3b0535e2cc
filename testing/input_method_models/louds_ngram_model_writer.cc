/*
 * Builds LOUDS n-gram models in two stages: a Build function turns a spec into separate parts, and
 * a Write function serializes those parts in a fixed order. The forward and the reverse builder
 * both start from the sorted list of SortedLoudsNgrams and number nodes by list position plus one,
 * with node 0 as the root. Parents, backoff targets and contexts are found by binary search in
 * such lists, so their order must match BreadthFirst. A missing parent or context, or a failed
 * write, aborts through LOG(FATAL).
 */
#include "testing/input_method_models/louds_ngram_model_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/storage.h"
#include "i18n/input/engine/lib/bit_vector.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace tolva_testing {
namespace {

using i18n_input::engine::BitVector;
using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::StoragePersisterInterface;
using i18n_input::engine::hmm::FlatVector;
using i18n_input::engine::hmm::WordIDTable;
namespace buffer_utils = i18n_input::engine::buffer_utils;

using Ngram = std::vector<uint32_t>;

// Breadth-first: shorter first, then by words (which orders siblings by
// label under parents in node order).
bool BreadthFirst(const Ngram& a, const Ngram& b) {
  // Puts {5} before {0, 1}, and {0, 2} before {1, 0}. Nodes of one order are therefore contiguous
  // and the children of a node are consecutive, which the LOUDS numbering depends on.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Index of `ngram` in the sorted list, or -1.
int IndexOf(const std::vector<LoudsNgramEntry>& sorted, const Ngram& ngram) {
  // The search compares with the same order the list was sorted by; with another order, listed
  // n-grams could be missed.
  auto it = std::lower_bound(sorted.begin(), sorted.end(), ngram,
                             [](const LoudsNgramEntry& e, const Ngram& key) {
                               return BreadthFirst(e.words, key);
                             });
  if (it == sorted.end() || it->words != ngram) return -1;
  return static_cast<int>(it - sorted.begin());
}

std::string WordIdTableOf(const LoudsNgramModelSpec& spec) {
  WordIDTable table;
  // Without words the trie is skipped, but the special ids below are still set and the table is
  // still written.
  if (!spec.words.empty()) {
    std::vector<std::pair<std::string, uint32_t>> pairs;
    for (size_t i = 0; i < spec.words.size(); ++i) {
      // A word's id is its position in spec.words, so reordering the vocabulary changes what the
      // n-grams refer to.
      pairs.emplace_back(spec.words[i], static_cast<uint32_t>(i));
    }
    if (!table.SetWordsWithID(pairs)) LOG(FATAL) << "The vocabulary's trie cannot be built.";
  }
  const uint32_t max_term_id =
      spec.max_term_id.value_or(static_cast<uint32_t>(spec.words.size()) - 1);
  table.SetSpecialWordID(WordIDTable::MAX_TERM_ID, max_term_id);
  // Ids left at kUnset are passed on as 0xFFFFFFFF rather than skipped.
  table.SetSpecialWordID(WordIDTable::SENTENCE_START_ID, spec.sentence_start_id);
  table.SetSpecialWordID(WordIDTable::SENTENCE_END_ID, spec.sentence_end_id);
  table.SetSpecialWordID(WordIDTable::UNK_ID, spec.unk_id);
  table.SetSpecialWordID(WordIDTable::NONE_ID, spec.none_id);
  table.SetSpecialWordID(WordIDTable::UNK_NOT_IN_TESTVOC_ID, spec.unk_not_in_testvoc_id);
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  if (!table.Persist(&persister)) LOG(FATAL) << "The word id table cannot be written.";
  return ChunkBytes(out);
}

void AppendLengthPrefixed(const std::string& bytes, StoragePersisterInterface* persister) {
  if (!buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(ChunkOf(bytes), 8,
                                                                      persister)) {
    LOG(FATAL) << "Cannot write a length-prefixed block.";
  }
}

void AppendLoudsLabels(const std::vector<uint32_t>& labels, LoudsLabels width,
                       StoragePersisterInterface* persister) {
  // The compact form is written by FlatVector itself; the other two are plain byte arrays behind
  // an 8-byte length.
  if (width == LoudsLabels::kCompact) {
    FlatVector<32> packed;
    if (!packed.Build(labels) || !packed.Persist(persister)) LOG(FATAL) << "Cannot write labels.";
  } else {
    std::string bytes;
    for (uint32_t label : labels) {
      // Low byte first, with higher bits dropped: label 300 becomes the bytes 44 and 1 at k16, but
      // just 44 at k8.
      bytes.push_back(static_cast<char>(label & 0xFF));
      if (width == LoudsLabels::k16) bytes.push_back(static_cast<char>((label >> 8) & 0xFF));
    }
    AppendLengthPrefixed(bytes, persister);
  }
}

void AppendLoudsTrie(const std::vector<uint32_t>& labels, const std::vector<bool>& louds_bits,
                     LoudsLabels width, StoragePersisterInterface* persister) {
  AppendLoudsLabels(labels, width, persister);
  BitVector bits;
  for (bool bit : louds_bits) bits.push_back(bit);
  // The index is built after the last bit is in. Every node's run of ones ends in a zero, so
  // select0 is what locates the start of a node's children; select1 is left out.
  bits.build(/*enables_select0=*/true, /*enables_select1=*/false);
  if (!bits.Persist(persister)) LOG(FATAL) << "Cannot write the LOUDS bits.";
}

// The spec's n-grams with the missing unigrams added, breadth-first.
std::vector<LoudsNgramEntry> SortedLoudsNgrams(const LoudsNgramModelSpec& spec) {
  std::vector<LoudsNgramEntry> sorted = spec.ngrams;
  const uint32_t max_term_id =
      spec.max_term_id.value_or(static_cast<uint32_t>(spec.words.size()) - 1);
  // One flag per id from 0 to the maximum term id. With neither words nor a maximum given, the
  // vector is empty and no unigrams are added.
  std::vector<bool> has_unigram(spec.words.empty() && !spec.max_term_id ? 0 : max_term_id + 1,
                                false);
  for (const LoudsNgramEntry& e : sorted) {
    if (e.words.empty()) LOG(FATAL) << "An n-gram without words.";
    if (e.words.size() == 1 && e.words[0] < has_unigram.size()) has_unigram[e.words[0]] = true;
  }
  for (uint32_t w = 0; w < has_unigram.size(); ++w) {
    // Filling the gaps is what makes word w land on node w + 1. With maximum id 2 and just {1}
    // listed, {0} and {2} are added and the three take nodes 1 to 3. Duplicates in the spec are
    // not merged, so each unigram should be listed once.
    if (!has_unigram[w]) sorted.push_back({{w}, 0, 0});
  }
  std::sort(sorted.begin(), sorted.end(), [](const LoudsNgramEntry& a, const LoudsNgramEntry& b) {
    return BreadthFirst(a.words, b.words);
  });
  return sorted;
}

}  // namespace

LoudsNgramModelParts BuildLoudsNgramModel(const LoudsNgramModelSpec& spec) {
  const std::vector<LoudsNgramEntry> sorted = SortedLoudsNgrams(spec);
  size_t max_order = 0;
  for (const LoudsNgramEntry& e : sorted) max_order = std::max(max_order, e.words.size());

  // One node more than there are n-grams, for the root, whose label, cost and backoff node stay 0.
  const size_t nodes = sorted.size() + 1;
  LoudsNgramModelParts parts;
  parts.node_ngrams.resize(nodes);
  parts.labels.assign(nodes, 0);
  parts.backoff_nodes.assign(nodes, 0);
  parts.ngram_costs.assign(nodes, '\0');
  std::vector<uint32_t> children(nodes, 0);
  // Ends up as the number of nodes below the top order, root included. In a model of unigrams
  // alone it stays 1.
  size_t below_top_order = 1;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const Ngram& words = sorted[i].words;
    const size_t node = i + 1;
    parts.node_ngrams[node] = words;
    parts.labels[node] = words.back();
    parts.ngram_costs[node] = static_cast<char>(sorted[i].cost);
    // The parent is the n-gram without its last word. IndexOf gives -1 for a missing prefix, which
    // becomes 0 after the + 1 and would look like the root, so the check below also tests the
    // length.
    const int parent =
        words.size() == 1 ? 0 : IndexOf(sorted, Ngram(words.begin(), words.end() - 1)) + 1;
    if (parent < 0 || (words.size() > 1 && parent == 0)) {
      LOG(FATAL) << "An n-gram whose prefix is not listed.";
    }
    ++children[parent];
    // Dropping one word at a time from the front finds the longest listed suffix first. If {1, 2}
    // is not listed, {0, 1, 2} backs off to {2}, which is node 3. Unigrams skip the loop and keep
    // the root.
    for (size_t from = 1; from < words.size(); ++from) {
      const int suffix = IndexOf(sorted, Ngram(words.begin() + from, words.end()));
      if (suffix >= 0) {
        parts.backoff_nodes[node] = static_cast<uint32_t>(suffix + 1);
        break;
      }
    }
    // Shorter n-grams come first in the list, so the last assignment is the highest node below the
    // top order.
    if (words.size() < max_order) below_top_order = node + 1;
  }
  // The leading 10 stands for a super-root whose one child is the root. Then each node adds a one
  // per child and a closing zero. For n-grams {0}, {1}, {2}, {0, 1} and {0, 1, 2} the bits are 10
  // 1110 10 0 0 10 0.
  parts.louds_bits = {true, false};
  for (size_t node = 0; node < nodes; ++node) {
    parts.louds_bits.insert(parts.louds_bits.end(), children[node], true);
    parts.louds_bits.push_back(false);
  }
  // Top-order n-grams get no backoff cost, so this array is shorter than ngram_costs. In the five
  // n-gram example it has 5 entries and last_backoff_node is 4.
  parts.backoff_costs.assign(below_top_order, '\0');
  for (size_t node = 1; node < below_top_order; ++node) {
    parts.backoff_costs[node] = static_cast<char>(sorted[node - 1].backoff);
  }
  parts.metadata.set_max_order(static_cast<int32_t>(max_order));
  parts.metadata.set_last_backoff_node(static_cast<int32_t>(below_top_order) - 1);
  // The penalty fields are set on request only, so otherwise they stay absent from the serialized
  // metadata.
  if (spec.apply_unk_penalty) parts.metadata.set_apply_unk_penalty(true);
  if (spec.unk_penalty) parts.metadata.set_unk_penalty(*spec.unk_penalty);
  parts.word_id_table = WordIdTableOf(spec);
  return parts;
}

// The parts are written as they stand, with no check that their lengths agree, which lets a caller
// alter one part and still get a file. The order of the writes is the file layout and must not
// change.
std::string WriteLoudsNgramModel(const LoudsNgramModelParts& parts, LoudsLabels labels) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  if (!buffer_utils::PersistStringAligned(parts.metadata.SerializeAsString(), 8, &persister)) {
    LOG(FATAL) << "Cannot write the metadata.";
  }
  AppendLengthPrefixed(parts.ngram_costs, &persister);
  AppendLengthPrefixed(parts.backoff_costs, &persister);
  AppendLoudsTrie(parts.labels, parts.louds_bits, labels, &persister);
  FlatVector<32> backoff_nodes;
  if (!backoff_nodes.Build(parts.backoff_nodes) || !backoff_nodes.Persist(&persister)) {
    LOG(FATAL) << "Cannot write the backoff node table.";
  }
  // The table was already persisted to bytes by WordIdTableOf, so it is appended raw, without
  // another length in front.
  if (!persister.Append(parts.word_id_table.data(), parts.word_id_table.size())) {
    LOG(FATAL) << "Cannot write the word id table.";
  }
  return ChunkBytes(out);
}

std::string MakeLoudsNgramModel(const LoudsNgramModelSpec& spec, LoudsLabels labels) {
  return WriteLoudsNgramModel(BuildLoudsNgramModel(spec), labels);
}

int LoudsNodeOf(const LoudsNgramModelParts& parts, const std::vector<uint32_t>& ngram) {
  // The scan starts after the root, so an empty n-gram gives -1 and not node 0.
  for (size_t node = 1; node < parts.node_ngrams.size(); ++node) {
    if (parts.node_ngrams[node] == ngram) return static_cast<int>(node);
  }
  return -1;
}

std::string LoudsTrieBytes(const std::vector<uint32_t>& labels, const std::vector<bool>& bits,
                           LoudsLabels width) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  // Uses the same routine as the full models, so a standalone trie image has the same layout as
  // the one inside a file.
  AppendLoudsTrie(labels, bits, width, &persister);
  return ChunkBytes(out);
}

// Splits each n-gram into its last word and the context before it. The trie holds contexts newest
// word first, and each context node owns a run of last words with their costs.
LoudsReverseNgramModelParts BuildLoudsReverseNgramModel(const LoudsNgramModelSpec& spec) {
  const std::vector<LoudsNgramEntry> sorted = SortedLoudsNgrams(spec);
  size_t max_order = 0;
  for (const LoudsNgramEntry& e : sorted) max_order = std::max(max_order, e.words.size());
  // Every n-gram below the top order is a context, spelled newest word first.
  std::vector<LoudsNgramEntry> contexts;
  for (const LoudsNgramEntry& e : sorted) {
    // Top-order n-grams are never contexts, so they appear only as last words further down.
    if (e.words.size() < max_order) {
      contexts.push_back({Ngram(e.words.rbegin(), e.words.rend()), e.cost, e.backoff});
    }
  }
  // Reversing the words breaks the sorted order, since {0, 1} is now {1, 0}. IndexOf and the node
  // numbers need the list sorted again.
  std::sort(contexts.begin(), contexts.end(),
            [](const LoudsNgramEntry& a, const LoudsNgramEntry& b) {
              return BreadthFirst(a.words, b.words);
            });
  const size_t nodes = contexts.size() + 1;
  LoudsReverseNgramModelParts parts;
  parts.node_contexts.resize(nodes);
  parts.labels.assign(nodes, 0);
  parts.backoff_costs.assign(nodes, '\0');
  std::vector<uint32_t> children(nodes, 0);
  for (size_t i = 0; i < contexts.size(); ++i) {
    const Ngram& reversed = contexts[i].words;
    const size_t node = i + 1;
    parts.node_contexts[node] = Ngram(reversed.rbegin(), reversed.rend());
    parts.labels[node] = reversed.back();
    parts.backoff_costs[node] = static_cast<char>(contexts[i].backoff);
    // Cutting the end of the reversed spelling drops the oldest word, so the parent of context {0,
    // 1} is {1}. Each context's suffix must therefore be listed, whereas the forward model needs
    // its prefix.
    const int parent = reversed.size() == 1
                           ? 0
                           : IndexOf(contexts, Ngram(reversed.begin(), reversed.end() - 1)) + 1;
    if (parent <= 0 && reversed.size() > 1) LOG(FATAL) << "A context whose suffix is not listed.";
    ++children[parent];
  }
  parts.louds_bits = {true, false};
  for (size_t node = 0; node < nodes; ++node) {
    parts.louds_bits.insert(parts.louds_bits.end(), children[node], true);
    parts.louds_bits.push_back(false);
  }
  // Last words by context node, ascending within a node.
  std::vector<std::vector<std::pair<uint32_t, uint8_t>>> followers(nodes);
  for (const LoudsNgramEntry& e : sorted) {
    // Skips the last word and reads the rest backwards, so {0, 1, 2} looks up {1, 0}. A unigram
    // has an empty context and belongs to node 0.
    const Ngram context(e.words.rbegin() + 1, e.words.rend());
    const int node = context.empty() ? 0 : IndexOf(contexts, context) + 1;
    if (node <= 0 && !context.empty()) LOG(FATAL) << "An n-gram whose context is not listed.";
    followers[node].emplace_back(e.words.back(), e.cost);
  }
  for (auto& list : followers) {
    // Pairs sort by word first, and each cost moves with its word, so last_words and ngram_costs
    // stay parallel.
    std::sort(list.begin(), list.end());
    // Nodes without followers still record a 0, because a node's run starts at the sum of the
    // counts before it. With the n-grams {0}, {1}, {2}, {0, 1} and {0, 1, 2} the counts are 3, 1,
    // 0, 0, 1 and the last words 0, 1, 2, 1, 2.
    parts.last_word_counts.push_back(static_cast<uint32_t>(list.size()));
    for (const auto& [word, cost] : list) {
      parts.last_words.push_back(word);
      parts.ngram_costs.push_back(static_cast<char>(cost));
    }
  }
  parts.metadata.set_max_order(static_cast<int32_t>(max_order));
  if (spec.apply_unk_penalty) parts.metadata.set_apply_unk_penalty(true);
  if (spec.unk_penalty) parts.metadata.set_unk_penalty(*spec.unk_penalty);
  parts.word_id_table = WordIdTableOf(spec);
  return parts;
}

// Unlike the forward file, the backoff costs come first, then the last-word counts, words and
// costs, and the trie follows them. There is no backoff node table.
std::string WriteLoudsReverseNgramModel(const LoudsReverseNgramModelParts& parts,
                                        LoudsLabels labels) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  if (!buffer_utils::PersistStringAligned(parts.metadata.SerializeAsString(), 8, &persister)) {
    LOG(FATAL) << "Cannot write the metadata.";
  }
  AppendLengthPrefixed(parts.backoff_costs, &persister);
  FlatVector<32> counts;
  if (!counts.Build(parts.last_word_counts) || !counts.Persist(&persister)) {
    LOG(FATAL) << "Cannot write the last word counts.";
  }
  // The last words share the label width of the trie, so k8 truncates both to one byte.
  AppendLoudsLabels(parts.last_words, labels, &persister);
  AppendLengthPrefixed(parts.ngram_costs, &persister);
  AppendLoudsTrie(parts.labels, parts.louds_bits, labels, &persister);
  if (!persister.Append(parts.word_id_table.data(), parts.word_id_table.size())) {
    LOG(FATAL) << "Cannot write the word id table.";
  }
  return ChunkBytes(out);
}

std::string MakeLoudsReverseNgramModel(const LoudsNgramModelSpec& spec, LoudsLabels labels) {
  return WriteLoudsReverseNgramModel(BuildLoudsReverseNgramModel(spec), labels);
}

int LoudsReverseNodeOf(const LoudsReverseNgramModelParts& parts,
                       const std::vector<uint32_t>& context) {
  for (size_t node = 1; node < parts.node_contexts.size(); ++node) {
    // Compares against the oldest-first spelling that the builder restored, not the reversed one
    // in the trie. The empty context gives -1, although node 0 stands for it.
    if (parts.node_contexts[node] == context) return static_cast<int>(node);
  }
  return -1;
}

}  // namespace tolva_testing
