/*
 * Implements storage and lookup for a dictionary that links key strings to value strings. Each
 * side names a trie, a range table and a phrase table through pointers to their owning pointers,
 * so a load fills holders that the constructor's caller supplied. Lookups take an entry id, pick
 * its side, read the phrase to find the node on the opposite side, and turn nodes back into
 * strings through the tries. Loading, persisting and size calculation share one section layout and
 * must change together. Apart from IsValidEntry, the lookups report failure or zero until loaded_
 * is set.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_base.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_utils.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {

MutableDictionaryBase::MutableDictionaryBase(const char* name, PhraseLayout layout,
                                             std::vector<Side> sides)
    : name_(name), layout_(layout), sides_(std::move(sides)) {}

// Starts with loaded_ already true, so lookups dereference the sides' models without any load
// call. The holders must therefore be filled before the first lookup.
MutableDictionaryBase::MutableDictionaryBase(const char* name, PhraseLayout layout,
                                             std::vector<Side> sides,
                                             const proto::MutableDictionaryMetaData& meta)
    : loaded_(true), meta_(meta), name_(name), layout_(layout), sides_(std::move(sides)) {}

MutableDictionaryBase::~MutableDictionaryBase() = default;

absl::StatusOr<uint64_t> MutableDictionaryBase::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                    const std::string&) {
  // The second argument is ignored, and the chunk is read as being in the latest format.
  return LoadFromMemoryChunkWithVersion(chunk, mutable_dictionary_utils::LatestHeader());
}

// Folds every load error into 0, so callers that need the reason must use the StatusOr variants.
uint64_t MutableDictionaryBase::Load(const MemoryChunk& chunk, const DataVersionHeader& header) {
  const absl::StatusOr<uint64_t> n = LoadFromMemoryChunkWithVersion(chunk, header);
  return n.ok() ? *n : 0;
}

// Parses everything into locals and touches members only once all sections have loaded, so a
// failed load leaves the previous dictionary usable. With two sides the sections come as metadata,
// trie 0, trie 1, range table 0, range table 1, phrase table 0, phrase table 1.
absl::StatusOr<uint64_t> MutableDictionaryBase::LoadFromMemoryChunkWithVersion(
    const MemoryChunk& chunk, const DataVersionHeader& header) {
  // The two parts are joined without a separator, so a side name has to bring its own trailing
  // space: "key " and "trie" give "the key trie."
  auto fail = [this](const char* name, const char* part) {
    return absl::InternalError(absl::StrCat("[", name_, "] Failed to load the ", name, part, "."));
  };
  // Shared cursor: each loader moves it past its own section, so the calls below must run in the
  // order the sections were written.
  size_t offset = 0;
  proto::MutableDictionaryMetaData meta;
  const absl::Status meta_status =
      mutable_dictionary_utils::LoadMetaData(chunk, header, name_, &offset, &meta);
  if (!meta_status.ok()) return meta_status;
  const size_t n = sides_.size();
  std::vector<std::unique_ptr<TrieInterface>> tries(n);
  std::vector<std::unique_ptr<RangeTable>> range_tables(n);
  std::vector<std::unique_ptr<PhraseTableInterface>> phrase_tables(n);
  for (size_t i = 0; i < n; ++i) {
    tries[i] = mutable_dictionary_utils::LoadNamedTrie(chunk, &offset);
    if (tries[i] == nullptr) return fail(sides_[i].trie_name, "trie");
  }
  for (size_t i = 0; i < n; ++i) {
    range_tables[i] = mutable_dictionary_utils::LoadRangeTable(chunk, &offset);
    if (range_tables[i] == nullptr) return fail(sides_[i].table_name, "range table");
  }
  for (size_t i = 0; i < n; ++i) {
    phrase_tables[i] = mutable_dictionary_utils::LoadNamedPhraseTable(chunk, &offset);
    if (phrase_tables[i] == nullptr) return fail(sides_[i].table_name, "phrase table");
  }
  // Commit point: nothing after this can return an error, which keeps metadata and models from
  // different loads from mixing.
  meta_ = std::move(meta);
  for (size_t i = 0; i < n; ++i) {
    *sides_[i].trie = std::move(tries[i]);
    *sides_[i].range_table = std::move(range_tables[i]);
    *sides_[i].phrase_table = std::move(phrase_tables[i]);
  }
  loaded_ = true;
  return offset;
}

// Writes sections in the order the loader reads them, grouped by kind rather than by side. A false
// result can come after earlier sections have already gone to the persister, so its output is then
// incomplete.
bool MutableDictionaryBase::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !loaded_) return false;
  if (!mutable_dictionary_utils::PersistMetaData(meta_, persister)) return false;
  for (const Side& side : sides_) {
    if (!storage_utils::PersistModelWithNameHeader8BytesAligned(**side.trie, persister)) {
      return false;
    }
  }
  for (const Side& side : sides_) {
    // Range tables carry no name header, unlike the other two models, but are still aligned to 8
    // bytes so that the next section starts on a boundary.
    if (!storage_utils::PersistModelAligned(**side.range_table, 8, persister)) return false;
  }
  for (const Side& side : sides_) {
    if (!storage_utils::PersistModelWithNameHeader8BytesAligned(**side.phrase_table, persister)) {
      return false;
    }
  }
  return true;
}

size_t MutableDictionaryBase::GetSerializedSizeInBytes() const {
  return GetSerializedSizeInBytes(mutable_dictionary_utils::LatestHeader());
}

// Must mirror the section framing used by Persist. Only the metadata size depends on the header; a
// range table of 20 bytes counts as 24 because of the padding.
size_t MutableDictionaryBase::GetSerializedSizeInBytes(const DataVersionHeader& header) const {
  if (!loaded_) return 0;
  size_t size = mutable_dictionary_utils::MetaDataSize(meta_, header);
  for (const Side& side : sides_) {
    size += mutable_dictionary_utils::NamedSectionSize(**side.trie) +
            mutable_dictionary_utils::Pad8((*side.range_table)->GetSerializedSizeInBytes()) +
            mutable_dictionary_utils::NamedSectionSize(**side.phrase_table);
  }
  return size;
}

// With a single side, front and back are the same element, so both kinds of id resolve to it. The
// list must not be empty.
const MutableDictionaryBase::Side& MutableDictionaryBase::SideOf(uint64_t entry_id) const {
  return dictionary_utils::IsKeySideEntryId(entry_id) ? sides_.front() : sides_.back();
}

// Finds the node on the opposite side: the value node for a key-side id, the key node for a
// value-side id. Key-side phrases hold it at value_word_offset, value-side phrases at byte 0.
bool MutableDictionaryBase::GetPartnerNodeId(uint64_t entry_id, uint32_t* node_id) const {
  const Side& side = SideOf(entry_id);
  const size_t offset =
      dictionary_utils::IsKeySideEntryId(entry_id) ? layout_.value_word_offset : 0;
  const void* data;
  size_t length;
  // The order matters: loaded_ guards the model dereferences, and data and length are set only by
  // a successful phrase lookup.
  return loaded_ &&
         mutable_dictionary_utils::GetPhraseByEntryId(**side.trie, **side.range_table,
                                                      **side.phrase_table, entry_id, &data,
                                                      &length) &&
         length >= layout_.header_size &&
         mutable_dictionary_utils::ReadU32(data, length, offset, node_id);
}

// A value-side id already contains the value node, so no phrase is read for it; only a key-side id
// needs the partner lookup.
bool MutableDictionaryBase::GetValueNodeId(uint64_t entry_id, uint32_t* node_id) const {
  if (dictionary_utils::IsKeySideEntryId(entry_id)) return GetPartnerNodeId(entry_id, node_id);
  *node_id = dictionary_utils::EntryIdNode(entry_id);
  return loaded_;
}

// The fingerprint occupies bytes 4 and 5 of the node's trie value, hence the minimum size of 6.
bool MutableDictionaryBase::GetValueNodeFingerprint(uint32_t node_id,
                                                    uint16_t* fingerprint) const {
  MemoryChunk value;
  if (!loaded_ || !meta_.has_value_fingerprint() ||
      !mutable_dictionary_utils::GetTrieValue(value_trie(), node_id, &value) ||
      value.GetSize() < 6) {
    return false;
  }
  // Copied bytewise because the address need not be aligned for a uint16_t.
  std::memcpy(fingerprint, value.GetConstBasePointer() + 4, 2);
  return true;
}

bool MutableDictionaryBase::GetKey(uint64_t entry_id, std::string* key) const {
  // Already the right node for a key-side id; for a value-side id GetPartnerNodeId overwrites it
  // below.
  uint32_t node = dictionary_utils::EntryIdNode(entry_id);
  if (!loaded_ ||
      (!dictionary_utils::IsKeySideEntryId(entry_id) && !GetPartnerNodeId(entry_id, &node))) {
    return false;
  }
  return key_trie().GetKey(node, key);
}

bool MutableDictionaryBase::GetValue(uint64_t entry_id, std::string* value) const {
  uint32_t node;
  return GetValueNodeId(entry_id, &node) && value_trie().GetKey(node, value);
}

bool MutableDictionaryBase::GetValueFingerprint(uint64_t entry_id, uint16_t* fingerprint) const {
  uint32_t node;
  return GetValueNodeId(entry_id, &node) && GetValueNodeFingerprint(node, fingerprint);
}

// The count depends on the node alone, so entry ids that share a side and a node get the same
// result.
int32_t MutableDictionaryBase::GetCorrespondingSize(uint64_t entry_id) const {
  if (!loaded_) return 0;
  return mutable_dictionary_utils::GetCorrespondingSizeByNodeId(
      **SideOf(entry_id).trie, dictionary_utils::EntryIdNode(entry_id));
}

// Resolves both strings to nodes, reads the key's phrase range from its trie value, then scans
// that range for the phrase naming the value. Only the front side is searched.
bool MutableDictionaryBase::GetKeyValuePayloadByString(absl::string_view key,
                                                       absl::string_view value,
                                                       MemoryChunk* payload) const {
  if (!loaded_) return false;
  const Side& side = sides_.front();
  unsigned key_node;
  unsigned value_node;
  // A phrase that names its key names it first.
  const auto names_pair = [&](const void* data, size_t length) {
    uint32_t word;
    if (!mutable_dictionary_utils::ReadU32(data, length, layout_.value_word_offset, &word) ||
        word != value_node) {
      return false;
    }
    // At offset 0 the phrase holds no key word, and the key's range alone ties it to the key. At
    // offset 4, key node 7 and value node 12 match only a phrase starting with the words 7, 12.
    return layout_.value_word_offset == 0 ||
           (mutable_dictionary_utils::ReadU32(data, length, 0, &word) && word == key_node);
  };
  MemoryChunk key_value;
  RangeTable::Range range;
  size_t phrase_id;
  const void* data;
  size_t length;
  // Both node lookups must come before the search, since names_pair captures key_node and
  // value_node by reference and they are unset until then.
  if (!key_trie().GetNodeId(key, &key_node) || !value_trie().GetNodeId(value, &value_node) ||
      !mutable_dictionary_utils::GetTrieValue(key_trie(), key_node, &key_value) ||
      !mutable_dictionary_utils::ReadRange(key_value, &range) ||
      !mutable_dictionary_utils::FindPhraseInRange(**side.range_table, **side.phrase_table, range,
                                                   names_pair, nullptr, &phrase_id) ||
      !(*side.phrase_table)->GetPhrase(phrase_id, &data, &length)) {
    return false;
  }
  return mutable_dictionary_utils::ResizeAndCopy(data, length, layout_.header_size, payload);
}

// A null argument means that part is not checked, so callers can validate any subset. Payload
// sizes must match exactly, not merely fit.
bool MutableDictionaryBase::IsValidEntry(const absl::string_view* key,
                                         const absl::string_view* value,
                                         const MemoryChunk* key_value_payload,
                                         const MemoryChunk* value_payload) const {
  if (key_value_payload != nullptr &&
      key_value_payload->GetSize() != static_cast<size_t>(meta_.bytes_per_key_value_payload())) {
    return false;
  }
  // Without value payloads in the layout the expected size is 0, so only an empty chunk passes,
  // whatever the metadata says.
  const size_t value_payload_size =
      layout_.has_value_payloads ? static_cast<size_t>(meta_.bytes_per_value_payload()) : 0;
  if (value_payload != nullptr && value_payload->GetSize() != value_payload_size) return false;
  return (key == nullptr || key_trie().IsValidKey(*key)) &&
         (value == nullptr || value_trie().IsValidKey(*value));
}

}  // namespace i18n_input::engine::hmm
