/*
 * Serves a dictionary whose keys and values are nodes of one trie, with side tables that join each
 * key to its list of values. A load reads the blocks into a fresh Parts, Initialize opens views
 * over them, and only then does the Parts replace the current one, so a failure changes nothing.
 * Look-ups go from a key node to a range in the key-value table, from there to a value node, and
 * from that node to its payload and fingerprint. The iterators and the lexicon view hold a bare
 * pointer to the dictionary and read through the same look-ups, so the dictionary must outlive
 * them.
 */
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/single_trie_static_dictionary.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/key_list_iterators.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/value_trie_iterators.h"
#include "i18n/input/engine/hmm/internal/storage/base/quantizer.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_factory.h"
#include "i18n/input/engine/hmm/internal/storage/static_dictionaries/trie_forwarding_bfs_iterator.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/hmm/public/lexicon_interface.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "i18n/input/engine/lib/sparse_vector.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {
namespace {

// Position that marks a key as its own value. It is no index into the key-value table, so it must
// be tested before any start plus position arithmetic is trusted.
constexpr uint32_t kOwnValuePosition = dictionary_utils::kMaxValuesPerKey;

// Reads a block that PersistBlock wrote and moves the offset past it, so calls must follow the
// order in which Persist writes.
bool ReadBlock(const MemoryChunk& chunk, size_t* offset, MemoryChunk* out) {
  return buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(chunk, 8, offset, out);
}

bool PersistBlock(const MemoryChunk& chunk, StoragePersisterInterface* persister) {
  return buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(chunk, 8, persister);
}

// Must agree with what PersistBlock writes: an 8-byte length header, then the bytes padded to a
// multiple of 8. A 13-byte chunk takes 8 + 16 = 24 bytes.
size_t BlockSize(const MemoryChunk& chunk) {
  return 8 + buffer_utils::PaddedSize(chunk.GetSize(), 8);
}

}  // namespace

// Everything one loaded image needs, kept behind a single pointer so that a re-load swaps it in
// one move. The views below point into the chunks above them, and moving the owning pointer leaves
// both where they are.
struct SingleTrieStaticDictionary::Parts {
  MetaData meta;
  std::unique_ptr<TrieInterface> data_trie;
  // Flags by trie node id; bit 0 marks a node that holds a value.
  MemoryChunk node_flag_chunk;
  // Value node ids of all keys' lists, end to end: little-endian 32-bit words in the basic form, a
  // serialized FlatVector in the compact one.
  MemoryChunk key_value_node_chunk;
  // One payload byte for each key-value pair, at the same index as its value node.
  MemoryChunk key_value_payload_chunk;
  MemoryChunk value_fingerprint_chunk;
  MemoryChunk value_payload_chunk;
  // Needed in the compact form only; the basic form keeps each key's range in the trie itself.
  std::unique_ptr<KeyValueTableIndex> index;
  // Made by Initialize.
  std::unique_ptr<FlatVector<32>> node_flags;
  // Points into key_value_node_chunk in the basic form and stays null in the others.
  const uint8_t* key_value_nodes = nullptr;
  std::unique_ptr<FlatVector<32>> compact_key_value_nodes;
  const uint8_t* key_value_payloads = nullptr;
  // Stays null when the meta data says there are no fingerprints, and readers test for that.
  std::unique_ptr<SparseVector<unsigned short>> value_fingerprints;
  std::unique_ptr<SparseVector<MemoryChunk>> value_payloads;
};

// Returns the bytes read, or 0 on failure. The fields go into a local first, so a failed read
// leaves this object as it was.
size_t SingleTrieStaticDictionary::MetaData::Load(const MemoryChunk& chunk) {
  const uint8_t* base = chunk.GetConstBasePointer();
  const size_t size = chunk.GetSize();
  size_t offset = 0;
  MetaData read;
  if (!buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(base, size, 8, &offset,
                                                              &read.trie_type_name) ||
      !read.ReadFields(base, size, &offset)) {
    return 0;
  }
  *this = std::move(read);
  return offset;
}

bool SingleTrieStaticDictionary::MetaData::Persist(StoragePersisterInterface* persister) const {
  return buffer_utils::PersistStringAligned(trie_type_name, 8, persister) &&
         PersistFields(persister);
}

// The name has a 4-byte length header and is padded together with it: "MarisaTrie" takes 4 + 10 =
// 14 bytes, padded to 16, before the fixed-size fields.
size_t SingleTrieStaticDictionary::MetaData::GetSerializedSizeInBytes() const {
  return buffer_utils::PaddedSize(4 + trie_type_name.size(), 8) + kSerializedSize;
}

// Takes ownership of the bit vector. Null is accepted and gives an index that is not valid, which
// finds no range and persists nothing.
SingleTrieStaticDictionary::KeyValueTableIndex::KeyValueTableIndex(BitVector* bit_vector)
    : bit_vector_(bit_vector), valid_(bit_vector != nullptr) {}

// Returns the bytes read, or 0 on failure, in which case the bits held before stay in use.
size_t SingleTrieStaticDictionary::KeyValueTableIndex::Load(const MemoryChunk& chunk) {
  auto bits = std::make_unique<BitVector>();
  const size_t n = bits->Load(chunk);
  // At least the final 1 bit.
  if (n == 0 || bits->num_1s() == 0) return 0;
  bit_vector_ = std::move(bits);
  valid_ = true;
  return n;
}

bool SingleTrieStaticDictionary::KeyValueTableIndex::Persist(
    StoragePersisterInterface* persister) const {
  // The validity test comes first because the bit vector may be null in an index that is not
  // valid.
  return valid_ && storage_utils::PersistModelAligned(*bit_vector_, 8, persister);
}

size_t SingleTrieStaticDictionary::KeyValueTableIndex::GetSerializedSizeInBytes() const {
  return valid_ ? buffer_utils::PaddedSize(bit_vector_->GetSerializedSizeInBytes(), 8) : 0;
}

// Each key node has a 1 bit followed by one 0 bit for each value in its list, and a final 1 closes
// the last list. In 1001101, node 0 has start 0 and count 2, node 1 has start 2 and count 0, and
// node 2 has start 2 and count 1. Node 3 would be the closing bit, so it is refused.
bool SingleTrieStaticDictionary::KeyValueTableIndex::RangeFromTrieNodeId(uint32_t node_id,
                                                                         uint32_t* start,
                                                                         uint32_t* count) const {
  // The node's 1 bit and the next one must both exist.
  if (!valid_ || uint64_t{node_id} + 1 >= bit_vector_->num_1s()) return false;
  // Of the s bits before the node's own, node_id are 1s, so s - node_id counts the 0s, which are
  // the values of all earlier nodes. The 0s between the two 1 bits are the node's own values.
  const size_t s = bit_vector_->select1(node_id);
  const size_t e = bit_vector_->select1(node_id + 1);
  // Both results must fit 32 bits, and the second 1 must come after the first, or the subtraction
  // would wrap.
  if (e <= s || s - node_id > UINT32_MAX || e - s - 1 > UINT32_MAX) return false;
  *start = static_cast<uint32_t>(s - node_id);
  *count = static_cast<uint32_t>(e - s - 1);
  return true;
}

SingleTrieStaticDictionary::SingleTrieStaticDictionary() = default;
SingleTrieStaticDictionary::~SingleTrieStaticDictionary() = default;

// Takes ownership of the trie and the index, which are freed with the local Parts if Initialize
// fails. A failure shows only as the dictionary staying unloaded.
SingleTrieStaticDictionary::SingleTrieStaticDictionary(
    const MetaData& meta, TrieInterface* data_trie, const MemoryChunk& node_flag_chunk,
    const MemoryChunk& key_value_node_chunk, const MemoryChunk& key_value_payload_chunk,
    const MemoryChunk& value_fingerprint_chunk, const MemoryChunk& value_payload_chunk,
    KeyValueTableIndex* index) {
  auto parts = std::make_unique<Parts>();
  parts->meta = meta;
  parts->data_trie.reset(data_trie);
  parts->node_flag_chunk = node_flag_chunk;
  parts->key_value_node_chunk = key_value_node_chunk;
  parts->key_value_payload_chunk = key_value_payload_chunk;
  parts->value_fingerprint_chunk = value_fingerprint_chunk;
  parts->value_payload_chunk = value_payload_chunk;
  parts->index.reset(index);
  if (Initialize(parts.get())) {
    parts_ = std::move(parts);
    loaded_ = true;
  }
  LogSizes();
}

// Opens the views over the chunks already in parts, writing to nothing else, so the caller can
// drop parts on failure and keep what it had. The trie, the chunks and the index must be in place
// before the call.
bool SingleTrieStaticDictionary::Initialize(Parts* parts) {
  const MetaData& meta = parts->meta;
  parts->node_flags = std::make_unique<FlatVector<32>>();
  if (parts->node_flags->Load(parts->node_flag_chunk) == 0) {
    LOG(ERROR) << "Failed to load node flag vector.";
    return false;
  }
  if (meta.has_value_fingerprint) {
    parts->value_fingerprints = std::make_unique<SparseVector<unsigned short>>();
    if (parts->value_fingerprints->Load(parts->value_fingerprint_chunk) == 0) {
      LOG(ERROR) << "Failed to load value fingerprint vector.";
      return false;
    }
  }
  // Value payloads are required in every form, the value-only one included.
  parts->value_payloads = std::make_unique<SparseVector<MemoryChunk>>();
  if (parts->value_payloads->Load(parts->value_payload_chunk) == 0) {
    LOG(ERROR) << "Failed to load value payload vector.";
    return false;
  }
  // In the value-only form the key-value members stay null, so their readers must test
  // build_value_only before using them.
  if (!meta.build_value_only) {
    if (meta.compact) {
      parts->compact_key_value_nodes = std::make_unique<FlatVector<32>>();
      // The lists are found through the index; a compact form without one
      // cannot serve a key.
      if (parts->index == nullptr || !parts->index->valid() ||
          parts->compact_key_value_nodes->Load(parts->key_value_node_chunk) == 0) {
        LOG(ERROR) << "Failed to load key-value node vector.";
        return false;
      }
    } else {
      parts->key_value_nodes = parts->key_value_node_chunk.GetConstBasePointer();
    }
    parts->key_value_payloads = parts->key_value_payload_chunk.GetConstBasePointer();
  }
  return true;
}

// Runs after a failed construction too, when there is no Parts, so each size falls back to 0.
void SingleTrieStaticDictionary::LogSizes() const {
  if (!VLOG_IS_ON(1)) return;
  const Parts* p = parts_.get();
  // Takes a pointer to member so that the null test is written once for all chunks.
  auto bytes = [p](MemoryChunk Parts::*chunk) {
    return p == nullptr ? size_t{0} : (p->*chunk).GetSize();
  };
  VLOG(1) << "Static dictionary size: ";
  VLOG(1) << "  Data trie: "
          << (p == nullptr || p->data_trie == nullptr ? 0
                                                      : p->data_trie->GetSerializedSizeInBytes());
  VLOG(1) << "  Node flag chunk: " << bytes(&Parts::node_flag_chunk);
  VLOG(1) << "  Key-value node chunk: " << bytes(&Parts::key_value_node_chunk);
  VLOG(1) << "  Key-value payload chunk: " << bytes(&Parts::key_value_payload_chunk);
  VLOG(1) << "  Value fingerprint chunk: " << bytes(&Parts::value_fingerprint_chunk);
  VLOG(1) << "  Value payload chunk: " << bytes(&Parts::value_payload_chunk);
  VLOG(1) << "  Key - KeyValue index: "
          << (p == nullptr || p->index == nullptr ? 0 : p->index->GetSerializedSizeInBytes());
}

// Reads the blocks in order: meta data, key-value nodes, key-value payloads, index, trie, node
// flags, fingerprints, value payloads. The meta data decides which of them are present, so it
// comes first. Returns the number of bytes consumed.
absl::StatusOr<uint64_t> SingleTrieStaticDictionary::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                         const std::string&) {
  auto fail = [](const char* what) {
    return absl::InternalError(std::string("[SingleTrieStaticDictionary] ") + what);
  };
  size_t offset = 0;
  auto parts = std::make_unique<Parts>();
  // A reference to the member that the next call fills, so the tests below see the loaded values.
  const MetaData& meta = parts->meta;
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, &parts->meta) == 0) {
    return fail("Failed to load the meta data.");
  }
  if (!meta.build_value_only) {
    // Every index below `size` must read inside the tables.
    if (!ReadBlock(chunk, &offset, &parts->key_value_node_chunk) ||
        (!meta.compact && parts->key_value_node_chunk.GetSize() / 4 < meta.size)) {
      return fail("Failed to load the key-value trie node table.");
    }
    // One byte for each pair, so the byte count is compared with size directly.
    if (!ReadBlock(chunk, &offset, &parts->key_value_payload_chunk) ||
        parts->key_value_payload_chunk.GetSize() < meta.size) {
      return fail("Failed to load the key-value payload table.");
    }
    if (meta.compact) {
      parts->index = std::make_unique<KeyValueTableIndex>();
      if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, &offset, parts->index.get()) ==
          0) {
        return fail("Failed to load key node id to key-value table mapping.");
      }
    }
  }
  // The type name from the meta data selects the trie class to create, and a null result means
  // failure.
  parts->data_trie.reset(storage_utils::CreateModelByTypeNameAligned<TrieInterface, TrieFactory>(
      chunk, meta.trie_type_name, 8, &offset));
  if (parts->data_trie == nullptr) return fail("Failed to load the data trie.");
  if (!ReadBlock(chunk, &offset, &parts->node_flag_chunk)) {
    return fail("Failed to load the node flag chunk.");
  }
  if (meta.has_value_fingerprint && !ReadBlock(chunk, &offset, &parts->value_fingerprint_chunk)) {
    return fail("Failed to load the fingerprint table.");
  }
  if (!ReadBlock(chunk, &offset, &parts->value_payload_chunk)) {
    return fail("Failed to load value payload chunk");
  }
  // Initialized before it replaces anything, so that a failure keeps the
  // loaded dictionary whole.
  if (!Initialize(parts.get())) return fail("Initialization failed.");
  // Frees the previous Parts, and with it the trie and tables that iterators made earlier may
  // still be reading.
  parts_ = std::move(parts);
  loaded_ = true;
  return offset;
}

// Writes the blocks in exactly the order LoadFromMemoryChunk reads them, under the same
// conditions, so any change must be made in both and in GetSerializedSizeInBytes. A false result
// may come after some blocks have already gone to the persister.
bool SingleTrieStaticDictionary::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !loaded_) return false;
  const Parts& p = *parts_;
  if (!storage_utils::PersistModelAligned(p.meta, 8, persister)) return false;
  if (!p.meta.build_value_only) {
    if (!PersistBlock(p.key_value_node_chunk, persister) ||
        !PersistBlock(p.key_value_payload_chunk, persister)) {
      return false;
    }
    if (p.meta.compact && !storage_utils::PersistModelAligned(*p.index, 8, persister)) {
      return false;
    }
  }
  return storage_utils::PersistModelAligned(*p.data_trie, 8, persister) &&
         PersistBlock(p.node_flag_chunk, persister) &&
         (!p.meta.has_value_fingerprint || PersistBlock(p.value_fingerprint_chunk, persister)) &&
         PersistBlock(p.value_payload_chunk, persister);
}

// Adds up what Persist writes, block by block, or gives 0 when nothing is loaded.
size_t SingleTrieStaticDictionary::GetSerializedSizeInBytes() const {
  if (!loaded_) return 0;
  const Parts& p = *parts_;
  size_t total = buffer_utils::PaddedSize(p.meta.GetSerializedSizeInBytes(), 8) +
                 buffer_utils::PaddedSize(p.data_trie->GetSerializedSizeInBytes(), 8) +
                 BlockSize(p.node_flag_chunk) + BlockSize(p.value_payload_chunk);
  if (p.meta.has_value_fingerprint) total += BlockSize(p.value_fingerprint_chunk);
  if (!p.meta.build_value_only) {
    total += BlockSize(p.key_value_node_chunk) + BlockSize(p.key_value_payload_chunk);
    // The index pads its own size to 8, so it is added as it is.
    if (p.meta.compact) total += p.index->GetSerializedSizeInBytes();
  }
  return total;
}

// May be called only once the dictionary is loaded. The pointer is good until a re-load replaces
// the trie.
const TrieInterface* SingleTrieStaticDictionary::key_trie() const {
  return parts_->data_trie.get();
}

// An unloaded dictionary answers with default meta data. That object is never destroyed, so a
// reference to it stays good through program exit.
const SingleTrieStaticDictionary::MetaData& SingleTrieStaticDictionary::meta_data() const {
  static const MetaData* const kUnloaded = new MetaData();
  return loaded_ ? parts_->meta : *kUnloaded;
}

// Finds where a key's values lie in the key-value table, through the index in the compact form and
// through a word stored with the key in the trie in the basic form. A count of 0 is a success: the
// key is its own value.
bool SingleTrieStaticDictionary::RangeFromKeyTrieNodeId(uint32_t node_id, uint32_t* start,
                                                        uint32_t* count) const {
  if (!loaded_ || parts_->meta.build_value_only) return false;
  if (parts_->meta.compact) return parts_->index->RangeFromTrieNodeId(node_id, start, count);
  MemoryChunk value;
  if (!parts_->data_trie->GetValue(node_id, 0, &value) || value.GetSize() < 4 ||
      value.GetConstBasePointer() == nullptr) {
    return false;
  }
  // The low bits hold the count and the rest the start. With a mask of 511 and a shift of 9, the
  // word 2563 gives count 3 and start 5.
  const uint32_t word = absl::little_endian::Load32(value.GetConstBasePointer());
  *count = word & dictionary_utils::kMaxValuesPerKey;
  *start = word >> dictionary_utils::kNumValuesPerKeyBits;
  return true;
}

// Turns a key-side entry id into a table index by adding its position to the start of the key's
// list. The id must not carry the own-value position, which callers handle first.
bool SingleTrieStaticDictionary::GetIndexInKVTableByEntryId(uint64_t entry_id,
                                                            uint32_t* index) const {
  uint32_t start;
  uint32_t count;
  if (!loaded_ || !dictionary_utils::IsKeySideEntryId(entry_id) ||
      !RangeFromKeyTrieNodeId(dictionary_utils::EntryIdNode(entry_id), &start, &count)) {
    return false;
  }
  const uint32_t position = dictionary_utils::EntryIdPosition(entry_id);
  // Added in 64 bits so that a large start cannot wrap around to a small index and pass the test
  // below.
  const uint64_t at = uint64_t{start} + position;
  if (at >= parts_->meta.size) {
    LOG(ERROR) << "Invalid index for key-value table: "
               << "start_index: " << start << "\toffset: " << position;
    return false;
  }
  *index = static_cast<uint32_t>(at);
  return true;
}

bool SingleTrieStaticDictionary::GetKeyNodeIdByEntryId(uint64_t entry_id, uint32_t* node_id) const {
  if (!dictionary_utils::IsKeySideEntryId(entry_id)) return false;
  *node_id = dictionary_utils::EntryIdNode(entry_id);
  return true;
}

// Reads the value node at a table index, from the packed vector or the plain words; each form has
// its own bound.
bool SingleTrieStaticDictionary::KeyValueNode(uint32_t index, uint32_t* node_id) const {
  if (!loaded_ || parts_->meta.build_value_only) return false;
  if (parts_->meta.compact) {
    if (index >= parts_->compact_key_value_nodes->size()) return false;
    *node_id = parts_->compact_key_value_nodes->at(index);
    return true;
  }
  // The load made sure the table holds `size` words.
  if (index >= parts_->meta.size) return false;
  *node_id = absl::little_endian::Load32(parts_->key_value_nodes + size_t{index} * 4);
  return true;
}

// Resolves an entry id to its value node in one of three ways: a value-side id carries the node
// itself, a key-side id at the own-value position means the key's node, and any other goes through
// the key-value table.
bool SingleTrieStaticDictionary::GetValueNodeIdByEntryId(uint64_t entry_id,
                                                         uint32_t* node_id) const {
  if (!loaded_) return false;
  if (!dictionary_utils::IsKeySideEntryId(entry_id)) {
    *node_id = dictionary_utils::EntryIdNode(entry_id);
    return true;
  }
  if (parts_->meta.build_value_only) return false;
  // Must precede the table look-up, where this position would be added to the start like a real
  // one.
  if (dictionary_utils::EntryIdPosition(entry_id) == kOwnValuePosition) {
    *node_id = dictionary_utils::EntryIdNode(entry_id);
    return true;
  }
  uint32_t index;
  return GetIndexInKVTableByEntryId(entry_id, &index) && KeyValueNode(index, node_id);
}

// Copies the one payload byte of a pair. With own_value set the index passed in is ignored. A null
// payload makes this a test of whether the byte exists.
bool SingleTrieStaticDictionary::KeyValuePayloadAt(uint32_t index, bool own_value,
                                                   MemoryChunk* payload) const {
  if (!loaded_ || parts_->meta.build_value_only) return false;
  const uint32_t size = parts_->meta.size;
  // Own-value nodes share the table's last byte.
  if (own_value) {
    if (size == 0) return false;
    // With a size of 6, every key that is its own value reads byte 5. An empty table has no such
    // byte, hence the test above.
    index = size - 1;
  }
  if (index >= size) return false;
  if (payload == nullptr) return true;
  // A chunk that is already one byte long is written in place without a resize.
  if (payload->GetSize() != 1 && !payload->Resize(1)) return false;
  uint8_t* out = payload->GetBasePointer();
  if (out == nullptr) return false;
  *out = parts_->key_value_payloads[index];
  return true;
}

// A node id past the end of the flags counts as holding no value.
bool SingleTrieStaticDictionary::IsValueNode(uint32_t node_id) const {
  return loaded_ && node_id < parts_->node_flags->size() &&
         (parts_->node_flags->at(node_id) & 1) != 0;
}

// Reads into a local so that the caller's chunk is untouched on failure. A null payload only asks
// whether the node has one.
bool SingleTrieStaticDictionary::GetValuePayloadByValueNodeId(uint32_t node_id,
                                                              MemoryChunk* payload) const {
  MemoryChunk found;
  if (!loaded_ || !parts_->value_payloads->Get(node_id, &found)) return false;
  if (payload != nullptr) *payload = std::move(found);
  return true;
}

// Fails when the dictionary has no fingerprints, when the node is outside the trie, or when the
// vector gives none for it.
bool SingleTrieStaticDictionary::GetValueFingerprintByValueNodeId(uint32_t node_id,
                                                                  uint16_t* fingerprint) const {
  unsigned short value;
  if (!loaded_ || parts_->value_fingerprints == nullptr || node_id >= parts_->data_trie->Size() ||
      !parts_->value_fingerprints->Get(node_id, &value)) {
    return false;
  }
  *fingerprint = value;
  return true;
}

bool SingleTrieStaticDictionary::GetKeyValuePayload(uint64_t entry_id, MemoryChunk* payload) const {
  if (!dictionary_utils::IsKeySideEntryId(entry_id)) return false;
  if (dictionary_utils::EntryIdPosition(entry_id) == kOwnValuePosition) {
    // The index 0 is a placeholder, as the own-value case picks its own.
    return KeyValuePayloadAt(0, /*own_value=*/true, payload);
  }
  uint32_t index;
  return GetIndexInKVTableByEntryId(entry_id, &index) &&
         KeyValuePayloadAt(index, /*own_value=*/false, payload);
}

// What the key iterators read of a key's list. A key with an empty list
// is its one own value, at position 511.
class SingleTrieStaticDictionary::ListAccess {
 public:
  // Lets RankedBFSKeyIterator apply max_multi_edge_entries to the entries of this dictionary.
  static constexpr bool kLimitsMultiEdges = true;

  explicit ListAccess(const SingleTrieStaticDictionary* dict) : dict_(dict) {}

  // Keys whose lists are not all in the table are left out.
  bool FirstPosition(uint32_t key_node, uint32_t* start, uint32_t* count,
                     uint32_t* position) const {
    // For an empty list the position starts at 511, already past the count of 0, so Next() in
    // either key iterator leaves the key after that one value.
    if (!dict_->RangeFromKeyTrieNodeId(key_node, start, count)) return false;
    *position = *count == 0 ? kOwnValuePosition : 0;
    // With start 8, count 3 and size 10 the list would end at 11, so the whole key is skipped
    // rather than cut short.
    return *count == 0 || uint64_t{*start} + *count <= dict_->parts_->meta.size;
  }
  bool ValueNodeAt(uint32_t key_node, uint32_t start, uint32_t count, uint32_t position,
                   uint32_t* value_node) const {
    if (OwnValue(count, position)) {
      *value_node = key_node;
      return true;
    }
    // The position is held to the key's own list as well as to the table, so it cannot run into
    // the next key's values.
    const uint64_t index = uint64_t{start} + position;
    return position < count && index < dict_->parts_->meta.size &&
           dict_->KeyValueNode(static_cast<uint32_t>(index), value_node);
  }
  bool KeyValuePayloadAt(uint32_t start, uint32_t count, uint32_t position,
                         MemoryChunk* payload) const {
    // The own-value case skips the bounds because start + 511 is not a real index there; the
    // dictionary's KeyValuePayloadAt replaces it with the last one.
    const bool own = OwnValue(count, position);
    const uint64_t index = uint64_t{start} + position;
    if (!own && (position >= count || index >= dict_->parts_->meta.size)) return false;
    return dict_->KeyValuePayloadAt(static_cast<uint32_t>(index), own, payload);
  }
  bool ValuePayloadOf(uint32_t value_node, MemoryChunk* payload) const {
    return dict_->GetValuePayloadByValueNodeId(value_node, payload);
  }
  bool ValueOf(uint32_t value_node, std::string* value) const {
    // Values are spelled by the same trie as the keys, so the value's text is the key at its node.
    return dict_->parts_->data_trie->GetKey(value_node, value);
  }
  bool FingerprintOf(uint32_t value_node, uint16_t* fingerprint) const {
    return dict_->GetValueFingerprintByValueNodeId(value_node, fingerprint);
  }

 private:
  static bool OwnValue(uint32_t count, uint32_t position) {
    return count == 0 && position == kOwnValuePosition;
  }

  const SingleTrieStaticDictionary* dict_;
};

class SingleTrieStaticDictionary::KeyIterator
    : public ListKeyIterator<SingleTrieStaticDictionary::ListAccess> {
 public:
  using ListKeyIterator::ListKeyIterator;
};

// Values are the data trie's nodes that hold one; the payload and the
// fingerprint are the node's.
class SingleTrieStaticDictionary::ValueAccess {
 public:
  static constexpr bool kSkipsOtherNodes = true;

  explicit ValueAccess(const SingleTrieStaticDictionary* dict) : dict_(dict) {}
  // Keys and values share one trie, so a node reached by a value look-up may be only a key; the
  // flag tells them apart.
  bool IsValueNode(uint32_t node) const { return dict_->IsValueNode(node); }
  template <typename TrieIt>
  bool PayloadAt(TrieIt& trie_it, MemoryChunk* payload) const {
    // The payload is looked up by node id and not taken from the trie's stored value, which in the
    // basic form is the key's list word.
    unsigned node;
    return trie_it.GetNodeId(&node) && dict_->GetValuePayloadByValueNodeId(node, payload);
  }
  bool FingerprintOf(uint32_t node, uint16_t* fingerprint) const {
    return dict_->GetValueFingerprintByValueNodeId(node, fingerprint);
  }

 private:
  const SingleTrieStaticDictionary* dict_;
};

class SingleTrieStaticDictionary::ValueIterator
    : public ValueTrieIterator<SingleTrieStaticDictionary::ValueAccess> {
 public:
  using ValueTrieIterator::ValueTrieIterator;
};

class SingleTrieStaticDictionary::BFSKeyIterator
    : public RankedBFSKeyIterator<SingleTrieStaticDictionary::ListAccess> {
 public:
  using RankedBFSKeyIterator::RankedBFSKeyIterator;
};

class SingleTrieStaticDictionary::BFSValueIterator
    : public ValueTrieBFSIterator<SingleTrieStaticDictionary::ValueAccess> {
 public:
  using ValueTrieBFSIterator::ValueTrieBFSIterator;
};

// Node ids: bits 0-31 a traversable node of the data trie, 32-47 the byte
// length of the edge label into it, 48-63 the label bytes consumed minus
// one, so that a long label is walked one byte at a time.
class SingleTrieStaticDictionary::TraversableLexiconImpl
    : public keyboard::decoder::LexiconInterface {
 public:
  explicit TraversableLexiconImpl(const SingleTrieStaticDictionary* dict) : dict_(dict) {}

  // The root has label length 0 and consumed count 0. Without a trie the node is returned as
  // constructed.
  keyboard::decoder::LexiconNode GetRootNode() const override {
    keyboard::decoder::LexiconNode root;
    unsigned id;
    if (Trie() != nullptr && Trie()->GetRootTraversableNodeId(&id)) root.id = id;
    return root;
  }
  std::string GetKey(const keyboard::decoder::LexiconNode& node) const override {
    std::string key;
    if (Trie() == nullptr || !Trie()->GetKeyByTraversableNodeId(Traversable(node), &key)) {
      return std::string();
    }
    // The trie's key includes the whole last label, so the bytes not yet walked are cut off. For
    // key "abcd" with last label "bcd" and none consumed beyond the first, keep is 4 + 0 - 3 + 1 =
    // 2, giving "ab".
    const int64_t keep = static_cast<int64_t>(key.size()) + Consumed(node) - LabelLength(node) + 1;
    if (keep < 0) return std::string();
    // At the root keep is one more than the key's size, so nothing is cut.
    if (static_cast<uint64_t>(keep) < key.size()) key.resize(static_cast<size_t>(keep));
    return key;
  }
  void GetChildren(const keyboard::decoder::LexiconNode& node,
                   std::vector<keyboard::decoder::LexiconNode>* children) const override {
    children->clear();
    if (Trie() == nullptr) return;
    const uint32_t consumed = Consumed(node);
    // Inside a label the only child is its next byte. For "bcd" the node for "b" has consumed 0
    // and leads to "c" with 1, then "d" with 2; there 3 < 3 fails and the trie's real children
    // follow.
    if (consumed + 1 < LabelLength(node)) {
      std::string edge;
      if (!Trie()->GetIncomeEdgeByTraversableNodeId(Traversable(node), &edge) ||
          consumed + 1 >= edge.size()) {
        return;
      }
      // Adding 1 to the top field keeps the node and label length as they are. It cannot overflow,
      // as consumed + 1 is below a 16-bit length here.
      children->push_back(
          {static_cast<uint8_t>(edge[consumed + 1]), node.id + (uint64_t{1} << 48)});
      return;
    }
    std::vector<std::string> labels;
    std::vector<unsigned> ids;
    if (!Trie()->GetChildrenByTraversableNodeId(Traversable(node), &labels, &ids)) return;
    for (size_t i = 0; i < labels.size() && i < ids.size(); ++i) {
      // A node is reached by a byte, and an empty label has none to offer.
      if (labels[i].empty()) continue;
      // Held to 16 bits so that the length cannot spill into the consumed count above it.
      const uint64_t length = std::min<uint64_t>(labels[i].size(), 0xFFFF);
      children->push_back({static_cast<uint8_t>(labels[i][0]), (length << 32) | ids[i]});
    }
  }
  // Scores a term by its first value only: the first payload byte is a level in the quantizer's
  // table, and the entry is negated. An empty payload counts as level 0, and a level past the
  // table gives -0.0.
  bool TermLogProb(const keyboard::decoder::LexiconNode& node, float* log_prob) const override {
    uint32_t value_node;
    MemoryChunk payload;
    if (!ValueNode(node, &value_node) ||
        !dict_->GetValuePayloadByValueNodeId(value_node, &payload)) {
      return false;
    }
    const int level = payload.GetSize() == 0 || payload.GetConstBasePointer() == nullptr
                          ? 0
                          : payload.GetConstBasePointer()[0];
    *log_prob = level <= quantizer_.last_index() ? -quantizer_.table()[level] : -0.0f;
    return true;
  }
  bool PrefixLogProb(const keyboard::decoder::LexiconNode&, float*) const override { return false; }
  // In the value-only form no node ends a term, because no key range can be found.
  bool IsEndOfTerm(const keyboard::decoder::LexiconNode& node) const override {
    uint32_t value_node;
    return ValueNode(node, &value_node);
  }
  bool HasPrefixProbabilities() const override { return false; }
  bool EncodesCodepoints() const override { return true; }

 private:
  static unsigned Traversable(const keyboard::decoder::LexiconNode& node) {
    // The cast drops the two upper fields and leaves the low 32 bits.
    return static_cast<unsigned>(node.id);
  }
  static uint32_t LabelLength(const keyboard::decoder::LexiconNode& node) {
    return static_cast<uint32_t>((node.id >> 32) & 0xFFFF);
  }
  static uint32_t Consumed(const keyboard::decoder::LexiconNode& node) {
    return static_cast<uint32_t>(node.id >> 48);
  }
  // Null while the dictionary is unloaded, which callers test before each use.
  const TrieInterface* Trie() const {
    return dict_->loaded_ ? dict_->parts_->data_trie.get() : nullptr;
  }
  // At a key: its first value, or the key itself when it is its own value.
  bool ValueNode(const keyboard::decoder::LexiconNode& node, uint32_t* value_node) const {
    unsigned key_node;
    uint32_t start;
    uint32_t count;
    // Only the last byte of a label stands at a trie node. This turns away positions inside a
    // label and also the root, where 0 + 1 differs from 0.
    if (Trie() == nullptr || Consumed(node) + 1 != LabelLength(node) ||
        !Trie()->GetNodeIdByTraversableNodeId(Traversable(node), &key_node) ||
        !dict_->RangeFromKeyTrieNodeId(key_node, &start, &count)) {
      return false;
    }
    if (count == 0) {
      *value_node = key_node;
      return true;
    }
    // The list's start is the index of its first value; KeyValueNode checks it against the table.
    return dict_->KeyValueNode(start, value_node);
  }

  const SingleTrieStaticDictionary* dict_;
  Quantizer quantizer_;
};

// The caller owns the returned object, which must not outlive this dictionary. It is made even
// when nothing is loaded, and then has no children or terms. The string argument is not used.
keyboard::decoder::LexiconInterface* SingleTrieStaticDictionary::GetTraversableLexiconInterface(
    const std::string*) const {
  return new TraversableLexiconImpl(this);
}

// Comes after the nested access and iterator classes, which are complete types only from here on.
template class TrieStaticDictionary<SingleTrieStaticDictionary>;

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, SingleTrieStaticDictionary,
                     "SingleTrieStaticDictionary");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "SingleTrieStaticDictionary",
                     "SingleTrieStaticDictionary");

}  // namespace i18n_input::engine::hmm
