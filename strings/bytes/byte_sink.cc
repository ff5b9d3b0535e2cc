/*
 * Implements sinks that take bytes by a plain Append or in two steps: GetAppendBuffer gives out
 * memory, the caller fills it and then passes the same address to Append. The sinks with storage
 * of their own compare that address with their write position and, on a match, only advance their
 * size. Nothing else may be appended between the two steps, because it would be written over the
 * bytes waiting there.
 */
#include "strings/bytes/byte_sink.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "absl/log/log.h"

namespace TOLVAx_strings {
namespace {

// Every GetAppendBuffer here calls this, even where the scratch is never used, so a bad call ends
// the process whichever sink it meets.
void CheckAppendBufferArgs(size_t min_capacity, size_t scratch_capacity) {
  if (min_capacity < 1) {
    LOG(FATAL) << "Check min_capacity >= 1 failed: ";
  }
  if (scratch_capacity < min_capacity) {
    LOG(FATAL) << "Check scratch_capacity >= min_capacity failed: ";
  }
}

}  // namespace

ByteSink::~ByteSink() = default;

void ByteSink::AppendExternalMemory(absl::string_view data, void* arg,
                                    void (*releaser)(void*)) {
  // The bytes must be copied before the releaser runs, as they may be gone afterwards.
  Append(data.data(), data.size());
  releaser(arg);
}

size_t ByteSink::MinAppendExternalMemoryLength() const {
  return std::numeric_limits<size_t>::max();
}

char* ByteSink::GetAppendBuffer(size_t min_capacity,
                                size_t desired_capacity_hint, char* scratch,
                                size_t scratch_capacity,
                                size_t* allocated_size) {
  CheckAppendBufferArgs(min_capacity, scratch_capacity);
  *allocated_size = scratch_capacity;
  return scratch;
}

void ByteSink::Flush() {}

TypeId ByteSink::GetTypeId() const { return TypeId(); }

// ---- UncheckedArrayByteSink ----------------------------------------------

void UncheckedArrayByteSink::Append(const char* bytes, size_t n) {
  // Bytes written in place are already at dest_, and memcpy must not be given overlapping memory.
  if (bytes != dest_) std::memcpy(dest_, bytes, n);
  dest_ += n;
}

char* UncheckedArrayByteSink::GetAppendBuffer(size_t min_capacity,
                                              size_t desired_capacity_hint,
                                              char* scratch,
                                              size_t scratch_capacity,
                                              size_t* allocated_size) {
  // The sink does not know the size of the array, so the caller's array must have room for the
  // larger of the two sizes.
  CheckAppendBufferArgs(min_capacity, scratch_capacity);
  *allocated_size = std::max(min_capacity, desired_capacity_hint);
  return dest_;
}

// ---- CheckedArrayByteSink ------------------------------------------------

void CheckedArrayByteSink::Append(const char* bytes, size_t n) {
  // size_ never exceeds capacity_, so this cannot wrap. With capacity 10 and size 8, appending 5
  // bytes keeps 2 and sets overflowed_.
  size_t available = capacity_ - size_;
  if (n > available) {
    n = available;
    overflowed_ = true;
  }
  if (n > 0 && bytes != outbuf_ + size_) std::memcpy(outbuf_ + size_, bytes, n);
  size_ += n;
}

char* CheckedArrayByteSink::GetAppendBuffer(size_t min_capacity,
                                            size_t desired_capacity_hint,
                                            char* scratch,
                                            size_t scratch_capacity,
                                            size_t* allocated_size) {
  CheckAppendBufferArgs(min_capacity, scratch_capacity);
  const size_t available = capacity_ - size_;
  // With 2 bytes free and a minimum of 4 the caller gets the scratch; the later Append then copies
  // what fits and records the overflow.
  if (available >= min_capacity) {
    *allocated_size = available;
    return outbuf_ + size_;
  }
  *allocated_size = scratch_capacity;
  return scratch;
}

// ---- GrowingArrayByteSink ------------------------------------------------

GrowingArrayByteSink::GrowingArrayByteSink(size_t estimated_size)
    : capacity_(estimated_size), buf_(new char[estimated_size]()) {}

GrowingArrayByteSink::~GrowingArrayByteSink() { delete[] buf_; }

void GrowingArrayByteSink::Append(const char* bytes, size_t n) {
  const size_t available = capacity_ - size_;
  // Bytes at the write position must not cause growth, since Expand would free the very memory
  // they are in. Their count must stay within the size handed out.
  if (bytes != buf_ + size_ && n > available) Expand(n - available);
  if (n > 0 && bytes != buf_ + size_) std::memcpy(buf_ + size_, bytes, n);
  size_ += n;
}

char* GrowingArrayByteSink::GetAppendBuffer(size_t min_capacity,
                                            size_t desired_capacity_hint,
                                            char* scratch,
                                            size_t scratch_capacity,
                                            size_t* allocated_size) {
  CheckAppendBufferArgs(min_capacity, scratch_capacity);
  const size_t available = capacity_ - size_;
  if (available < min_capacity) {
    // Asks only for the shortfall: with 10 bytes free, a minimum of 20 and a hint of 50, it is 40.
    Expand(std::max(min_capacity, desired_capacity_hint) - available);
  }
  *allocated_size = capacity_ - size_;
  return buf_ + size_;
}

void GrowingArrayByteSink::Expand(size_t amount) {
  // Grows by half or by the amount, whichever gives more: 100 becomes 150 for an amount of 20 and
  // 180 for 80. From capacity 0 the amount alone decides.
  const size_t new_capacity = std::max(capacity_ * 3 / 2, capacity_ + amount);
  char* bigger = new char[new_capacity]();
  if (size_ > 0) std::memcpy(bigger, buf_, size_);
  delete[] buf_;
  buf_ = bigger;
  capacity_ = new_capacity;
}

void GrowingArrayByteSink::ShrinkToFit() {
  // Trims only when it pays: at capacity 400 a size of 300 is left alone, while 299 is copied to
  // an exact buffer.
  if (capacity_ <= 256 || size_ >= capacity_ / 4 * 3) return;
  char* exact = new char[size_];
  if (size_ > 0) std::memcpy(exact, buf_, size_);
  delete[] buf_;
  buf_ = exact;
  capacity_ = size_;
}

char* GrowingArrayByteSink::GetBuffer(size_t* nbytes) {
  ShrinkToFit();
  char* out = buf_;
  *nbytes = size_;
  // Ownership has passed to the caller. With capacity 0 the sink can still be used, as the next
  // bytes make Expand allocate afresh.
  buf_ = nullptr;
  capacity_ = 0;
  size_ = 0;
  return out;
}

// ---- StringByteSink --------------------------------------------------------

StringByteSink::~StringByteSink() { Flush(); }

void StringByteSink::Append(const char* bytes, size_t n) {
  const size_t size = dest_->size() - pending_;
  char* const room = dest_->data() + size;
  // The address may lie anywhere in the room. With 10 bytes pending, 4 bytes written from offset 3
  // move down to the start and the string is cut right after them.
  if (pending_ > 0 && bytes >= room && bytes < room + pending_) {
    // Written into the room handed out: at most move it to its place.
    const size_t from = bytes - room;
    if (n > pending_ - from) n = pending_ - from;
    if (from > 0) std::memmove(room, bytes, n);
    dest_->resize(size + n);
    pending_ = 0;
    return;
  }
  // Bytes from elsewhere: the unused room goes first, or they would land behind it.
  Flush();
  dest_->append(bytes, n);
}

char* StringByteSink::GetAppendBuffer(size_t min_capacity,
                                      size_t desired_capacity_hint,
                                      char* scratch, size_t scratch_capacity,
                                      size_t* allocated_size) {
  CheckAppendBufferArgs(min_capacity, scratch_capacity);
  const size_t want = std::max(min_capacity, desired_capacity_hint);
  // Room still pending is not counted, so a second request replaces the first, whose address must
  // no longer be used.
  const size_t size = dest_->size() - pending_;
  if (dest_->capacity() - size < want) {
    // At least doubling keeps reallocation rare: capacity 15, size 10 and want 100 reserve 110.
    dest_->reserve(std::max(2 * dest_->capacity(), size + want));
  }
  // The room becomes string bytes, so writing them is in bounds; only what
  // was asked for, as resize() fills it.
  dest_->resize(size + want);
  pending_ = want;
  *allocated_size = pending_;
  return dest_->data() + size;
}

void StringByteSink::Flush() {
  if (pending_ == 0) return;
  // Anything written into the room but not yet appended is lost here.
  dest_->resize(dest_->size() - pending_);
  pending_ = 0;
}

}  // namespace TOLVAx_strings
