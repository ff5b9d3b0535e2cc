/*
 * Keeps string pairs in a hash map that is created at the first load, so a null map and an empty
 * one answer alike: LookUp finds nothing, and Persist, given a persister, writes nothing and
 * succeeds. LoadFromMemoryChunk fills the map; Persist and GetSerializedSizeInBytes walk it and
 * use the same padding to 8 bytes. Duplicate keys are merged while loading, so writing back can
 * give fewer bytes than were read.
 */
#include "i18n/input/engine/hmm/internal/storage/word_attributes/annotation_dictionary.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine::hmm {

AnnotationDictionary::AnnotationDictionary() = default;

AnnotationDictionary::~AnnotationDictionary() = default;

std::optional<std::string> AnnotationDictionary::LookUp(absl::string_view key) const {
  if (annotations_ == nullptr) return std::nullopt;
  auto it = annotations_->find(key);
  if (it == annotations_->end()) return std::nullopt;
  return it->second;
}

absl::StatusOr<uint64_t> AnnotationDictionary::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*load_options*/) {
  if (annotations_ == nullptr) {
    annotations_ = std::make_unique<absl::flat_hash_map<std::string, std::string>>();
  } else {
    annotations_->clear();
  }
  const uint8_t* base = chunk.GetConstBasePointer();
  const size_t size = chunk.GetSize();
  size_t offset = 0;
  while (offset < size) {
    // This trial cursor moves over key and value, and offset follows once both are read. A chunk
    // that ends after a key thus reports the end of the pair before it.
    size_t at = offset;
    std::string key;
    std::string value;
    if (!buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(base, size, 8, &at, &key) ||
        !buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(base, size, 8, &at, &value)) {
      break;
    }
    (*annotations_)[std::move(key)] = std::move(value);
    offset = at;
  }
  // A last value whose padding is cut off is whole; the missing zero bytes
  // were never in the chunk to consume.
  return std::min(offset, size);
}

bool AnnotationDictionary::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr) return false;
  if (annotations_ == nullptr) return true;
  for (const auto& [key, value] : *annotations_) {
    if (!buffer_utils::PersistStringAligned(key, 8, persister) ||
        !buffer_utils::PersistStringAligned(value, 8, persister)) {
      return false;
    }
  }
  return true;
}

size_t AnnotationDictionary::GetSerializedSizeInBytes() const {
  if (annotations_ == nullptr) return 0;
  size_t total = 0;
  for (const auto& [key, value] : *annotations_) {
    // The 4 is the length field, padded together with its string: "abc" and "x" take 7 and 5
    // bytes, 8 each once padded, so 16 in all.
    total += buffer_utils::PaddedSize(4 + key.size(), 8) +
             buffer_utils::PaddedSize(4 + value.size(), 8);
  }
  return total;
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, AnnotationDictionary, "AnnotationDictionary");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "AnnotationDictionary", "AnnotationDictionary");

}  // namespace i18n_input::engine::hmm
