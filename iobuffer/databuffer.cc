/*
 * Keeps a byte stream as a linked chain of blocks that grows at both ends, can be cut at both
 * ends, and is read through positions holding a block, a pointer and an offset. Blocks can share
 * memory through aliases with a joint count, so large copies may link memory instead of copying
 * it. Tracking positions sit in a ring on their buffer and are corrected when blocks are cut,
 * moved or prepended; positions outside the ring are not, and a cut can leave them pointing into
 * freed blocks. Change the chain first and the positions afterwards, since the adjusting helpers
 * read first_ and last_.
 */
#include "iobuffer/databuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "util/coding/varint.h"

ABSL_FLAG(int64_t, databuffer_copy_threshold_percent, 75,
          "A piece of a data-buffer block is shared instead of copied when it "
          "holds at least this percentage of the block's capacity.");

namespace {

constexpr int kMinBlockSize = 128;
// Moves of at most this many bytes copy into free space instead of linking.
constexpr int64_t kMaxCopiedBufferBytes = 999;
// Copies from a position below this many bytes never share blocks.
constexpr int64_t kMinSharedCopy = 1000;
// Borrowed memory up to this size is copied: a block costs more.
constexpr int64_t kMaxCopiedRawBytes = 64;

char* AllocateMemory(int64_t n) { return static_cast<char*>(::operator new(n)); }
void FreeMemory(char* p) { ::operator delete(p); }

}  // namespace

// ---- DataBufferBlock ------------------------------------------------------

void DataBufferBlock::BlockReference::Ref(DataBufferBlock* source) {
  // A block that has not been shared has no count at all, so unshared blocks cost no extra
  // allocation. The first share creates the count.
  std::atomic<int64_t>* count = source->ref.count_.load(std::memory_order_acquire);
  if (count == nullptr) {
    // Starts at 2: one for the source and one for the alias being made.
    auto* fresh = new std::atomic<int64_t>(2);
    if (source->ref.count_.compare_exchange_strong(count, fresh, std::memory_order_acq_rel)) {
      count = fresh;
    } else {
      // Another sharer installed a count first; `count` now holds it.
      delete fresh;
      count->fetch_add(1, std::memory_order_relaxed);
    }
  } else {
    count->fetch_add(1, std::memory_order_relaxed);
  }
  count_.store(count, std::memory_order_release);
}

// Returns true when the caller held the last share and must release the memory. A null count means
// the block was not shared. The count is detached from this record in either case, so a recycled
// record starts unshared.
bool DataBufferBlock::BlockReference::Unref() {
  std::atomic<int64_t>* count = count_.exchange(nullptr, std::memory_order_acq_rel);
  if (count == nullptr) return true;
  if (count->fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
  delete count;
  return true;
}

// The argument is the record itself, so this must run before that record is deleted or reused.
void DataBufferBlock::ReleaseMemory(void* arg) {
  FreeMemory(static_cast<DataBufferBlock*>(arg)->mem_start);
}

// Does nothing because the memory belongs to the caller. Its address also serves as the mark by
// which ShouldShare and AppendBufferN recognise borrowed memory.
void DataBufferBlock::ReleaseRaw(void*) {}

// Makes this record a second owner of the source's memory, viewing only the n bytes at p. The full
// memory bounds are copied too, since a record without a release function frees from mem_start,
// not from begin.
void DataBufferBlock::InitAlias(DataBufferBlock* source, const char* p, int64_t n) {
  ref.Ref(source);
  mem_start = source->mem_start;
  mem_end = source->mem_end;
  release = source->release;
  // A record that released through itself hands that role to the alias, so
  // the memory stays reachable once the source record is gone.
  release_arg = source->release_arg == source ? this : source->release_arg;
  begin = const_cast<char*>(p);
  end = begin + n;
  next = nullptr;
}

// Decides between linking and copying, so that a small piece does not keep a large block alive.
// With the default of 75, a block of 1000 bytes is shared for 750 bytes or more and copied for
// 749. Borrowed memory is refused because no count can extend its lifetime.
bool DataBufferBlock::ShouldShare(int64_t n) const {
  if (release == &ReleaseRaw) return false;
  return n >= capacity() * absl::GetFlag(FLAGS_databuffer_copy_threshold_percent) / 100;
}

std::string DataBufferBlock::DebugString() const {
  return absl::StrCat("[Length: ", length(), " Real length: ", capacity(), "]");
}

// ---- DataPositionBase -----------------------------------------------------

DataPositionBase::DataPositionBase(const DataBuffer* buffer)
    : buffer_(buffer),
      block_(buffer->first_),
      ptr_(buffer->first_ != nullptr ? buffer->first_->begin : nullptr) {}

// Copies the place but not the ring links, so a tracking position must settle its registration
// around this call.
void DataPositionBase::CopyFields(const DataPositionBase& other) {
  buffer_ = other.buffer_;
  block_ = other.block_;
  ptr_ = other.ptr_;
  offset_ = other.offset_;
}

void DataPositionBase::SwapFields(DataPositionBase* other) {
  std::swap(buffer_, other->buffer_);
  std::swap(block_, other->block_);
  std::swap(ptr_, other->ptr_);
  std::swap(offset_, other->offset_);
}

size_t DataPositionBase::Available() const {
  return buffer_ == nullptr ? 0 : static_cast<size_t>(buffer_->length_ - offset_);
}

// Finds the next unread byte without moving the position, stepping over used-up and empty blocks.
// The block comes back null at the end of the data.
void DataPositionBase::NextPiece(DataBufferBlock** block, char** ptr) const {
  DataBufferBlock* b = block_;
  char* p = ptr_;
  while (b != nullptr && p == b->end) {
    b = b->next;
    if (b != nullptr) p = b->begin;
  }
  *block = b;
  *ptr = p;
}

// Gives the unread rest of one block, not of the whole buffer. An empty view means the end was
// reached.
absl::string_view DataPositionBase::PeekFast() const {
  DataBufferBlock* b;
  char* p;
  NextPiece(&b, &p);
  if (b == nullptr) return absl::string_view();
  return absl::string_view(p, b->end - p);
}

absl::string_view DataPositionBase::Peek() { return PeekFast(); }

// Moves the block and pointer but leaves offset_ to the caller. It stops at the end of a block
// instead of entering the next one, so a position at the end of the data keeps a valid block and
// finds bytes appended later.
void DataPositionBase::InternalAdvanceFallback(int64_t n) {
  while (n > 0) {
    CHECK(block_ != nullptr) << "b != nullptr";
    const int64_t in_block = block_->end - ptr_;
    if (in_block == 0) {
      block_ = block_->next;
      CHECK(block_ != nullptr) << "b != nullptr";
      ptr_ = block_->begin;
      continue;
    }
    const int64_t k = std::min(n, in_block);
    ptr_ += k;
    n -= k;
  }
}

void DataPositionBase::Skip(size_t n) {
  CHECK_LE(n, Available());
  InternalAdvanceFallback(static_cast<int64_t>(n));
  offset_ += static_cast<int64_t>(n);
}

void DataPositionBase::Clear() {
  buffer_ = nullptr;
  block_ = nullptr;
  ptr_ = nullptr;
  offset_ = 0;
}

// Gathers n bytes that may span several blocks into one contiguous run, without moving this
// position. Returns null when n is negative or exceeds what is left. The string is used only when
// scratch is null, so one of the two must be given.
const char* DataPositionBase::PeekFallback(int64_t n, char* scratch,
                                           std::string* scratch_string) const {
  if (n < 0 || static_cast<int64_t>(Available()) < n) return nullptr;
  char* out = scratch;
  if (out == nullptr) {
    // Drops a string whose capacity far exceeds the need, so one huge read does not hold its
    // memory for good. For n of 100, a capacity of 9000000 is above the limit of 8388708 and is
    // released.
    if (scratch_string->capacity() > static_cast<size_t>(n) + 8388608) {
      std::string().swap(*scratch_string);
    } else {
      scratch_string->clear();
    }
    scratch_string->resize(n);
    out = scratch_string->data();
  }
  // The copy does the walking, which keeps this method const. The length check above ensures that
  // the loop finds a non-empty piece each time.
  DataPosition walker(*this);
  char* dst = out;
  int64_t left = n;
  while (left > 0) {
    const absl::string_view piece = walker.PeekFast();
    const int64_t k = std::min<int64_t>(left, piece.size());
    std::memcpy(dst, piece.data(), k);
    dst += k;
    left -= k;
    walker.Skip(k);
  }
  return out;
}

// Release callback for the aliases made in CopyTo. The null buffer makes FreeBlock delete the
// record instead of caching it, as the source buffer may be gone by then.
void DataPositionBase::DeleteBlock(void* arg) {
  DataBuffer::FreeBlock(static_cast<DataBufferBlock*>(arg), nullptr);
}

// Writes the next n bytes to the sink and moves past them. Another DataBuffer takes them through
// CopyFrom, which can share blocks directly; other sinks get shared memory only for pieces that
// are large enough for both ShouldShare and the sink.
void DataPositionBase::CopyTo(TOLVAx_strings::ByteSink* sink, size_t n) {
  if (sink->GetTypeId() == DataBuffer::ClassTypeId()) {
    static_cast<DataBuffer*>(sink)->CopyFrom(this, static_cast<int64_t>(n));
    return;
  }
  const size_t min_external = sink->MinAppendExternalMemoryLength();
  // The total is already below what the sink wants as external memory, so no single piece could
  // qualify.
  if (n < min_external) {
    ByteSource::CopyTo(sink, n);
    return;
  }
  while (n > 0) {
    DataBufferBlock* b;
    char* p;
    NextPiece(&b, &p);
    if (b == nullptr) {
      LOG(ERROR) << "DataPosition::CopyTo() overran input";
      return;
    }
    const size_t k = std::min<size_t>(n, b->end - p);
    if (!b->ShouldShare(k) || k < min_external) {
      sink->Append(p, k);
    } else {
      // The alias lives outside every buffer's cache: the sink may outlive
      // the buffer, and DeleteBlock drops the share and the record.
      auto* alias = new DataBufferBlock;
      alias->InitAlias(b, p, k);
      sink->AppendExternalMemory(absl::string_view(p, k), alias, &DataPositionBase::DeleteBlock);
    }
    Skip(k);
    n -= k;
  }
}

// Appends n bytes to the string and moves past them. If n is negative or too large, it returns
// false and changes neither the string nor the position.
bool DataPositionBase::ReadToString(std::string* str, int64_t n) {
  if (n < 0 || n > static_cast<int64_t>(Available())) return false;
  if (n == 0) return true;
  const size_t needed = str->size() + n;
  if (needed > str->capacity()) {
    const size_t capacity = str->capacity();
    size_t target;
    // Grows ahead of the need so that repeated small reads do not reallocate each time. A capacity
    // of 1000 goes to 2000, while 2000000 goes to 2400000, which limits the waste for large
    // strings. The reserve below takes the exact need if that is larger.
    if (capacity < sizeof(std::string)) {
      target = 44;  // still the small inline form
    } else if (capacity < 1048576) {
      target = capacity * 2;
    } else {
      target = capacity + capacity / 5;
    }
    const bool big = needed > 104857600;
    if (big) {
      LOG(INFO) << "  Big Alloc: DataPositionBase::ReadToString: "
                << "start_length=" << str->size() << "  N=" << n << "  Capacity=" << capacity;
    }
    str->reserve(std::max(needed, target));
    if (big) LOG(INFO) << "  Big Alloc: DataPositionBase::ReadToString: reserve() successful.";
  }
  int64_t left = n;
  while (left > 0) {
    DataBufferBlock* b;
    char* p;
    NextPiece(&b, &p);
    CHECK(b != nullptr) << "b != nullptr";
    const int64_t k = std::min<int64_t>(left, b->end - p);
    str->append(p, k);
    // The position is moved by hand, block by block, and offset_ is brought up to date once after
    // the loop. Nothing between may rely on Available.
    block_ = b;
    ptr_ = p + k;
    left -= k;
  }
  offset_ += n;
  return true;
}

// Checks the length first, so the gathering step cannot fail and the position does not move on a
// false return. dst must not be null when n is above zero, as no fallback string is passed.
bool DataPositionBase::ReadToBuffer(char* dst, int64_t n) {
  if (n < 0 || n > static_cast<int64_t>(Available())) return false;
  if (n == 0) return true;
  PeekFallback(n, dst, nullptr);
  Skip(n);
  return true;
}

// Parses from a local copy because a varint may straddle two blocks. Returns its length in bytes,
// or 0 if no complete varint lies within the limit. The value 300, stored as AC 02, gives 2.
int DataPositionBase::PeekVarint(int max_bytes, uint64_t* value) const {
  char window[Varint::kMax64];
  const int have = static_cast<int>(std::min<size_t>(max_bytes, Available()));
  PeekFallback(have, window, nullptr);
  const char* after = Varint::Parse64WithLimit(window, window + have, value);
  return after == nullptr ? 0 : static_cast<int>(after - window);
}

// Returns the bytes consumed. On 0 the position has not moved and the output is untouched.
int DataPositionBase::ReadVarint32Helper(uint32_t* value) {
  uint64_t v;
  const int used = PeekVarint(Varint::kMax32, &v);
  // A fifth byte above 15 would carry bits beyond 32.
  if (used == 0 || v > UINT32_MAX) return 0;
  *value = static_cast<uint32_t>(v);
  Skip(used);
  return used;
}

int DataPositionBase::ReadVarint64Helper(uint64_t* value) {
  const int used = PeekVarint(Varint::kMax64, value);
  if (used > 0) Skip(used);
  return used;
}

std::string DataPositionBase::DebugString() const {
  return block_ == nullptr ? "Empty!" : block_->DebugString();
}

// ---- TrackingDataPosition -------------------------------------------------

TrackingDataPosition::TrackingDataPosition(const DataBuffer* buffer) : DataPositionBase(buffer) {
  Register();
}

TrackingDataPosition::TrackingDataPosition(const DataPositionBase& other)
    : DataPositionBase(other) {
  Register();
}

TrackingDataPosition::~TrackingDataPosition() { Unregister(); }

void TrackingDataPosition::Register() {
  if (buffer_ != nullptr) buffer_->AddPosition(this);
}

// The null link check makes this harmless for a position that has already left the ring.
void TrackingDataPosition::Unregister() {
  if (buffer_ != nullptr && next_ != nullptr) buffer_->RemovePosition(this);
}

void TrackingDataPosition::Clear() {
  Unregister();
  DataPositionBase::Clear();
}

// Within one buffer the ring entry stays valid and a plain copy is enough. Otherwise the position
// must leave the old ring before CopyFields overwrites buffer_, which is how that ring is found.
void TrackingDataPosition::Set(const DataPositionBase& other) {
  if (other.buffer() != buffer_) {
    Unregister();
    CopyFields(other);
    Register();
  } else {
    CopyFields(other);
  }
}

// Gives the unread rest of the current piece for writing in place. A null pointer with length 0
// means either the end of the data or a block that may not be written.
std::pair<char*, int64_t> TrackingDataPosition::MutablePeek() {
  DataBufferBlock* b;
  char* p;
  NextPiece(&b, &p);
  if (b == nullptr || !b->writable()) return {nullptr, 0};
  return {p, b->end - p};
}

// Both leave their rings before the fields change, because the links belong to the position's
// address and not to the buffer it points at.
void TrackingDataPosition::Swap(TrackingDataPosition* other) {
  if (other == this) return;
  Unregister();
  other->Unregister();
  SwapFields(other);
  Register();
  other->Register();
}

// ---- DataBuffer -----------------------------------------------------------

DataBuffer::DataBuffer(int max_block_size, int prepend_space, int block_size)
    : max_block_size_(std::max(max_block_size, kMinBlockSize)),
      block_size_(block_size > 0 && block_size < max_block_size_ ? block_size : max_block_size_),
      prepend_space_(prepend_space) {
  CHECK_GE(prepend_space, 0);
}

DataBuffer::~DataBuffer() {
  // Detaches the surviving positions first. With buffer_ cleared, their own destructors do not
  // reach back into this destroyed buffer.
  while (positions_ != nullptr) {
    TrackingDataPosition* p = positions_;
    RemovePosition(p);
    p->DataPositionBase::Clear();
  }
  FreeChain(first_);
  first_ = last_ = nullptr;
  // Comes after FreeChain, which can put the chain's records on this list.
  while (free_list_ != nullptr) {
    DataBufferBlock* r = free_list_;
    free_list_ = r->next;
    delete r;
  }
}

// Raises small values to kMinBlockSize. The current block size is lowered if it exceeds the new
// maximum, but it is not raised.
void DataBuffer::set_max_block_size(int n) {
  n = std::max(n, kMinBlockSize);
  if (n == max_block_size_) return;
  max_block_size_ = n;
  block_size_ = std::min(block_size_, n);
}

void DataBuffer::set_block_size(int n) {
  n = std::max(n, kMinBlockSize);
  if (n == max_block_size_) return;
  max_block_size_ = n;
  block_size_ = n;
}

TOLVAx_strings::TypeId DataBuffer::GetTypeId() const { return ClassTypeId(); }

// ---- Records and memory.

DataBufferBlock* DataBuffer::AllocRecord() {
  if (free_list_ == nullptr) return new DataBufferBlock;
  DataBufferBlock* r = free_list_;
  free_list_ = r->next;
  --free_count_;
  r->next = nullptr;
  return r;
}

// Makes an empty block whose begin and end sit past the headroom, leaving that many bytes for
// later prepending. Without owned_by_record there is no release function, and FreeBlock frees the
// memory directly.
DataBufferBlock* DataBuffer::NewBlock(int64_t capacity, int64_t headroom, bool owned_by_record) {
  DataBufferBlock* b = AllocRecord();
  b->mem_start = AllocateMemory(capacity);
  b->mem_end = b->mem_start + capacity;
  b->begin = b->end = b->mem_start + headroom;
  b->release = owned_by_record ? &DataBufferBlock::ReleaseMemory : nullptr;
  b->release_arg = owned_by_record ? b : nullptr;
  b->next = nullptr;
  return b;
}

DataBufferBlock* DataBuffer::AllocAlias(DataBufferBlock* source, const char* p, int64_t n) {
  DataBufferBlock* b = AllocRecord();
  b->InitAlias(source, p, n);
  return b;
}

// Gives up this record's share and releases the memory if it was the last one. The record itself
// is then cached in the buffer, up to kMaxFreeRecords, or deleted.
void DataBuffer::FreeBlock(DataBufferBlock* block, DataBuffer* buffer) {
  if (block->ref.Unref()) {
    if (block->release != nullptr) {
      // Must come before the record is recycled, since the argument can be the record itself.
      block->release(block->release_arg);
    } else {
      FreeMemory(block->mem_start);
    }
  }
  if (buffer != nullptr && buffer->free_count_ < kMaxFreeRecords) {
    block->next = buffer->free_list_;
    buffer->free_list_ = block;
    ++buffer->free_count_;
  } else {
    delete block;
  }
}

void DataBuffer::FreeChain(DataBufferBlock* block) {
  while (block != nullptr) {
    DataBufferBlock* next = block->next;
    FreeBlock(block, this);
    block = next;
  }
}

// Adds a block at the tail without touching length_, which the callers update. If the chain was
// empty, waiting positions get their first block here.
void DataBuffer::LinkBlock(DataBufferBlock* block) {
  block->next = nullptr;
  if (last_ != nullptr) {
    last_->next = block;
    last_ = block;
    return;
  }
  first_ = last_ = block;
  AttachBlocklessPositions();
}

// ---- Positions.

void DataBuffer::AddPosition(TrackingDataPosition* p) const {
  if (positions_ == nullptr) {
    p->next_ = p->prev_ = p;
  } else {
    p->next_ = positions_;
    p->prev_ = positions_->prev_;
    positions_->prev_->next_ = p;
    positions_->prev_ = p;
  }
  positions_ = p;
}

void DataBuffer::RemovePosition(TrackingDataPosition* p) const {
  if (p->next_ == p) {
    positions_ = nullptr;
  } else {
    p->prev_->next_ = p->next_;
    p->next_->prev_ = p->prev_;
    if (positions_ == p) positions_ = p->next_;
  }
  // Null links mark the position as unregistered, which Unregister checks.
  p->next_ = p->prev_ = nullptr;
}

template <typename F>
void DataBuffer::ForEachPosition(F f) const {
  // Runs f once per position. f must not add or remove positions, because the next link is read
  // after the call.
  TrackingDataPosition* head = positions_;
  if (head == nullptr) return;
  TrackingDataPosition* p = head;
  do {
    f(p);
    p = p->next_;
  } while (p != head);
}

// Gives positions made while the buffer had no blocks a real place at its start. Their offset is
// already 0 and stays so.
void DataBuffer::AttachBlocklessPositions() {
  ForEachPosition([this](TrackingDataPosition* p) {
    if (p->block_ != nullptr) return;
    p->block_ = first_;
    p->ptr_ = first_->begin;
  });
}

// Call this after the chain has been cut, since it reads the new last_. Positions before the new
// end stay put, and the others move to it. Cutting 30 of 100 bytes leaves a position at 50 alone
// and moves one at 90 to 70.
void DataBuffer::AdjustForTailCut(int64_t n) {
  length_ -= n;
  ForEachPosition([this](TrackingDataPosition* p) {
    if (p->offset_ < length_) return;
    p->block_ = last_;
    p->ptr_ = last_ != nullptr ? last_->end : nullptr;
    p->offset_ = length_;
  });
}

// Call this after the chain has been cut, since it reads the new first_. With n of 10, a position
// at 25 keeps its byte and becomes offset 15, while one at 4 lost its byte and goes to the new
// start.
void DataBuffer::AdjustForHeadCut(int64_t n) {
  length_ -= n;
  ForEachPosition([this, n](TrackingDataPosition* p) {
    if (p->offset_ > n) {
      p->offset_ -= n;
      return;
    }
    p->block_ = first_;
    p->ptr_ = first_ != nullptr ? first_->begin : nullptr;
    p->offset_ = 0;
  });
}

void DataBuffer::ResetPositions() {
  ForEachPosition([](TrackingDataPosition* p) {
    p->block_ = nullptr;
    p->ptr_ = nullptr;
    p->offset_ = 0;
  });
}

// Walks the chain from the first block, so the cost grows with the offset. An offset beyond the
// length fails the check in Skip.
DataPosition DataBuffer::PositionAt(int64_t offset) const {
  DataPosition pos(this);
  pos.Skip(offset);
  return pos;
}

// ---- Appending.

void DataBuffer::Append(const char* data, size_t n) {
  if (n == 0) return;
  DataBufferBlock* b = last_;
  if (b != nullptr && b->writable() && b->free_space() >= static_cast<int64_t>(n)) {
    // Bytes written into memory from GetAppendBuffer are already in place.
    if (data != b->end) std::memcpy(b->end, data, n);
    b->end += n;
  } else {
    InternalAppendFallback(data, n);
  }
  length_ += n;
}

// Like Append but leaves length_ to the caller, which adds the total once when its whole operation
// is done.
void DataBuffer::AppendBytes(const char* data, int64_t n) {
  if (n == 0) return;
  DataBufferBlock* b = last_;
  if (b != nullptr && b->writable() && b->free_space() >= n) {
    std::memcpy(b->end, data, n);
    b->end += n;
    return;
  }
  InternalAppendFallback(data, n);
}

// Fills the free tail of the last block, then adds blocks until the data is used up. length_ is
// left to the caller.
void DataBuffer::InternalAppendFallback(const char* data, int64_t n) {
  if (last_ != nullptr && last_->writable()) {
    // The pointer test covers data already written in place at the tail, which needs no copy.
    const int64_t k = std::min(n, last_->free_space());
    if (k > 0 && data != last_->end) std::memcpy(last_->end, data, k);
    last_->end += k;
    data += k;
    n -= k;
  }
  while (n > 0) {
    DataBufferBlock* b;
    if (last_ == nullptr) {
      // The first block gets the prepend space on top of the normal size, so it still takes
      // block_size_ bytes of data.
      b = NewBlock(int64_t{prepend_space_} + block_size_, prepend_space_, false);
    } else {
      // Blocks grow as the buffer does, so small buffers stay small and large ones need fewer
      // blocks.
      if (block_size_ < max_block_size_ && last_->writable()) {
        DoubleBlockSize();
      }
      b = NewBlock(block_size_, 0, false);
    }
    LinkBlock(b);
    const int64_t k = std::min(n, b->free_space());
    std::memcpy(b->end, data, k);
    b->end += k;
    data += k;
    n -= k;
  }
}

void DataBuffer::AppendPieces(std::initializer_list<absl::string_view> pieces) {
  int64_t total = 0;
  for (absl::string_view piece : pieces) {
    AppendBytes(piece.data(), piece.size());
    total += piece.size();
  }
  length_ += total;
}

// Extends the buffer by n contiguous bytes and returns where they start. They count towards the
// length at once but are not initialised, so the caller must fill them.
char* DataBuffer::AppendN(int64_t n) {
  CHECK_GE(n, 0);
  if (last_ == nullptr) {
    LinkBlock(NewBlock(int64_t{prepend_space_} + block_size_, prepend_space_, false));
  }
  DataBufferBlock* b = last_;
  if (!b->writable() || b->free_space() < n) {
    // A request above the current block size gets a block of the maximum size, or of exactly n if
    // that is larger, because the bytes may not be split.
    const int64_t capacity = n <= block_size_ ? block_size_ : std::max<int64_t>(max_block_size_, n);
    b = NewBlock(capacity, 0, true);
    LinkBlock(b);
  }
  char* p = b->end;
  b->end += n;
  length_ += n;
  return p;
}

// Offers space for writing without changing the length. The bytes count once Append is called with
// the returned pointer, which then skips the copy if they were written at the tail. Nothing else
// may be appended in between, or the tail moves.
char* DataBuffer::GetAppendBuffer(size_t min_capacity, size_t desired_capacity, char* scratch,
                                  size_t scratch_capacity, size_t* allocated) {
  CHECK(min_capacity >= 1u) << "min_capacity >= 1u";
  CHECK(scratch_capacity >= min_capacity) << "scratch_capacity >= min_capacity";
  DataBufferBlock* b = last_;
  if (b != nullptr && b->writable() && b->free_space() >= static_cast<int64_t>(min_capacity)) {
    *allocated = b->free_space();
    return b->end;
  }
  // No normal block could hold the minimum, so the caller's scratch memory is used and Append
  // copies from it.
  if (static_cast<size_t>(max_block_size_) < min_capacity) {
    *allocated = scratch_capacity;
    return scratch;
  }
  const size_t wanted = std::max(min_capacity, desired_capacity);
  const int64_t capacity = static_cast<size_t>(block_size_) < wanted ? max_block_size_ : block_size_;
  b = NewBlock(capacity, 0, true);
  LinkBlock(b);
  *allocated = b->free_space();
  return b->end;
}

void DataBuffer::DoubleBlockSize() {
  // Computed in 64 bits so that doubling cannot overflow before the maximum is applied: with a
  // maximum of 1000, 300 goes to 600 and then to 1000.
  block_size_ = static_cast<int32_t>(std::min<int64_t>(int64_t{block_size_} * 2, max_block_size_));
}

// Links the caller's memory without taking ownership. Beyond kMaxCopiedRawBytes the data must stay
// valid for as long as a block refers to it.
void DataBuffer::AppendRawBlock(const char* data, int64_t n) {
  CHECK_GE(n, 0);
  if (n <= kMaxCopiedRawBytes) {
    Append(data, n);
    return;
  }
  DataBufferBlock* b = AllocRecord();
  b->mem_start = b->begin = const_cast<char*>(data);
  b->mem_end = b->end = b->begin + n;
  b->release = &DataBufferBlock::ReleaseRaw;
  b->release_arg = nullptr;
  LinkBlock(b);
  length_ += n;
}

void DataBuffer::AppendExternalMemory(absl::string_view data, void* arg, void (*release)(void*)) {
  if (data.empty()) {
    // No block is created for empty data, so the release function must run here or it would not
    // run at all.
    release(arg);
    return;
  }
  DataBufferBlock* b = AllocRecord();
  b->mem_start = b->begin = const_cast<char*>(data.data());
  b->mem_end = b->end = b->begin + data.size();
  b->release = release;
  b->release_arg = arg;
  LinkBlock(b);
  length_ += data.size();
}

// Data that fits the free tail is cheaper to copy, so the limit is one byte more than that: 101
// when 100 bytes are free.
size_t DataBuffer::MinAppendExternalMemoryLength() const {
  if (last_ == nullptr || !last_->writable()) return 1;
  return last_->free_space() + 1;
}

// Moves the whole content of src to the end of this buffer and leaves src empty. Small contents
// that fit the tail are copied, and otherwise the blocks themselves change hands. Positions on src
// go back to offset 0 and do not follow the bytes.
void DataBuffer::AppendBuffer(DataBuffer* src) {
  CHECK(src != this) << "src != this";
  const int64_t n = src->length_;
  if (n == 0) return;
  if (n <= kMaxCopiedBufferBytes && last_ != nullptr && last_->writable() &&
      last_->free_space() >= n) {
    for (DataBufferBlock* b = src->first_; b != nullptr; b = b->next) {
      std::memcpy(last_->end, b->begin, b->length());
      last_->end += b->length();
    }
    src->Clear();
  } else {
    DataBufferBlock* chain = src->first_;
    DataBufferBlock* chain_last = src->last_;
    src->first_ = src->last_ = nullptr;
    src->length_ = 0;
    // The blocks are about to belong to this buffer, so positions on src must let go of them.
    src->ResetPositions();
    if (last_ != nullptr) {
      last_->next = chain;
      last_ = chain_last;
    } else {
      first_ = chain;
      last_ = chain_last;
      AttachBlocklessPositions();
    }
  }
  length_ += n;
}

void DataBuffer::AppendPiece(DataBufferBlock* block, const char* p, int64_t n) {
  if (block->ShouldShare(n)) {
    LinkBlock(AllocAlias(block, p, n));
  } else {
    AppendBytes(p, n);
  }
}

// Moves the first n bytes of src here. Whole blocks are relinked, and the block that straddles the
// cut is copied or aliased. With three blocks of 128 bytes and n of 300, two blocks move and 44
// bytes come from the third.
void DataBuffer::AppendBufferN(DataBuffer* src, int64_t n) {
  CHECK(src != this) << "src != this";
  CHECK_GE(n, 0);
  CHECK_LE(n, src->length_);
  if (n == 0) return;
  DataBufferBlock* aside = nullptr;
  // An empty first block is kept out of the move and freed at the end, so that it is not linked
  // into this chain.
  if (src->first_ != nullptr && src->first_->length() == 0) {
    aside = src->first_;
    src->first_ = aside->next;
    if (src->first_ == nullptr) src->last_ = nullptr;
    aside->next = nullptr;
  }
  int64_t left = n;
  while (left > 0 && src->first_ != nullptr && src->first_->length() <= left) {
    DataBufferBlock* b = src->first_;
    src->first_ = b->next;
    if (src->first_ == nullptr) src->last_ = nullptr;
    left -= b->length();
    LinkBlock(b);
  }
  if (left > 0) {
    DataBufferBlock* b = src->first_;
    // Borrowed memory is copied because aliases cannot track its lifetime. Other blocks are copied
    // if too little of them is in use to share, and either the bytes fit the tail or the block
    // sizes of the two buffers differ.
    const bool copy =
        b->release == &DataBufferBlock::ReleaseRaw ||
        (!b->ShouldShare(b->length()) &&
         ((last_ != nullptr && last_->writable() && last_->free_space() >= left) ||
          block_size_ != src->max_block_size_));
    if (copy) {
      AppendBytes(b->begin, left);
    } else {
      LinkBlock(AllocAlias(b, b->begin, left));
    }
    // Only this record's view shrinks. An alias made above has its own begin and still covers the
    // moved bytes.
    b->begin += left;
  }
  src->AdjustForHeadCut(n);
  length_ += n;
  if (aside != nullptr) FreeBlock(aside, this);
}

// Copies bytes without sharing and moves the source position along. Returns how many were found,
// which is less than n if the source ends early. length_ is left to the caller.
int64_t DataBuffer::InternalCopySmallRegion(DataPositionBase* from, int64_t n) {
  int64_t copied = 0;
  while (copied < n) {
    const absl::string_view piece = from->PeekFast();
    if (piece.empty()) break;
    const int64_t k = std::min<int64_t>(n - copied, piece.size());
    AppendBytes(piece.data(), k);
    from->Skip(k);
    copied += k;
  }
  return copied;
}

// Appends n bytes from a position and moves it past them. If the source runs out, what was found
// is kept, the shortfall is logged, and the length grows only by the bytes copied.
void DataBuffer::CopyFrom(DataPositionBase* from, int64_t n) {
  int64_t copied = 0;
  if (n < kMinSharedCopy) {
    copied = InternalCopySmallRegion(from, n);
  } else {
    while (copied < n) {
      DataBufferBlock* b;
      char* p;
      from->NextPiece(&b, &p);
      if (b == nullptr) break;
      const int64_t k = std::min<int64_t>(n - copied, b->end - p);
      AppendPiece(b, p, k);
      from->Skip(k);
      copied += k;
    }
  }
  if (copied < n) LOG(ERROR) << "DataBuffer::CopyFrom() overran input";
  length_ += copied;
}

void DataBuffer::CopyBuffer(const DataBuffer* src) {
  DataPosition from(src);
  length_ += InternalCopySmallRegion(&from, src->length_);
}

// ---- Prepending and cutting.

void DataBuffer::Prepend(const char* data, int64_t n) {
  CHECK_GE(n, 0);
  if (n == 0) return;
  DataBufferBlock* f = first_;
  if (f != nullptr && f->writable() && f->headroom() >= n) {
    f->begin -= n;
    std::memcpy(f->begin, data, n);
  } else {
    InternalPrependFallback(data, n);
  }
  length_ += n;
  // Positions stay on the same byte, so their offsets grow by n. One without a block stood at the
  // end of an empty buffer and now belongs after the new bytes.
  ForEachPosition([this, n](TrackingDataPosition* p) {
    if (p->block_ == nullptr) {
      p->block_ = last_;
      p->ptr_ = last_->end;
    }
    p->offset_ += n;
  });
}

void DataBuffer::InternalPrependFallback(const char* data, int64_t n) {
  DataBufferBlock* f = first_;
  if (f != nullptr && f->writable()) {
    // The headroom takes the end of the data, next to the existing bytes, and the rest goes into a
    // new block in front. With 10 bytes of headroom and 30 to add, bytes 20 to 29 go here and 0 to
    // 19 there.
    const int64_t k = f->headroom();
    f->begin -= k;
    std::memcpy(f->begin, data + n - k, k);
    n -= k;
  }
  const int64_t capacity = std::max<int64_t>(int64_t{block_size_} + prepend_space_, n);
  // Placing the data at the end of the block leaves the spare capacity in front, ready for the
  // next prepend.
  DataBufferBlock* b = NewBlock(capacity, capacity - n, true);
  std::memcpy(b->begin, data, n);
  b->end = b->mem_end;
  b->next = first_;
  first_ = b;
  if (last_ == nullptr) last_ = b;
}

void DataBuffer::RemoveLast(int64_t n) {
  CHECK_GE(n, 0);
  CHECK_LE(n, length_);
  if (n == 0) return;
  // A cut within the last block avoids the walk from the start. It may leave that block empty but
  // still linked.
  if (last_->length() >= n) {
    last_->end -= n;
    AdjustForTailCut(n);
    return;
  }
  RemoveAfter(PositionAt(length_ - n));
}

void DataBuffer::RemoveAfter(const DataPositionBase& pos) {
  CHECK(pos.buffer_ == this) << "pos.buffer() == this";
  DataBufferBlock* b = pos.block_;
  if (b == nullptr) return;
  // Pointer and offset are read before the chain changes, because pos may itself be a tracking
  // position that the adjustment rewrites.
  char* const ptr = pos.ptr_;
  const int64_t offset = pos.offset_;
  FreeChain(b->next);
  b->next = nullptr;
  last_ = b;
  b->end = ptr;
  // An empty first block would be the whole chain here, so it is dropped and the buffer returns to
  // having no blocks.
  if (b->length() == 0 && first_ == b) {
    FreeBlock(b, this);
    first_ = last_ = nullptr;
  }
  AdjustForTailCut(length_ - offset);
}

// Drops what lies before pos: whole blocks are freed up to the one holding it, and that block's
// start is moved forward.
void DataBuffer::RemoveBefore(const DataPositionBase& pos) {
  CHECK(pos.buffer_ == this) << "pos.buffer() == this";
  DataBufferBlock* b = pos.block_;
  if (b == nullptr) return;
  char* const ptr = pos.ptr_;
  const int64_t offset = pos.offset_;
  while (first_ != b) {
    DataBufferBlock* dead = first_;
    first_ = dead->next;
    FreeBlock(dead, this);
  }
  b->begin = ptr;
  // The position stood at the end of its block, so nothing of that block remains and the chain
  // starts at the next one.
  if (b->length() == 0) {
    first_ = b->next;
    if (last_ == b) last_ = nullptr;
    FreeBlock(b, this);
  }
  AdjustForHeadCut(offset);
}

// Frees the blocks but keeps the positions registered. They return to offset 0 and get a block
// again with the next append.
void DataBuffer::Clear() {
  FreeChain(first_);
  first_ = last_ = nullptr;
  length_ = 0;
  ResetPositions();
}

// ---- Whole buffer.

void DataBuffer::Swap(DataBuffer* other) {
  if (other == this) return;
  std::swap(first_, other->first_);
  std::swap(last_, other->last_);
  std::swap(length_, other->length_);
  std::swap(block_size_, other->block_size_);
  std::swap(max_block_size_, other->max_block_size_);
  std::swap(prepend_space_, other->prepend_space_);
  std::swap(positions_, other->positions_);
  // Positions follow the contents they point into, so their owner must be rewritten after the
  // rings are exchanged. The record caches are not swapped.
  ForEachPosition([this](TrackingDataPosition* p) { p->buffer_ = this; });
  other->ForEachPosition([other](TrackingDataPosition* p) { p->buffer_ = other; });
}

// Compares content, so the same bytes split into different blocks are equal. The other buffer's
// bytes are compared in place if its current piece covers this block, and gathered into scratch
// otherwise.
bool DataBuffer::Equals(const DataBuffer& other) const {
  if (&other == this) return true;
  if (other.length_ != length_) return false;
  DataPosition theirs(&other);
  std::string scratch;
  for (const DataBufferBlock* b = first_; b != nullptr; b = b->next) {
    const int64_t n = b->length();
    if (n == 0) continue;
    const absl::string_view piece = theirs.PeekFast();
    const char* bytes = static_cast<int64_t>(piece.size()) >= n
                            ? piece.data()
                            : theirs.PeekFallback(n, nullptr, &scratch);
    if (std::memcmp(bytes, b->begin, n) != 0) return false;
    theirs.Skip(n);
  }
  return true;
}

// Counts full block capacity, not bytes in use, plus the cached records. Memory shared between
// blocks is counted once for each block that refers to it.
int64_t DataBuffer::SpaceUsed() const {
  int64_t total = sizeof(*this) + int64_t{free_count_} * sizeof(DataBufferBlock);
  for (const DataBufferBlock* b = first_; b != nullptr; b = b->next) {
    total += sizeof(DataBufferBlock) + b->capacity();
  }
  return total;
}

// Recounts the length from the blocks without relying on length_.
int64_t DataBuffer::SlowLength() const {
  int64_t total = 0;
  for (const DataBufferBlock* b = first_; b != nullptr; b = b->next) total += b->length();
  return total;
}

// Counts the bytes from p1 to p2 across blocks. b2 must be b1 or come after it, or the walk runs
// off the chain. With 5 bytes left in b1, a middle block of 100 and p2 at 7 bytes into b2, the
// result is 112.
int64_t DataBuffer::SlowDiff(const DataBufferBlock* b1, const char* p1, const DataBufferBlock* b2,
                             const char* p2) {
  if (b1 == b2) return p2 - p1;
  int64_t total = b1->end - p1;
  for (const DataBufferBlock* b = b1->next; b != b2; b = b->next) total += b->length();
  return total + (p2 - b2->begin);
}

std::string DataBuffer::DebugString() const {
  if (first_ == nullptr) return "";
  std::string out = "DataBuffer blocks:\n";
  for (const DataBufferBlock* b = first_; b != nullptr; b = b->next) {
    absl::StrAppend(&out, "  ", b->DebugString(), "\n");
  }
  return out;
}
