/*
 * Resolves trie nodes to phrases in three steps: the node's value holds a packed reference to a
 * range, the range's elements are phrase ids, and the phrase table turns an id into bytes.
 * Insertion fills the same chain from both ends: the node is found or added with an empty range,
 * the phrase is stored and its id linked, and the changed range must then be written back into the
 * trie value. The loaders share one running offset, so their calls have to follow the order of the
 * sections in the image. Failures come back as false, zero, null or a status.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_utils.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "absl/base/internal/endian.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "i18n/input/engine/hmm/internal/storage/tries/trie_factory.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {

// Fields are filled one by one, so a failed load can leave the earlier ones overwritten; callers
// go by the return value alone.
uint64_t MutableDictionaryLegacyMetaData::Load(const MemoryChunk& chunk,
                                               const DataVersionHeader&) {
  const uint8_t* base = chunk.GetConstBasePointer();
  const size_t size = chunk.GetSize();
  size_t offset = 0;
  // The order of this list decides which field receives which word, so it must match the image.
  // `this->size` is spelled out because the local `size` is the length of the chunk.
  for (uint32_t* word : {&reserved, &bytes_per_key_value_payload, &bytes_per_value_payload,
                         &has_key_fingerprint, &has_value_fingerprint, &this->size}) {
    if (base == nullptr || !buffer_utils::ReadFromPtr(base, size, 4, &offset, word)) {
      LOG(ERROR) << "Failed to load meta data for user dictionary.";
      return 0;
    }
  }
  return kSize;
}

// Brings the old words into the message form, so that code after loading deals with one kind of
// meta data. The reserved word is dropped, and any non-zero flag word counts as true.
void ConvertLegacyMetaData(const MutableDictionaryLegacyMetaData& legacy,
                           proto::MutableDictionaryMetaData* meta) {
  meta->set_bytes_per_key_value_payload(static_cast<int32_t>(legacy.bytes_per_key_value_payload));
  meta->set_bytes_per_value_payload(static_cast<int32_t>(legacy.bytes_per_value_payload));
  meta->set_has_key_fingerprint(legacy.has_key_fingerprint != 0);
  meta->set_has_value_fingerprint(legacy.has_value_fingerprint != 0);
  meta->set_size(static_cast<int32_t>(legacy.size));
  // The legacy words have no counterpart for this field, so it is set to 0.
  meta->set_supported_token_category(0);
}

namespace mutable_dictionary_utils {

// Only the first four bytes are looked at; whatever follows them, such as a fingerprint, is
// ignored. A reference of 1538 is 3 * 512 + 2: the shift by 9 gives start 3 and the mask leaves
// length 2.
bool ReadRange(const MemoryChunk& trie_value, RangeTable::Range* range) {
  const uint8_t* base = trie_value.GetConstBasePointer();
  if (base == nullptr || trie_value.GetSize() < kRangeReferenceSize) return false;
  const uint32_t reference = absl::little_endian::Load32(base);
  range->start = static_cast<int32_t>(reference >> dictionary_utils::kNumValuesPerKeyBits);
  range->length = static_cast<int32_t>(reference & dictionary_utils::kMaxValuesPerKey);
  return true;
}

// Replaces just the reference, so a fingerprint behind it in the same value survives an update of
// the range.
bool WriteRange(const RangeTable::Range& range, MemoryChunk* trie_value) {
  // A range past what the reference encodes would name another node's list.
  if (range.start < 0 || static_cast<uint32_t>(range.start) > dictionary_utils::kMaxListStart ||
      range.length < 0 || static_cast<uint32_t>(range.length) > dictionary_utils::kMaxValuesPerKey) {
    return false;
  }
  return WriteU32((static_cast<uint32_t>(range.start) << dictionary_utils::kNumValuesPerKeyBits) |
                      static_cast<uint32_t>(range.length),
                  0, trie_value);
}

bool WriteU32(uint32_t word, size_t offset, MemoryChunk* chunk) {
  // Comparing by subtraction, after the offset is known to be within the chunk, avoids the wrap
  // that `offset + 4` could have. With 6 bytes and offset 4 only 2 remain, so the word is refused.
  if (chunk->GetSize() < offset || chunk->GetSize() - offset < 4) return false;
  uint8_t* base = chunk->GetBasePointer();
  if (base == nullptr) return false;
  absl::little_endian::Store32(base + offset, word);
  return true;
}

// Same bounds rule as WriteU32 with two bytes: a 6-byte trie value just has room for the
// fingerprint at offset 4.
bool WriteU16(uint16_t word, size_t offset, MemoryChunk* chunk) {
  if (chunk->GetSize() < offset || chunk->GetSize() - offset < 2) return false;
  uint8_t* base = chunk->GetBasePointer();
  if (base == nullptr) return false;
  absl::little_endian::Store16(base + offset, word);
  return true;
}

// `word` is left untouched when the four bytes are not there.
bool ReadU32(const void* data, size_t length, size_t offset, uint32_t* word) {
  if (data == nullptr || length < offset || length - offset < 4) return false;
  *word = absl::little_endian::Load32(static_cast<const uint8_t*>(data) + offset);
  return true;
}

bool WriteBytes(const MemoryChunk& bytes, size_t offset, MemoryChunk* chunk) {
  const size_t n = bytes.GetSize();
  if (chunk->GetSize() < offset || chunk->GetSize() - offset < n) return false;
  // An empty source succeeds before either base pointer is looked at, so both may be null here.
  // The offset must still lie within the chunk or at its end.
  if (n == 0) return true;
  uint8_t* base = chunk->GetBasePointer();
  if (base == nullptr || bytes.GetConstBasePointer() == nullptr) return false;
  std::memcpy(base + offset, bytes.GetConstBasePointer(), n);
  return true;
}

bool GetTrieValue(const TrieInterface& trie, uint32_t node_id, MemoryChunk* value) {
  return trie.GetValue(node_id, 0, value);
}

// A result of 0 does not tell an empty range from a value that could not be read.
int32_t GetCorrespondingSizeByNodeId(const TrieInterface& trie, uint32_t node_id) {
  MemoryChunk value;
  RangeTable::Range range;
  if (!GetTrieValue(trie, node_id, &value) || !ReadRange(value, &range)) return 0;
  return range.length;
}

bool ResizeAndCopy(const void* data, size_t length, size_t skip, MemoryChunk* out) {
  // Null data is accepted only together with length 0. This check also keeps `length - skip` from
  // wrapping: length 10 and skip 4 copy 6 bytes, while length 3 and skip 4 are refused.
  if (length < skip || (data == nullptr && length > 0)) return false;
  const size_t n = length - skip;
  if (out->GetSize() != n && !out->Resize(n)) return false;
  // When everything is skipped, `out` has already been brought to size 0, and no pointer is
  // needed.
  if (n == 0) return true;
  uint8_t* base = out->GetBasePointer();
  if (base == nullptr) return false;
  std::memcpy(base, static_cast<const uint8_t*>(data) + skip, n);
  return true;
}

// `position` counts from the start of the range table, not from the start of a node's range;
// callers add the range's start themselves. `phrase_id` may be null, and it is set before the
// phrase is fetched, so it can hold a value even when the result is false.
bool GetPhraseByRangeTablePosition(const RangeTable& range_table,
                                   const PhraseTableInterface& phrase_table, int position,
                                   size_t* phrase_id, const void** data, size_t* length) {
  int element;
  if (!range_table.GetElementAt(position, &element)) return false;
  if (phrase_id != nullptr) *phrase_id = static_cast<size_t>(element);
  return phrase_table.GetPhrase(static_cast<size_t>(element), data, length);
}

bool FindPhraseInRange(const RangeTable& range_table, const PhraseTableInterface& phrase_table,
                       const RangeTable::Range& range,
                       const std::function<bool(const void*, size_t)>& matches,
                       size_t* position, size_t* phrase_id) {
  for (int32_t i = 0; i < range.length; ++i) {
    size_t id;
    const void* data;
    size_t length;
    if (!GetPhraseByRangeTablePosition(range_table, phrase_table, range.start + i, &id, &data,
                                       &length)) {
      return false;
    }
    if (matches(data, length)) {
      // The position is relative to the range, which is the form GetPhraseByEntryId adds to the
      // start again. If the range starts at 40 and its third phrase matches, 2 is reported
      // although the element sits at 42.
      if (position != nullptr) *position = static_cast<size_t>(i);
      if (phrase_id != nullptr) *phrase_id = id;
      return true;
    }
  }
  return false;
}

// Only the node and the position are taken from the entry id, so the caller must pass the trie and
// the range table of the side the id belongs to.
bool GetPhraseByEntryId(const TrieInterface& trie, const RangeTable& range_table,
                        const PhraseTableInterface& phrase_table, uint64_t entry_id,
                        const void** data, size_t* length) {
  MemoryChunk value;
  RangeTable::Range range;
  if (!GetTrieValue(trie, dictionary_utils::EntryIdNode(entry_id), &value) ||
      !ReadRange(value, &range)) {
    return false;
  }
  const uint32_t position = dictionary_utils::EntryIdPosition(entry_id);
  // Without this bound an id whose position is no longer in the range would read an element beyond
  // it, possibly another node's. A range of length 2 accepts positions 0 and 1.
  if (position >= static_cast<uint32_t>(range.length)) return false;
  return GetPhraseByRangeTablePosition(range_table, phrase_table,
                                       range.start + static_cast<int>(position), nullptr, data,
                                       length);
}

bool AddPhraseToTable(const MemoryChunk& phrase, PhraseTableInterface* phrase_table,
                      int* phrase_id) {
  size_t id;
  if (phrase.GetConstBasePointer() == nullptr ||
      !phrase_table->AddPhrase(phrase.GetConstBasePointer(), phrase.GetSize(), &id)) {
    return false;
  }
  // A range element keeps 31 bits: a larger id would name another phrase.
  if (id > INT32_MAX) return false;
  *phrase_id = static_cast<int>(id);
  return true;
}

bool LinkPhraseToRange(int phrase_id, RangeTable* range_table, RangeTable::Range* range) {
  // An empty range has no place in the table to extend, so the insert without an index creates
  // one. Otherwise the current length is the index just past the last element, which appends and
  // keeps the positions of the existing pairs. Since `range` can change its start as well as its
  // length, the node's trie value is stale until it is rewritten.
  if (range->length == 0) return range_table->Insert(phrase_id, range);
  return range_table->Insert(phrase_id, range->length, range);
}

bool AddPhraseToRange(const MemoryChunk& phrase, RangeTable* range_table,
                      PhraseTableInterface* phrase_table, RangeTable::Range* range) {
  int id;
  // The phrase has to be stored first, because its id is what gets linked; if the table refuses
  // it, the range is not touched.
  return AddPhraseToTable(phrase, phrase_table, &id) && LinkPhraseToRange(id, range_table, range);
}

bool FindOrInsertToTrie(TrieInterface::Iterator* iterator, TrieInterface::Editor* editor,
                        Callback2<unsigned, unsigned>* on_node_moved, absl::string_view text,
                        InsertionType type, bool with_fingerprint, uint32_t* node_id,
                        MemoryChunk* trie_value) {
  // The iterator is reused between calls, and a query left from an earlier one would become a
  // prefix of this text.
  iterator->Reset();
  if (iterator->Push(text) && !iterator->Done() && iterator->GetNodeId(node_id) &&
      iterator->GetValue(trie_value)) {
    return true;
  }
  // A find-only call stops here, before the trie or `trie_value` is prepared for an insertion.
  if (type != kFindOrInsert) return false;
  // A zero reference decodes to start 0 and length 0, the empty range. The caller must have sized
  // `trie_value` beforehand: WriteU16 does not grow it and fails if the fingerprint has no room.
  trie_value->SetZeroMemory();
  if (with_fingerprint &&
      !WriteU16(dictionary_utils::Fingerprint16(text), kFingerprintOffset, trie_value)) {
    return false;
  }
  // Adding a text can move existing nodes, so node ids stored elsewhere stay right only if the
  // callback updates them.
  return editor->Add(text, *trie_value, node_id, on_node_moved);
}

namespace {

// Editors size their record buffers from these: a payload wider than the
// whole image cannot belong to it, and would ask for up to 2 GiB.
absl::Status CheckPayloadSizes(const MemoryChunk& chunk, const std::string& class_name,
                               const proto::MutableDictionaryMetaData& meta) {
  // Both sides of the comparison are signed 64-bit values, so the sizes are not converted to
  // unsigned. For an image of 4096 bytes a payload size of 4096 passes and 4097 is refused.
  const int64_t key_value = meta.bytes_per_key_value_payload();
  const int64_t value = meta.bytes_per_value_payload();
  const int64_t limit = static_cast<int64_t>(chunk.GetSize());
  if (key_value > limit || value > limit) {
    return absl::InternalError("[" + class_name +
                               "] Payload sizes in the meta data exceed the image: " +
                               std::to_string(key_value) + ", " + std::to_string(value) + ".");
  }
  return absl::OkStatus();
}

}  // namespace

absl::Status LoadMetaData(const MemoryChunk& chunk, const DataVersionHeader& header,
                          const std::string& class_name, size_t* offset,
                          proto::MutableDictionaryMetaData* meta) {
  // The version has to be known before the first byte is read, since the two forms share no marker
  // that this function tests.
  if (header.major_version < 3) {
    MutableDictionaryLegacyMetaData legacy;
    if (storage_utils::LoadModelWithVersionFromMemoryChunkAligned(chunk, header, 8, offset,
                                                                  &legacy) !=
        MutableDictionaryLegacyMetaData::kSize) {
      return absl::InternalError("[" + class_name + "] Failed to read in the meta data.");
    }
    ConvertLegacyMetaData(legacy, meta);
    return CheckPayloadSizes(chunk, class_name, *meta);
  }
  std::string bytes;
  // The offset is checked along with the read because the next section is loaded from it.
  if (!buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(
          chunk.GetConstBasePointer(), chunk.GetSize(), 8, offset, &bytes) ||
      *offset > chunk.GetSize() || !meta->ParseFromString(bytes)) {
    return absl::InternalError("[" + class_name + "] Failed to read in the meta_data.");
  }
  return CheckPayloadSizes(chunk, class_name, *meta);
}

// The caller owns the trie. On success `offset` stands at the next section.
std::unique_ptr<TrieInterface> LoadNamedTrie(const MemoryChunk& chunk, size_t* offset) {
  return std::unique_ptr<TrieInterface>(
      storage_utils::CreateModelWithNameHeaderAligned<TrieInterface, TrieFactory>(chunk, 8,
                                                                                  offset));
}

std::unique_ptr<PhraseTableInterface> LoadNamedPhraseTable(const MemoryChunk& chunk,
                                                           size_t* offset) {
  return std::unique_ptr<PhraseTableInterface>(
      storage_utils::CreateModelWithNameHeaderAligned<PhraseTableInterface, PhraseTableFactory>(
          chunk, 8, offset));
}

std::unique_ptr<RangeTable> LoadRangeTable(const MemoryChunk& chunk, size_t* offset) {
  auto table = std::make_unique<RangeTable>();
  // A load reporting 0 bytes is a failure; the partly filled table is freed on return.
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, offset, table.get()) == 0) {
    return nullptr;
  }
  return table;
}

// Takes no version header and writes the message form only, so meta data loaded from legacy words
// is stored in the newer form.
bool PersistMetaData(const proto::MutableDictionaryMetaData& meta,
                     StoragePersisterInterface* persister) {
  std::string bytes;
  return meta.SerializeToString(&bytes) && buffer_utils::PersistStringAligned(bytes, 8, persister);
}

size_t MetaDataSize(const proto::MutableDictionaryMetaData& meta,
                    const DataVersionHeader& header) {
  if (header.major_version < 3) return MutableDictionaryLegacyMetaData::kSize;
  // Must agree with what PersistMetaData writes: four bytes of length, the message, then padding.
  // A 10-byte message takes 14 bytes, padded to 16. The legacy 24 is already a multiple of 8.
  return Pad8(4 + meta.ByteSizeLong());
}

// Major 3 is what selects the message form in LoadMetaData and MetaDataSize.
DataVersionHeader LatestHeader() {
  DataVersionHeader header;
  header.major_version = 3;
  header.minor_version = 1;
  return header;
}

// `trie_value` should be the node's current value, because only its reference is replaced and the
// rest goes back into the trie as given. If the range does not fit a reference, the trie is not
// updated.
bool SideStorage::UpdateTrieValueOrRemove(absl::string_view text, const RangeTable::Range& range,
                                          MemoryChunk* trie_value) {
  if (range.length == 0) return trie_editor_->Remove(text);
  return WriteRange(range, trie_value) && trie_editor_->Update(text, *trie_value);
}

bool SideStorage::UpdatePhrase(size_t phrase_id, size_t header_size, const uint32_t* node_id,
                               const MemoryChunk* payload) {
  // With nothing to write the phrase is not even looked up, so this succeeds for any id.
  if (node_id == nullptr && payload == nullptr) return true;
  void* data;
  size_t length;
  // This is the only length check that covers the node id, so `header_size` must be at least
  // kNodeIdSize whenever one is given.
  if (!phrase_table_->GetMutablePhrase(phrase_id, &data, &length) || length < header_size) {
    return false;
  }
  uint8_t* bytes = static_cast<uint8_t*>(data);
  if (payload != nullptr) {
    // Tested before anything is written, so a payload that is too long leaves the node id
    // unchanged too. A 20-byte phrase with an 8-byte header has room for 12; a shorter payload
    // leaves the bytes after it as they were.
    if (payload->GetSize() > length - header_size) return false;
    if (payload->GetSize() > 0) {
      std::memcpy(bytes + header_size, payload->GetConstBasePointer(), payload->GetSize());
    }
  }
  if (node_id != nullptr) std::memcpy(bytes, node_id, kNodeIdSize);
  return true;
}

// Dropping the phrase pointer matters as much as the counters: it belongs to the pair being left.
// The side and the buffer for the node's value are kept.
void PairPosition::ClearPosition() {
  range_start_ = 0;
  range_length_ = 0;
  corresponding_index_ = 0;
  phrase_ = nullptr;
  phrase_length_ = 0;
}

uint64_t PairPosition::EntryIdOf(unsigned node) const {
  // The side is widened first, since shifting a 32-bit value by 47 is undefined. The mask keeps
  // the index from running into the side bit. Side 1, index 2 and node 5 give 0x800200000005.
  return (uint64_t{static_cast<uint32_t>(side_)} << 47) |
         ((corresponding_index_ & dictionary_utils::kMaxValuesPerKey) << 32) | node;
}

}  // namespace mutable_dictionary_utils
}  // namespace i18n_input::engine::hmm
