/*
 * Keeps equal-sized phrases back to back in one memory chunk and addresses them by byte offset.
 * Initialize or a successful Load makes the table valid, and the other operations depend on that.
 * `used_` marks the end of the phrases and may be less than the chunk's size, because AddPhrase
 * reserves room ahead.
 */
#include "i18n/input/engine/hmm/internal/storage/tries/phrase_table.h"

#include <algorithm>
#include <cstring>

#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine::hmm {

bool FixedPhraseTable::Initialize() {
  // The size is stored as 32 bits on disk, hence the upper limit. Calling this again empties the
  // table but keeps its buffer, which later phrases overwrite from the start.
  if (phrase_size_ == 0 || phrase_size_ > UINT32_MAX) return false;
  valid_ = true;
  phrase_count_ = 0;
  used_ = 0;
  return true;
}

size_t FixedPhraseTable::Load(const MemoryChunk& chunk) {
  size_t offset = 0;
  MetaData meta;
  MemoryChunk phrases;
  if (!buffer_utils::ReadFromPtrAligned(chunk.GetConstBasePointer(), chunk.GetSize(),
                                        sizeof(meta), 8, &offset, &meta)) {
    return 0;
  }
  // The product of two 32-bit numbers fits in 64 bits, so it cannot wrap and slip past the check
  // below.
  const uint64_t used = uint64_t{meta.phrase_count} * meta.phrase_size;
  // A table without a phrase size could not address its phrases.
  if (meta.phrase_size == 0 || used > chunk.GetSize() - offset ||
      !buffer_utils::GetSubMemoryChunkAligned(chunk, static_cast<size_t>(used), 8, &offset,
                                              &phrases) ||
      offset > chunk.GetSize()) {
    return 0;
  }
  // Members change only from here on, so a refused image leaves the old table in use.
  phrase_count_ = meta.phrase_count;
  phrase_size_ = meta.phrase_size;
  data_ = std::move(phrases);
  used_ = used;
  valid_ = true;
  return offset;
}

bool FixedPhraseTable::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !valid_) return false;
  const MetaData meta{phrase_count_, static_cast<uint32_t>(phrase_size_)};
  // Writes `used_` bytes and not the whole chunk, which may have spare room at its end.
  return buffer_utils::PersistAligned(&meta, sizeof(meta), 8, persister) &&
         buffer_utils::PersistAligned(data_.GetConstBasePointer(), static_cast<size_t>(used_), 8,
                                      persister);
}

size_t FixedPhraseTable::GetSerializedSizeInBytes() const {
  if (!valid_) return 0;
  return sizeof(MetaData) + static_cast<size_t>(used_) + buffer_utils::Padding(used_, 8);
}

bool FixedPhraseTable::PhraseFits(size_t offset) const {
  // `valid_` is tested first because it guarantees a nonzero divisor, and offset <= used_ comes
  // before the subtraction so that it cannot wrap. With 12-byte phrases and 24 bytes used, 12
  // fits, 6 is off a boundary and 24 leaves no room.
  return valid_ && offset % phrase_size_ == 0 && offset <= used_ &&
         phrase_size_ <= used_ - offset;
}

bool FixedPhraseTable::GetPhrase(size_t offset, const void** data, size_t* size) const {
  if (!PhraseFits(offset)) return false;
  // Points into the table's own chunk, so do not keep it across AddPhrase, which may resize that
  // chunk.
  if (data != nullptr) *data = data_.GetConstBasePointer() + offset;
  if (size != nullptr) *size = phrase_size_;
  return true;
}

bool FixedPhraseTable::GetMutablePhrase(size_t offset, void** data, size_t* size) {
  if (!PhraseFits(offset)) return false;
  uint8_t* base = data_.GetBasePointer();
  if (base == nullptr) return false;
  if (data != nullptr) *data = base + offset;
  if (size != nullptr) *size = phrase_size_;
  return true;
}

bool FixedPhraseTable::AddPhrase(const void* data, size_t size, size_t* offset) {
  // The last test keeps the 32-bit phrase count from wrapping to 0.
  if (!valid_ || data == nullptr || size != phrase_size_ || phrase_count_ == UINT32_MAX) {
    return false;
  }
  if (data_.GetSize() < used_ + size) {
    // Grows by a quarter, or to the exact need if that is more: 100 bytes with 96 used and a
    // 12-byte phrase become 125, while an empty chunk becomes 12.
    const size_t grown = std::max<size_t>(data_.GetSize() * 5 / 4, used_ + size);
    if (!data_.Resize(grown)) return false;
  }
  uint8_t* base = data_.GetBasePointer();
  if (base == nullptr) return false;
  std::memcpy(base + used_, data, size);
  if (offset != nullptr) *offset = static_cast<size_t>(used_);
  used_ += size;
  ++phrase_count_;
  return true;
}

PhraseTableInterface* PhraseTableFactory::CreateByTypeName(const std::string& name) {
  // The caller owns the new table.
  return name == "FixedPhraseTable" ? new FixedPhraseTable() : nullptr;
}

}  // namespace i18n_input::engine::hmm
