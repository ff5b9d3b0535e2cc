/*
 * Keeps a reader's place in a chain of blocks and moves bytes through it by copying, by linking
 * memory and by vectored descriptor calls. Bytes enter at the end, through the appends or ReadFD,
 * and leave from read_position_. Advancing past bytes and cutting them are separate steps, and the
 * cut is skipped while mark_ is set. The appends here put their bytes in place first and then call
 * SnarfLineFeed, which needs data at the read position to settle a pending line feed.
 */
#include "iobuffer/iobuffer.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "strings/bytes/cord_byte_sink.h"
#include "strings/bytes/cord_reader.h"

namespace {

constexpr int kMaxWritePieces = 16;
constexpr int kMaxReadPieces = 4;
// A scratch string of this capacity or more gives its memory back when
// emptied.
constexpr size_t kScratchKeepBelow = 512;

bool InvalidLength(int64_t n) {
  if (n >= 0) return false;
  LOG(ERROR) << "Invalid length: " << n;
  return true;
}

}  // namespace

IOBuffer::IOBuffer(int max_block_size, int prepend_space, int block_size)
    : DataBuffer(max_block_size, prepend_space, block_size), read_position_(this) {}

IOBuffer::~IOBuffer() {
  mark_.reset();
  read_position_.Clear();
}

void IOBuffer::ReleaseScratch() {
  if (scratch_.capacity() >= kScratchKeepBelow) {
    // clear() generally keeps the capacity, so a large string is swapped with an empty temporary
    // that frees the memory. A capacity of 512 is given back, 511 is kept for reuse.
    std::string().swap(scratch_);
  } else {
    scratch_.clear();
  }
}

void IOBuffer::CutConsumed() {
  if (mark_ == nullptr) RemoveBefore(read_position_);
}

// read_limit_ is left as it was, so a limit set earlier still binds later reads.
void IOBuffer::Clear() {
  mark_.reset();
  DataBuffer::Clear();
  pending_line_feed_ = false;
  consumed_ = 0;
  ReleaseScratch();
}

void IOBuffer::Swap(IOBuffer& other) {
  if (&other == this) return;
  DataBuffer::Swap(&other);
  read_position_.Swap(&other.read_position_);
  std::swap(mark_, other.mark_);
  std::swap(read_limit_, other.read_limit_);
  std::swap(pending_line_feed_, other.pending_line_feed_);
  std::swap(consumed_, other.consumed_);
}

void IOBuffer::SnarfLineFeed() {
  if (!pending_line_feed_) return;
  const absl::string_view next = read_position_.PeekFast();
  // With nothing to look at the flag stays set, and a later append or read settles it. The first
  // byte seen clears it, whether or not it is a line feed.
  if (next.empty()) return;
  pending_line_feed_ = false;
  if (next[0] == '\n') {
    read_position_.Skip(1);
    ++consumed_;
  }
}

void IOBuffer::AppendIOBuffer(IOBuffer* src) {
  src->CutConsumed();
  src->consumed_ = 0;
  AppendBuffer(src);
  SnarfLineFeed();
}

void IOBuffer::AppendIOBufferN(IOBuffer* src, int64_t n) {
  CHECK_LE(n, src->readable());
  src->CutConsumed();
  src->consumed_ = 0;
  if (n == 0) return;
  AppendBufferN(src, n);
  // The moved bytes were taken from under src's read position, so it is set again to the start of
  // what src still holds.
  src->read_position_.Set(DataPosition(src));
  SnarfLineFeed();
}

void IOBuffer::AppendIOBufferNonDestructive(const IOBuffer& src) {
  AppendIOBufferNonDestructiveN(src, src.readable());
}

void IOBuffer::AppendIOBufferNonDestructiveN(const IOBuffer& src, int64_t n) {
  const int64_t before = src.readable();
  // Reading goes through a copy of the position, so src's own read position does not move.
  TrackingDataPosition from(src.read_position_);
  CopyFrom(&from, n);
  SnarfLineFeed();
  // Appending a buffer to itself lengthens the source while it is read.
  if (src.readable() != before) LOG(ERROR) << src.readable() << " != " << before;
}

void IOBuffer::AppendStringDestructive(std::string* s) {
  auto owned = std::make_unique<std::string>(std::move(*s));
  // A moved-from string has unspecified contents; clearing it is what guarantees the caller an
  // empty one.
  s->clear();
  auto* block = new TOLVAx_strings::StringDataMemBlock(std::move(owned));
  // The view must come from the block, not from *s, because moving a short string can change the
  // address of its characters. DeleteMemBlock travels with the block so that the buffer can free
  // it.
  DataBuffer::AppendExternalMemory(absl::string_view(block->data(), block->length()), block,
                                   &TOLVAx_strings::DeleteMemBlock);
  SnarfLineFeed();
}

void IOBuffer::AppendMemBlock(std::unique_ptr<TOLVAx_strings::MemBlock> block) {
  TOLVAx_strings::MemBlock* b = block.release();
  DataBuffer::AppendExternalMemory(absl::string_view(b->data(), b->length()), b,
                                   &TOLVAx_strings::DeleteMemBlock);
  SnarfLineFeed();
}

void IOBuffer::AppendRawBlock(const char* data, int64_t n) {
  DataBuffer::AppendRawBlock(data, n);
  SnarfLineFeed();
}

void IOBuffer::AppendCord(const absl::Cord& cord) {
  TOLVAx_CordReader reader(cord);
  reader.CopyTo(this, reader.Available());
  SnarfLineFeed();
}

std::string IOBuffer::ToString() const {
  DataPosition pos(read_position_);
  std::string out;
  pos.ReadToString(&out, pos.Available());
  return out;
}

absl::Cord IOBuffer::ToCord() const {
  absl::Cord cord;
  TOLVAx_CordByteSink sink(&cord);
  DataPosition pos(read_position_);
  pos.CopyTo(&sink, pos.Available());
  return cord;
}

std::string IOBuffer::DebugString() const {
  return "Current block:\n  " + read_position_.DebugString() + "\nAll blocks:\n  " +
         DataBuffer::DebugString();
}

void IOBuffer::SetReadPosition(const DataPositionBase& pos) {
  CHECK(pos.buffer() == this) << "pos.buffer() == this";
  read_position_.Set(pos);
  CutConsumed();
  consumed_ = 0;
}

void IOBuffer::Consume(int64_t n) {
  CHECK_GE(n, 0);
  CHECK_LE(n, readable());
  // Cutting comes before the skip, so the bytes consumed now stay in the buffer until a later cut.
  // After Consume(3) and then Consume(2) with no mark, the first 3 are cut and the last 2 are
  // still held, with consumed_ at 2.
  CutConsumed();
  consumed_ = n;
  read_position_.Skip(n);
}

void IOBuffer::ReadAllToString(std::string* out) {
  read_position_.ReadToString(out, readable());
  CutConsumed();
  consumed_ = 0;
}

int64_t IOBuffer::WriteFD(int fd, int64_t n) {
  if (InvalidLength(n)) return -1;
  int64_t total = 0;
  ssize_t failed = 0;
  while (n > 0) {
    iovec pieces[kMaxWritePieces];
    int count = 0;
    int64_t gathered = 0;
    // A separate position gathers the pieces, since the call may accept fewer bytes than offered;
    // read_position_ then advances only by what was written.
    DataPosition walker(read_position_);
    while (count < kMaxWritePieces && gathered < n) {
      const absl::string_view piece = walker.PeekFast();
      if (piece.empty()) break;
      const int64_t k = std::min<int64_t>(n - gathered, piece.size());
      pieces[count].iov_base = const_cast<char*>(piece.data());
      pieces[count].iov_len = k;
      ++count;
      gathered += k;
      walker.Skip(k);
    }
    // Reached when n exceeds the unread bytes: once they run out the loop ends, and the result is
    // the bytes written so far, or 0.
    if (count == 0) break;
    const ssize_t r = count == 1 ? write(fd, pieces[0].iov_base, pieces[0].iov_len)
                                 : writev(fd, pieces, count);
    if (r < 1) {
      failed = r;
      break;
    }
    read_position_.Skip(r);
    total += r;
    n -= r;
  }
  // The cleanup below may change errno, which the caller needs when the result is -1.
  const int saved_errno = errno;
  if (mark_ == nullptr) {
    if (readable() == 0) {
      DataBuffer::Clear();
      ReleaseScratch();
    }
    RemoveBefore(read_position_);
  }
  consumed_ = 0;
  errno = saved_errno;
  return total > 0 ? total : failed;
}

int64_t IOBuffer::ReadFD(int fd, int64_t n) {
  if (InvalidLength(n)) return -1;
  int64_t wanted = n;
  // With a limit of 120 and 100 bytes unread, a request for 50 is cut to 20. A request for 0 skips
  // the error below and returns 0 even at the limit.
  if (read_limit_ >= 0) wanted = std::min(wanted, read_limit_ - readable());
  if (n > 0 && wanted <= 0) {
    errno = ENOMEM;
    return -1;
  }
  int64_t total = 0;
  ssize_t failed = 0;
  int piece_limit = 1;
  // A short read does not end the loop, so on a blocking descriptor the next call can wait for
  // more data, end of file or an error.
  while (wanted > 0) {
    iovec pieces[kMaxReadPieces];
    int count = 0;
    int64_t reserved = 0;
    while (count < piece_limit && reserved < wanted) {
      if (last_ == nullptr || !last_->writable() || last_->free_space() == 0) {
        // Only filling a writable block calls DoubleBlockSize; a missing or unwritable last block
        // says nothing about how much data is arriving.
        if (last_ != nullptr && last_->writable()) {
          DoubleBlockSize();
        }
        LinkBlock(NewBlock(block_size_, 0, false));
      }
      const int64_t k = std::min(wanted - reserved, last_->free_space());
      // AppendN counts the space as buffer content before any byte has arrived, so whatever the
      // read does not fill must be taken off again. Limiting k to the free space keeps the piece
      // within one block.
      pieces[count].iov_base = AppendN(k);
      pieces[count].iov_len = k;
      ++count;
      reserved += k;
    }
    const ssize_t r = count == 1 ? read(fd, pieces[0].iov_base, pieces[0].iov_len)
                                 : readv(fd, pieces, count);
    if (r < 1) {
      const int saved_errno = errno;
      RemoveLast(reserved);
      errno = saved_errno;
      failed = r;
      break;
    }
    if (r < reserved) {
      // With 300 bytes reserved and 120 read, the last 180 are removed. A short read also drops
      // back to one piece, while full reads raise the limit step by step to kMaxReadPieces.
      RemoveLast(reserved - r);
      piece_limit = 1;
    } else {
      piece_limit = std::min(piece_limit + 1, kMaxReadPieces);
    }
    total += r;
    wanted -= r;
  }
  const int saved_errno = errno;
  SnarfLineFeed();
  errno = saved_errno;
  // Bytes already read win over a later failure, so an error after 60 bytes returns 60. A line
  // feed dropped by SnarfLineFeed is still counted.
  return total > 0 ? total : failed;
}

// The length counts from the read position: with 10 bytes unread, 4 drops the last 6, 10 keeps
// them all and 11 is refused.
bool IOBuffer::TruncateToLength(int64_t length) {
  if (length < 0 || readable() < length) return false;
  TrackingDataPosition end(read_position_);
  end.Skip(length);
  RemoveAfter(end);
  return true;
}
