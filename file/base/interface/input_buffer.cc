/*
 * Reads a File through one buffer, with optional asynchronous read-ahead. The unread bytes lie in
 * [pos_, limit_) of buf_, and filepos_ is the file offset that matches limit_. Reads take from
 * that window first, then go through ReadExpensive or FillBuffer to Fetch, which copies from
 * finished AIO records in aios_ or falls back to PRead. aios_ is keyed by each record's limit_, so
 * a record must be out of the map while its limit_ changes. The locks here guard the AIO alerts
 * and the unseekable wrapper's position, not the buffer's own state.
 */
#include "file/base/interface/input_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "file/base/interface/helpers.h"
#include "file/base/options/options.h"
#include "iobuffer/iobuffer.h"
#include "util/status/file_op_error_space.h"

namespace {

absl::Status PReadFailed(File* file, int64_t rc) {
  absl::Status status =
      absl::UnknownError(absl::StrCat("PRead on ", file->filename(), " failed returning ", rc,
                                      ": '", file->GetCurrentErrorMessage(), "'"));
  LOG(WARNING) << status;
  return status;
}

}  // namespace

// One asynchronous read of [base_, limit_); base_ moves as its bytes are
// consumed.
class InputBuffer::AIO : public AsyncIOWatcher {
 public:
  AIO(int64_t start, int64_t limit, AIOType type)
      : start_(start), base_(start), limit_(limit), type_(type), data_(1024, 16, 0) {}

  // Finishes the alert now when the read is over, else when it completes.
  void AddAlert(AsyncIO* alert) {
    CHECK(alert != nullptr) << "alert != nullptr";
    {
      // finished_ is tested and the alert queued under one lock. HandleFinish swaps the list and
      // sets the flag under the same lock, so an alert is either in the swapped list or sees
      // finished_ true, and is finished once in both cases.
      absl::MutexLock lock(&mu_);
      if (!finished_) {
        alerts_.push_back(alert);
        return;
      }
    }
    alert->Finish(Error(), Bytes());
  }

  // start_ stays where the read began, since Bytes() counts from there; base_ moves up as bytes
  // are consumed and limit_ may shrink after a short read.
  const int64_t start_;
  int64_t base_;
  int64_t limit_;
  const AIOType type_;
  IOBuffer data_;

 protected:
  void HandleFinish() override {
    VLOG(2) << "HandleFinish: start=" << base_ << ", limit=" << limit_;
    std::vector<AsyncIO*> alerts;
    {
      absl::MutexLock lock(&mu_);
      alerts.swap(alerts_);
      finished_ = true;
    }
    for (AsyncIO* alert : alerts) alert->Finish(Error(), Bytes());
  }

 private:
  absl::Mutex mu_;
  bool finished_ ABSL_GUARDED_BY(mu_) = false;
  std::vector<AsyncIO*> alerts_ ABSL_GUARDED_BY(mu_);
};

// A file whose Tell failed: only sequential access works, tracked by a
// position of its own.
class InputBuffer::UnseekableFileHelper : public File {
 public:
  UnseekableFileHelper(File* file, InputBuffer* owner)
      : File(file->filename()), file_(file), owner_(owner) {}

  // Deletes the wrapper, so the pointer is dead after this call. owns_file_ is looked at now
  // rather than at construction, so ownership given up in between is respected.
  absl::Status Close(const file::Options& options) override {
    absl::Status status;
    if (owner_->owns_file_) status = file_->Close(options);
    delete this;
    return status;
  }
  absl::Status Read(absl::Cord* out, int64_t n, const file::Options& options) override {
    absl::MutexLock lock(&mu_);
    const size_t before = out->size();
    absl::Status status = file_->Read(out, n, options);
    if (position_ >= 0) position_ += static_cast<int64_t>(out->size() - before);
    return status;
  }
  absl::Status Write(const absl::Cord& data, int64_t* written,
                     const file::Options& options) override {
    absl::MutexLock lock(&mu_);
    int64_t local = 0;
    if (written == nullptr) written = &local;
    absl::Status status = file_->Write(data, written, options);
    if (position_ >= 0 && *written > 0) position_ += *written;
    return status;
  }
  absl::Status Flush(const file::Options& options) override { return file_->Flush(options); }
  absl::Status Seek(int64_t position, const file::Options&) override {
    absl::MutexLock lock(&mu_);
    if (position == position_) return absl::OkStatus();
    return absl::InternalError("Can't Seek on unseekable file.");
  }
  absl::Status Tell(int64_t* position, const file::Options&) override {
    absl::MutexLock lock(&mu_);
    *position = position_;
    return absl::OkStatus();
  }
  bool eof() override { return file_->eof(); }
  absl::Status PRead(int64_t position, absl::Cord* out, int64_t n,
                     const file::Options& options) override {
    {
      absl::MutexLock lock(&mu_);
      // The lock covers just this test and is released before Read, which takes mu_ itself;
      // absl::Mutex is not reentrant.
      if (position != position_) {
        return absl::FailedPreconditionError("Can't PRead on unseekable file.");
      }
    }
    return Read(out, n, options);
  }
  absl::Status PWrite(int64_t position, const absl::Cord& data, int64_t* written,
                      const file::Options& options) override {
    {
      absl::MutexLock lock(&mu_);
      if (position != position_) {
        if (written != nullptr) *written = -1;
        return absl::FailedPreconditionError("Can't PWrite on unseekable file.");
      }
    }
    return Write(data, written, options);
  }
  absl::Status Truncate(int64_t length, const file::Options& options) override {
    absl::Status status = file_->Truncate(length, options);
    if (status.ok()) {
      absl::MutexLock lock(&mu_);
      // The offset is no longer tracked from here: -1 matches no real offset, so later positional
      // reads and writes are refused.
      position_ = -1;
    }
    return status;
  }
  int64_t Size() override { return -1; }
  // The form Fetch uses. The status can be dropped because count tells the cases apart: above 0
  // for bytes, 0 at the end, -1 on another failure.
  int64_t PRead(int64_t position, void* buffer, int64_t n) override {
    absl::MutexLock lock(&mu_);
    if (position != position_) return -1;
    int64_t count = 0;
    file::ReadToBuffer(file_, static_cast<char*>(buffer), n, &count, file::PartialRead())
        .IgnoreError();
    if (count > 0) position_ += count;
    return count;
  }
  std::string GetCurrentErrorMessage() override { return file_->GetCurrentErrorMessage(); }
  file::ErrorCode GetCurrentErrorCode() override { return file_->GetCurrentErrorCode(); }
  bool Open() override { return file_->Open(); }

 private:
  File* const file_;
  InputBuffer* const owner_;
  absl::Mutex mu_;
  int64_t position_ ABSL_GUARDED_BY(mu_) = 0;
};

// ---- Construction

InputBuffer::InputBuffer(File* file) : InputBuffer(file, InputBufferOptions()) {}

// With no buffer size the whole budget goes to the buffer: cache capacity is then 0 and SetUpAsync
// turns read-ahead off.
InputBuffer::InputBuffer(File* file, int memory_budget)
    : InputBuffer(file, memory_budget, 0, 0, true) {}

InputBuffer::InputBuffer(File* file, int memory_budget, int buffer_size)
    : InputBuffer(file, memory_budget, buffer_size, 0, true) {}

InputBuffer::InputBuffer(File* file, int memory_budget, int buffer_size, int lookahead)
    : InputBuffer(file, memory_budget, buffer_size, lookahead, true) {}

InputBuffer::InputBuffer(File* file, int memory_budget, int buffer_size, int lookahead,
                         bool use_file_size) {
  InputBufferOptions options;
  options.memory_budget = memory_budget;
  options.buffer_size = buffer_size;
  options.lookahead = lookahead;
  options.use_file_size = use_file_size;
  InitInternal(file, options);
}

InputBuffer::InputBuffer(File* file, const InputBufferOptions& options) {
  InitInternal(file, options);
}

void InputBuffer::InitInternal(File* file, const InputBufferOptions& options) {
  CHECK(options.memory_budget > 0) << "memory_budget > 0";
  const int32_t buffer_size =
      options.buffer_size <= 0 ? options.memory_budget : options.buffer_size;
  CHECK(buffer_size <= options.memory_budget) << "buffer_size <= memory_budget";
  alloc_size_ = buffer_size;
  read_size_ = buffer_size;
  cache_capacity_ = options.memory_budget - buffer_size;
  CHECK(options.lookahead >= 0) << "lookahead >= 0";
  CHECK(options.lookahead <= cache_capacity_) << "lookahead <= cache_capacity";
  lookahead_ = options.lookahead;
  // The cache must hold one buffer as well as the lookahead, or the lookahead is cut. With a
  // budget of 100 and a buffer of 40 the capacity is 60; a lookahead of 50 would need 90, so it
  // becomes 20.
  if (lookahead_ != 0 && cache_capacity_ < buffer_size + lookahead_) {
    lookahead_ = std::max(cache_capacity_ - buffer_size, 0);
  }
  use_file_size_ = options.use_file_size;
  VLOG(2) << "InputBuffer: buffer size " << buffer_size << ", cache capacity " << cache_capacity_
          << ", lookahead " << lookahead_;

  file_ = file;
  if (file_ != nullptr) {
    // A failed Tell is the sign of an unseekable file. The wrapper starts counting at 0, so the
    // Tell below gives 0 whatever had been read before.
    if (!file_->Tell(&filepos_, file::Defaults()).ok()) {
      file_ = new UnseekableFileHelper(file, this);
      unseekable_ = true;
      CHECK(file_->Tell(&filepos_, file::Defaults()).ok())
          << "file_->Tell(&filepos_, file::Defaults()) is OK";
    }
    SetUpAsync(file_);
  }
  if (options.start_read_ahead) StartAIOs(filepos_, lookahead_, kReadAhead, nullptr);
  buffer_ = std::make_unique<char[]>(static_cast<size_t>(alloc_size_));
  buf_ = buffer_.get();
  EmptyBuffer();
}

void InputBuffer::SetUpAsync(File* file) {
  if (file == nullptr || cache_capacity_ <= 0) {
    // Nothing to read ahead from: no reads may be issued to a file that
    // cannot take them.
    aios_.reset();
    return;
  }
  if (!file->SupportsAsyncRead()) {
    LOG(WARNING) << "asynchronous I/O not supported by " << file->filename();
    aios_.reset();
    return;
  }
  if (aios_ == nullptr) aios_ = std::make_unique<std::map<int64_t, AIO*>>();
  if (use_file_size_) file_size_ = file->Size();
}

InputBuffer::~InputBuffer() {
  // Reads in flight still use file_, so they are waited for before it is closed.
  AbandonAllAIOs();
  if (file_ == nullptr) return;
  if (owns_file_) {
    absl::Status status = file_->Close(file::Defaults());
    if (!status.ok()) LOG(WARNING) << "Close failed " << status;
  } else if (unseekable_) {
    // Closes only the wrapper: the caller keeps the file.
    file_->Close(file::Defaults()).IgnoreError();
  }
}

// ---- Filling and fetching

void InputBuffer::FillBuffer(bool sync, AsyncIO* alert) {
  CHECK(file_ != nullptr) << "file_ != nullptr";
  // An empty window afterwards means the end of the file or, when sync is false, that nothing has
  // arrived yet. An error ends the process here and does not reach the caller.
  absl::StatusOr<int64_t> n = Fetch(filepos_, read_size_, buf_, sync, alert);
  if (!n.ok()) {
    LOG(FATAL) << "error while reading from " << file_->filename() << " at " << filepos_ << ".  "
               << " Error = " << n.status();
  }
  const int64_t count = std::max<int64_t>(*n, 0);
  VLOG(2) << "FillBuffer: start=" << filepos_ << ", len=" << count;
  filepos_ += count;
  pos_ = buf_;
  limit_ = buf_ + count;
}

// Copies from pos on, record by record, and may return fewer than len bytes. Say len is 100,
// lookahead_ is 0 and a finished record covers the first 60, with none after it: 60 bytes are
// copied, then a synchronous call reads the other 40 with PRead at dst + 60, while one that may
// not wait issues a read and returns 60.
absl::StatusOr<int64_t> InputBuffer::Fetch(int64_t pos, int64_t len, char* dst, bool sync,
                                           AsyncIO* alert) {
  if (!AsyncReadEnabled()) {
    CHECK(sync) << "sync";
    const int64_t n = file_->PRead(pos, dst, len);
    if (n < 0) return PReadFailed(file_, n);
    return n;
  }
  if (len < 1) return 0;
  const int64_t end = pos + len;
  int64_t copied = 0;
  int64_t e = pos;
  while (e < end) {
    AIO* aio = LookupAIO(e, sync);
    // LookupAIO returns the next record ending after e, which may begin later; then nothing holds
    // the byte at e.
    if (aio == nullptr || aio->base_ > e) {
      if (!sync) {
        StartAIOs(e, end - e, kDemand, copied == 0 ? alert : nullptr);
        return copied;
      }
      const absl::Time started = absl::Now();
      const int64_t n = file_->PRead(e, dst + copied, end - e);
      VLOG(1) << "Waited " << absl::ToInt64Milliseconds(absl::Now() - started) << " ms for PRead ["
              << e << "," << end << ")";
      if (n < 0) return PReadFailed(file_, n);
      return copied + n;
    }
    if (!aio->IsFinished()) {
      VLOG(1) << "Found AIO at " << aio->start_ << " ongoing";
      if (copied == 0 && alert != nullptr) aio->AddAlert(alert);
      return copied;
    }
    if (aio->Error() != 0) {
      const int code = aio->Error();
      AbandonAIO(aio);
      return absl::InternalError(absl::StrCat(
          "AsyncIO operation failed with error code ", code,
          " but we don't know for sure which error space that is in.  If it's really a "
          "file::ErrorCode, the error would be ",
          file::ErrorToString(static_cast<file::ErrorCode>(code)),
          ".  If it's a canonical error code the error would be ",
          absl::StatusCodeToString(static_cast<absl::StatusCode>(code))));
    }
    // After a forward seek the record may begin before e. With base_ 1000 and e 1200 the first 200
    // bytes are thrown away, and going back to them later needs a new read.
    const int64_t skip = e - aio->base_;
    CHECK(skip >= 0) << "skip >= 0";
    CHECK(skip <= aio->data_.readable()) << "skip <= aio->data_.Length()";
    if (skip > 0) {
      VLOG(1) << "Skip " << skip << "B in AIO at " << aio->start_;
      aio->data_.Consume(skip);
      aio->base_ += skip;
    }
    const int64_t n = std::min(end - e, aio->data_.readable());
    DataPosition from(aio->data_.read_position());
    from.ReadToBuffer(dst + copied, n);
    aio->data_.Consume(n);
    aio->base_ += n;
    copied += n;
    e += n;
    // Kept before the record can be abandoned: read-ahead continues where this record ended.
    const int64_t old_limit = aio->limit_;
    if (aio->base_ >= aio->limit_) {
      VLOG(1) << "Abandon emptied AIO at " << aio->start_;
      AbandonAIO(aio);
    }
    StartAIOs(old_limit, lookahead_, kReadAhead, nullptr);
    if (n == 0) break;
  }
  return copied;
}

absl::StatusOr<int64_t> InputBuffer::ReadExpensive(char* dst, size_t n, bool sync, AsyncIO* alert) {
  CHECK(sync || AsyncReadEnabled()) << "sync || AsyncReadEnabled()";
  const int64_t want = static_cast<int64_t>(n);
  int64_t copied = 0;
  while (copied < want) {
    if (pos_ < limit_) {
      const int64_t k = std::min<int64_t>(limit_ - pos_, want - copied);
      std::memcpy(dst + copied, pos_, static_cast<size_t>(k));
      pos_ += k;
      copied += k;
      alert = nullptr;
      continue;
    }
    const int64_t rest = want - copied;
    // Small remainders go through the buffer so later reads find more bytes there; larger ones
    // skip the extra copy. With read_size_ 4096, 2047 bytes refill the buffer and 2048 go straight
    // to dst.
    if (rest < read_size_ / 2) {
      FillBuffer(sync, alert);
      if (pos_ == limit_) break;
      continue;
    }
    absl::StatusOr<int64_t> got = Fetch(filepos_, rest, dst + copied, sync, alert);
    if (!got.ok()) {
      LOG(FATAL) << "error while reading from " << file_->filename() << " at " << filepos_
                 << ".  Error = " << got.status();
    }
    if (*got < 1) break;
    filepos_ += *got;
    // The bytes went around buf_, so the old window no longer ends at filepos_. Left in place, it
    // would make Seek map offsets to the wrong bytes.
    EmptyBuffer();
    copied += *got;
    alert = nullptr;
  }
  return copied;
}

// ---- Reading

int64_t InputBuffer::Read(void* dst, size_t n) {
  if (static_cast<size_t>(limit_ - pos_) >= n) {
    std::memcpy(dst, pos_, n);
    pos_ += n;
    return static_cast<int64_t>(n);
  }
  absl::StatusOr<int64_t> got = ReadExpensive(static_cast<char*>(dst), n, true, nullptr);
  return got.ok() ? *got : -1;
}

int64_t InputBuffer::ReadOrDie(void* dst, uint64_t n) {
  const int64_t retval = Read(dst, static_cast<size_t>(n));
  CHECK(retval == static_cast<int64_t>(n)) << "retval == static_cast<int64_t>(len) Read of " << n
                                           << " bytes failed (" << std::strerror(errno) << ")";
  return retval;
}

// Drops the newline. An empty line gives true with an empty string, and a last line without a
// newline still counts: a, newline, newline, b yields "a", "", "b", then false.
bool InputBuffer::ReadLine(std::string* line) {
  line->clear();
  while (true) {
    if (pos_ < limit_) {
      const void* nl = std::memchr(pos_, '\n', static_cast<size_t>(limit_ - pos_));
      if (nl != nullptr) {
        const size_t length = static_cast<size_t>(static_cast<const char*>(nl) - pos_);
        line->append(pos_, length);
        pos_ += length + 1;
        return true;
      }
      line->append(pos_, static_cast<size_t>(limit_ - pos_));
      pos_ = limit_;
    }
    FillBuffer(true, nullptr);
    if (pos_ == limit_) return !line->empty();
  }
}

// Keeps the newline and leaves room for the terminator, as fgets does. With size 4 the text abcdef
// and a newline comes back as abc, def and a lone newline. Sizes 0 and 1 give null.
char* InputBuffer::ReadLine(char* buf, size_t size) {
  if (size == 0) return nullptr;
  size_t stored = 0;
  while (stored + 1 < size) {
    if (pos_ == limit_) {
      FillBuffer(true, nullptr);
      if (pos_ == limit_) break;
    }
    size_t k = std::min(size - 1 - stored, static_cast<size_t>(limit_ - pos_));
    const void* nl = std::memchr(pos_, '\n', k);
    if (nl != nullptr) k = static_cast<size_t>(static_cast<const char*>(nl) - pos_) + 1;
    std::memcpy(buf + stored, pos_, k);
    pos_ += k;
    stored += k;
    if (nl != nullptr) break;
  }
  if (stored == 0) return nullptr;
  buf[stored] = '\0';
  return buf;
}

// max_length counts a terminator too, like the size of the char form: 4 allows 3 bytes, 1 allows
// none and 0 means no limit. The newline is kept, so unless max_length is 1 an empty result means
// the end.
std::string InputBuffer::ReadLineAsString(size_t max_length) {
  std::string line;
  if (max_length == 1) return line;
  while (max_length == 0 || line.size() + 1 < max_length) {
    if (pos_ == limit_) {
      FillBuffer(true, nullptr);
      if (pos_ == limit_) break;
    }
    size_t k = static_cast<size_t>(limit_ - pos_);
    if (max_length != 0) k = std::min(k, max_length - 1 - line.size());
    const void* nl = std::memchr(pos_, '\n', k);
    if (nl != nullptr) k = static_cast<size_t>(static_cast<const char*>(nl) - pos_) + 1;
    line.append(pos_, k);
    pos_ += k;
    if (nl != nullptr) break;
  }
  return line;
}

void InputBuffer::ReadToString(std::string* out, int64_t max_length) {
  CHECK(out != nullptr) << "OUTPUT != nullptr";
  if (max_length == -1) {
    const int64_t size = Size();
    if (size < 0) {
      char piece[4096];
      while (true) {
        const int64_t rc = Read(piece, sizeof(piece));
        if (rc < 0) {
          out->clear();
          return;
        }
        if (rc == 0) return;
        out->append(piece, static_cast<size_t>(rc));
      }
    }
    max_length = size - Tell();
  }
  CHECK(max_length >= 0) << "max_length >= 0";
  // Sized for the most that can come and trimmed afterwards: with max_length 100 and 30 bytes
  // left, out ends up 30 long.
  out->resize(static_cast<size_t>(max_length));
  const int64_t rc = Read(out->data(), static_cast<size_t>(max_length));
  if (rc < 0) {
    out->clear();
    return;
  }
  CHECK(rc <= max_length) << "rc < max_length";
  out->resize(static_cast<size_t>(rc));
}

// Seven bits per byte, lowest group first, with the top bit set when more follow: 0xAC 0x02 is 44
// + (2 << 7) = 300. The output is left alone on false.
bool InputBuffer::ReadVarint32(uint32_t* out) {
  uint64_t value = 0;
  for (int i = 0; i < 5; ++i) {
    unsigned char byte;
    if (pos_ < limit_) {
      byte = static_cast<unsigned char>(*pos_++);
    } else {
      absl::StatusOr<int64_t> got = ReadExpensive(reinterpret_cast<char*>(&byte), 1, true, nullptr);
      if (!got.ok() || *got != 1) return false;
    }
    value |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
    if ((byte & 0x80) == 0) break;
  }
  *out = static_cast<uint32_t>(value);
  return true;
}

// ---- Position and file

bool InputBuffer::Seek(int64_t pos) {
  if (pos < 0) LOG(FATAL) << "Error while negative seeking to " << pos << " of " << filename();
  // buf_ still holds bytes already read, so going back inside it needs no file access. With
  // filepos_ 5000 and 4096 bytes buffered the window starts at 904, and seeking to 1000 sets pos_
  // to buf_ + 96. Seeking to filepos_ itself falls outside it.
  const int64_t window_start = filepos_ - (limit_ - buf_);
  if (pos >= window_start && pos < filepos_) {
    pos_ = buf_ + (pos - window_start);
    CHECK(pos_ >= buf_) << "pos_ >= buf_";
    CHECK(pos_ < limit_) << "pos_ < limit_";
    return true;
  }
  EmptyBuffer();
  filepos_ = pos;
  StartAIOs(pos, lookahead_, kReadAhead, nullptr);
  return true;
}

bool InputBuffer::eof() const { return pos_ == limit_ && filepos_ == file_->Size(); }

void InputBuffer::SetFile(File* file, int64_t pos) {
  if (file != file_) {
    file_size_ = 0;
    // Must come before SetUpAsync, which may drop the map: the map holds plain pointers, so
    // dropping it would not wait for or release the records.
    AbandonAllAIOs();
    SetUpAsync(file);
  }
  if (file != nullptr && file == file_) {
    Seek(pos);
    return;
  }
  EmptyBuffer();
  file_ = file;
  filepos_ = pos;
}

absl::Status InputBuffer::CloseFileWithStatus() {
  CHECK(owns_file_) << "owns_file_ Do not call CloseFile() after "
                    << "InputBuffer::RelinquishFileOwnership()";
  if (file_ == nullptr) return absl::OkStatus();
  AbandonAllAIOs();
  absl::Status status = file_->Close(file::Defaults());
  // Lets a second call return OK and keeps the destructor from closing again.
  file_ = nullptr;
  return status;
}

// ---- Read-ahead

void InputBuffer::Prefetch(int64_t pos, int64_t len, AsyncIO* alert) {
  if (AsyncReadEnabled()) StartAIOs(pos, len, kPrefetch, alert);
}

void InputBuffer::Unfetch(int64_t pos, int64_t len) {
  CHECK(pos >= 0) << "pos >= 0";
  if (aios_ == nullptr) return;
  auto it = aios_->upper_bound(pos);
  while (it != aios_->end() && it->first <= pos + len) {
    AIO* aio = it->second;
    // Stepped on first because AbandonAIO erases the element the iterator stood on.
    ++it;
    // Records lying wholly inside the range go and the others stay: for pos 100 and len 100, [120,
    // 200) is dropped, while [80, 150) and [150, 250) are kept.
    if (aio->base_ >= pos && aio->limit_ <= pos + len) {
      VLOG(1) << "Abandon AIO at " << aio->start_ << ": unfetched";
      AbandonAIO(aio);
    }
  }
}

void InputBuffer::IssueAIO(int64_t start, int64_t limit, AIOType type, AsyncIO* alert) {
  AIO* aio = new AIO(start, limit, type);
  InsertAIO(aio);
  if (alert != nullptr) aio->AddAlert(alert);
  VLOG(1) << "Start AIO at " << start << " for purpose " << type;
  // The read fills data_ inside the record, so once it has started the record is let go through
  // Abandon and not deleted directly.
  if (!file_->PReadAsync(aio->base_, aio->limit_ - aio->base_, &aio->data_, nullptr, aio)) {
    // Never started, so never completed: nobody else holds it.
    aios_->erase(aio->limit_);
    delete aio;
  }
}

// Walks from pos to the end and issues reads for the gaps between existing records, so ranges
// already held or under way are not read again. The last piece may run past the end, up to its
// rounded limit.
void InputBuffer::StartAIOs(int64_t pos, int64_t len, AIOType type, AsyncIO* alert) {
  CHECK(pos >= 0) << "pos >= 0";
  CHECK(len >= 0) << "len >= 0";
  if (!AsyncReadEnabled() || len == 0) return;
  VLOG(2) << "StartAIOs: pos=" << pos << ", len=" << len << ", type=" << type;
  int64_t end = pos + std::min<int64_t>(len, std::max<int64_t>(cache_capacity_, read_size_));
  if (type == kReadAhead) {
    // Read-ahead stops at the known size, or else at the larger of one buffer further on and the
    // file's hint; prefetch and demand reads are bound by the capped length alone.
    end =
        std::min(end, use_file_size_ ? file_size_ : std::max(pos + read_size_, file_->SizeHint()));
  }
  int64_t g = pos;
  bool first = true;
  while (g < end) {
    // Pieces end on multiples of read_size_, and aiming half a buffer ahead avoids tiny ones. With
    // read_size_ 4096 and a distant end, g 1000 gives 4096, but g 3000 gives 8192 instead of a
    // piece of 1096 bytes.
    const int64_t target = std::min(g + read_size_ / 2, end);
    int64_t h = (target + read_size_ - 1) / read_size_ * read_size_;
    // With read_size_ 1 the half step is 0 and h equals g; this keeps the loop moving.
    if (h <= g) h = g + read_size_;
    AsyncIO* step_alert = first ? alert : nullptr;
    first = false;
    AIO* existing = LookupAIO(g, false);
    if (existing != nullptr) CHECK(g < existing->limit_) << "pos < existing_aio->limit_";
    if (existing == nullptr) {
      IssueAIO(g, h, type, step_alert);
      g = h;
    } else if (existing->base_ > g) {
      const int64_t limit = std::min(existing->base_, h);
      // When the gap is filled up to the existing record, go on after it: g 0, h 4096 and a record
      // [4096, 8192) give limit 4096 and next 8192.
      const int64_t next = limit == existing->base_ ? existing->limit_ : limit;
      IssueAIO(g, limit, type, step_alert);
      g = next;
    } else {
      if (step_alert != nullptr) existing->AddAlert(step_alert);
      g = existing->limit_;
    }
  }
  // The loop did not run, so the alert is completed here with no error and 0 bytes.
  if (alert != nullptr && pos >= end) alert->Finish(0, 0);
  ReclaimAIOs();
}

// Finds the first record whose limit_ lies above pos; it may begin after pos, so callers compare
// base_. Without wait an unfinished record is returned as it is.
InputBuffer::AIO* InputBuffer::LookupAIO(int64_t pos, bool wait) {
  if (aios_ == nullptr) return nullptr;
  while (true) {
    auto it = aios_->upper_bound(pos);
    if (it == aios_->end()) return nullptr;
    AIO* aio = it->second;
    CHECK(pos < aio->limit_) << "pos < aio->limit_";
    if (!aio->IsFinished()) {
      if (!wait) return aio;
      const absl::Time started = absl::Now();
      aio->Wait();
      VLOG(1) << "Waited " << absl::ToInt64Milliseconds(absl::Now() - started) << " ms for AIO at "
              << aio->start_ << " to complete";
    }
    const int64_t nbytes = aio->Bytes();
    if (aio->Error() == 0 && aio->start_ + nbytes < aio->limit_) {
      // A short read: the record ends where its bytes end.
      aios_->erase(it);
      aio->limit_ = aio->start_ + std::max<int64_t>(nbytes, 0);
      if (aio->limit_ <= aio->base_) {
        aio->Abandon();
      } else {
        InsertAIO(aio);
      }
      // Search again, as the shortened record may now end before pos: [0, 4096) with 1000 bytes
      // becomes [0, 1000) and no longer answers for 2000.
      continue;
    }
    return aio;
  }
}

void InputBuffer::InsertAIO(AIO* aio) {
  VLOG(2) << "InsertAIO: start=" << aio->base_ << ", limit=" << aio->limit_;
  const bool inserted = aios_->emplace(aio->limit_, aio).second;
  CHECK(inserted) << "r.second";
}

void InputBuffer::AbandonAIO(AIO* aio) {
  VLOG(3) << "Abandon AIO at " << aio->start_;
  auto it = aios_->find(aio->limit_);
  CHECK(it != aios_->end()) << "iter != aios_->end()";
  CHECK(it->second == aio) << "iter->second == aio";
  aios_->erase(it);
  aio->Abandon();
}

void InputBuffer::AbandonAllAIOs() {
  if (aios_ == nullptr) return;
  for (auto& [limit, aio] : *aios_) {
    // Waiting first means that none of these reads is still running on the file when the caller
    // closes or replaces it.
    aio->Wait();
    aio->Abandon();
  }
  aios_->clear();
}

void InputBuffer::ReclaimAIOs() {
  if (aios_ == nullptr) return;
  int64_t held = 0;
  for (const auto& [limit, aio] : *aios_) held += aio->limit_ - aio->base_;
  if (held <= cache_capacity_) return;
  std::vector<AIO*> finished;
  for (const auto& [limit, aio] : *aios_) {
    // Reads under way are not candidates, so held may stay above the capacity.
    if (aio->IsFinished()) finished.push_back(aio);
  }
  const uint64_t position = static_cast<uint64_t>(Tell());
  // Unsigned subtraction sorts the records behind the position first, nearest first, and wraps for
  // those ahead, so the farthest ahead goes before the nearer. At position 100 the limits 90, 40,
  // 300 and 200 are dropped in that order; the data needed soonest stays longest.
  std::stable_sort(finished.begin(), finished.end(), [position](AIO* a, AIO* b) {
    return position - static_cast<uint64_t>(a->limit_) <
           position - static_cast<uint64_t>(b->limit_);
  });
  for (AIO* aio : finished) {
    if (held <= cache_capacity_) break;
    VLOG(1) << "Reclaim AIO at " << aio->start_;
    held -= aio->limit_ - aio->base_;
    AbandonAIO(aio);
  }
}
