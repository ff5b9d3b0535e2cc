/*
 * Moves bytes in bounded pieces between open files, IOBuffers and byte streams, and grows files
 * with a fill pattern. Both copy entry points check their arguments and end in one loop that reads
 * into a pending cord, writes from it, and reports each step to a bandwidth limit. The forms that
 * take a name open the file, run the form for an open file and close it again. Reads and writes
 * may move fewer bytes than asked, so the loops go on from the count actually moved and treat no
 * progress as a failure or as the end.
 */
#include "file/base/interface/transfers.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "file/bandwidthlimit/bandwidthlimit.h"
#include "file/base/interface/file_closer.h"
#include "file/base/interface/helpers.h"
#include "file/base/options/options.h"
#include "file/base/interface/output_buffer.h"
#include "iobuffer/iobuffer.h"
#include "util/status/status.h"

ABSL_FLAG(int32_t, mbs_to_copy_at_a_time, 1, "MiB a file copy moves per read and write");
ABSL_FLAG(int32_t, mbs_to_flush_at_a_time, -1,
          "MiB a file copy writes between flushes of the destination; below 1 never");

namespace file {
namespace {

constexpr int64_t kMiB = 1048576;
// An IOBuffer counts its bytes in int.
constexpr int64_t kLargestIOBufferFile = int64_t{1} << 31;
constexpr int kDefaultByteSourceBufferSize = 524288;
constexpr int64_t kFillBlockBytes = 1024;

absl::Status UnknownWriteError(int64_t length, absl::string_view name, absl::string_view error) {
  return absl::UnknownError(
      absl::StrCat("Write of ", length, " bytes in file ", name, " failed (", error, ")"));
}

// Hands `data` to the writer until it has taken every byte.
absl::Status WriteAll(OutputBuffer* out, absl::string_view data, absl::string_view name) {
  // Write may take only part of the data, so the rest is offered again. Taking nothing has to be
  // an error, or this loop would never end.
  while (!data.empty()) {
    const size_t taken = out->Write(data.data(), data.size());
    if (taken == 0) return UnknownWriteError(data.size(), name, out->last_error().message());
    data.remove_prefix(taken);
  }
  return absl::OkStatus();
}

// Copies nbytes, or to the end of `from` when nbytes is negative.
absl::Status InternalCopyBytes(File* from, File* to, int64_t nbytes, BandwidthLimit* limit,
                               const Options& options) {
  // A negative count is the internal sign for copying to the end. CopyBytes refuses one from its
  // callers, so only CopyBytesToEnd gets here with it.
  const bool to_end = nbytes < 0;
  int64_t position = 0;
  // The position only labels the START event, so a failed Tell does not stop the copy and 0 is
  // reported instead.
  if (!from->Tell(&position, options).ok()) position = 0;
  limit->AddEvent(BandwidthLimitEvent::COPY, BandwidthLimitEvent::START, position);
  limit->Throttle(0);

  int64_t chunk = options.copy().bytes_to_copy_at_a_time();
  if (chunk <= 0) {
    // The flag is looked at only when the options give no positive chunk size. A flag of 0 or less
    // then ends the process, since no chunk could be read.
    CHECK(absl::GetFlag(FLAGS_mbs_to_copy_at_a_time) > 0)
        << "absl::GetFlag(FLAGS_mbs_to_copy_at_a_time) > 0";
    chunk = absl::GetFlag(FLAGS_mbs_to_copy_at_a_time) * kMiB;
  }
  int64_t flush_interval = options.copy().bytes_to_flush_at_a_time();
  if (flush_interval <= 0) {
    const int64_t mbs = absl::GetFlag(FLAGS_mbs_to_flush_at_a_time);
    flush_interval = mbs < 1 ? -1 : mbs * kMiB;
  }
  // The destination gets its own user token or none. The token in `options` is used for reading
  // the source and is not passed on to the writes.
  Options write_options = options;
  if (options.copy().has_destination_user_token()) {
    *write_options.mutable_user_token() = options.copy().destination_user_token();
  } else {
    write_options.clear_user_token();
  }

  // Holds the bytes read but not yet written. At the top of each turn its size equals read_total -
  // written_total.
  absl::Cord pending;
  int64_t read_total = 0;
  int64_t written_total = 0;
  int64_t since_flush = 0;
  bool end_seen = false;
  for (;;) {
    // A counted copy ends on bytes written, not bytes read, so a short write near the end still
    // gets its remainder written. With nbytes of 0 it returns here before any read or write.
    if (!to_end && written_total >= nbytes) return absl::OkStatus();
    if (to_end && end_seen && pending.empty()) return absl::OkStatus();
    if (!end_seen) {
      // Tops `pending` up to one chunk. If a write took 1 of 4 bytes, 3 are still pending and the
      // next read asks for 1, so memory stays bounded by the chunk size.
      int64_t want = chunk - static_cast<int64_t>(pending.size());
      if (!to_end) want = std::min(want, nbytes - read_total);
      if (want > 0) {
        const int64_t before = static_cast<int64_t>(pending.size());
        absl::Status read = from->Read(&pending, want, options);
        const int64_t gained = static_cast<int64_t>(pending.size()) - before;
        read_total += gained;
        // A read can gain bytes and still report out of range. Copying to the end keeps those
        // bytes for a last write. A counted copy returns the error before writing them: asked for
        // 20 bytes of a 10-byte file in chunks of 4, it writes 8 and drops the 2 from the third
        // read.
        if (read.ok() && gained > 0) {
          limit->AddEvent(BandwidthLimitEvent::COPY, BandwidthLimitEvent::READ, gained);
        } else if (to_end && (absl::IsOutOfRange(read) || read.ok())) {
          // A read that gains nothing without saying so is the end as well:
          // asking again would never finish.
          end_seen = true;
        } else {
          // In a counted copy an OK read without bytes becomes an out-of-range error, so the
          // caller never sees success for fewer bytes than requested.
          if (read.ok()) {
            read = absl::OutOfRangeError(
                absl::StrCat("Reading ", from->filename(), " gave no bytes at ", read_total));
          }
          limit->AddEvent(BandwidthLimitEvent::COPY, BandwidthLimitEvent::READ_ERROR, want);
          return read;
        }
      }
    }
    // Only reachable once the end has been seen, so the next turn returns.
    if (pending.empty()) continue;
    int64_t written = 0;
    absl::Status write = to->Write(pending, &written, write_options);
    // An OK write that took nothing would be repeated forever, so it is turned into an error.
    if (write.ok() && written <= 0) {
      write = absl::DataLossError(absl::StrCat("Writing ", pending.size(), " bytes to ",
                                               to->filename(), " wrote nothing"));
    }
    if (!write.ok()) {
      limit->AddEvent(BandwidthLimitEvent::COPY, BandwidthLimitEvent::WRITE_ERROR,
                      static_cast<int64_t>(pending.size()));
      return write;
    }
    // Only the part taken is dropped. The rest leads the next write, which keeps the bytes in
    // order.
    pending.RemovePrefix(static_cast<size_t>(written));
    limit->AddEvent(BandwidthLimitEvent::COPY, BandwidthLimitEvent::WRITE, written);
    written_total += written;
    since_flush += written;
    // The interval must be exceeded, not just reached. With chunks of 2 and an interval of 3,
    // flushes follow bytes 4 and 8 of a 10-byte copy, and the last 2 bytes are written without a
    // flush from here.
    if (flush_interval > 0 && since_flush > flush_interval) {
      if (absl::Status flush = to->Flush(FromMachine()); !flush.ok()) {
        limit->AddEvent(BandwidthLimitEvent::COPY, BandwidthLimitEvent::WRITE_ERROR,
                        nbytes - written_total);
        return flush;
      }
      since_flush = 0;
    }
    limit->Throttle(written);
  }
}

absl::Status CopyWithLimit(File* from, File* to, int64_t nbytes, BandwidthLimit* limit,
                           const Options& options) {
  // A local limit stands in for a null one, so the copy loop can report and throttle without null
  // checks.
  if (limit != nullptr) return InternalCopyBytes(from, to, nbytes, limit, options);
  bandwidthlimit::RateLimit local(0, bandwidthlimit::RateLimit::kSinceLast, false);
  return InternalCopyBytes(from, to, nbytes, &local, options);
}

bool WriteIOBufferToNamedFile(IOBuffer* buffer, absl::string_view name, absl::string_view mode) {
  File* file = nullptr;
  if (!Open(name, mode, &file, Defaults()).ok()) {
    LOG(INFO) << "Failed to open file " << name;
    return false;
  }
  // The file is closed even when writing failed, so it is not left open. Success needs both the
  // write and the close to succeed.
  const bool written = WriteIOBufferToFile(buffer, file);
  if (!file->Close(Defaults()).ok()) {
    LOG(INFO) << "Failed to close file " << name;
    return false;
  }
  return written;
}

}  // namespace

// `target` is taken by value, so the caller's object is untouched. When `source` has no token, one
// already in `target` stays.
Options AddUserTokenTo(const Options& source, Options target) {
  if (source.has_user_token()) *target.mutable_user_token() = source.user_token();
  return target;
}

absl::Status ExtendToSize(File* file, absl::string_view fill, int64_t size, const Options&) {
  if (file == nullptr) return absl::InvalidArgumentError("file is null");
  const int64_t current = file->Size();
  if (current < 0) {
    return absl::UnknownError(absl::StrCat("Getting the size of ", file->filename(), " failed (",
                                           file->GetCurrentErrorMessage(), ")"));
  }
  const int64_t need = size - current;
  if (need <= 0) return absl::OkStatus();
  // The fill has to start right after the existing bytes, wherever the caller left the file
  // position.
  if (absl::Status status = file->Seek(current, Defaults()); !status.ok()) return status;
  // The explicit length makes this a view of one zero byte. Without it the literal would be an
  // empty view, and the loop that builds the block would never grow it.
  const absl::string_view unit = fill.empty() ? absl::string_view("\0", 1) : fill;

  std::unique_ptr<OutputBuffer> out(OutputBuffer::OpenWithFile(file, OutputBufferOptions()));
  if (out == nullptr) {
    return absl::UnknownError(absl::StrCat("Wrapping ", file->filename(),
                                           " in an OutputBuffer failed (",
                                           file->GetCurrentErrorMessage(), ")"));
  }
  // The wrapper is destroyed on every return below, and the file still belongs to the caller, so
  // it must not go with it.
  out->RelinquishFileOwnership();

  std::string block;
  // The block is made of whole copies of the fill and is at least block_bytes long, so writing
  // blocks back to back never breaks the pattern. "ab" gives 1024 bytes, while "123" needs 342
  // copies and gives 1026.
  const int64_t block_bytes = std::min(need, kFillBlockBytes);
  while (static_cast<int64_t>(block.size()) < block_bytes) block.append(unit.data(), unit.size());
  int64_t left = need;
  while (left >= static_cast<int64_t>(block.size())) {
    if (absl::Status status = WriteAll(out.get(), block, file->filename()); !status.ok()) {
      return status;
    }
    left -= static_cast<int64_t>(block.size());
  }
  // The tail is a prefix of the block. Growing "a" to 8 bytes with "123" needs 7: the block is the
  // 9 bytes "123123123", no whole block fits, and "1231231" is written.
  if (left > 0) {
    absl::Status status =
        WriteAll(out.get(), absl::string_view(block).substr(0, left), file->filename());
    if (!status.ok()) return status;
  }
  // Bytes may still sit in the wrapper's buffer, so a write error can first show here. Success is
  // reported only after this flush.
  if (!out->Flush()) {
    return absl::UnknownError(absl::StrCat("Flushing ", file->filename(), " failed (",
                                           out->last_error().message(), ")"));
  }
  return absl::OkStatus();
}

absl::Status ExtendToSize(absl::string_view name, absl::string_view fill, int64_t size,
                          const Options& options) {
  File* file = nullptr;
  if (absl::Status status = Open(name, "a", &file, options); !status.ok()) return status;
  // Closes the file on both the success and the failure path of the call below.
  FileCloser closer(file, options);
  return ExtendToSize(file, fill, size, options);
}

absl::Status CopyBytes(File* from, File* to, int64_t nbytes, BandwidthLimit* limit,
                       const Options& options) {
  if (from == nullptr) return absl::InvalidArgumentError("from");
  if (to == nullptr) return absl::InvalidArgumentError("to");
  if (nbytes < 0) return absl::InvalidArgumentError("nbytes");
  return CopyWithLimit(from, to, nbytes, limit, options);
}

absl::Status CopyBytesToEnd(File* from, File* to, BandwidthLimit* limit, const Options& options) {
  if (from == nullptr) return absl::InvalidArgumentError("from");
  if (to == nullptr) return absl::InvalidArgumentError("to");
  return CopyWithLimit(from, to, -1, limit, options);
}

bool ReadFileToIOBuffer(File* file, IOBuffer* buffer) {
  const int64_t size = file->Size();
  // The test comes before Clear, so a refused file leaves the buffer's old contents in place. The
  // largest size accepted is 2^31 - 1.
  if (size >= kLargestIOBufferFile) {
    LOG(INFO) << "File " << file->filename() << " is too large to read it into IOBuffer";
    return false;
  }
  buffer->Clear();
  if (size <= 0) return true;
  // Each AppendN below asks for at most one block's worth of space, which is then filled through a
  // single pointer. Without a positive block size the file is read as one piece.
  const int64_t max_piece = buffer->max_block_size() > 0 ? buffer->max_block_size() : size;
  for (int64_t left = size; left > 0;) {
    const int64_t piece = std::min(left, max_piece);
    char* dst = buffer->AppendN(piece);
    for (int64_t filled = 0; filled < piece;) {
      int64_t got = 0;
      absl::Status status = ReadToBuffer(file, dst + filled, piece - filled, &got, PartialRead());
      // Out of range is accepted as long as bytes came with it. If the file holds less than its
      // reported size, a later read gains nothing and ends here instead of looping.
      if (got <= 0 || !(status.ok() || absl::IsOutOfRange(status))) {
        LOG(INFO) << "Error occurred during reading" << " portion of data from file "
                  << file->filename();
        // Reserved bytes that were never read are not handed out as data.
        buffer->Clear();
        return false;
      }
      filled += got;
    }
    left -= piece;
  }
  return true;
}

bool ReadFileToIOBuffer(absl::string_view name, IOBuffer* buffer) {
  File* file = nullptr;
  if (!Open(name, "r", &file, Defaults()).ok()) {
    LOG(INFO) << "Failed to open file " << name;
    return false;
  }
  FileCloser closer(file, Defaults());
  return ReadFileToIOBuffer(file, buffer);
}

bool ReadFileToIOBufferOrDie(absl::string_view name, IOBuffer* buffer) {
  // CHECK ends the process on failure, so the return value is always true. The name goes into the
  // message because the bool carries no reason.
  CHECK(ReadFileToIOBuffer(name, buffer)) << "file_name: " << name;
  return true;
}

bool WriteIOBufferToFile(IOBuffer* buffer, File* file) {
  const int64_t max_run = buffer->max_block_size() > 0 ? buffer->max_block_size() : INT64_MAX;
  while (buffer->readable() > 0) {
    DataPosition pos(buffer->read_position());
    absl::string_view run = pos.Peek();
    // Peek may show a longer run than one block, so each turn handles at most max_run bytes.
    run = run.substr(0, static_cast<size_t>(std::min<int64_t>(max_run, run.size())));
    if (run.empty()) {
      LOG(INFO) << "Read of " << buffer->readable() << "bytes from IOBuffer failed";
      return false;
    }
    // The cord takes its own copy of the run, so the buffer can let go of those bytes before they
    // are written. After a failed write the buffer therefore no longer holds this run.
    absl::Cord data(run);
    buffer->Consume(static_cast<int64_t>(run.size()));
    while (!data.empty()) {
      int64_t written = 0;
      absl::Status status = file->Write(data, &written, Defaults());
      // A failed status is a failure whatever count came with it.
      if (written <= 0 || !status.ok()) {
        LOG(INFO) << "Write of " << data.size() << " bytes in file " << file->filename()
                  << " failed" << " (" << file->GetCurrentErrorMessage() << ")";
        return false;
      }
      data.RemovePrefix(static_cast<size_t>(std::min<int64_t>(written, data.size())));
    }
  }
  return true;
}

bool WriteIOBufferToFile(IOBuffer* buffer, absl::string_view name) {
  return WriteIOBufferToNamedFile(buffer, name, "w");
}

bool WriteIOBufferToFileOrDie(IOBuffer* buffer, absl::string_view name) {
  CHECK(WriteIOBufferToFile(buffer, name)) << "file_name: " << name;
  return true;
}

bool AppendIOBufferToFile(IOBuffer* buffer, absl::string_view name) {
  return WriteIOBufferToNamedFile(buffer, name, "a");
}

bool AppendIOBufferToFileOrDie(IOBuffer* buffer, absl::string_view name) {
  CHECK(AppendIOBufferToFile(buffer, name)) << "file_name: " << name;
  return true;
}

// The first piece is read during construction, so `status` is already set before the first Peek.
// Both pointers are kept, so the file and the status must outlive the source.
FileByteSource::FileByteSource(File* file, int buffer_size, absl::Status* status,
                               const Options& options)
    : file_(file),
      status_(status),
      options_(AddUserTokenTo(options, PartialRead())),
      remaining_(std::max<int64_t>(file->Size(), 0)),
      buffer_size_(buffer_size) {
  GetNextBuffer();
}

// Replaces the current piece, so views from an earlier Peek must not be used afterwards. Out of
// range is the normal end and is stored as OK. Each read overwrites the status of the one before.
void FileByteSource::GetNextBuffer() {
  buffer_.Clear();
  absl::Status status = file_->Read(&buffer_, buffer_size_, options_);
  if (absl::IsOutOfRange(status)) status = absl::OkStatus();
  if (status_ != nullptr) *status_ = status;
  // The reader works on buffer_ through a pointer, so it has to be reset after every refill.
  reader_.ResetInternal(&buffer_);
  const int64_t got = static_cast<int64_t>(buffer_.size());
  // Counts the bytes expected beyond the current piece, going by the size taken at construction.
  // It drops to 0 when a read brings nothing or more than expected, so Available never promises
  // bytes after the end.
  remaining_ = (got == 0 || got > remaining_) ? 0 : remaining_ - got;
}

size_t FileByteSource::Available() const {
  return reader_.Available() + static_cast<size_t>(remaining_);
}

absl::string_view FileByteSource::Peek() {
  if (reader_.Available() == 0) GetNextBuffer();
  return reader_.Peek();
}

void FileByteSource::Skip(size_t n) {
  // A piece is replaced once it is used up. With "abcdefghij" in pieces of 4, Skip(5) uses up
  // "abcd", loads "efgh" and skips 1, leaving "fgh". Skipping past the end stops at the first
  // empty piece.
  while (n > 0 && n >= reader_.Available()) {
    n -= reader_.Available();
    GetNextBuffer();
    if (reader_.Available() == 0) return;
  }
  reader_.Skip(n);
}

FileByteSink::FileByteSink(File* file, absl::Status* status, const Options& options)
    : file_(file), status_(status), options_(AddUserTokenTo(options, Defaults())) {}

void FileByteSink::Keep(const absl::Status& status, absl::string_view what) {
  // Writes only over an OK status, so the first failure survives later ones. The caller's status
  // must be OK at the start, or nothing is recorded.
  if (status.ok() || status_ == nullptr || !status_->ok()) return;
  *status_ = util::Annotate(status, what);
}

void FileByteSink::Append(const char* data, size_t n) {
  int64_t written = 0;
  Keep(file_->Write(absl::Cord(absl::string_view(data, n)), &written, options_),
       "writing to file");
}

void FileByteSink::Flush() { Keep(file_->Flush(options_), "flushing file"); }

FileByteSource* NewFileByteSource(File* file) {
  return NewFileByteSource(file, kDefaultByteSourceBufferSize);
}

FileByteSource* NewFileByteSource(File* file, int buffer_size) {
  return NewFileByteSource(file, buffer_size, nullptr, Defaults());
}

FileByteSource* NewFileByteSource(File* file, int buffer_size, absl::Status* status,
                                  const Options& options) {
  return new FileByteSource(file, buffer_size, status, options);
}

FileByteSink* NewFileByteSink(File* file) { return NewFileByteSink(file, nullptr, Defaults()); }

FileByteSink* NewFileByteSink(File* file, absl::Status* status, const Options& options) {
  return new FileByteSink(file, status, options);
}

}  // namespace file
