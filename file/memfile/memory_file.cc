/*
 * Serves in-memory bytes through the File interface with three read-only classes and one writable
 * class. A read first has File::ValidatePReadBounds compare the request with the current size,
 * then appends the bytes that exist and returns the status of that check, so a short read delivers
 * data even when it reports an error. The read-only classes guard their position with a mutex,
 * while MutableStrFile has no lock and pulls its position back to the size before using it. The
 * functions near the end build these objects on the heap, and Close() destroys them, so a file
 * must not be touched after Close().
 */
#include "file/memfile/memory_file.h"

#include <algorithm>
#include <utility>

#include "absl/log/log.h"
#include "file/base/interface/compatibility.h"
#include "strings/bytes/cord_util.h"

namespace {

// Accepts 0 through size inclusive, so seeking exactly to the end is valid. with_period changes
// only the message text: the read-only files use the form with a period and MutableStrFile the one
// without, and the tests compare both exactly.
absl::Status SeekStatus(int64_t position, int64_t size, bool with_period) {
  if (position < 0) {
    return absl::InvalidArgumentError(with_period ? "Seek position must be non-negative."
                                                  : "Seek position must be non-negative");
  }
  if (position > size) {
    return absl::OutOfRangeError(with_period ? "Attempt to seek past eof."
                                             : "Attempt to seek past eof");
  }
  return absl::OkStatus();
}

// A block over [position, position + size) of `data`, or null when mapping is
// not allowed or the range is not inside the `length` bytes.
TOLVAx_strings::MemBlock* MapRange(const char* data, int64_t length, AllowMMap allow,
                                   int64_t position, int64_t size) {
  // The position is compared with length before the subtraction, so length - position cannot be
  // negative, and no sum is formed that could overflow. With length 12 and position 5, size 7
  // passes (7 > 7 is false) and size 8 gives null.
  if (position < 0 || size < 0 || allow != ALLOW_MMAP || position > length ||
      size > length - position) {
    return nullptr;
  }
  // The block only points at the bytes and does not free them, so it must not be used after they
  // are gone. The caller owns the block object itself.
  return new TOLVAx_strings::NoCleanupMemBlock(data + position, static_cast<size_t>(size));
}

}  // namespace

// ---- ReadOnlyFile

absl::Status ReadOnlyFile::Write(const absl::Cord&, int64_t* written, const file::Options&) {
  // Callers that do not want the count may pass null.
  if (written != nullptr) *written = -1;
  return absl::UnimplementedError("File::Write is unimplemented for ReadOnlyFile");
}

absl::Status ReadOnlyFile::Flush(const file::Options&) {
  return absl::UnimplementedError("File::Flush is unimplemented for ReadOnlyFile");
}

absl::Status ReadOnlyFile::PWrite(int64_t, const absl::Cord&, int64_t* written,
                                  const file::Options&) {
  if (written != nullptr) *written = -1;
  return absl::UnimplementedError("File::PWrite is unimplemented for ReadOnlyFile");
}

absl::Status ReadOnlyFile::Truncate(int64_t, const file::Options&) {
  return absl::UnimplementedError("File::Truncate is unimplemented for ReadOnlyFile");
}

// ---- MemFile

MemFile::MemFile(absl::string_view name, const char* data, int64_t size,
                 const TOLVAx_strings::MemBlock* owned_block, AllowMMap allow_mmap)
    : ReadOnlyFile(name),
      data_(data),
      size_(size),
      owned_block_(owned_block),
      allow_mmap_(allow_mmap) {}

// owned_block_ is null unless the file took ownership, and deleting null does nothing. data_
// points into an owned block, so the bytes go away here too.
MemFile::~MemFile() { delete owned_block_; }

absl::Status MemFile::Close(const file::Options&) {
  // The object must have been created with new, and no member may be used after this statement.
  delete this;
  return absl::OkStatus();
}

absl::Status MemFile::PRead(int64_t position, absl::Cord* out, int64_t n,
                            const file::Options& options) {
  // Stays 0 when the bounds check finds nothing to read, which also keeps a bad position out of
  // the pointer arithmetic below.
  int64_t count = 0;
  absl::Status status = File::ValidatePReadBounds(position, n, size_, &count, options);
  // Appends even when status is an error: with 12 bytes, a request for 10 at position 5 appends 7
  // and still returns OUT_OF_RANGE unless the options allow partial reads. Append copies from the
  // string_view, so the Cord does not depend on data_ afterwards.
  if (count > 0) out->Append(absl::string_view(data_ + position, static_cast<size_t>(count)));
  return status;
}

absl::Status MemFile::Read(absl::Cord* out, int64_t n, const file::Options& options) {
  // Held across PRead so that two concurrent reads cannot start from the same position. PRead must
  // not take this mutex itself, since absl::Mutex is not reentrant.
  absl::MutexLock lock(&mutex_);
  // PRead returns no byte count, and out may already hold data, so the distance read is measured
  // as the growth of out. That also moves the position correctly after a short read that returns
  // an error.
  const size_t before = out->size();
  absl::Status status = PRead(position_, out, n, options);
  position_ += static_cast<int64_t>(out->size() - before);
  return status;
}

absl::Status MemFile::Seek(int64_t position, const file::Options&) {
  // size_ is const, so the check needs no lock. A refused seek leaves the position as it was.
  absl::Status status = SeekStatus(position, size_, /*with_period=*/true);
  if (!status.ok()) return status;
  absl::MutexLock lock(&mutex_);
  position_ = position;
  return absl::OkStatus();
}

absl::Status MemFile::Tell(int64_t* position, const file::Options&) {
  absl::MutexLock lock(&mutex_);
  *position = position_;
  return absl::OkStatus();
}

bool MemFile::eof() {
  absl::MutexLock lock(&mutex_);
  return position_ >= size_;
}

absl::Status MemFile::Stat(tech::file::StatProto* out, const file::Options&) {
  *out = file::memfile::DefaultStatProto(size_);
  return absl::OkStatus();
}

absl::Status MemFile::Stat(FileStat* out, const file::Options& options) {
  return file::compatibility::Stat(this, out, options);
}

TOLVAx_strings::MemBlock* MemFile::TryMMap(int64_t position, int64_t size) {
  return MapRange(data_, size_, allow_mmap_, position, size);
}

// Prefers a block over the file's own bytes. When TryMMap returns null, because mapping is
// disallowed or the range does not fit, the base class decides the result.
TOLVAx_strings::MemBlock* MemFile::GetMemBlock(int64_t position, int64_t size,
                                               int64_t mlock_bytes) {
  TOLVAx_strings::MemBlock* block = TryMMap(position, size);
  if (block == nullptr) return File::GetMemBlock(position, size, mlock_bytes);
  // Locking the pages is best effort: a failure is logged and the block is still returned. Zero
  // mlock_bytes skips the attempt.
  if (mlock_bytes != 0 && !block->MLockGeneral(true, 0, static_cast<size_t>(mlock_bytes))) {
    LOG(ERROR) << "GetMemBlock(): MLockGeneral failed and ignored";
  }
  return block;
}

// ---- CordMemFile

CordMemFile::CordMemFile(absl::string_view name, const absl::Cord& contents)
    : ReadOnlyFile(name),
      cord_(contents),
      reader_(cord_),
      size_(static_cast<int64_t>(cord_.size())) {}

absl::Status CordMemFile::Close(const file::Options&) {
  delete this;
  return absl::OkStatus();
}

// Requires mutex_ and a position in 0..size_, because a negative value would turn into a huge
// size_t in Skip. Seek ensures this through SeekStatus, and PRead by calling only when the bounds
// check found bytes to read.
void CordMemFile::RepositionLocked(int64_t position) {
  const int64_t current = static_cast<int64_t>(reader_.Position());
  if (position >= current) {
    reader_.Skip(static_cast<size_t>(position - current));
    return;
  }
  // Skip only moves forward, so going back starts again at the first byte of cord_. Moving from 10
  // to 2 resets the reader and then skips 2.
  reader_.ResetInternal(&cord_);
  reader_.Skip(static_cast<size_t>(position));
}

absl::Status CordMemFile::Read(absl::Cord* out, int64_t n, const file::Options& options) {
  // Taken before the bounds check because the reader's position is the start of the range being
  // checked.
  absl::MutexLock lock(&mutex_);
  int64_t count = 0;
  absl::Status status = File::ValidatePReadBounds(static_cast<int64_t>(reader_.Position()), n,
                                                  size_, &count, options);
  // ReadCord itself advances the reader by count, so no separate position needs updating.
  if (count > 0) out->Append(reader_.ReadCord(static_cast<size_t>(count)));
  return status;
}

absl::Status CordMemFile::PRead(int64_t position, absl::Cord* out, int64_t n,
                                const file::Options& options) {
  int64_t count = 0;
  absl::Status status = File::ValidatePReadBounds(position, n, size_, &count, options);
  if (count > 0) {
    // There is one reader for both kinds of read, so a positional read borrows it under the lock
    // and puts it back before releasing it.
    absl::MutexLock lock(&mutex_);
    const int64_t saved = static_cast<int64_t>(reader_.Position());
    RepositionLocked(position);
    out->Append(reader_.ReadCord(static_cast<size_t>(count)));
    // Without this step the next Read would continue after the positional range. With saved at 0,
    // reading 7 bytes at 5 leaves the reader at 12, and this call resets it to the start.
    RepositionLocked(saved);
  }
  return status;
}

// Needs no lock: it uses only cord_ and size_, which are const, and leaves the shared reader
// alone.
int64_t CordMemFile::PRead(int64_t position, void* buffer, int64_t n) {
  if (position < 0 || n < 0) return -1;
  if (position >= size_) return 0;
  // The earlier returns guarantee that size_ - position is positive. With size 12, position 8 and
  // n 10, count is 4.
  const int64_t count = std::min(n, size_ - position);
  // Writes exactly count bytes and adds no terminator, so the rest of the buffer keeps its
  // contents.
  TOLVAx_CopyCordPrefix(cord_.Subcord(static_cast<size_t>(position), static_cast<size_t>(count)),
                        static_cast<size_t>(count), static_cast<char*>(buffer));
  return count;
}

absl::Status CordMemFile::Seek(int64_t position, const file::Options&) {
  absl::Status status = SeekStatus(position, size_, /*with_period=*/true);
  if (!status.ok()) return status;
  absl::MutexLock lock(&mutex_);
  // The position was checked against size_ above, as RepositionLocked requires.
  RepositionLocked(position);
  return absl::OkStatus();
}

absl::Status CordMemFile::Tell(int64_t* position, const file::Options&) {
  absl::MutexLock lock(&mutex_);
  *position = static_cast<int64_t>(reader_.Position());
  return absl::OkStatus();
}

bool CordMemFile::eof() {
  absl::MutexLock lock(&mutex_);
  return static_cast<int64_t>(reader_.Position()) == size_;
}

absl::Status CordMemFile::Stat(tech::file::StatProto* out, const file::Options&) {
  *out = file::memfile::DefaultStatProto(size_);
  return absl::OkStatus();
}

absl::Status CordMemFile::Stat(FileStat* out, const file::Options& options) {
  return file::compatibility::Stat(this, out, options);
}

// ---- DataBufFile

DataBufFile::DataBufFile(absl::string_view name, const DataBuffer* buffer)
    : ReadOnlyFile(name), buffer_(buffer), reader_(buffer) {}

absl::Status DataBufFile::Close(const file::Options&) {
  delete this;
  return absl::OkStatus();
}

// Derives the position from what is left to read: length 12 with 7 bytes available means position
// 5. When the buffer grows, both terms grow alike and the position stays put.
int64_t DataBufFile::PositionLocked() const {
  return buffer_->length() - static_cast<int64_t>(reader_.Available());
}

absl::Status DataBufFile::Read(absl::Cord* out, int64_t n, const file::Options& options) {
  // Guards reader_ only, not the borrowed DataBuffer, so code that appends to the buffer must not
  // run at the same time as a read.
  absl::MutexLock lock(&mutex_);
  int64_t count = 0;
  absl::Status status =
      File::ValidatePReadBounds(PositionLocked(), n, buffer_->length(), &count, options);
  if (count > 0) {
    std::string bytes;
    // Advances reader_ by the bytes read, which is what moves the position.
    reader_.ReadToString(&bytes, count);
    out->Append(std::move(bytes));
  }
  return status;
}

absl::Status DataBufFile::PRead(int64_t position, absl::Cord* out, int64_t n,
                                const file::Options& options) {
  int64_t count = 0;
  absl::Status status = File::ValidatePReadBounds(position, n, buffer_->length(), &count, options);
  if (count > 0) {
    // A separate cursor from the start of the buffer leaves reader_ untouched, so unlike
    // CordMemFile::PRead nothing has to be locked or restored.
    DataPosition at(buffer_);
    at.Skip(static_cast<size_t>(position));
    std::string bytes;
    at.ReadToString(&bytes, count);
    out->Append(std::move(bytes));
  }
  return status;
}

absl::Status DataBufFile::Seek(int64_t position, const file::Options&) {
  absl::Status status = SeekStatus(position, buffer_->length(), /*with_period=*/true);
  if (!status.ok()) return status;
  absl::MutexLock lock(&mutex_);
  // A fresh cursor stands at the start, so forward and backward seeks take the same path.
  reader_ = DataPosition(buffer_);
  reader_.Skip(static_cast<size_t>(position));
  return absl::OkStatus();
}

absl::Status DataBufFile::Tell(int64_t* position, const file::Options&) {
  absl::MutexLock lock(&mutex_);
  *position = PositionLocked();
  return absl::OkStatus();
}

// The answer can change from true back to false when bytes are appended to the buffer.
bool DataBufFile::eof() {
  absl::MutexLock lock(&mutex_);
  return PositionLocked() == buffer_->length();
}

absl::Status DataBufFile::Stat(tech::file::StatProto* out, const file::Options&) {
  *out = file::memfile::DefaultStatProto(buffer_->length());
  return absl::OkStatus();
}

absl::Status DataBufFile::Stat(FileStat* out, const file::Options& options) {
  return file::compatibility::Stat(this, out, options);
}

// ---- MutableStrFile

MutableStrFile::MutableStrFile(absl::string_view name, std::string* s, Ownership ownership,
                               AllowMMap allow_mmap)
    : File(name),
      is_string_(true),
      string_(s),
      buffer_(nullptr),
      capacity_(0),
      ownership_(ownership),
      position_(static_cast<int64_t>(s->size())),
      allow_mmap_(allow_mmap) {}

// Wraps a fixed array whose whole capacity counts as the file's size from the start. Raising a
// negative capacity to 0 keeps size() from going negative, and a null buffer is then acceptable
// because no range in it can be read or written.
MutableStrFile::MutableStrFile(absl::string_view name, char* buffer, int64_t capacity,
                               Ownership ownership, AllowMMap allow_mmap)
    : File(name),
      is_string_(false),
      string_(nullptr),
      buffer_(buffer),
      capacity_(std::max<int64_t>(capacity, 0)),
      ownership_(ownership),
      position_(0),
      allow_mmap_(allow_mmap) {}

// The form of release follows the constructor used. An owned string must come from new and an
// owned buffer from new[].
MutableStrFile::~MutableStrFile() {
  if (ownership_ != TAKE_OWNERSHIP) return;
  if (is_string_) {
    delete string_;
  } else {
    delete[] buffer_;
  }
}

// A string is measured at each call, so changes its owner makes are seen. A buffer reports its
// capacity however little has been written.
int64_t MutableStrFile::size() const {
  return is_string_ ? static_cast<int64_t>(string_->size()) : capacity_;
}

// Resizing the string can move its storage, so fetch this pointer again after any growth.
char* MutableStrFile::bytes() { return is_string_ ? string_->data() : buffer_; }

// The caller can shorten the string behind the file's back. With position 5 and a string cut to 2
// bytes, the position becomes 2.
void MutableStrFile::ClampPosition() { position_ = std::min(position_, size()); }

absl::Status MutableStrFile::Close(const file::Options&) {
  delete this;
  return absl::OkStatus();
}

absl::Status MutableStrFile::PRead(int64_t position, absl::Cord* out, int64_t n,
                                   const file::Options& options) {
  int64_t count = 0;
  absl::Status status = File::ValidatePReadBounds(position, n, size(), &count, options);
  if (count > 0) out->Append(absl::string_view(bytes() + position, static_cast<size_t>(count)));
  return status;
}

absl::Status MutableStrFile::Read(absl::Cord* out, int64_t n, const file::Options& options) {
  // Without this, a position left beyond a shortened string would fail the bounds check instead of
  // counting as the end.
  ClampPosition();
  const size_t before = out->size();
  absl::Status status = PRead(position_, out, n, options);
  position_ += static_cast<int64_t>(out->size() - before);
  return status;
}

absl::Status MutableStrFile::PWrite(int64_t position, const absl::Cord& data, int64_t* written,
                                    const file::Options& options) {
  int64_t local = 0;
  // Gives the bounds check and the code below a place to store the count when the caller passes
  // null.
  if (written == nullptr) written = &local;
  // Accepts a position up to and including the size. One beyond it is refused with *written set to
  // -1, so a write cannot leave a gap.
  absl::Status status = File::ValidatePWriteBounds(position, size(), data, written, options);
  if (!status.ok() || data.empty()) return status;
  const int64_t length = static_cast<int64_t>(data.size());
  if (is_string_) {
    // Grows only when the write passes the end: 2 bytes at position 4 of a 5-byte string resize it
    // to 6. Since position is at most the old size, the copy overwrites all of the zero fill.
    if (position + length > static_cast<int64_t>(string_->size())) {
      string_->resize(static_cast<size_t>(position + length), '\0');
    }
    TOLVAx_CopyCordPrefix(data, data.size(), string_->data() + position);
    *written = length;
    return absl::OkStatus();
  }
  // Limits the copy to the room left: capacity 4, position 0 and 6 bytes of data give a count of
  // 4.
  const int64_t count = std::min(capacity_ - position, length);
  TOLVAx_CopyCordPrefix(data, static_cast<size_t>(count), buffer_ + position);
  *written = count;
  // A short write succeeds only if the options allow it and at least one byte fitted, so a full
  // buffer reports an error even with partial writes allowed.
  if (count == length || (options.write().allow_partial_write() && count > 0)) {
    return absl::OkStatus();
  }
  // The bytes that fitted are already in the buffer and counted in *written.
  return absl::OutOfRangeError("File size exceeded");
}

absl::Status MutableStrFile::Write(const absl::Cord& data, int64_t* written,
                                   const file::Options& options) {
  ClampPosition();
  int64_t local = 0;
  if (written == nullptr) written = &local;
  absl::Status status = PWrite(position_, data, written, options);
  // PWrite may leave -1 here after a refusal, which must not move the position back. A short write
  // that returned an error still advances by what was stored.
  if (*written > 0) position_ += *written;
  return status;
}

absl::Status MutableStrFile::Seek(int64_t position, const file::Options&) {
  absl::Status status = SeekStatus(position, size(), /*with_period=*/false);
  if (status.ok()) position_ = position;
  return status;
}

absl::Status MutableStrFile::Tell(int64_t* position, const file::Options&) {
  // Reports a position inside the current contents, and stores the clamped value as a side effect.
  ClampPosition();
  *position = position_;
  return absl::OkStatus();
}

// Uses >= because position_ may lie beyond a string that was shortened since the last clamp.
bool MutableStrFile::eof() { return position_ >= size(); }

absl::Status MutableStrFile::Truncate(int64_t length, const file::Options&) {
  if (!is_string_) return absl::InternalError("Not supported for char[] implementation");
  // Truncation only shortens; a length equal to the size is accepted and changes nothing.
  if (length < 0 || length > size()) {
    return absl::OutOfRangeError("Cannot truncate beyond file contents");
  }
  string_->resize(static_cast<size_t>(length));
  position_ = std::min(position_, length);
  return absl::OkStatus();
}

// The block points into the string's or buffer's own storage. A write that grows the string may
// move that storage, after which the block must not be used. The parameter hides the method
// size(), hence this->size().
TOLVAx_strings::MemBlock* MutableStrFile::TryMMap(int64_t position, int64_t size) {
  return MapRange(bytes(), this->size(), allow_mmap_, position, size);
}

absl::Status MutableStrFile::Stat(tech::file::StatProto* out, const file::Options&) {
  *out = file::memfile::DefaultStatProto(size());
  return absl::OkStatus();
}

absl::Status MutableStrFile::Stat(FileStat* out, const file::Options& options) {
  return file::compatibility::Stat(this, out, options);
}

// ---- Constructor functions

File* StringFile(absl::string_view name, absl::string_view contents, AllowMMap allow_mmap) {
  // The null block means the file never frees the contents.
  return new MemFile(name, contents.data(), static_cast<int64_t>(contents.size()), nullptr,
                     allow_mmap);
}

File* MemBlockFile(absl::string_view name, const TOLVAx_strings::MemBlock* block,
                   Ownership ownership, AllowMMap allow_mmap) {
  // The bytes are read in place either way. Passing null for a block that is not owned leaves its
  // deletion to the caller, who must keep it alive as long as the file.
  return new MemFile(name, block->data(), static_cast<int64_t>(block->length()),
                     ownership == TAKE_OWNERSHIP ? block : nullptr, allow_mmap);
}

File* CordFile(absl::string_view name, const absl::Cord& contents) {
  return new CordMemFile(name, contents);
}

File* DataBufferFile(absl::string_view name, const DataBuffer* buffer) {
  return new DataBufFile(name, buffer);
}

File* MutableStringFile(absl::string_view name, std::string* s, Ownership ownership,
                        AllowMMap allow_mmap) {
  return new MutableStrFile(name, s, ownership, allow_mmap);
}

File* MutableMemoryFile(absl::string_view name, char* buffer, int64_t capacity, Ownership ownership,
                        AllowMMap allow_mmap) {
  return new MutableStrFile(name, buffer, capacity, ownership, allow_mmap);
}

namespace file {
namespace memfile {

// Sets fields even to their default values, because an explicitly set field counts as present in
// the message; the tests check this presence.
tech::file::StatProto DefaultStatProto(int64_t size) {
  tech::file::StatProto stat;
  stat.set_version("0");
  stat.set_length(size);
  stat.set_file_type(tech::file::FILE);
  stat.set_immutable(false);
  stat.set_protected_(false);
  stat.set_sticky(false);
  stat.set_owner("");
  stat.set_group("");
  stat.set_encoding("");
  stat.set_mode(0666);
  stat.set_write_quantum(0);
  stat.set_mtime_nsecs(0);
  return stat;
}

}  // namespace memfile
}  // namespace file
