/*
 * Waits on many objects with one absolute deadline. A wait first asks each handle's object for a
 * descriptor, then polls these together and lets each ready object decide whether it is resolved.
 * The pollfd array carries the state between rounds: a resolved entry gets a negative descriptor,
 * which poll() skips. WaitAll repeats rounds until nothing remains, WaitAny makes one round, and
 * the Try forms run the same code with a deadline in the past. ManualResetEvent supplies a pipe as
 * its descriptor, readable while the event is set.
 */
#include "vantor/device/base/wait_handle.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "absl/container/inlined_vector.h"
#include "absl/log/check.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "util/status/status.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace vantor {
namespace device {
namespace {

// Up to this many handles are waited on without a heap allocation.
using PollEntries = absl::InlinedVector<pollfd, 32>;

// poll() reports POLLERR, POLLHUP and POLLNVAL whether or not they are requested; POLLIN and
// POLLPRI are the two that must be asked for.
constexpr short kPollEvents = POLLIN | POLLPRI | POLLERR | POLLHUP | POLLNVAL;

// Relaxed increments suffice because the counter only hands out numbers and orders no other
// memory.
std::atomic<uint64_t> next_handle_id{0};

// Hands out kSignaledFd, so it is resolved in MultiPoll without a descriptor of its own.
class AlwaysSignalingObject : public WaitableObject {
 public:
  std::string DebugString() const override { return "signal"; }
  absl::StatusOr<std::pair<FdType, int>> AcquireFdForWait(absl::Time) override {
    return std::make_pair(FdType::kNone, kSignaledFd);
  }
  absl::StatusOr<bool> TryResolveWakeOnFd(int) override { return true; }
};

// Fails while descriptors are being acquired, so a wait that includes it returns before any poll.
class AlwaysFailingObject : public WaitableObject {
 public:
  std::string DebugString() const override { return "fail"; }
  absl::StatusOr<std::pair<FdType, int>> AcquireFdForWait(absl::Time) override {
    return absl::InternalError("AlwaysFailingObject");
  }
  absl::StatusOr<bool> TryResolveWakeOnFd(int) override {
    return absl::InternalError("AlwaysFailingObject");
  }
};

// One entry per handle, in order; an empty handle's entry is kInvalidFd.
absl::StatusOr<PollEntries> AcquireWaitHandles(absl::Span<WaitHandle* const> handles,
                                               absl::Time deadline) {
  PollEntries entries(handles.size());
  for (size_t i = 0; i < handles.size(); ++i) {
    entries[i] = pollfd{WaitableObject::kInvalidFd, kPollEvents, 0};
    WaitableObject* object = handles[i]->object().get();
    // An empty handle keeps kInvalidFd, which counts as already done. WaitAll over only empty
    // handles is therefore OK.
    if (object == nullptr) continue;
    ASSIGN_OR_RETURN(auto fd, object->AcquireFdForWait(deadline));
    entries[i].fd = fd.second;
    // Each acquire may block and use up the shared deadline, so it is checked after each one.
    // InfinitePast is exempt: the current time is later than it, and without the exemption a Try
    // call would give up here and never poll.
    if (deadline != absl::InfinitePast() && absl::Now() > deadline) {
      return util::DeadlineExceededErrorBuilder() << "Deadline exceeded acquiring for fds";
    }
  }
  return entries;
}

// The first matching bit decides, so POLLERR together with POLLHUP gives Internal. POLLPRI alone
// matches none of them and gives Unknown.
absl::Status PollErrorStatus(short revents) {
  if (revents & POLLERR) return absl::InternalError("");
  if (revents & POLLHUP) return absl::CancelledError("");
  if (revents & POLLNVAL) return absl::InvalidArgumentError("");
  return absl::UnknownError("");
}

// One poll over the entries that hold descriptors, then resolves what is
// ready. Resolved entries become kInvalidFd; `remaining` counts the entries
// still to wait for, `wake_index` is the last one resolved (or -1).
absl::Status MultiPoll(absl::Span<WaitHandle* const> handles, PollEntries& entries,
                       absl::Time deadline, int* wake_index, int* remaining) {
  *wake_index = -1;
  *remaining = 0;
  // poll() ignores negative descriptors; with none left there is nothing to
  // poll, only entries bound without a descriptor to resolve.
  bool any_fd = false;
  for (const pollfd& entry : entries) any_fd |= entry.fd >= 0;
  if (any_fd) {
    int timeout_ms;
    if (deadline == absl::InfinitePast()) {
      timeout_ms = 0;
    } else if (deadline == absl::InfiniteFuture()) {
      timeout_ms = -1;
    } else {
      absl::Duration left = deadline - absl::Now();
      if (left < absl::ZeroDuration()) return util::DeadlineExceededErrorBuilder();
      // Drops any fraction, so 2.7 ms left becomes a timeout of 2, and clamps to int, the type
      // poll() takes.
      timeout_ms = static_cast<int>(
          std::min<int64_t>(absl::ToInt64Milliseconds(left), std::numeric_limits<int>::max()));
    }
    int ready;
    do {
      ready = poll(entries.data(), entries.size(), timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return absl::Status(util::ErrnoToCanonicalCode(errno), "");
    if (ready == 0) return util::DeadlineExceededErrorBuilder();
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    pollfd& entry = entries[i];
    // POLLIN is tested before the error bits, so a pipe that was written and then closed by its
    // writer (POLLIN with POLLHUP) still counts as signalled.
    if (entry.fd == WaitableObject::kSignaledFd || (entry.revents & POLLIN)) {
      // A failure from the object ends the whole wait at once, even if other handles are still
      // pending.
      ASSIGN_OR_RETURN(bool resolved, handles[i]->object()->TryResolveWakeOnFd(entry.fd));
      if (resolved) {
        entry.fd = WaitableObject::kInvalidFd;
        *wake_index = static_cast<int>(i);
      } else {
        ++*remaining;
      }
    } else if (entry.revents != 0) {
      return util::StatusBuilder(PollErrorStatus(entry.revents));
    } else if (entry.fd != WaitableObject::kInvalidFd) {
      // Still waiting: no event was reported, and the entry is neither empty nor resolved.
      ++*remaining;
    }
  }
  return absl::OkStatus();
}

}  // namespace

WaitHandle::WaitHandle(ref_ptr<WaitableObject> object)
    : id_(next_handle_id.fetch_add(1, std::memory_order_relaxed)), object_(std::move(object)) {}

WaitHandle::WaitHandle(WaitHandle&& other) noexcept
    : id_(std::exchange(other.id_, 0)), object_(std::move(other.object_)) {}

WaitHandle& WaitHandle::operator=(WaitHandle&& other) noexcept {
  if (this == &other) return *this;
  // Only the object changes hands; id_ is left alone, so this handle keeps its identity in logs.
  object_.reset();
  object_ = std::move(other.object_);
  other.id_ = next_handle_id.fetch_add(1, std::memory_order_relaxed);
  return *this;
}

WaitHandle WaitHandle::AlwaysSignaling() {
  // The static pointer keeps the initial reference and each handle adds its own, so the count
  // never falls to zero through handles.
  static WaitableObject* const object = new AlwaysSignalingObject;
  return WaitHandle(add_ref(object));
}

WaitHandle WaitHandle::AlwaysFailing() {
  static WaitableObject* const object = new AlwaysFailingObject;
  return WaitHandle(add_ref(object));
}

absl::Status WaitHandle::WaitAll(absl::Span<WaitHandle* const> handles, absl::Time deadline) {
  if (handles.empty()) return absl::OkStatus();
  ASSIGN_OR_RETURN(PollEntries entries, AcquireWaitHandles(handles, deadline));
  while (true) {
    int wake_index, remaining;
    // Entries persist across rounds. With A ready and B not, the first round resolves A and leaves
    // remaining at 1, and the next one polls B alone.
    RETURN_IF_ERROR(MultiPoll(handles, entries, deadline, &wake_index, &remaining));
    if (remaining == 0) return absl::OkStatus();
    // MultiPoll ignores the deadline when no real descriptor is left, so this check bounds the
    // loop for objects that keep answering false.
    if (absl::Now() >= deadline) return util::DeadlineExceededErrorBuilder();
  }
}

absl::StatusOr<int> WaitHandle::WaitAny(absl::Span<WaitHandle* const> handles,
                                        absl::Time deadline) {
  if (handles.empty()) {
    return util::InvalidArgumentErrorBuilder()
           << "At least one wait handle is required for WaitAny";
  }
  ASSIGN_OR_RETURN(PollEntries entries, AcquireWaitHandles(handles, deadline));
  int wake_index, remaining;
  RETURN_IF_ERROR(MultiPoll(handles, entries, deadline, &wake_index, &remaining));
  // The last resolved entry wins: with handles 0 and 2 both ready, the result is 2.
  return wake_index < 0 ? 0 : wake_index;
}

absl::StatusOr<bool> WaitHandle::TryWaitAll(absl::Span<WaitHandle* const> handles) {
  absl::Status status = WaitAll(handles, absl::InfinitePast());
  if (status.ok()) return true;
  if (absl::IsDeadlineExceeded(status)) return false;
  return status;
}

absl::StatusOr<int> WaitHandle::TryWaitAny(absl::Span<WaitHandle* const> handles) {
  absl::StatusOr<int> index = WaitAny(handles, absl::InfinitePast());
  // -1 cannot be mistaken for an index; other errors pass through unchanged.
  if (absl::IsDeadlineExceeded(index.status())) return -1;
  return index;
}

absl::StatusOr<bool> WaitHandle::TryWait() {
  WaitHandle* self[] = {this};
  return TryWaitAll(self);
}

std::string WaitHandle::DebugString() const {
  if (object_ == nullptr) return absl::StrCat("wh_", id_);
  return object_->DebugString();
}

// Keeps the pointer and not a copy of the text, so the name must outlive the event.
ManualResetEvent::ManualResetEvent(const char* debug_name) : debug_name_(debug_name) {
  Initialize();
}

ManualResetEvent::ManualResetEvent(ManualResetEvent&& other) noexcept
    : fd_type_(std::exchange(other.fd_type_, FdType::kNone)),
      read_fd_(std::exchange(other.read_fd_, kInvalidFd)),
      write_fd_(std::exchange(other.write_fd_, kInvalidFd)),
      debug_name_(std::exchange(other.debug_name_, nullptr)) {}

ManualResetEvent& ManualResetEvent::operator=(ManualResetEvent&& other) {
  if (this == &other) return *this;
  // Disposing first wakes anyone waiting on the old pipe before its descriptors are replaced.
  Dispose();
  fd_type_ = other.fd_type_;
  read_fd_ = std::exchange(other.read_fd_, kInvalidFd);
  write_fd_ = std::exchange(other.write_fd_, kInvalidFd);
  debug_name_ = other.debug_name_;
  // The source gets a new, unset pipe and stays usable, whereas move construction leaves it
  // without one.
  other.Initialize();
  return *this;
}

// Overwrites both descriptors without closing them, so any earlier pipe must already have been
// closed or handed over.
void ManualResetEvent::Initialize() {
  fd_type_ = FdType::kPipe;
  int fds[2];
  int result;
  do {
    // Setting close-on-exec in the same call leaves no gap in which another thread's fork and exec
    // could inherit the pipe.
    result = pipe2(fds, O_CLOEXEC);
  } while (result < 0 && errno == EINTR);
  PCHECK(result == 0) << "pipe";
  // The write end too: a full pipe is a set event, not a reason to block.
  for (int fd : fds) {
    do {
      result = fcntl(fd, F_SETFL, O_NONBLOCK);
    } while (result < 0 && errno == EINTR);
    PCHECK(result == 0) << "fcntl O_NONBLOCK";
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
}

namespace {

// One close() only: Linux releases the descriptor even when close() is
// interrupted, and a second call could close one another thread just
// opened.
void CloseFd(int fd) {
  int result = close(fd);
  PCHECK(result == 0 || errno == EINTR) << "close";
}

}  // namespace

// Each descriptor is marked invalid once closed, so a second call, such as the destructor's after
// an explicit Dispose(), does nothing.
void ManualResetEvent::Dispose() {
  if (read_fd_ != kInvalidFd) {
    // Must come before the read end closes: writing to a pipe without a reader raises SIGPIPE or
    // fails with EPIPE.
    CHECK(Set().ok()) << "Set() is OK";
    CloseFd(read_fd_);
    read_fd_ = kInvalidFd;
  }
  if (write_fd_ != kInvalidFd) {
    CloseFd(write_fd_);
    write_fd_ = kInvalidFd;
  }
}

absl::Status ManualResetEvent::Set() {
  // The value is irrelevant, since Reset() discards what it reads; only the presence of a byte
  // counts.
  const char byte = 10;
  ssize_t written;
  do {
    written = write(write_fd_, &byte, 1);
  } while (written < 0 && errno == EINTR);
  // A full pipe already holds bytes, so the event is set and the failed write still counts as
  // success.
  if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
    return absl::Status(util::ErrnoToCanonicalCode(errno), "");
  }
  return absl::OkStatus();
}

absl::Status ManualResetEvent::Reset() {
  while (true) {
    char byte;
    // Repeated Set() calls leave several bytes, so this reads until the pipe is empty. After three
    // sets, three reads succeed and the fourth reports EAGAIN, which is the normal way out.
    ssize_t got = read(read_fd_, &byte, 1);
    if (got > 0) continue;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return absl::OkStatus();
    // End of file cannot happen while this event holds the write end.
    return absl::Status(util::ErrnoToCanonicalCode(got < 0 ? errno : EIO), "ClearFd failed");
  }
}

std::string ManualResetEvent::DebugString() const {
  if (debug_name_ != nullptr) return debug_name_;
  return absl::StrCat("pipe_", read_fd_, "_", write_fd_);
}

absl::StatusOr<std::pair<WaitableObject::FdType, int>> ManualResetEvent::AcquireFdForWait(
    absl::Time) {
  // The pipe exists from construction on, so there is nothing to block for and the deadline goes
  // unused. After Dispose() this yields kInvalidFd, which waits treat as nothing to wait for.
  return std::make_pair(fd_type_, read_fd_);
}

}  // namespace device
}  // namespace vantor
