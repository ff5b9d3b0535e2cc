/*
 * Turns a list of key-value entries into a loaded SingleTrieStaticDictionary. Each value is also
 * made a key, the entries are sorted and grouped by key, and one trie is built over the groups.
 * The node ids from that trie then fill the flags, fingerprints, payloads and key-value tables.
 * BuilderBase fixes the order of these steps, while BasicBuilder and CompactBuilder supply the
 * trie values and the table layout. A BuildState local to each build carries the lists between
 * steps, and they refer to one another by index. A step that fails ends the build with a null
 * result.
 */
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/single_trie_static_dictionary_builder.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/dictionary_builder_helpers.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_builder.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/lib/bit_vector.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/sparse_vector.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {
namespace {

using Entry = DictionaryBuilderInterface::Entry;
using Options = DictionaryBuilderInterface::Options;
using TrieEntry = TrieBuilderInterface::Entry;

// A broken input rule: the message and the rule, at error severity. The
// build then ends without a dictionary.
void Violated(absl::string_view check, absl::string_view message) {
  LOG(ERROR) << message;
  LOG(ERROR) << "Check failed: " << check;
}

// A flat vector's image, as the dictionary reads it from its chunks.
bool PersistFlatVector(const std::vector<uint32_t>& values, MemoryChunk* chunk) {
  FlatVector<32> vector;
  MemoryChunkStoragePersister persister(chunk);
  return vector.Build(values) && vector.Persist(&persister);
}

template <typename T>
bool PersistSparseVector(const std::vector<typename SparseVector<T>::Pair>& pairs,
                         MemoryChunk* chunk) {
  std::unique_ptr<SparseVector<T>> vector(SparseVector<T>::Build(pairs));
  MemoryChunkStoragePersister persister(chunk);
  return vector != nullptr && vector->Persist(&persister);
}

// An empty key-value payload reads as 0; more than one byte cannot be kept.
bool KeyValuePayloadByte(const Entry& entry, uint8_t* byte) {
  const MemoryChunk& payload = entry.key_value_payload;
  // An absent payload and a single 0 byte become the same here; the compact form relies on this
  // when it leaves out own-value entries.
  if (payload.GetSize() == 0) {
    *byte = 0;
    return true;
  }
  if (payload.GetSize() != 1 || payload.GetConstBasePointer() == nullptr) return false;
  *byte = payload.GetConstBasePointer()[0];
  return true;
}

}  // namespace

// Holds the steps that both forms share. A subclass decides what a trie value contains, which keys
// count as their own value, and how the key-value tables are laid out.
class SingleTrieStaticDictionaryBuilder::BuilderBase : public DictionaryBuilderInterface {
 public:
  // The order is forced by the data. The trie needs the grouped keys, the value nodes need the
  // trie's node ids, the own-value marks compare those nodes, and the entry ids depend on the
  // marks. On failure the result is null, but the caller's entries may already be sorted or carry
  // new ids.
  DictionaryInterface* Build(const Options& options, std::vector<Entry>* entries) override {
    BuildState state;
    if (!Prepare(options, entries, &state)) return nullptr;
    if (!GenerateTrieEntries(&state)) return nullptr;
    // The later steps read the node ids from `trie_entries` after this call, and they rely on
    // entry g still standing for group g.
    std::unique_ptr<TrieInterface> trie(dictionary_builder_helpers::BuildTrie(
        options.key_options, ValueLength(), &state.trie_entries));
    if (trie == nullptr) {
      LOG(ERROR) << "Failed to build data trie.";
      return nullptr;
    }
    if (!ResolveValueNodes(&state)) return nullptr;
    MarkOwnValues(&state);
    if (!FillEntryId(&state, entries)) return nullptr;

    SingleTrieStaticDictionary::MetaData meta;
    meta.trie_type_name = options.key_options.trie_type_name;
    // This count is right for the basic form; the compact form replaces it in BuildKeyValueTables,
    // which must therefore run later.
    meta.size = static_cast<uint32_t>(state.augmented.size());
    dictionary_builder_helpers::FillMetaFields(options, &meta);
    Tables tables;
    if (!BuildKeyValueTables(state, &meta, &tables)) return nullptr;
    if (!BuildNodeFlagChunk(state, &tables.node_flags) ||
        (options.has_value_fingerprint && !BuildFingerprintChunk(state, &tables.fingerprints)) ||
        !BuildValuePayloadChunk(state, &tables.value_payloads)) {
      return nullptr;
    }
    meta.has_value_fingerprint = static_cast<uint8_t>(tables.fingerprints.GetSize() & 0xFF);
    // The dictionary takes over the trie and the index, hence the two release() calls; in the
    // basic form the index is null.
    auto dictionary = std::make_unique<SingleTrieStaticDictionary>(
        meta, trie.release(), tables.node_flags, tables.key_value_nodes, tables.key_value_payloads,
        tables.fingerprints, tables.value_payloads, tables.index.release());
    // If the new dictionary could not initialize, it is freed here and the caller gets null;
    // otherwise the caller owns it.
    return dictionary->IsLoaded() ? dictionary.release() : nullptr;
  }

 protected:
  struct EntryMetaInfo {
    // The entry's key group among the trie entries; the trie entry count
    // for an empty key.
    uint64_t trie_entry_index = 0;
    uint64_t entry_index = 0;
    // Within the key group.
    uint64_t position = 0;
  };
  // A run of the sorted augmented list, from `start` up to but not including `start + count`.
  struct Range {
    uint64_t start = 0;
    uint64_t count = 0;
  };
  // `augmented`, `meta_infos` and `value_nodes` share one index, the position in the sorted list.
  // `groups`, `trie_entries` and `own_value` share another, the key group. Reordering one list
  // without its partners would mix up entries.
  struct BuildState {
    std::vector<Entry> augmented;
    // Maps a value V to the position of its (V, V) entry, so it can be filled only after the
    // augmented list is sorted.
    absl::flat_hash_map<absl::string_view, size_t> value_to_index;
    std::vector<EntryMetaInfo> meta_infos;
    // Per trie entry, its entries in the augmented list.
    std::vector<Range> groups;
    std::vector<TrieEntry> trie_entries;
    // Per augmented entry, the node of its value.
    std::vector<uint32_t> value_nodes;
    // Per trie entry: stored as its own single value (compact form).
    std::vector<bool> own_value;
  };
  // `fingerprints` stays empty when the option is off, and `index` stays null in the basic form.
  struct Tables {
    MemoryChunk key_value_nodes;
    MemoryChunk key_value_payloads;
    MemoryChunk node_flags;
    MemoryChunk fingerprints;
    MemoryChunk value_payloads;
    std::unique_ptr<SingleTrieStaticDictionary::KeyValueTableIndex> index;
  };

  virtual int ValueLength() const = 0;
  // Must fill `meta_infos`, `groups` and `trie_entries`, and give each trie entry a value of
  // ValueLength() bytes.
  virtual bool GenerateTrieEntries(BuildState* state) const = 0;
  // By default no key is its own value, so FillEntryId uses real list positions.
  virtual void MarkOwnValues(BuildState* state) const {
    state->own_value.assign(state->trie_entries.size(), false);
  }
  virtual bool BuildKeyValueTables(const BuildState& state,
                                   SingleTrieStaticDictionary::MetaData* meta,
                                   Tables* tables) const = 0;

  // Each value has exactly one such entry once AppendValueEntries has run, so filtering by this
  // test visits each value node once.
  static bool IsValueEntry(const Entry& entry) { return entry.key == entry.value; }

  // The caller's entries, then (V, V) for every value V not listed so.
  static bool AppendValueEntries(const std::vector<Entry>* entries, std::vector<Entry>* augmented) {
    // An entry adds at most one (V, V), so twice the input size is the upper limit.
    augmented->reserve(entries->size() * 2);
    absl::flat_hash_map<absl::string_view, absl::flat_hash_set<absl::string_view>> taken;
    for (const Entry& entry : *entries) {
      if (!taken[entry.key].insert(entry.value).second) {
        Violated("!ContainsKeyValue(key_value_set, entry.key, entry.value)",
                 absl::StrCat("Duplicated entry detected: <", entry.key, ", ", entry.value, ">."));
        return false;
      }
      augmented->push_back(entry);
    }
    for (const Entry& entry : *entries) {
      const absl::string_view value = entry.value;
      // There are three cases. With (a, B) alone, (B, B) is added. With (a, B) and (B, B), nothing
      // is added. With (a, B) and (B, c), the build is refused, because B is already a key whose
      // list does not contain itself.
      auto it = taken.find(value);
      if (it != taken.end() && it->second.contains(value)) continue;
      if (it != taken.end()) {
        Violated("!key_value_set.contains(entry.value)",
                 absl::StrCat("<V, V> entry \"", value, ", ", value,
                              "\" is conflict with existing entries."));
        return false;
      }
      // The first entry in the caller's order that names V supplies the value payload; those of
      // later entries with the same V are not stored.
      augmented->emplace_back(value, value, MemoryChunk(), entry.value_payload);
      taken[value].insert(value);
    }
    return true;
  }

  // Each key group in list order; empty keys, which sort last, get none.
  static bool GroupEntries(BuildState* state) {
    const std::vector<Entry>& list = state->augmented;
    state->meta_infos.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      const absl::string_view key = list[i].key;
      // A change of key opens a group. Keys a, a, b give the groups {0, 2} and {2, 1}, with
      // positions 0, 1 and 0.
      if (i == 0 || key != list[i - 1].key) {
        // A key whose entries lay in two separate runs would become two trie entries, so the order
        // is checked at each change of key.
        if (i > 0 && !dictionary_builder_helpers::KeyFollows(key, list[i - 1].key)) return false;
        if (!key.empty()) state->groups.push_back({i, 0});
      }
      EntryMetaInfo& info = state->meta_infos[i];
      info.entry_index = i;
      if (key.empty()) {
        info.trie_entry_index = state->groups.size();
        continue;
      }
      info.trie_entry_index = state->groups.size() - 1;
      // The position is the count before this entry is added, so the first entry of a group gets
      // 0.
      info.position = state->groups.back().count++;
    }
    state->trie_entries.resize(state->groups.size());
    for (size_t g = 0; g < state->groups.size(); ++g) {
      state->trie_entries[g].key = list[state->groups[g].start].key;
    }
    LOG(INFO) << "totally " << state->trie_entries.size() << " keys with " << list.size()
              << " key-value pairs.";
    return true;
  }

  // Meaningful only after the trie is built. It is false for an entry with an empty key, whose
  // index lies past the last trie entry; callers then skip that entry or, for a value, fail.
  static bool TrieNode(const BuildState& state, size_t entry_index, uint32_t* node) {
    const uint64_t t = state.meta_infos[entry_index].trie_entry_index;
    if (t >= state.trie_entries.size()) return false;
    *node = state.trie_entries[t].node_id;
    return true;
  }

  // Every value reaches its (V, V) entry's node.
  static bool ResolveValueNodes(BuildState* state) {
    state->value_nodes.resize(state->augmented.size());
    for (size_t i = 0; i < state->augmented.size(); ++i) {
      const absl::string_view value = state->augmented[i].value;
      // AppendValueEntries gave each value a (V, V) entry, so the failure left to catch is an
      // empty value, which has no trie node.
      auto it = state->value_to_index.find(value);
      if (it == state->value_to_index.end() ||
          !TrieNode(*state, it->second, &state->value_nodes[i])) {
        Violated("value_to_index.contains(value)",
                 absl::StrCat("No data trie key for the value \"", value, "\"."));
        return false;
      }
    }
    return true;
  }

  // Writes the ids into the augmented list, then into the caller's entries,
  // which are in the same order.
  static bool FillEntryId(BuildState* state, std::vector<Entry>* entries) {
    std::vector<Entry>& list = state->augmented;
    for (size_t i = 0; i < list.size(); ++i) {
      uint32_t node;
      if (TrieNode(*state, i, &node)) {
        const uint64_t t = state->meta_infos[i].trie_entry_index;
        // An own-value key stores no list, so its id carries the marker position instead of a real
        // one. In the basic form real positions stay below the marker, because a list holds at
        // most kMaxValuesPerKey values.
        const uint32_t position = state->own_value[t]
                                      ? dictionary_utils::kMaxValuesPerKey
                                      : static_cast<uint32_t>(state->meta_infos[i].position);
        list[i].key_entry_id = dictionary_utils::MakeKeyEntryId(node, position);
      }
      // A value's entry id is simply its trie node id, so it is the same under whichever key the
      // value is listed.
      list[i].value_entry_id = state->value_nodes[i];
    }
    // Both lists were sorted with the same options, so one forward pass is enough: `j` steps over
    // the added (V, V) entries and never goes back. A different order would run `j` to the end and
    // fail the build.
    size_t j = 0;
    for (Entry& entry : *entries) {
      while (j < list.size() && (list[j].key != entry.key || list[j].value != entry.value)) ++j;
      if (j == list.size()) {
        LOG(ERROR) << "Failed to find the built entry of <" << entry.key << ", " << entry.value
                   << ">.";
        return false;
      }
      entry.key_entry_id = list[j].key_entry_id;
      entry.value_entry_id = list[j].value_entry_id;
    }
    return true;
  }

  static bool BuildNodeFlagChunk(const BuildState& state, MemoryChunk* chunk) {
    std::vector<uint32_t> flags(state.trie_entries.size(), 0);
    for (size_t i = 0; i < state.augmented.size(); ++i) {
      uint32_t node;
      // Only (V, V) entries set a flag. With the single input (a, B), the node of B gets 1 and the
      // node of a stays 0.
      if (!IsValueEntry(state.augmented[i]) || !TrieNode(state, i, &node)) continue;
      // The flags are indexed by node id: the trie must number its keys
      // 0 to n - 1.
      if (node >= flags.size()) {
        LOG(ERROR) << "Failed to build the node flag chunk: node id " << node << " of "
                   << flags.size() << " keys.";
        return false;
      }
      flags[node] = 1;
    }
    if (!PersistFlatVector(flags, chunk)) {
      LOG(ERROR) << "Failed to build the node flag chunk.";
      return false;
    }
    return true;
  }

  static bool BuildFingerprintChunk(const BuildState& state, MemoryChunk* chunk) {
    std::vector<SparseVector<unsigned short>::Pair> pairs;
    for (size_t i = 0; i < state.augmented.size(); ++i) {
      uint32_t node;
      if (!IsValueEntry(state.augmented[i]) || !TrieNode(state, i, &node)) continue;
      // The fingerprint is taken from the value's text and stored under the value's node id.
      pairs.emplace_back(node,
                         dictionary_utils::Fingerprint16(state.augmented[i].value));
    }
    if (!PersistSparseVector<unsigned short>(pairs, chunk)) {
      LOG(ERROR) << "Failed to build the fingerprint chunk.";
      return false;
    }
    return true;
  }

  static bool BuildValuePayloadChunk(const BuildState& state, MemoryChunk* chunk) {
    // One size applies to the whole vector. If it is 2, a payload of 3 bytes is cut to its first
    // 2.
    const size_t size = dictionary_builder_helpers::DetectValuePayloadSize(state.augmented);
    std::vector<SparseVector<MemoryChunk>::Pair> pairs;
    for (size_t i = 0; i < state.augmented.size(); ++i) {
      uint32_t node;
      if (!IsValueEntry(state.augmented[i]) || !TrieNode(state, i, &node)) continue;
      const MemoryChunk& payload = state.augmented[i].value_payload;
      // A shorter payload keeps its size, which the vector refuses.
      pairs.emplace_back(node, payload.GetSize() >= size ? payload.GetSubChunk(0, size) : payload);
    }
    if (!PersistSparseVector<MemoryChunk>(pairs, chunk)) {
      LOG(ERROR) << "Failed to build the value payload chunk.";
      return false;
    }
    return true;
  }

 private:
  // Values are added before sorting, so the caller's order decides which value payload a (V, V)
  // entry takes. Both lists are then sorted alike, as FillEntryId requires, and the positions are
  // recorded last because sorting would change them.
  static bool Prepare(const Options& options, std::vector<Entry>* entries, BuildState* state) {
    if (!AppendValueEntries(entries, &state->augmented)) return false;
    dictionary_builder_helpers::SortEntries(options, /*stable=*/true, entries);
    dictionary_builder_helpers::SortEntries(options, /*stable=*/true, &state->augmented);
    for (size_t i = 0; i < state->augmented.size(); ++i) {
      if (IsValueEntry(state->augmented[i])) {
        state->value_to_index.emplace(state->augmented[i].value, i);
      }
    }
    return true;
  }
};

// The tables have one row per augmented entry in sorted order, so a group's start is also its
// first table row. The trie value packs that start with the count, and no index is needed.
class SingleTrieStaticDictionaryBuilder::BasicBuilder : public BuilderBase {
 protected:
  int ValueLength() const override { return 4; }

  bool GenerateTrieEntries(BuildState* state) const override {
    // The list start shares a 32-bit word with the count, so the number of entries is limited to
    // what the upper bits can hold.
    if (state->augmented.size() > dictionary_utils::kMaxListStart) {
      Violated(
          "Bits::Log2Ceiling(entries.size() + 1) <= sizeof(TrieValueType) * 8 - "
          "dictionary_utils::kNumValuesPerKeyBits",
          absl::StrCat("Too many entries for the basic form: ", state->augmented.size()));
      return false;
    }
    if (!GroupEntries(state)) return false;
    for (size_t g = 0; g < state->groups.size(); ++g) {
      const Range& range = state->groups[g];
      // A larger count would spill into the bits of the list start.
      if (range.count > dictionary_utils::kMaxValuesPerKey) {
        Violated("Bits::Log2Ceiling(kv_size + 1) <= dictionary_utils::kNumValuesPerKeyBits",
                 absl::StrCat("Too many values for the key ", state->trie_entries[g].key, ": ",
                              range.count));
        return false;
      }
      // A list that starts at row 5 and has 3 values gives (5 << 9) | 3 = 2563.
      const uint32_t word =
          (static_cast<uint32_t>(range.start) << dictionary_utils::kNumValuesPerKeyBits) |
          static_cast<uint32_t>(range.count);
      MemoryChunk value;
      if (!value.Resize(4) || value.GetBasePointer() == nullptr) return false;
      std::memcpy(value.GetBasePointer(), &word, 4);
      state->trie_entries[g].values.push_back(std::move(value));
    }
    return true;
  }

  bool BuildKeyValueTables(const BuildState& state, SingleTrieStaticDictionary::MetaData*,
                           Tables* tables) const override {
    if (!BuildKeyValueTable(state, tables)) {
      LOG(ERROR) << "Failed to build the key value table.";
      return false;
    }
    return true;
  }

 private:
  static bool BuildKeyValueTable(const BuildState& state, Tables* tables) {
    const size_t n = state.augmented.size();
    // Nodes are stored as plain 4-byte numbers, unlike the packed vector of the compact form.
    if (!tables->key_value_nodes.Resize(n * 4) ||
        tables->key_value_nodes.GetBasePointer() == nullptr) {
      LOG(ERROR) << "Failed to allocate space for key-value node table.";
      return false;
    }
    if (!tables->key_value_payloads.Resize(n) ||
        tables->key_value_payloads.GetBasePointer() == nullptr) {
      LOG(ERROR) << "Failed to allocate space for key-value payload table.";
      return false;
    }
    tables->key_value_payloads.SetZeroMemory();
    for (size_t i = 0; i < n; ++i) {
      std::memcpy(tables->key_value_nodes.GetBasePointer() + i * 4, &state.value_nodes[i], 4);
      // A payload longer than one byte ends the build here.
      if (!KeyValuePayloadByte(state.augmented[i],
                               tables->key_value_payloads.GetBasePointer() + i)) {
        return false;
      }
    }
    return true;
  }
};

// Lists are written in node id order, not in sorted key order, so that the index can find them by
// node id alone. The trie itself carries no list data.
class SingleTrieStaticDictionaryBuilder::CompactBuilder : public BuilderBase {
 protected:
  int ValueLength() const override { return 0; }

  bool GenerateTrieEntries(BuildState* state) const override {
    if (!GroupEntries(state)) return false;
    // Each key still gets one value, an empty one, to match the value length of 0.
    for (TrieEntry& entry : state->trie_entries) entry.values.emplace_back();
    return true;
  }

  // A key whose only entry is (V, V) without a payload is its own value
  // and stores nothing.
  void MarkOwnValues(BuildState* state) const override {
    state->own_value.assign(state->trie_entries.size(), false);
    for (size_t g = 0; g < state->groups.size(); ++g) {
      const Range& range = state->groups[g];
      if (range.count != 1) continue;
      const Entry& entry = state->augmented[range.start];
      uint8_t byte;
      // Equal nodes mean that the single entry is (V, V). The payload must read as 0 because
      // own-value nodes share one zero byte. An entry with a payload that is too long stays
      // unmarked, so the table build still meets it and fails.
      state->own_value[g] = state->value_nodes[range.start] == state->trie_entries[g].node_id &&
                            KeyValuePayloadByte(entry, &byte) && byte == 0;
    }
  }

  bool BuildKeyValueTables(const BuildState& state, SingleTrieStaticDictionary::MetaData* meta,
                           Tables* tables) const override {
    meta->compact = 1;
    if (!BuildKeyValueTableAndIndex(state, tables)) {
      LOG(ERROR) << "Failed to build the key value table and index.";
      return false;
    }
    // The size becomes the length of the payload table: the stored entries plus the shared last
    // byte.
    meta->size = static_cast<uint32_t>(tables->key_value_payloads.GetSize());
    return true;
  }

 private:
  static bool BuildKeyValueTableAndIndex(const BuildState& state, Tables* tables) {
    const size_t keys = state.trie_entries.size();
    // Maps node ids back to groups. Each of the `keys` groups must claim a different id below
    // `keys`, so after the loop no slot is left at -1.
    std::vector<int64_t> node_to_group(keys, -1);
    for (size_t g = 0; g < keys; ++g) {
      const uint32_t node = state.trie_entries[g].node_id;
      // The index is read by node id: the trie must number its keys 0 to
      // n - 1.
      if (node >= keys || node_to_group[node] >= 0) return false;
      node_to_group[node] = static_cast<int64_t>(g);
    }
    MemoryChunk& payloads = tables->key_value_payloads;
    // Reserves room for the case where every entry is stored, plus the shared last byte; the table
    // is cut to its real length at the end.
    if (!payloads.Resize(state.augmented.size() + 1) || payloads.GetBasePointer() == nullptr) {
      LOG(ERROR) << "Failed to allocate space for key-value payload table.";
      return false;
    }
    payloads.SetZeroMemory();
    auto bits = std::make_unique<BitVector>();
    std::vector<uint32_t> nodes;
    size_t p = 0;
    for (size_t k = 0; k < keys; ++k) {
      // Three nodes with lists of 2, 0 and 1 entries give the bits 1001101. The 1 bit of node 2 is
      // at position 4 with two 0 bits before it, so its list starts at row 2.
      bits->push_back(true);
      const size_t g = static_cast<size_t>(node_to_group[k]);
      // An own-value node gets just its 1 bit, which reads as an empty list.
      if (state.own_value[g]) continue;
      const Range& range = state.groups[g];
      for (uint64_t i = range.start; i < range.start + range.count; ++i) {
        nodes.push_back(state.value_nodes[i]);
        if (!KeyValuePayloadByte(state.augmented[i], payloads.GetBasePointer() + p)) return false;
        ++p;
        bits->push_back(false);
      }
    }
    // Closes the last node's list; a list's length is the gap to the next 1 bit.
    bits->push_back(true);
    // Must come after the last push_back. Only select-1 support is built, which is what the index
    // requires.
    bits->build(/*enables_select0=*/false, /*enables_select1=*/true);
    // The last byte stays 0: the payload of every own-value node.
    if (!payloads.Resize(p + 1) || !PersistFlatVector(nodes, &tables->key_value_nodes)) {
      return false;
    }
    // The index takes ownership of the bit vector.
    tables->index =
        std::make_unique<SingleTrieStaticDictionary::KeyValueTableIndex>(bits.release());
    return true;
  }
};

bool SingleTrieStaticDictionaryBuilder::PreCheck(const Options& options,
                                                 absl::Span<const Entry> entries) {
  return dictionary_builder_helpers::PreCheck(options, entries);
}

// The form depends on `options.compact` alone, and the caller owns the new builder.
DictionaryBuilderInterface* SingleTrieStaticDictionaryBuilder::GetBuilder(const Options& options) {
  if (options.compact) return new CompactBuilder();
  return new BasicBuilder();
}

DictionaryInterface* SingleTrieStaticDictionaryBuilder::Build(const Options& options,
                                                              std::vector<Entry>* entries) {
  // A null list or a failed check returns null before the entries are changed.
  if (entries == nullptr || !PreCheck(options, *entries)) return nullptr;
  std::unique_ptr<DictionaryBuilderInterface> builder(GetBuilder(options));
  return builder->Build(options, entries);
}

TOLVA_REGISTER_CLASS(DictionaryBuilderRegisterer, SingleTrieStaticDictionaryBuilder,
                     "SingleTrieStaticDictionaryBuilder");
// Both registered names lead to the same builder class, so it can also be requested by the
// dictionary's name.
TOLVA_REGISTER_ALIAS(DictionaryBuilderRegisterer, "SingleTrieStaticDictionary",
                     "SingleTrieStaticDictionaryBuilder");

}  // namespace i18n_input::engine::hmm
