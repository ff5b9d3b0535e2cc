/*
 * Presents one or more byte ranges of an underlying File as a single File whose content is those
 * ranges laid end to end. The factories check the name and, for a list, the ranges, then build
 * either the read-write class or a subclass that turns away Write, Flush, PWrite and Truncate.
 * Synchronous reads are split range by range in ReadAcross, while writes, asynchronous reads and
 * memory blocks need a single range and simply add its offset. Read, Write, Seek and Tell share
 * one position under a mutex; positional calls leave it alone. Close deletes the object, so it
 * must be the last call.
 */
#include "file/base/formats/subrange_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/functional/function_ref.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/cord.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "file/base/interface/path_operations.h"
#include "iobuffer/iobuffer.h"

namespace subrangefile {

// Checks the list in one pass, comparing each start with the end of the range before it, so the
// caller must pass the ranges already sorted by offset.
absl::Status SubRange::ValidateSubranges(const std::vector<SubRange>& ranges) {
  if (ranges.empty()) return absl::InvalidArgumentError("Subranges can't be empty.");
  int64_t previous_end = 0;
  for (const SubRange& range : ranges) {
    // Comparing against the room left above the offset avoids computing offset + length, which
    // could itself overflow; the sum taken at the end of the loop body relies on this test.
    if (range.length > std::numeric_limits<int64_t>::max() - range.offset) {
      return absl::InvalidArgumentError(absl::StrCat("Subrange overflows with offset ",
                                                     range.offset, " and length ", range.length));
    }
    // Touching ranges pass: {0, 5} then {5, 3} is accepted, while {0, 5} then {4, 3} is refused
    // because 4 lies before the previous end 5.
    if (range.offset < previous_end) {
      return absl::InvalidArgumentError(
          absl::StrCat("Subranges are required to be strictly increasing and not "
                       "overlapping. Previous "
                       "subrange end offset ",
                       previous_end, " exceeds the start offset of current subrange [",
                       range.offset, ", ", range.length, "]"));
    }
    previous_end = range.offset + range.length;
  }
  return absl::OkStatus();
}

}  // namespace subrangefile

namespace {

using subrangefile::Ownership;
using subrangefile::SubRange;

// A name under "/subrange/" is accepted without a lookup. For other names a hit in the file system
// ends the process through CHECK, so callers get no status to handle.
void CheckName(absl::string_view name) {
  if (absl::StartsWith(name, "/subrange/")) return;
  // Only a name that is found is refused: one no factory serves names
  // nothing either.
  CHECK(!file::Exists(name, file::Defaults()).ok())
      << "name " << name << " of SubRangeFile must not exist in filesystem";
}

// The sum fits for a list that passed ValidateSubranges: each range starts at or after the
// previous end, so the total can't exceed the last end, which was shown to fit.
int64_t TotalLength(const std::vector<SubRange>& ranges) {
  int64_t size = 0;
  for (const SubRange& range : ranges) size += range.length;
  return size;
}

class ReadWriteSubRangeFileImplementation : public File {
 public:
  // The list must not be empty, since front() is read for the start offset.
  ReadWriteSubRangeFileImplementation(absl::string_view name, File* file,
                                      std::vector<SubRange> ranges, Ownership ownership)
      : File(name),
        file_(file),
        start_offset_(ranges.front().offset),
        size_(TotalLength(ranges)),
        subranges_(std::move(ranges)),
        ownership_(ownership) {}

  // Covers an object deleted without Close. The status is dropped because a destructor has no way
  // to report it.
  ~ReadWriteSubRangeFileImplementation() override {
    if (ownership_ == subrangefile::OWNED && file_ != nullptr) {
      file_->Close(file::Defaults()).IgnoreError();
    }
  }

  absl::Status Close(const file::Options& options) override {
    absl::Status status;
    // An unowned file is left open for its owner; closing this object then has no effect on it.
    if (ownership_ == subrangefile::OWNED && file_ != nullptr) {
      status = file_->Close(options);
      // Cleared so that the destructor, run by the delete below, doesn't close the file a second
      // time.
      file_ = nullptr;
    }
    // The object is gone after Close even when the underlying close failed, so the caller must not
    // use the pointer again to retry.
    delete this;
    return status;
  }

  absl::Status Read(absl::Cord* out, int64_t n, const file::Options& options) override {
    // Held across the whole read so that two concurrent Read calls get successive pieces. PRead
    // must not take this mutex itself, as absl::Mutex is not reentrant; the same goes for PWrite
    // under Write.
    absl::MutexLock lock(&mutex_);
    const size_t before = out->size();
    absl::Status status = PRead(position_, out, n, options);
    // Advances by what was really appended, even on an error: if 4 bytes arrive at position 10
    // before a failure, the next Read starts at 14.
    position_ += static_cast<int64_t>(out->size() - before);
    return status;
  }

  absl::Status Write(const absl::Cord& data, int64_t* written,
                     const file::Options& options) override {
    absl::MutexLock lock(&mutex_);
    int64_t local = 0;
    // The count is needed to move the position, so a local stands in when the caller passes null.
    if (written == nullptr) written = &local;
    absl::Status status = PWrite(position_, data, written, options);
    // A failed write leaves the position where it was, even if some bytes were counted in the out
    // value.
    if (status.ok()) position_ += *written;
    return status;
  }

  absl::Status Flush(const file::Options& options) override { return file_->Flush(options); }

  absl::Status Seek(int64_t position, const file::Options& options) override {
    if (position < 0) return absl::InvalidArgumentError("seek position must be non-negative");
    // Seeking to exactly size_ is allowed and makes eof() true without a read.
    if (position > size_) return absl::OutOfRangeError("attempt to seek past eof");
    absl::MutexLock lock(&mutex_);
    position_ = position;
    return absl::OkStatus();
  }

  absl::Status Tell(int64_t* position, const file::Options& options) override {
    absl::MutexLock lock(&mutex_);
    *position = position_;
    return absl::OkStatus();
  }

  bool eof() override {
    absl::MutexLock lock(&mutex_);
    return position_ >= size_;
  }

  using File::PRead;
  absl::Status PRead(int64_t position, absl::Cord* out, int64_t n,
                     const file::Options& options) override {
    int64_t count = 0;
    absl::Status bounds = ValidatePReadBounds(position, n, size_, &count, options);
    // Depends on the count rather than on the bounds status, so bytes that are available get read
    // even if the request as a whole is out of bounds; that status is returned afterwards.
    if (count > 0) {
      absl::Status underlying;
      ReadAcross(position, count, [&](int64_t at, int64_t wanted) -> int64_t {
        absl::Cord piece;
        // Kept outside the lambda because ReadAcross only passes on -1, and the caller should get
        // the real error.
        underlying = file_->PRead(at, &piece, wanted, options);
        // Appended before the status is looked at, so bytes delivered along with an error still
        // reach the caller and count towards Read's position.
        out->Append(std::move(piece));
        return underlying.ok() ? wanted : -1;
      });
      if (!underlying.ok()) return underlying;
    }
    return bounds;
  }

  int64_t PRead(int64_t position, void* buffer, int64_t n) override {
    return ReadIntoBuffer(position, buffer, n, [&](int64_t at, void* into, int64_t wanted) {
      return file_->PRead(at, into, wanted);
    });
  }

  int64_t PReadWithOp(int64_t position, void* buffer, int64_t n, file::Operation* op) override {
    return ReadIntoBuffer(position, buffer, n, [&](int64_t at, void* into, int64_t wanted) {
      return file_->PReadWithOp(at, into, wanted, op);
    });
  }

  absl::Status PWrite(int64_t position, const absl::Cord& data, int64_t* written,
                      const file::Options& options) override {
    absl::Status bounds = ValidatePWriteBounds(position, Size(), data, written, options);
    if (!bounds.ok() || data.empty()) return bounds;
    const int64_t count = static_cast<int64_t>(data.size());
    // The subtraction can't overflow as position + count could. With size_ 100 and position 90, 10
    // bytes fit and 11 are refused whole rather than cut short.
    if (count > size_ - position) {
      std::string message = SizeChangeMessage(count, position);
      LOG(WARNING) << message;
      return absl::InvalidArgumentError(message);
    }
    // Adding start_offset_ below is a correct translation only for a single range; with more, a
    // write could land in the gap between two of them.
    if (subranges_.size() > 1) {
      std::string message = absl::StrCat("Cannot write to a Multi-SubrangeFile ", filename());
      LOG(WARNING) << message;
      return absl::InvalidArgumentError(message);
    }
    return file_->PWrite(position + start_offset_, data, written, options);
  }

  absl::Status Stat(tech::file::StatProto* out, const file::Options& options) override {
    absl::Status status = file_->Stat(out, options);
    // The other fields describe the underlying file; only the length is replaced, and that happens
    // even when the underlying Stat fails.
    out->set_length(size_);
    return status;
  }

  absl::Status Stat(FileStat* out, const file::Options& options) override {
    absl::Status status = file_->Stat(out, options);
    out->length = size_;
    return status;
  }

  absl::Status Truncate(int64_t length, const file::Options& options) override {
    // Asking for the present size is a successful no-op, as it is in Resize.
    if (length == size_) return absl::OkStatus();
    return absl::FailedPreconditionError(
        absl::StrCat("File::Truncate can not change the size of SubRange files "
                     "-- attempted to "
                     "truncate to ",
                     length, " bytes in file ", filename()));
  }

  int64_t Size() override { return size_; }

  bool SupportsAsyncWrite() const override { return file_->SupportsAsyncWrite(); }
  // Agrees with PReadAsync, which refuses a file of several ranges because one underlying request
  // can't cover separate pieces.
  bool SupportsAsyncRead() const override {
    return subranges_.size() <= 1 && file_->SupportsAsyncRead();
  }

  bool PWriteAsync(int64_t position, IOBuffer* data, int64_t* written, AsyncIO* done) override;

  bool PReadAsync(int64_t position, int64_t n, IOBuffer* out, int64_t* read,
                  AsyncIO* done) override {
    // Returning false here means nothing was started: neither the buffer nor `done` has been
    // handed to the underlying file.
    if (subranges_.size() != 1 || position < 0 || position > size_ || n < 0) return false;
    // The length is clipped to the end of the range, so at position 90 of 100 a request for 50
    // becomes one for 10.
    return file_->PReadAsync(position + start_offset_, std::min(n, size_ - position), out, read,
                             done);
  }

  TOLVAx_strings::MemBlock* GetMemBlock(int64_t position, int64_t size,
                                        int64_t mlock_bytes) override {
    // A block is one contiguous stretch of the underlying file, so the request must fit whole; it
    // is refused rather than clipped.
    if (!InsideOneRange(position, size)) return nullptr;
    return file_->GetMemBlock(position + start_offset_, size, mlock_bytes);
  }

  TOLVAx_strings::MemBlock* TryMMap(int64_t position, int64_t size) override {
    if (!InsideOneRange(position, size)) return nullptr;
    return file_->TryMMap(position + start_offset_, size);
  }

  std::string GetCurrentErrorMessage() override { return file_->GetCurrentErrorMessage(); }
  file::ErrorCode GetCurrentErrorCode() override { return file_->GetCurrentErrorCode(); }
  void ClearError() override { file_->ClearError(); }

  bool Resize(int64_t size, file::Operation* op) override {
    if (size == size_) return true;
    LOG(INFO) << "Cannot change the size of a SubRangeFile -- attempted resize to " << size
              << " bytes in file " << filename();
    return false;
  }

  bool Open() override { return true; }

 protected:
  std::string SizeChangeMessage(int64_t count, int64_t position) const {
    return absl::StrCat("Cannot change the size of a SubRangeFile -- attempted write of ", count,
                        " bytes at position ", position, " versus size ", size_, " in file ",
                        filename());
  }

 private:
  // The range holding `position` (0 <= position < size_) and the position
  // in the underlying file.
  absl::StatusOr<std::pair<size_t, int64_t>> FindSubrangeIndexAndOffset(int64_t position) const {
    if (position >= 0 && position < size_) {
      // With ranges {10, 5} and {20, 5}, position 7 leaves rest 2 after the first range and maps
      // to index 1, offset 22.
      int64_t rest = position;
      for (size_t i = 0; i < subranges_.size(); ++i) {
        // The strict comparison sends a position on a boundary to the next range (5 maps to offset
        // 20 above) and passes over ranges of length 0.
        if (rest < subranges_[i].length) return std::make_pair(i, subranges_[i].offset + rest);
        rest -= subranges_[i].length;
      }
    }
    return absl::OutOfRangeError(
        absl::StrCat("Finding subrange index and offset for pos ", position,
                     " exceeds the size of the SubRange File which is ", size_));
  }

  // Reads `count` bytes (position + count <= size_) range by range through
  // `piece`, which answers the bytes it got or -1; stops at a short piece.
  // Returns the bytes read, or -1 when a piece failed.
  int64_t ReadAcross(int64_t position, int64_t count,
                     absl::FunctionRef<int64_t(int64_t, int64_t)> piece) const {
    auto found = FindSubrangeIndexAndOffset(position);
    if (!found.ok()) return 0;
    size_t index = found->first;
    int64_t at = found->second;
    int64_t total = 0;
    while (total < count) {
      const SubRange& range = subranges_[index];
      // Takes what is still missing or what the range has left, whichever is smaller. For ranges
      // {10, 5} and {20, 5}, reading 4 bytes from position 3 asks for 2 at offset 13, then 2 at
      // offset 20.
      const int64_t wanted = std::min(count - total, range.offset + range.length - at);
      const int64_t got = piece(at, wanted);
      if (got < 0) return -1;
      total += got;
      // Going on to the next range after a short piece would join bytes that aren't adjacent in
      // this file.
      if (got < wanted) break;
      // Empty ranges are stepped over so that the underlying file isn't asked for zero bytes.
      do {
        ++index;
      } while (index < subranges_.size() && subranges_[index].length == 0);
      if (index == subranges_.size()) break;
      at = subranges_[index].offset;
    }
    return total;
  }

  int64_t ReadIntoBuffer(int64_t position, void* buffer, int64_t n,
                         absl::FunctionRef<int64_t(int64_t, void*, int64_t)> read) const {
    // Bad arguments answer -1, while a position past the end answers 0 like an ordinary end of
    // file.
    if (position < 0 || n < 0) return -1;
    if (position > size_) return 0;
    n = std::min(n, size_ - position);
    if (n == 0) return 0;
    char* into = static_cast<char*>(buffer);
    int64_t done = 0;
    // A failure in a later range fails the whole read rather than passing
    // for a short one.
    return ReadAcross(position, n, [&](int64_t at, int64_t wanted) -> int64_t {
      // `done` places each piece right behind the one before it, since the pieces come from
      // separate offsets but fill one buffer.
      const int64_t got = read(at, into + done, wanted);
      if (got > 0) done += got;
      return got;
    });
  }

  bool InsideOneRange(int64_t position, int64_t size) const {
    return subranges_.size() <= 1 && position >= 0 && size >= 0 && position <= size_ &&
           size <= size_ - position;
  }

  // Guards only position_; the sizes and ranges are const and are read without it.
  absl::Mutex mutex_;
  File* file_;
  // This and size_ must stay declared before subranges_: members are initialised in declaration
  // order, and both read `ranges` before it is moved from.
  const int64_t start_offset_;
  const int64_t size_;
  int64_t position_ ABSL_GUARDED_BY(mutex_) = 0;
  const std::vector<SubRange> subranges_;
  const Ownership ownership_;

  friend class ReadOnlySubRangeFileImplementation;
};

bool ReadWriteSubRangeFileImplementation::PWriteAsync(int64_t position, IOBuffer* data,
                                                      int64_t* written, AsyncIO* done) {
  // Null data becomes -1 and is refused by the next test together with negative positions.
  const int64_t count = data == nullptr ? -1 : data->readable();
  if (position < 0 || count < 0 || position > size_) return false;
  // Tested before the number of ranges, as in PWrite, so an oversized write to a file of several
  // ranges reports the size.
  if (count > size_ - position) {
    LOG(WARNING) << SizeChangeMessage(count, position);
    return false;
  }
  if (subranges_.size() > 1) {
    LOG(WARNING) << "Cannot write to a Multi-SubrangeFile " << filename();
    return false;
  }
  return file_->PWriteAsync(position + start_offset_, data, written, done);
}

// Inherits the reading side unchanged and replaces the calls below with refusals that never reach
// the underlying file.
class ReadOnlySubRangeFileImplementation : public ReadWriteSubRangeFileImplementation {
 public:
  using ReadWriteSubRangeFileImplementation::ReadWriteSubRangeFileImplementation;

  // Overridden as well as PWrite so that the error names Write and the shared position isn't
  // involved.
  absl::Status Write(const absl::Cord&, int64_t* written, const file::Options&) override {
    if (written != nullptr) *written = -1;
    return absl::UnimplementedError("Write is unimplemented");
  }
  absl::Status Flush(const file::Options&) override {
    return absl::UnimplementedError("Flush is unimplemented");
  }
  absl::Status PWrite(int64_t, const absl::Cord&, int64_t* written, const file::Options&) override {
    if (written != nullptr) *written = -1;
    return absl::UnimplementedError("PWrite is unimplemented");
  }
  // Refuses even the present size, which the base class accepts.
  absl::Status Truncate(int64_t, const file::Options&) override {
    return absl::UnimplementedError("File::Truncate is unimplemented for read-only Subrange files");
  }
  bool SupportsAsyncWrite() const override { return false; }
};

}  // namespace

File* SubRangeFile(absl::string_view name, File* file, int64_t offset, int64_t length,
                   subrangefile::Ownership ownership) {
  CheckName(name);
  return new ReadOnlySubRangeFileImplementation(name, file, {SubRange{offset, length}}, ownership);
}

absl::StatusOr<File*> SubRangeFile(absl::string_view name, File* file,
                                   std::vector<subrangefile::SubRange> ranges,
                                   subrangefile::Ownership ownership) {
  CheckName(name);
  absl::Status valid = SubRange::ValidateSubranges(ranges);
  if (!valid.ok()) {
    // An owned file is consumed on failure too, so the caller must not close it again; an unowned
    // one remains the caller's.
    if (ownership == subrangefile::OWNED) file->Close(file::Defaults()).IgnoreError();
    return valid;
  }
  return new ReadOnlySubRangeFileImplementation(name, file, std::move(ranges), ownership);
}

File* ReadWriteSubRangeFile(absl::string_view name, File* file, int64_t offset, int64_t length,
                            subrangefile::Ownership ownership) {
  CheckName(name);
  return new ReadWriteSubRangeFileImplementation(name, file, {SubRange{offset, length}}, ownership);
}
