/*
 * Loads, saves and queries a dictionary built from a key trie, a value trie and a row table that
 * joins them. An image load or the builder's constructor gathers the parts in one Tables object,
 * and Adopt installs it and sets loaded_, which the query methods test before they touch the
 * tables. A key-side entry id is resolved in steps: key node, first row of that key, row plus
 * position, then the row's value node or payload byte. The iterator classes near the end take the
 * same steps through ListAccess and ValueAccess. LoadFromMemoryChunk, Persist and
 * GetSerializedSizeInBytes walk the parts in one shared order, so a layout change has to be made
 * in all three.
 */
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/static_dictionary.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/key_list_iterators.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_factory.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/trie_forwarding_bfs_iterator.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/value_trie_iterators.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {
namespace {

bool ReadName(const uint8_t* base, size_t size, size_t* offset, std::string* name) {
  uint32_t length;
  // The length is compared with the bytes left after the prefix, not added to the offset, so a
  // huge length cannot wrap around and pass.
  if (!buffer_utils::ReadFromPtr(base, size, 4, offset, &length) || length > size - *offset) {
    return false;
  }
  name->assign(reinterpret_cast<const char*>(base) + *offset, length);
  *offset += length;
  return true;
}

bool WriteName(const std::string& name, StoragePersisterInterface* persister) {
  const uint32_t length = static_cast<uint32_t>(name.size());
  // An empty name is just its four-byte length of 0; "abc" takes 4 + 3 = 7 bytes.
  return persister->Append(&length, 4) && (name.empty() || persister->Append(name.data(), length));
}

}  // namespace

// Groups the parts so that they are replaced together. The raw pointers point into the chunks of
// the same object and are valid only as long as those chunks are.
struct StaticDictionary::Tables {
  std::unique_ptr<TrieInterface> key_trie;
  std::unique_ptr<TrieInterface> value_trie;
  // Kept in the compact form too, although queries then go through node_vector, because Persist
  // writes this chunk back as it is.
  MemoryChunk node_chunk;
  // Basic form: u32 rows read in place.
  const uint8_t* node_rows = nullptr;
  // Compact form.
  std::unique_ptr<FlatVector<32>> node_vector;
  // One byte per row, indexed by the same row number as the node table.
  MemoryChunk payload_chunk;
  const uint8_t* payloads = nullptr;
  // Two bytes per value trie node id, not per row, so rows that share a value share its
  // fingerprint.
  MemoryChunk fingerprint_chunk;
  const uint8_t* fingerprints = nullptr;
  std::unique_ptr<KeyValueTableIndex> index;
};

size_t StaticDictionary::MetaData::Load(const MemoryChunk& chunk) {
  const uint8_t* base = chunk.GetConstBasePointer();
  const size_t size = chunk.GetSize();
  size_t offset = 0;
  // Parsing goes into a local, so a short chunk leaves this object unchanged.
  MetaData read;
  if (!ReadName(base, size, &offset, &read.key_trie_type_name) ||
      !ReadName(base, size, &offset, &read.value_trie_type_name) ||
      !read.ReadFields(base, size, &offset)) {
    return 0;
  }
  *this = std::move(read);
  return offset;
}

bool StaticDictionary::MetaData::Persist(StoragePersisterInterface* persister) const {
  return persister != nullptr && WriteName(key_trie_type_name, persister) &&
         WriteName(value_trie_type_name, persister) && PersistFields(persister);
}

size_t StaticDictionary::MetaData::GetSerializedSizeInBytes() const {
  // The 8 is the two four-byte name lengths. Names of 5 and 7 characters give 8 + 5 + 7 = 20
  // bytes, plus the fixed fields.
  return 8 + key_trie_type_name.size() + value_trie_type_name.size() + kSerializedSize;
}

size_t StaticDictionary::KeyValueTableIndex::Load(const MemoryChunk& chunk) {
  size_t offset = 0;
  // Both lists are read into locals and moved in after the size checks, so a failed load does not
  // leave one new list beside one old one.
  FlatVector<32> keys;
  FlatVector<32> offsets;
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, &keys) == 0 ||
      storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, &offsets) == 0) {
    return 0;
  }
  // Range look-ups read both lists in step and rely on the sentinels.
  if (keys.size() == 0 || keys.size() != offsets.size()) return 0;
  exception_keys = std::move(keys);
  exception_offsets = std::move(offsets);
  return offset;
}

bool StaticDictionary::KeyValueTableIndex::Persist(StoragePersisterInterface* persister) const {
  // The keys go before the offsets, the order in which Load reads them back.
  return storage_utils::PersistModelAligned(exception_keys, 8, persister) &&
         storage_utils::PersistModelAligned(exception_offsets, 8, persister);
}

size_t StaticDictionary::KeyValueTableIndex::GetSerializedSizeInBytes() const {
  return exception_keys.GetSerializedSizeInBytes() + exception_offsets.GetSerializedSizeInBytes();
}

StaticDictionary::StaticDictionary(const MetaData& meta, TrieInterface* key_trie,
                                   TrieInterface* value_trie, MemoryChunk node_table,
                                   MemoryChunk payload_table, MemoryChunk fingerprint_table,
                                   KeyValueTableIndex* index) {
  auto tables = std::make_unique<Tables>();
  // Ownership of the raw pointers is taken before the early return below, so they are freed on
  // that path as well.
  tables->key_trie.reset(key_trie);
  tables->value_trie.reset(value_trie);
  tables->index.reset(index);
  tables->node_chunk = std::move(node_table);
  tables->payload_chunk = std::move(payload_table);
  tables->fingerprint_chunk = std::move(fingerprint_table);
  if (meta.compact && !meta.build_value_only) {
    tables->node_vector = std::make_unique<FlatVector<32>>();
    // Returning here skips Adopt, so the object stays unloaded and the parts are destroyed with
    // the local Tables.
    if (tables->node_vector->Load(tables->node_chunk) == 0) return;
  }
  meta_ = meta;
  Adopt(std::move(tables));
}

StaticDictionary::StaticDictionary() = default;
StaticDictionary::~StaticDictionary() = default;

// Dereferences tables_ without a check, so call it only once Adopt has run. After loading a
// value-only image the result is null.
const TrieInterface* StaticDictionary::key_trie() const { return tables_->key_trie.get(); }

const TrieInterface* StaticDictionary::value_trie() const { return tables_->value_trie.get(); }

// The base pointers are taken once the chunks sit in their final Tables object; moving the
// unique_ptr afterwards does not move that object, so they stay valid. Assigning tables_ destroys
// the previous parts, and with them pointers handed out by key_trie() or value_trie().
void StaticDictionary::Adopt(std::unique_ptr<Tables> tables) {
  tables->node_rows = tables->node_chunk.GetConstBasePointer();
  tables->payloads = tables->payload_chunk.GetConstBasePointer();
  tables->fingerprints = tables->fingerprint_chunk.GetConstBasePointer();
  tables_ = std::move(tables);
  loaded_ = true;
}

absl::StatusOr<uint64_t> StaticDictionary::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                               const std::string&) {
  auto fail = [](const char* what) {
    return absl::InternalError(std::string("[StaticDictionary] ") + what);
  };
  const uint8_t* base = chunk.GetConstBasePointer();
  const size_t size = chunk.GetSize();
  size_t offset = 0;
  MetaData meta;
  // Each aligned load moves offset on to the next part, so the order of the steps below is the
  // file format itself.
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, &meta) == 0) {
    return fail("Failed to load the meta data.");
  }
  auto tables = std::make_unique<Tables>();
  if (!meta.build_value_only) {
    // The metadata names the trie implementation to create. A null result is turned down before
    // anything is loaded into it.
    tables->key_trie.reset(TrieFactory::CreateByTypeName(meta.key_trie_type_name));
    if (tables->key_trie == nullptr || storage_utils::LoadModelFromMemoryChunkAligned(
                                           chunk, 8, &offset, tables->key_trie.get()) == 0) {
      return fail("Failed to load the key trie.");
    }
    uint64_t node_bytes;
    // The table's length is stored on its own because it does not follow from the row count in the
    // compact form, where the table is a flat vector image.
    if (!buffer_utils::ReadFromPtr(base, size, 8, &offset, &node_bytes)) {
      return fail("Failed to load the key value node chunk size.");
    }
    // Every row a query can reach must be in the table.
    bool nodes_ok = node_bytes <= size &&
                    buffer_utils::GetSubMemoryChunkAligned(chunk, static_cast<size_t>(node_bytes),
                                                           8, &offset, &tables->node_chunk);
    if (nodes_ok && meta.compact) {
      tables->node_vector = std::make_unique<FlatVector<32>>();
      nodes_ok = tables->node_vector->Load(tables->node_chunk) != 0 &&
                 tables->node_vector->size() >= meta.size;
    } else if (nodes_ok) {
      // The division rounds down, so a partial last row does not count: 39 bytes make 9 rows, too
      // few for a size of 10.
      nodes_ok = node_bytes / 4 >= meta.size;
    }
    if (!nodes_ok) return fail("Failed to load the key-value trie node table.");
    // Taking exactly meta.size bytes is what lets RowPayload index by row after checking only row
    // < size.
    if (!buffer_utils::GetSubMemoryChunkAligned(chunk, meta.size, 8, &offset,
                                                &tables->payload_chunk)) {
      return fail("Failed to load the key-value payload table.");
    }
    if (meta.compact) {
      // The basic form has no index, since each key's row range is stored in the key trie.
      tables->index = std::make_unique<KeyValueTableIndex>();
      if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset,
                                                         tables->index.get()) == 0) {
        return fail("Failed to load key node id to key-value table mapping.");
      }
    }
  }
  // Loaded in every form, and ahead of the fingerprints, because its Size() gives the length of
  // their table.
  tables->value_trie.reset(TrieFactory::CreateByTypeName(meta.value_trie_type_name));
  if (tables->value_trie == nullptr || storage_utils::LoadModelFromMemoryChunkAligned(
                                           chunk, 8, &offset, tables->value_trie.get()) == 0) {
    return fail("Failed to load the value trie.");
  }
  if (meta.has_value_fingerprint) {
    // Two bytes per value trie entry, so 1000 entries need 2000 bytes. The product is compared
    // with the chunk size while still 64 bits wide, before the cast to size_t could shorten it.
    const uint64_t bytes = 2 * tables->value_trie->Size();
    if (bytes > size || !buffer_utils::GetSubMemoryChunkAligned(
                            chunk, static_cast<size_t>(bytes), 8, &offset,
                            &tables->fingerprint_chunk)) {
      return fail("Failed to load the fingerprint table.");
    }
  }
  // Members change only from here on, when every part has been read; each failure above just drops
  // the local Tables.
  meta_ = std::move(meta);
  Adopt(std::move(tables));
  return offset;
}

bool StaticDictionary::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !loaded_) return false;
  if (!storage_utils::PersistModelAligned(meta_, 8, persister)) return false;
  if (!meta_.build_value_only) {
    // The length is recorded without padding. Three basic rows are stored as length 12 but take up
    // 16 bytes in the image.
    const uint64_t node_bytes = tables_->node_chunk.GetSize();
    if (!storage_utils::PersistModelAligned(*tables_->key_trie, 8, persister) ||
        !persister->Append(&node_bytes, 8) ||
        !buffer_utils::PersistMemoryChunkAligned(tables_->node_chunk, 8, persister) ||
        !buffer_utils::PersistMemoryChunkAligned(tables_->payload_chunk, 8, persister)) {
      return false;
    }
    if (meta_.compact && !tables_->index->Persist(persister)) return false;
  }
  if (!storage_utils::PersistModelAligned(*tables_->value_trie, 8, persister)) return false;
  return !meta_.has_value_fingerprint ||
         buffer_utils::PersistMemoryChunkAligned(tables_->fingerprint_chunk, 8, persister);
}

size_t StaticDictionary::GetSerializedSizeInBytes() const {
  if (!loaded_) return 0;
  // Each padded part is rounded up to a multiple of 8, matching the aligned writes in Persist: a
  // 13-byte part counts as 16.
  size_t total = buffer_utils::PaddedSize(meta_.GetSerializedSizeInBytes(), 8);
  if (!meta_.build_value_only) {
    // The extra 8 is the node table's length field.
    total += buffer_utils::PaddedSize(tables_->key_trie->GetSerializedSizeInBytes(), 8) + 8 +
             buffer_utils::PaddedSize(tables_->node_chunk.GetSize(), 8) +
             buffer_utils::PaddedSize(tables_->payload_chunk.GetSize(), 8);
    if (meta_.compact) total += tables_->index->GetSerializedSizeInBytes();
  }
  total += buffer_utils::PaddedSize(tables_->value_trie->GetSerializedSizeInBytes(), 8);
  if (meta_.has_value_fingerprint) {
    total += buffer_utils::PaddedSize(tables_->fingerprint_chunk.GetSize(), 8);
  }
  return total;
}

// Finds a key's rows from a packed word in the key trie (basic form) or by searching the index
// (compact form). The range is not compared with the table size here; GetIndexInKVTableByEntryId
// and ListAccess::FirstPosition do that, and a new caller must too.
bool StaticDictionary::RangeFromKeyTrieNodeId(uint32_t key_node_id, uint32_t* first_row,
                                              uint32_t* count) const {
  if (!loaded_ || meta_.build_value_only) return false;
  uint32_t r;
  uint32_t c;
  if (!meta_.compact) {
    MemoryChunk value;
    if (!tables_->key_trie->GetValue(key_node_id, 0, &value) || value.GetSize() < 4 ||
        value.GetConstBasePointer() == nullptr) {
      return false;
    }
    const uint32_t word = absl::little_endian::Load32(value.GetConstBasePointer());
    // The low bits hold the count and the rest the first row. With the 9-bit split, first row 10
    // and 3 values are stored as 10 * 512 + 3 = 5123, which splits back into 3 and 10. A count of
    // 0 can come out of this and is passed on.
    c = word & dictionary_utils::kMaxValuesPerKey;
    r = word >> dictionary_utils::kNumValuesPerKeyBits;
  } else {
    const FlatVector<32>& keys = tables_->index->exception_keys;
    const FlatVector<32>& offsets = tables_->index->exception_offsets;
    // Keys before the first listed one have one row each, so the row equals the node id. When no
    // key has several values, the first entry is the key count itself and this branch serves every
    // key. The read relies on the list not being empty, which KeyValueTableIndex::Load checks.
    if (key_node_id < keys.at(0)) {
      r = key_node_id;
      c = 1;
    } else {
      // Lower-bound search: lo ends at the first listed key not less than key_node_id, or at
      // keys.size() when there is none. The list must be ascending.
      size_t lo = 0;
      size_t n = keys.size();
      while (n > 0) {
        const size_t half = n / 2;
        if (keys.at(lo + half) < key_node_id) {
          lo += half + 1;
          n -= half + 1;
        } else {
          n = half;
        }
      }
      // Past the sentinel, or the sentinel itself: no such key.
      if (lo + 1 >= keys.size() && (lo >= keys.size() || keys.at(lo) == key_node_id)) return false;
      // Worked example for the lines below: five keys with 1, 3, 1, 2 and 1 values fill 8 rows, so
      // keys is {1, 3, 5} and offsets is {1, 5, 8}. Signed 64-bit values keep the subtractions
      // from wrapping.
      const int64_t k = keys.at(lo);
      const int64_t o = offsets.at(lo);
      int64_t row;
      int64_t rows;
      if (k == key_node_id) {
        row = o;
        // The rows up to the next listed key are this key's own plus one for each single-value key
        // between. For key 1 that is (5 - 1) - (3 - 1) + 1 = 3. Reading lo + 1 is within bounds
        // because the sentinel was ruled out above.
        rows = (int64_t{offsets.at(lo + 1)} - o) - (int64_t{keys.at(lo + 1)} - k) + 1;
      } else {
        // Counts back from the next listed key, as each key in between owns one row: key 2 gets 2
        // + 5 - 3 = 4. The sentinel serves the keys after the last listed one: key 4 gets 4 + 8 -
        // 5 = 7.
        row = int64_t{key_node_id} + o - k;
        rows = 1;
      }
      // Inconsistent index entries can give a negative row or a count below one; they are reported
      // as no range instead of being cut to 32 bits.
      if (row < 0 || row > UINT32_MAX || rows <= 0 || rows > UINT32_MAX) return false;
      r = static_cast<uint32_t>(row);
      c = static_cast<uint32_t>(rows);
    }
  }
  // Outputs are written only on success, so a false result leaves the caller's variables
  // untouched.
  if (first_row != nullptr) *first_row = r;
  if (count != nullptr) *count = c;
  return true;
}

bool StaticDictionary::GetKeyNodeIdByEntryId(uint64_t entry_id, uint32_t* node_id) const {
  // A value-side id carries no key node. For a key-side id the node is unpacked without checking
  // that the key trie contains it.
  if (!dictionary_utils::IsKeySideEntryId(entry_id)) return false;
  *node_id = dictionary_utils::EntryIdNode(entry_id);
  return true;
}

bool StaticDictionary::GetIndexInKVTableByEntryId(uint64_t entry_id, uint32_t* row) const {
  uint32_t first;
  if (!loaded_ || !dictionary_utils::IsKeySideEntryId(entry_id) ||
      !RangeFromKeyTrieNodeId(dictionary_utils::EntryIdNode(entry_id), &first, nullptr)) {
    return false;
  }
  // Added in 64 bits so that a large first row plus the position cannot wrap to a small row and
  // pass the size check.
  const uint64_t r = uint64_t{first} + dictionary_utils::EntryIdPosition(entry_id);
  if (r >= meta_.size) return false;
  *row = static_cast<uint32_t>(r);
  return true;
}

bool StaticDictionary::RowValueNode(uint32_t row, uint32_t* value_node) const {
  // The row bound is enough for both forms, because loading turns down a node table with fewer
  // than meta_.size rows.
  if (!loaded_ || meta_.build_value_only || row >= meta_.size) return false;
  if (meta_.compact) {
    *value_node = tables_->node_vector->at(row);
  } else {
    *value_node = absl::little_endian::Load32(tables_->node_rows + size_t{row} * 4);
  }
  return true;
}

bool StaticDictionary::GetValueNodeIdByEntryId(uint64_t entry_id, uint32_t* node_id) const {
  if (!loaded_) return false;
  // A value-side id already holds the value node, which is returned without asking the value trie.
  // A key-side id has to go through its row.
  if (!dictionary_utils::IsKeySideEntryId(entry_id)) {
    *node_id = dictionary_utils::EntryIdNode(entry_id);
    return true;
  }
  uint32_t row;
  return GetIndexInKVTableByEntryId(entry_id, &row) && RowValueNode(row, node_id);
}

bool StaticDictionary::GetValueFingerprintByValueNodeId(uint32_t value_node,
                                                        uint16_t* fingerprint) const {
  // A node below the trie's Size() has its two bytes inside the table, which was loaded with 2 *
  // Size() bytes.
  if (!loaded_ || !meta_.has_value_fingerprint || value_node >= tables_->value_trie->Size() ||
      tables_->fingerprints == nullptr) {
    return false;
  }
  *fingerprint = absl::little_endian::Load16(tables_->fingerprints + size_t{value_node} * 2);
  return true;
}

bool StaticDictionary::RowPayload(uint32_t row, MemoryChunk* payload) const {
  if (!loaded_ || meta_.build_value_only || row >= meta_.size) return false;
  // With a null payload the call only tells whether the row exists.
  if (payload == nullptr) return true;
  // A chunk that already has one byte is reused, so a caller looping over rows with the same chunk
  // resizes it at most once.
  if (payload->GetSize() != 1 && !payload->Resize(1)) return false;
  uint8_t* out = payload->GetBasePointer();
  if (out == nullptr) return false;
  *out = tables_->payloads[row];
  return true;
}

bool StaticDictionary::GetKeyValuePayload(uint64_t entry_id, MemoryChunk* payload) const {
  uint32_t row;
  return GetIndexInKVTableByEntryId(entry_id, &row) && RowPayload(row, payload);
}

bool StaticDictionary::GetValuePayloadByValueNodeId(uint32_t value_node,
                                                    MemoryChunk* payload) const {
  if (!loaded_) return false;
  // Stands in for a null payload, so the trie is given a chunk either way and the value read is
  // dropped.
  MemoryChunk scratch;
  return tables_->value_trie->GetValue(value_node, 0, payload != nullptr ? payload : &scratch);
}

// What the key iterators read of a key's rows.
class StaticDictionary::ListAccess {
 public:
  static constexpr bool kLimitsMultiEdges = false;

  explicit ListAccess(const StaticDictionary* dict) : dict_(dict) {}

  // Keys whose rows are not all in the table are left out.
  bool FirstPosition(uint32_t key_node, uint32_t* first, uint32_t* count,
                     uint32_t* position) const {
    *position = 0;
    // Turns down an empty range as well as one that runs past the end: with 10 rows, first 8 and
    // count 3 fail because 11 > 10.
    return dict_->RangeFromKeyTrieNodeId(key_node, first, count) && *count > 0 &&
           uint64_t{*first} + *count <= dict_->meta_.size;
  }
  // The key node is left unnamed because first and count already place the row.
  bool ValueNodeAt(uint32_t, uint32_t first, uint32_t count, uint32_t position,
                   uint32_t* value_node) const {
    uint32_t row;
    return Row(first, count, position, &row) && dict_->RowValueNode(row, value_node);
  }
  bool KeyValuePayloadAt(uint32_t first, uint32_t count, uint32_t position,
                         MemoryChunk* payload) const {
    uint32_t row;
    return Row(first, count, position, &row) && dict_->RowPayload(row, payload);
  }
  bool ValuePayloadOf(uint32_t value_node, MemoryChunk* payload) const {
    return dict_->tables_->value_trie->GetValue(value_node, 0, payload);
  }
  bool ValueOf(uint32_t value_node, std::string* value) const {
    // The value trie stores the value strings as its keys, so the text comes from GetKey, while
    // GetValue returns the payload.
    return dict_->tables_->value_trie->GetKey(value_node, value);
  }
  bool FingerprintOf(uint32_t value_node, uint16_t* fingerprint) const {
    return dict_->GetValueFingerprintByValueNodeId(value_node, fingerprint);
  }

 private:
  // Turns a position within one key's range into a table row. First 4 and count 3 accept positions
  // 0 to 2, giving rows 4 to 6; position 3 fails instead of reaching the next key's row.
  bool Row(uint32_t first, uint32_t count, uint32_t position, uint32_t* row) const {
    const uint64_t r = uint64_t{first} + position;
    if (position >= count || r >= dict_->meta_.size) return false;
    *row = static_cast<uint32_t>(r);
    return true;
  }

  // Not owned: the dictionary has to outlive the iterators that read through this object.
  const StaticDictionary* dict_;
};

class StaticDictionary::KeyIterator : public ListKeyIterator<StaticDictionary::ListAccess> {
 public:
  using ListKeyIterator::ListKeyIterator;
};

// Values are the value trie's keys; its values start with their payload.
class StaticDictionary::ValueAccess {
 public:
  static constexpr bool kSkipsOtherNodes = false;

  explicit ValueAccess(const StaticDictionary* dict) : dict_(dict) {}
  // Each entry of this value trie is a value, so no node is filtered out.
  bool IsValueNode(uint32_t) const { return true; }
  template <typename TrieIt>
  bool PayloadAt(TrieIt& trie_it, MemoryChunk* payload) const {
    // Reads the payload at the trie iterator's current place, which avoids a separate look-up by
    // node id.
    return trie_it.GetValue(payload);
  }
  bool FingerprintOf(uint32_t node, uint16_t* fingerprint) const {
    return dict_->GetValueFingerprintByValueNodeId(node, fingerprint);
  }

 private:
  const StaticDictionary* dict_;
};

class StaticDictionary::ValueIterator : public ValueTrieIterator<StaticDictionary::ValueAccess> {
 public:
  using ValueTrieIterator::ValueTrieIterator;
};

class StaticDictionary::BFSKeyIterator : public RankedBFSKeyIterator<StaticDictionary::ListAccess> {
 public:
  using RankedBFSKeyIterator::RankedBFSKeyIterator;
};

class StaticDictionary::BFSValueIterator
    : public ValueTrieBFSIterator<StaticDictionary::ValueAccess> {
 public:
  using ValueTrieBFSIterator::ValueTrieBFSIterator;
};

// Matches the extern template declaration in the header, so other sources that include it link to
// this instantiation. It comes after the nested iterator classes, which are complete types by this
// point.
template class TrieStaticDictionary<StaticDictionary>;

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, StaticDictionary, "StaticDictionary");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "StaticDictionary", "StaticDictionary");

}  // namespace i18n_input::engine::hmm
