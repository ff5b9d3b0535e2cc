// MemoryChunk: the input-method engine's handle onto bytes. A chunk is one
// pointer onto counted storage that is owned heap memory, an owned mapping
// or a window into another chunk. Copies share the storage; the first write
// through a shared chunk (or a read-only mapping, or a window) makes its
// storage private, so loaders keep pointers into one mapped file at no copy.
//
//   MemoryChunk file(FileMMapFactory::Create(path, MMap::kReadOnly, false, 0, nullptr));
//   MemoryChunk header = file.GetSubChunk(0, 16);   // no copy
//   MemoryChunk copy = file;                         // shares the mapping
//   copy.GetBasePointer()[0] = 1;                    // copy now owns heap bytes
//
// Reference counts are atomic; anything else needs one writer at a time.
#ifndef I18N_INPUT_ENGINE_LIB_MEMORY_CHUNK_H_
#define I18N_INPUT_ENGINE_LIB_MEMORY_CHUNK_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "i18n/input/engine/lib/mmap.h"

namespace i18n_input::engine {

class MemoryChunk {
 public:
  class Impl;

  MemoryChunk() = default;
  // Takes `map` (may be null). A mapping without data gives a chunk that
  // holds nothing, and the mapping is released at once.
  explicit MemoryChunk(MMap* map);
  MemoryChunk(const MemoryChunk& other);
  MemoryChunk& operator=(const MemoryChunk& other);
  MemoryChunk(MemoryChunk&& other) noexcept : impl_(other.impl_) { other.impl_ = nullptr; }
  MemoryChunk& operator=(MemoryChunk&& other) noexcept;
  ~MemoryChunk() { Free(); }

  void Free();

  // Bytes [offset, offset + size); empty when this chunk is empty, size is 0
  // or the range passes the end.
  MemoryChunk GetSubChunk(size_t offset, size_t size) const;
  // The same into `out`, reusing its storage record when it holds it alone.
  bool GetSubChunk(size_t offset, size_t size, MemoryChunk* out) const;

  // Never copies; null for an empty chunk.
  const uint8_t* GetConstBasePointer() const;
  // Writable bytes; may copy first. Null when empty or the copy failed.
  uint8_t* GetBasePointer();
  size_t GetSize() const;

  // Keeps the first min(old, n) bytes and zero-fills growth.
  bool Resize(size_t n);
  // As Resize, with the allocation rounded up to a power of two.
  bool ResizeAlignedByPower2(size_t n);
  void SetZeroMemory();

 private:
  bool ResizeInternal(size_t n, bool power2);

  Impl* impl_ = nullptr;
};

class MemoryChunk::Impl {
 public:
  Impl() = default;
  explicit Impl(MMap* map);
  Impl(Impl* parent, size_t offset, size_t size);
  ~Impl() { Free(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void Ref() { refs_.fetch_add(1); }
  // Deletes this when the count drops to 0.
  void Unref();
  int32_t GetRef() const { return refs_.load(); }

  const uint8_t* GetConstBasePointer() const { return base_; }
  uint8_t* GetBasePointer();
  size_t GetSize() const { return size_; }

  bool CopyOnWrite(size_t n);
  bool Resize(size_t n, bool power2, bool zero_fill);
  Impl* Clone() const;
  void Free();
  Impl* GetSubChunkImpl(size_t offset, size_t size);
  bool GetSubChunkImpl(size_t offset, size_t size, Impl** out);

 private:
  bool RangeFits(size_t offset, size_t size) const {
    return size != 0 && size <= size_ && offset <= size_ - size;
  }

  Impl* parent_ = nullptr;
  uint8_t* base_ = nullptr;
  uint64_t size_ = 0;
  uint64_t capacity_ = 0;
  std::atomic<int32_t> refs_{1};
  std::unique_ptr<MMap> mapping_;
};

}  // namespace i18n_input::engine

#endif  // I18N_INPUT_ENGINE_LIB_MEMORY_CHUNK_H_
