/*
 * Turns a list of dictionary entries into an in-memory StaticDictionary, giving up with null at
 * the first step that fails. Both layouts sort the entries, walk them once to collect one trie
 * entry per key and one per row, build the tries, and only then read the node ids that the tries
 * handed out. TrieEntries carries this between the steps by sorted position, so the entries must
 * keep their order after the sort. The basic layout packs a key's row range into the key trie; the
 * compact one keeps a small index beside the table. Value-only builds take the basic path without
 * a key trie.
 */
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "absl/log/log.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/dictionary_builder_helpers.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_builder.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {
namespace {

using Entry = DictionaryBuilderInterface::Entry;
using Options = DictionaryBuilderInterface::Options;
using dictionary_builder_helpers::BuildTrie;
using dictionary_builder_helpers::DetectValuePayloadSize;
using dictionary_builder_helpers::KeyFollows;
using dictionary_builder_helpers::SortEntries;

// A run of neighbouring rows in sorted order: first 2 with count 1 is row 2 alone.
struct Range {
  uint32_t first;
  uint32_t count;
};

// What one sorting and walk of the entries yields for both tries.
struct TrieEntries {
  std::vector<TrieBuilderInterface::Entry> keys;
  // Per key trie entry, its rows (the compact form keeps them here).
  std::vector<Range> ranges;
  // Per input entry, in sorted order.
  std::vector<TrieBuilderInterface::Entry> values;
  std::vector<int64_t> key_index;  // -1 for a value-only entry
  // Zero-based place of the entry within its key's run: a/y, a/z, b/x give 0, 1, 0.
  std::vector<uint32_t> position;
};

// Closes a key's run when the next key differs, so equal keys must already be neighbours. On
// false, `out` is left half filled and has to be dropped. The node ids in `out` mean nothing until
// the tries are built.
bool GenerateTrieEntries(const std::vector<Entry>& entries, bool basic, size_t payload_size,
                         TrieEntries* out) {
  // With the row count bounded here, each `first` is small enough that the shift below loses no
  // high bits.
  if (basic && entries.size() > dictionary_utils::kMaxListStart) {
    LOG(ERROR) << "Too many entries for the basic form: " << entries.size();
    return false;
  }
  auto close_group = [&](absl::string_view key, uint32_t first, uint32_t count) {
    if (basic && count > dictionary_utils::kMaxValuesPerKey) {
      LOG(ERROR) << "Too many values for the key " << key << " in the basic form: " << count;
      return false;
    }
    TrieBuilderInterface::Entry key_entry;
    key_entry.key = key;
    MemoryChunk value;
    if (basic) {
      // The start row sits above the count bits. With 9 of them, a key whose only row is 2 becomes
      // (2 << 9) | 1 = 1025.
      const uint32_t word = (first << dictionary_utils::kNumValuesPerKeyBits) |
                            (count & dictionary_utils::kMaxValuesPerKey);
      if (!value.Resize(4) || value.GetBasePointer() == nullptr) return false;
      std::memcpy(value.GetBasePointer(), &word, 4);
    }
    // Outside the basic form the chunk is empty, which matches the payload size of 0 that
    // BuildCompact gives the key trie.
    key_entry.values.push_back(std::move(value));
    out->keys.push_back(std::move(key_entry));
    out->ranges.push_back({first, count});
    return true;
  };
  // Starting from the first key with a zero count sends the first entry down the repeat branch, so
  // no empty run is closed ahead of it.
  absl::string_view previous = entries.empty() ? absl::string_view() : entries[0].key;
  uint32_t first = 0;
  uint32_t count = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    if (entry.key != previous) {
      if (!KeyFollows(entry.key, previous)) return false;
      // A run of keyless entries is not closed, as it has no place in the key trie.
      if (!previous.empty() && !close_group(previous, first, count)) return false;
      previous = entry.key;
      first = static_cast<uint32_t>(i);
      count = 1;
    } else {
      ++count;
    }
    // The current run is still open, so keys.size() is the index its key will get on closing: 0
    // while walking a/y and a/z, then 1 for b/x.
    out->key_index.push_back(entry.key.empty() ? -1 : static_cast<int64_t>(out->keys.size()));
    out->position.push_back(count - 1);
    TrieBuilderInterface::Entry value_entry;
    value_entry.key = entry.value;
    MemoryChunk payload;
    if (payload_size > 0) {
      if (!payload.Resize(payload_size) || payload.GetBasePointer() == nullptr) return false;
      // Zeroing first pads the short payloads: at size 3, the single byte 05 is stored as 05 00
      // 00.
      payload.SetZeroMemory();
      const uint8_t* bytes = entry.value_payload.GetConstBasePointer();
      const size_t n = std::min(payload_size, bytes == nullptr ? 0 : entry.value_payload.GetSize());
      if (n > 0) std::memcpy(payload.GetBasePointer(), bytes, n);
    }
    value_entry.values.push_back(std::move(payload));
    out->values.push_back(std::move(value_entry));
  }
  // The last keyed run has no following key to close it, so it is closed here unless keyless
  // entries already did so.
  if (!previous.empty() && count > 0 && !close_group(previous, first, count)) return false;
  LOG(INFO) << "totally " << out->keys.size() << " keys with " << entries.size()
            << " key-value pairs.";
  return true;
}

// Must follow BuildTrie, which leaves the node ids in the trie entries. The position tells apart
// the entries of one key, which share a node. A keyless entry keeps the key_entry_id it came with.
void FillEntryIds(const TrieEntries& tries, std::vector<Entry>* entries) {
  for (size_t i = 0; i < entries->size(); ++i) {
    Entry& entry = (*entries)[i];
    const int64_t key = tries.key_index[i];
    if (key >= 0) {
      entry.key_entry_id = dictionary_utils::MakeKeyEntryId(
          tries.keys[static_cast<size_t>(key)].node_id, tries.position[i]);
    }
    entry.value_entry_id = tries.values[i].node_id;
  }
}

// Answers false for an empty payload as well as a longer one, and then leaves `byte` untouched.
bool OneBytePayload(const Entry& entry, uint8_t* byte) {
  if (entry.key_value_payload.GetSize() != 1 ||
      entry.key_value_payload.GetConstBasePointer() == nullptr) {
    return false;
  }
  *byte = entry.key_value_payload.GetConstBasePointer()[0];
  return true;
}

// Fingerprints are kept only beside a marisa value trie.
bool BuildFingerprints(const TrieInterface& value_trie, const TrieEntries& tries,
                       StaticDictionary::MetaData* meta, MemoryChunk* table) {
  if (meta->value_trie_type_name != "MarisaTrie") return false;
  meta->has_value_fingerprint = 1;
  // The table is indexed by value node id, two bytes each: node 3 owns bytes 6 and 7. Rows with
  // the same value share a node and write the same number to it.
  const size_t bytes = 2 * value_trie.Size();
  if (!table->Resize(bytes) || (bytes > 0 && table->GetBasePointer() == nullptr)) {
    LOG(ERROR) << "Failed to allocate space for fingerprint table.";
    return false;
  }
  table->SetZeroMemory();
  for (const TrieBuilderInterface::Entry& value : tries.values) {
    // The id becomes a write offset below, so it has to lie inside the table.
    if (value.node_id >= value_trie.Size()) return false;
    const uint16_t fingerprint = dictionary_utils::Fingerprint16(value.key);
    std::memcpy(table->GetBasePointer() + size_t{value.node_id} * 2, &fingerprint, 2);
  }
  return true;
}

StaticDictionary::MetaData MakeMetaData(const Options& options, bool compact) {
  StaticDictionary::MetaData meta;
  meta.key_trie_type_name = options.key_options.trie_type_name;
  meta.value_trie_type_name = options.value_options.trie_type_name;
  dictionary_builder_helpers::FillMetaFields(options, &meta);
  meta.build_value_only = options.build_value_only && !compact;
  meta.compact = compact;
  return meta;
}

DictionaryInterface* BuildBasic(const Options& options, std::vector<Entry>* entries) {
  // Stable, so entries that compare equal keep their input order; the compact form does not ask
  // for this.
  SortEntries(options, /*stable=*/true, entries);
  TrieEntries tries;
  if (!GenerateTrieEntries(*entries, /*basic=*/!options.build_value_only,
                           DetectValuePayloadSize(*entries), &tries)) {
    return nullptr;
  }
  std::unique_ptr<TrieInterface> key_trie;
  if (!options.build_value_only) {
    // An empty key set counts as a failure: entries that all lack a key can only be built with
    // build_value_only.
    key_trie.reset(tries.keys.empty() ? nullptr : BuildTrie(options.key_options, 4, &tries.keys));
    if (key_trie == nullptr) {
      LOG(ERROR) << "Failed to build the trie for key set.";
      return nullptr;
    }
  }
  std::unique_ptr<TrieInterface> value_trie(BuildTrie(options.value_options, 4, &tries.values));
  if (value_trie == nullptr) {
    LOG(ERROR) << "Failed to build the trie for value set.";
    return nullptr;
  }
  FillEntryIds(tries, entries);
  StaticDictionary::MetaData meta = MakeMetaData(options, /*compact=*/false);
  meta.size = static_cast<uint32_t>(entries->size());
  MemoryChunk nodes;
  MemoryChunk payloads;
  if (!options.build_value_only) {
    bool ok = nodes.Resize(entries->size() * 4) && payloads.Resize(entries->size()) &&
              nodes.GetBasePointer() != nullptr && payloads.GetBasePointer() != nullptr;
    // Row i is simply sorted entry i, the same numbering that the key trie's words use. The first
    // row without a one-byte payload stops the loop and fails the build.
    for (size_t i = 0; ok && i < entries->size(); ++i) {
      const uint32_t node = tries.values[i].node_id;
      std::memcpy(nodes.GetBasePointer() + i * 4, &node, 4);
      ok = OneBytePayload((*entries)[i], payloads.GetBasePointer() + i);
    }
    if (!ok) {
      LOG(ERROR) << "Failed to build the key value table.";
      return nullptr;
    }
  }
  MemoryChunk fingerprints;
  if (!BuildFingerprints(*value_trie, tries, &meta, &fingerprints)) {
    LOG(ERROR) << "Failed to build the fingerprint table.";
    return nullptr;
  }
  // Ownership of both tries passes to the dictionary only here; on the earlier returns the
  // unique_ptrs free them.
  return new StaticDictionary(meta, key_trie.release(), value_trie.release(), std::move(nodes),
                              std::move(payloads), std::move(fingerprints), nullptr);
}

// Lays the rows out by key node id, so a key with one value needs no stored range. Say node 0 has
// two values and node 1 has one: the rows are 0, 1 and 2, and the index holds keys {0, 2} with
// offsets {0, 3}. Node 1's row can be counted back from the closing entry: 3 - (2 - 1) = 2.
DictionaryInterface* BuildCompact(const Options& options, std::vector<Entry>* entries) {
  SortEntries(options, /*stable=*/false, entries);
  TrieEntries tries;
  const size_t payload_size = DetectValuePayloadSize(*entries);
  if (!GenerateTrieEntries(*entries, /*basic=*/false, payload_size, &tries)) return nullptr;
  std::unique_ptr<TrieInterface> key_trie(
      tries.keys.empty() ? nullptr : BuildTrie(options.key_options, 0, &tries.keys));
  if (key_trie == nullptr) {
    LOG(ERROR) << "Failed to build the trie for key set.";
    return nullptr;
  }
  std::unique_ptr<TrieInterface> value_trie(
      BuildTrie(options.value_options, static_cast<int>(payload_size), &tries.values));
  if (value_trie == nullptr) {
    LOG(ERROR) << "Failed to build the trie for value set.";
    return nullptr;
  }
  FillEntryIds(tries, entries);
  StaticDictionary::MetaData meta = MakeMetaData(options, /*compact=*/true);
  meta.size = static_cast<uint32_t>(entries->size());

  // Rows in key node id order; the index lists the keys with several values.
  const size_t key_count = tries.keys.size();
  std::vector<int64_t> order(key_count, -1);
  bool ok = true;
  // Inverts key index to node id. As there are key_count ids, each below key_count and none
  // repeated, no slot of `order` is left at -1 when the loop completes.
  for (size_t i = 0; i < key_count; ++i) {
    const uint32_t node = tries.keys[i].node_id;
    if (node >= key_count || order[node] >= 0) {
      ok = false;  // the key trie's ids are not dense
      break;
    }
    order[node] = static_cast<int64_t>(i);
  }
  MemoryChunk payloads;
  ok = ok && payloads.Resize(entries->size()) &&
       (entries->empty() || payloads.GetBasePointer() != nullptr);
  if (ok) payloads.SetZeroMemory();
  std::vector<uint32_t> node_list;
  std::vector<uint32_t> exception_keys;
  std::vector<uint32_t> exception_offsets;
  node_list.reserve(entries->size());
  for (size_t k = 0; ok && k < key_count; ++k) {
    const Range& range = tries.ranges[static_cast<size_t>(order[k])];
    if (range.count > 1) {
      exception_keys.push_back(static_cast<uint32_t>(k));
      exception_offsets.push_back(static_cast<uint32_t>(node_list.size()));
    }
    for (uint32_t j = 0; ok && j < range.count; ++j) {
      const size_t row = range.first + j;
      // node_list.size() is the row being filled, so the payload has to be written before the push
      // moves it on.
      ok = OneBytePayload((*entries)[row], payloads.GetBasePointer() + node_list.size());
      node_list.push_back(tries.values[row].node_id);
    }
  }
  const uint32_t keyed_rows = static_cast<uint32_t>(node_list.size());
  // Value-only entries come last; their rows keep the table one row per
  // entry, so every row below the size reads a value node.
  for (size_t row = keyed_rows; ok && row < entries->size(); ++row) {
    // Their payload bytes stay at the zero set above.
    node_list.push_back(tries.values[row].node_id);
  }
  // The closing entry stands one past the last key node and gives the end of the keyed rows, which
  // bounds the last key's range.
  exception_keys.push_back(static_cast<uint32_t>(key_count));
  exception_offsets.push_back(keyed_rows);
  auto index = std::make_unique<StaticDictionary::KeyValueTableIndex>();
  FlatVector<32> node_vector;
  MemoryChunk node_chunk;
  MemoryChunkStoragePersister persister(&node_chunk);
  // Persisting copies the node list into node_chunk, which is what the dictionary receives;
  // node_vector itself is only a local.
  ok = ok && node_vector.Build(node_list) && index->exception_keys.Build(exception_keys) &&
       index->exception_offsets.Build(exception_offsets) && node_vector.Persist(&persister);
  if (!ok) {
    LOG(ERROR) << "Failed to build the key value table and index.";
    return nullptr;
  }
  MemoryChunk fingerprints;
  if (!BuildFingerprints(*value_trie, tries, &meta, &fingerprints)) {
    LOG(ERROR) << "Failed to build the fingerprint table.";
    return nullptr;
  }
  return new StaticDictionary(meta, key_trie.release(), value_trie.release(),
                              std::move(node_chunk), std::move(payloads),
                              std::move(fingerprints), index.release());
}

}  // namespace

bool StaticDictionaryBuilder::PreCheck(const Options& options, absl::Span<const Entry> entries) {
  return dictionary_builder_helpers::PreCheck(options, entries);
}

// A null list or a failed PreCheck leaves the entries as they were, but a later failure can leave
// them sorted and partly given ids. The compact option has no effect together with
// build_value_only.
DictionaryInterface* StaticDictionaryBuilder::Build(const Options& options,
                                                    std::vector<Entry>* entries) {
  if (entries == nullptr || !PreCheck(options, *entries)) return nullptr;
  return options.compact && !options.build_value_only ? BuildCompact(options, entries)
                                                      : BuildBasic(options, entries);
}

TOLVA_REGISTER_CLASS(DictionaryBuilderRegisterer, StaticDictionaryBuilder,
                     "StaticDictionaryBuilder");
TOLVA_REGISTER_ALIAS(DictionaryBuilderRegisterer, "StaticDictionary", "StaticDictionaryBuilder");

}  // namespace i18n_input::engine::hmm
