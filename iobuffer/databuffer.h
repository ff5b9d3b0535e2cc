// DataBuffer: a byte sequence held as a chain of memory blocks that buffers,
// cords and other sinks can share without copying, and the positions that
// read it.
//
//   DataBuffer buf(4096, 16, 1024);
//   buf.Append("hello, ", 7);
//   buf.AppendRawBlock(big_static_table, table_size);  // linked, not copied
//   DataPosition pos(&buf);
//   std::string out;
//   pos.ReadToString(&out, pos.Available());
//
// Small appends copy into the free space of the last block; growth blocks
// double from block_size up to max_block_size. Memory handed over with
// AppendExternalMemory is released through its function when the last block
// sharing it goes; borrowed memory (AppendRawBlock) is never released and
// must outlive every holder. A piece of a block is shared rather than copied
// when it fills at least --databuffer_copy_threshold_percent of the block.
//
// A DataPosition is a plain cursor and must not be used across an edit that
// frees its block. A TrackingDataPosition is registered with its buffer,
// which keeps it on its byte across cuts, prepends, Clear and Swap.
//
// A buffer and its positions belong to one thread at a time; only the share
// counts of blocks are atomic, so sharers may live on other threads.
#ifndef TOLVA_IOBUFFER_DATABUFFER_H_
#define TOLVA_IOBUFFER_DATABUFFER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"
#include "strings/bytes/byte_sink.h"
#include "strings/bytes/byte_source.h"

ABSL_DECLARE_FLAG(int64_t, databuffer_copy_threshold_percent);

class DataBuffer;
class TrackingDataPosition;
namespace proto2::bridge {
class DataBufferOutputStream;
}  // namespace proto2::bridge

// One block of a buffer's chain: data [begin, end) inside the memory area
// [mem_start, mem_end). Headroom before begin takes prepends, free space
// after end takes appends.
struct DataBufferBlock {
  // The share count of a block's memory: absent while one record holds it.
  class BlockReference {
   public:
    BlockReference() = default;
    BlockReference(const BlockReference&) = delete;
    BlockReference& operator=(const BlockReference&) = delete;

    // Makes this record a sharer of `source`'s memory, installing a count
    // of 2 on the source when it had none.
    void Ref(DataBufferBlock* source);
    // Drops this record's share; true when it was the last holder.
    bool Unref();
    bool shared() const { return count_.load(std::memory_order_acquire) != nullptr; }

   private:
    std::atomic<std::atomic<int64_t>*> count_{nullptr};
  };

  // Owned memory whose arg is the record whose mem_start is freed.
  static void ReleaseMemory(void* arg);
  // Borrowed memory: nothing to release.
  static void ReleaseRaw(void* arg);

  // Makes this record an alias of bytes [p, p + n) of `source`.
  void InitAlias(DataBufferBlock* source, const char* p, int64_t n);

  int64_t length() const { return end - begin; }
  int64_t capacity() const { return mem_end - mem_start; }
  int64_t free_space() const { return mem_end - end; }
  int64_t headroom() const { return begin - mem_start; }
  // Only a writable block takes bytes into its free space or headroom; a
  // block once shared never is again.
  bool writable() const {
    return (release == nullptr || release == &ReleaseMemory) && !ref.shared();
  }
  // Whether a piece of n bytes of this block is worth sharing, not copying.
  bool ShouldShare(int64_t n) const;
  // "[Length: L Real length: C]".
  std::string DebugString() const;

  char* begin = nullptr;
  char* end = nullptr;
  char* mem_start = nullptr;
  char* mem_end = nullptr;
  void (*release)(void*) = nullptr;
  void* release_arg = nullptr;
  BlockReference ref;
  DataBufferBlock* next = nullptr;
};

// A cursor into a DataBuffer: the block, the pointer into it and the number
// of buffer bytes before it. It may rest at the end of a block; reads step
// over exhausted and empty blocks.
class DataPositionBase : public TOLVAx_strings::ByteSource {
 public:
  ~DataPositionBase() override = default;

  // Bytes from the position to the end of the buffer.
  size_t Available() const override;
  // The next contiguous piece, empty at the end; the position stays.
  absl::string_view Peek() override;
  absl::string_view PeekFast() const;
  // Moves forward n bytes (at most Available(), a fatal check).
  void Skip(size_t n) override;
  // Into a DataBuffer by its CopyFrom; otherwise large pieces are handed to
  // the sink as shared external memory.
  void CopyTo(TOLVAx_strings::ByteSink* sink, size_t n) override;
  // Detaches the position from its buffer.
  virtual void Clear();

  // Moves block and ptr n bytes forward; the caller keeps offset.
  void InternalAdvanceFallback(int64_t n);
  // The next n bytes, gathered into `scratch` when given, else into
  // `scratch_string`; null when fewer than n are available. No move.
  const char* PeekFallback(int64_t n, char* scratch, std::string* scratch_string) const;
  // Append (copy) the next n bytes and advance; false, nothing changed,
  // when n is negative or more than is available.
  bool ReadToString(std::string* str, int64_t n);
  bool ReadToBuffer(char* dst, int64_t n);
  // Decode a varint at the position; the bytes consumed, or 0 (no move)
  // when the data ends inside it or the value does not fit.
  int ReadVarint32Helper(uint32_t* value);
  int ReadVarint64Helper(uint64_t* value);
  // The current block's debug text, or "Empty!" without a block.
  std::string DebugString() const;

  // The release function of alias records handed to sinks.
  static void DeleteBlock(void* arg);

  const DataBuffer* buffer() const { return buffer_; }
  DataBufferBlock* block() const { return block_; }
  char* ptr() const { return ptr_; }
  int64_t offset() const { return offset_; }

 protected:
  friend class DataBuffer;

  DataPositionBase() = default;
  // At the first byte of `buffer`.
  explicit DataPositionBase(const DataBuffer* buffer);
  DataPositionBase(const DataPositionBase& other)
      : ByteSource(), buffer_(other.buffer_), block_(other.block_), ptr_(other.ptr_),
        offset_(other.offset_) {}
  void CopyFields(const DataPositionBase& other);
  void SwapFields(DataPositionBase* other);

  // The block and pointer of the next unread byte, stepping over exhausted
  // blocks; block null at the end.
  void NextPiece(DataBufferBlock** block, char** ptr) const;
  // Decodes a varint of at most max_bytes at the position without moving:
  // its length, 0 when the data ends inside it or it is longer.
  int PeekVarint(int max_bytes, uint64_t* value) const;

  const DataBuffer* buffer_ = nullptr;
  DataBufferBlock* block_ = nullptr;
  char* ptr_ = nullptr;
  int64_t offset_ = 0;
};

// A plain cursor, not known to its buffer.
class DataPosition : public DataPositionBase {
 public:
  DataPosition() = default;
  explicit DataPosition(const DataBuffer* buffer) : DataPositionBase(buffer) {}
  DataPosition(const DataPosition& other) : DataPositionBase(other) {}
  explicit DataPosition(const DataPositionBase& other) : DataPositionBase(other) {}
  DataPosition& operator=(const DataPositionBase& other) {
    CopyFields(other);
    return *this;
  }
  DataPosition& operator=(const DataPosition& other) {
    CopyFields(other);
    return *this;
  }
  void Swap(DataPosition* other) { SwapFields(other); }
};

// A cursor registered with its buffer, which moves it on every edit that
// would otherwise leave it pointing at freed or shifted bytes.
class TrackingDataPosition : public DataPositionBase {
 public:
  TrackingDataPosition() = default;
  // At the first byte of `buffer`, registered.
  explicit TrackingDataPosition(const DataBuffer* buffer);
  // At `other`'s byte, registered with its buffer.
  explicit TrackingDataPosition(const DataPositionBase& other);
  // A second registered position at the same byte.
  TrackingDataPosition(const TrackingDataPosition& other)
      : TrackingDataPosition(static_cast<const DataPositionBase&>(other)) {}
  TrackingDataPosition& operator=(const TrackingDataPosition&) = delete;
  ~TrackingDataPosition() override;

  // Unregisters, then detaches.
  void Clear() override;
  // Moves to `other`'s byte, registered with its buffer.
  void Set(const DataPositionBase& other);
  // As Peek, but empty when the piece lies in a block that is not writable.
  std::pair<char*, int64_t> MutablePeek();
  // Each position follows the other's bytes and buffer.
  void Swap(TrackingDataPosition* other);

 private:
  friend class DataBuffer;
  void Register();
  void Unregister();

  TrackingDataPosition* next_ = nullptr;
  TrackingDataPosition* prev_ = nullptr;
};

class DataBuffer : public TOLVAx_strings::ByteSink {
 public:
  using TOLVAx_strings::ByteSink::Append;

  // max_block_size is raised to 128; block_size is taken when it lies in
  // (0, max_block_size), else it is max_block_size. prepend_space is the
  // headroom of the buffer's own first block.
  DataBuffer(int max_block_size, int prepend_space, int block_size);
  DataBuffer(const DataBuffer&) = delete;
  DataBuffer& operator=(const DataBuffer&) = delete;
  // Detaches every registered position and frees every block it holds.
  ~DataBuffer() override;

  int64_t length() const { return length_; }
  int max_block_size() const { return max_block_size_; }
  int block_size() const { return block_size_; }
  int prepend_space() const { return prepend_space_; }
  const DataBufferBlock* first() const { return first_; }
  const DataBufferBlock* last() const { return last_; }
  void set_max_block_size(int n);
  void set_block_size(int n);

  // ---- Appending (a position of an empty buffer moves to its first block).
  void Append(const char* data, size_t n) override;
  void AppendPieces(std::initializer_list<absl::string_view> pieces);
  // n writable bytes at the end, counted in length(), for the caller to fill.
  char* AppendN(int64_t n);
  char* GetAppendBuffer(size_t min_capacity, size_t desired_capacity, char* scratch,
                        size_t scratch_capacity, size_t* allocated) override;
  // More than 64 bytes are linked, not copied: the caller keeps them alive
  // and unchanged while any holder lives.
  void AppendRawBlock(const char* data, int64_t n);
  void AppendExternalMemory(absl::string_view data, void* arg, void (*release)(void*)) override;
  size_t MinAppendExternalMemoryLength() const override;
  // Moves all of src here; src ends empty.
  void AppendBuffer(DataBuffer* src);
  // Moves the first n bytes of src here (n at most src->length()).
  void AppendBufferN(DataBuffer* src, int64_t n);
  // Copies (or shares) n bytes at `from`, advancing it.
  void CopyFrom(DataPositionBase* from, int64_t n);
  // Byte-copies all of src; src is unchanged.
  void CopyBuffer(const DataBuffer* src);

  // ---- Prepending and cutting.
  void Prepend(const char* data, int64_t n);
  // Cuts the last n bytes (n at most length()).
  void RemoveLast(int64_t n);
  // Cuts every byte from the position on.
  void RemoveAfter(const DataPositionBase& pos);
  // Cuts every byte before the position.
  void RemoveBefore(const DataPositionBase& pos);
  void Clear();

  // ---- Whole buffer.
  void Swap(DataBuffer* other);
  bool Equals(const DataBuffer& other) const;
  int64_t SpaceUsed() const;
  int64_t SlowLength() const;
  static int64_t SlowDiff(const DataBufferBlock* b1, const char* p1, const DataBufferBlock* b2,
                          const char* p2);
  bool HasTrackingPositions() const { return positions_ != nullptr; }
  // Empty without blocks, else "DataBuffer blocks:\n" and a line per block.
  std::string DebugString() const;
  static bool CheckBlock(const DataBufferBlock*) { return true; }
  TOLVAx_strings::TypeId GetTypeId() const override;
  static TOLVAx_strings::TypeId ClassTypeId() {
    return TOLVAx_strings::TypeId::For<DataBuffer>();
  }

  // The ring of tracking positions; const because registering a reader
  // does not change the bytes.
  void AddPosition(TrackingDataPosition* p) const;
  void RemovePosition(TrackingDataPosition* p) const;

  // Drops a record's share of its memory, releasing the memory when it was
  // the last; the record goes to `buffer`'s cache when given and not full.
  static void FreeBlock(DataBufferBlock* block, DataBuffer* buffer);

 protected:
  friend class DataPositionBase;
  // Links its own blocks so that a serializer writes into whole blocks.
  friend class proto2::bridge::DataBufferOutputStream;

  static constexpr int kMaxFreeRecords = 8;

  DataBufferBlock* AllocRecord();
  // A record over `capacity` bytes of new memory, data starting after
  // `headroom` bytes; `owned_by_record` picks ReleaseMemory over plain.
  DataBufferBlock* NewBlock(int64_t capacity, int64_t headroom, bool owned_by_record);
  DataBufferBlock* AllocAlias(DataBufferBlock* source, const char* p, int64_t n);
  // Links at the end; a first block picks up the positions of the empty
  // buffer.
  void LinkBlock(DataBufferBlock* block);
  // The next growth block twice as large, up to max_block_size.
  void DoubleBlockSize();
  void FreeChain(DataBufferBlock* block);

  // Copies into free space and growth blocks; length is the caller's.
  void AppendBytes(const char* data, int64_t n);
  void InternalAppendFallback(const char* data, int64_t n);
  void InternalPrependFallback(const char* data, int64_t n);
  // Byte-copies n bytes at `from` (fewer when it runs out), advancing it;
  // the bytes copied.
  int64_t InternalCopySmallRegion(DataPositionBase* from, int64_t n);
  void AppendPiece(DataBufferBlock* block, const char* p, int64_t n);

  template <typename F>
  void ForEachPosition(F f) const;
  void AttachBlocklessPositions();
  void AdjustForTailCut(int64_t n);
  void AdjustForHeadCut(int64_t n);
  void ResetPositions();
  // The position at `offset` (at most length()).
  DataPosition PositionAt(int64_t offset) const;

  DataBufferBlock* first_ = nullptr;
  DataBufferBlock* last_ = nullptr;
  int64_t length_ = 0;
  int32_t max_block_size_;
  int32_t block_size_;
  int32_t prepend_space_;
  int32_t free_count_ = 0;
  DataBufferBlock* free_list_ = nullptr;
  mutable TrackingDataPosition* positions_ = nullptr;
};

#endif  // TOLVA_IOBUFFER_DATABUFFER_H_
