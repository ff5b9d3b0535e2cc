/*
 * Implements counted byte storage with copy on write. A MemoryChunk forwards to one Impl, which
 * holds heap bytes, a mapping, or a window that keeps a reference on its parent. A write first
 * makes sure the handle is the sole holder, cloning if it is not, and then lets the Impl copy out
 * of a window or read-only mapping. A window counts as a holder of its parent, so writing or
 * resizing the parent moves that handle to new storage and leaves the window's bytes in place.
 */
#include "i18n/input/engine/lib/memory_chunk.h"

#include <cstdlib>
#include <cstring>

#include "absl/log/log.h"

namespace i18n_input::engine {

MemoryChunk::Impl::Impl(MMap* map) {
  if (map == nullptr) return;
  std::unique_ptr<MMap> owned(map);
  // The local owner still holds the mapping here, so the early return releases it.
  if (map->GetBasePointer() == nullptr || map->GetSize() == 0) return;
  // A read-only mapping is never written through base_: writable access
  // copies it first.
  base_ = const_cast<uint8_t*>(map->GetBasePointer());
  size_ = map->GetSize();
  mapping_ = std::move(owned);
}

MemoryChunk::Impl::Impl(Impl* parent, size_t offset, size_t size)
    : parent_(parent), base_(parent->base_ + offset), size_(size) {
  parent->Ref();
}

// fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
void MemoryChunk::Impl::Unref() {
  if (refs_.fetch_sub(1) == 1) delete this;
}

// base_ is a heap block only in the last branch; the bytes of a window or mapping must not reach
// free().
void MemoryChunk::Impl::Free() {
  if (parent_ != nullptr) {
    parent_->Unref();
  } else if (mapping_ != nullptr) {
    mapping_.reset();
  } else {
    std::free(base_);
  }
  parent_ = nullptr;
  base_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

// Heap bytes and writable mappings are written in place; a window or read-only mapping is first
// copied at its current size.
uint8_t* MemoryChunk::Impl::GetBasePointer() {
  if (parent_ == nullptr &&
      (mapping_ == nullptr || mapping_->GetAccessAttribute() != MMap::kReadOnly)) {
    return base_;
  }
  return CopyOnWrite(size_) ? base_ : nullptr;
}

bool MemoryChunk::Impl::CopyOnWrite(size_t n) {
  auto* bytes = static_cast<uint8_t*>(std::malloc(n == 0 ? 1 : n));
  if (bytes == nullptr) return false;
  const size_t kept = n < size_ ? n : size_;
  // The bytes must be copied before the source is released below, since that may unmap or delete
  // them.
  if (kept != 0) std::memcpy(bytes, base_, kept);
  std::memset(bytes + kept, 0, n - kept);
  if (mapping_ != nullptr) {
    mapping_.reset();
  } else if (parent_ != nullptr) {
    parent_->Unref();
    parent_ = nullptr;
  } else {
    std::free(base_);
  }
  base_ = bytes;
  size_ = capacity_ = n;
  return true;
}

// Windows and mappings cannot be reallocated, so they move to the heap at exactly n bytes, even
// with power2 set. Otherwise power2 rounds 5 up to 8, and growing to 7 later keeps the same block.
bool MemoryChunk::Impl::Resize(size_t n, bool power2, bool zero_fill) {
  if (n == size_) return true;
  if (n == 0) {
    Free();
    return true;
  }
  if (parent_ != nullptr || mapping_ != nullptr) return CopyOnWrite(n);
  size_t allocation = n;
  if (power2) {
    allocation = 1;
    while (allocation < n) allocation <<= 1;
  }
  const size_t old_size = size_;
  if (allocation != capacity_) {
    auto* bytes = static_cast<uint8_t*>(std::realloc(base_, allocation));
    if (bytes == nullptr) return false;
    VLOG(1) << "reallocating from " << static_cast<void*>(base_) << " to "
            << static_cast<void*>(bytes);
    base_ = bytes;
    capacity_ = allocation;
  }
  // After a shrink the spare capacity still holds old bytes, so growth clears from the old size.
  if (zero_fill && n > old_size) std::memset(base_ + old_size, 0, n - old_size);
  size_ = n;
  return true;
}

MemoryChunk::Impl* MemoryChunk::Impl::Clone() const {
  auto clone = std::make_unique<Impl>();
  if (!clone->Resize(size_, false, false)) return nullptr;
  if (size_ != 0) std::memcpy(clone->base_, base_, size_);
  return clone.release();
}

MemoryChunk::Impl* MemoryChunk::Impl::GetSubChunkImpl(size_t offset, size_t size) {
  if (!RangeFits(offset, size)) return nullptr;
  return new Impl(this, offset, size);
}

bool MemoryChunk::Impl::GetSubChunkImpl(size_t offset, size_t size, Impl** out) {
  if (!RangeFits(offset, size)) return false;
  Impl* old = *out;
  // Re-points the record in place when nothing else refers to it. It must not be this object,
  // which would become its own parent.
  if (old != nullptr && old != this && old->GetRef() == 1) {
    if (old->parent_ != this) {
      old->Free();
      old->parent_ = this;
      Ref();
    }
    old->base_ = base_ + offset;
    old->size_ = old->capacity_ = size;
    return true;
  }
  *out = new Impl(this, offset, size);
  // The new window already holds its reference, so this object stays alive even when it is the old
  // record itself.
  if (old != nullptr) old->Unref();
  return true;
}

MemoryChunk::MemoryChunk(MMap* map) : impl_(new Impl(map)) {}

MemoryChunk::MemoryChunk(const MemoryChunk& other) : impl_(other.impl_) {
  if (impl_ != nullptr) impl_->Ref();
}

MemoryChunk& MemoryChunk::operator=(const MemoryChunk& other) {
  if (this == &other || impl_ == other.impl_) return *this;
  Free();
  impl_ = other.impl_;
  if (impl_ != nullptr) impl_->Ref();
  return *this;
}

MemoryChunk& MemoryChunk::operator=(MemoryChunk&& other) noexcept {
  if (this == &other) return *this;
  Free();
  impl_ = other.impl_;
  other.impl_ = nullptr;
  return *this;
}

void MemoryChunk::Free() {
  if (impl_ != nullptr) impl_->Unref();
  impl_ = nullptr;
}

MemoryChunk MemoryChunk::GetSubChunk(size_t offset, size_t size) const {
  MemoryChunk out;
  if (impl_ != nullptr) out.impl_ = impl_->GetSubChunkImpl(offset, size);
  return out;
}

bool MemoryChunk::GetSubChunk(size_t offset, size_t size, MemoryChunk* out) const {
  if (out == nullptr || impl_ == nullptr) return false;
  return impl_->GetSubChunkImpl(offset, size, &out->impl_);
}

const uint8_t* MemoryChunk::GetConstBasePointer() const {
  return impl_ == nullptr ? nullptr : impl_->GetConstBasePointer();
}

uint8_t* MemoryChunk::GetBasePointer() {
  if (impl_ == nullptr) return nullptr;
  // A count above 1 means another handle or a window relies on these bytes.
  if (impl_->GetRef() != 1) {
    Impl* clone = impl_->Clone();
    if (clone == nullptr) return nullptr;
    impl_->Unref();
    impl_ = clone;
  }
  return impl_->GetBasePointer();
}

size_t MemoryChunk::GetSize() const { return impl_ == nullptr ? 0 : impl_->GetSize(); }

bool MemoryChunk::Resize(size_t n) { return ResizeInternal(n, false); }

bool MemoryChunk::ResizeAlignedByPower2(size_t n) { return ResizeInternal(n, true); }

bool MemoryChunk::ResizeInternal(size_t n, bool power2) {
  if (impl_ != nullptr && impl_->GetRef() == 1) return impl_->Resize(n, power2, true);
  // Works on a private copy, so a failed resize leaves this chunk and its sharers unchanged.
  Impl* fresh = impl_ != nullptr ? impl_->Clone() : new Impl();
  if (fresh == nullptr) return false;
  if (!fresh->Resize(n, power2, true)) {
    fresh->Unref();
    return false;
  }
  if (impl_ != nullptr) impl_->Unref();
  impl_ = fresh;
  return true;
}

void MemoryChunk::SetZeroMemory() {
  uint8_t* bytes = GetBasePointer();
  if (bytes != nullptr) std::memset(bytes, 0, GetSize());
}

}  // namespace i18n_input::engine
