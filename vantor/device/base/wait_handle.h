// Waiting on device work: a WaitableObject is something that becomes
// signalled (an event, a fence, a pipe-backed ManualResetEvent); a
// WaitHandle holds one, and the static waits take any number of handles
// with one deadline, blocking in the objects until they are bound and then
// in a single poll() over their descriptors.
//
//   ManualResetEvent wake("wake");
//   WaitHandle handle = wake.OnSet();
//   wake.Set();
//   WaitHandle* handles[] = {&handle};
//   WaitHandle::WaitAll(handles, absl::InfiniteFuture());   // OK at once
//   handle.TryWait();                                       // true until Reset()
//
// A deadline of absl::InfinitePast() looks once without waiting; the Try
// forms do that and answer false (or -1) instead of DeadlineExceeded.
#ifndef TOLVA_VANTOR_DEVICE_BASE_WAIT_HANDLE_H_
#define TOLVA_VANTOR_DEVICE_BASE_WAIT_HANDLE_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "absl/types/span.h"
#include "vantor/device/base/ref_ptr.h"

namespace vantor {
namespace device {

class WaitableObject {
 public:
  // What the descriptor handed to a waiter is.
  enum class FdType : uint16_t {
    kNone = 0,  // no real descriptor: kSignaledFd, kInvalidFd
    kPipe = 1,  // the read end of a pipe
  };
  // Not yet bound: the waiter blocks in AcquireFdForWait.
  static constexpr int kUnboundFd = -3;
  // Bound without a descriptor: resolved without polling.
  static constexpr int kSignaledFd = -2;
  // Resolved, or nothing to wait for.
  static constexpr int kInvalidFd = -1;

  WaitableObject() = default;
  WaitableObject(const WaitableObject&) = delete;
  WaitableObject& operator=(const WaitableObject&) = delete;
  virtual ~WaitableObject() = default;

  virtual std::string DebugString() const = 0;
  // The descriptor to wait on, blocking until the object is bound or the
  // deadline passes.
  virtual absl::StatusOr<std::pair<FdType, int>> AcquireFdForWait(absl::Time deadline) = 0;
  // Called when `fd` is ready (or is kSignaledFd): true when the object is
  // now resolved, false to go on waiting, or the object's failure.
  virtual absl::StatusOr<bool> TryResolveWakeOnFd(int fd) = 0;

  void AddReference() { ref_count_.fetch_add(1); }
  void ReleaseReference() {
    if (ref_count_.fetch_sub(1) == 1) delete this;
  }

 private:
  std::atomic<int64_t> ref_count_{1};
};

class WaitHandle {
 public:
  // An empty handle: waits skip it.
  WaitHandle() : WaitHandle(nullptr) {}
  explicit WaitHandle(ref_ptr<WaitableObject> object);
  // The moved-from handle is empty with id 0; move assignment keeps the
  // target's id and gives the source a new one.
  WaitHandle(WaitHandle&& other) noexcept;
  WaitHandle& operator=(WaitHandle&& other) noexcept;
  WaitHandle(const WaitHandle&) = delete;
  WaitHandle& operator=(const WaitHandle&) = delete;

  // A handle that is always signalled, and one whose waits always fail
  // (Internal "AlwaysFailingObject"). Their objects live for the process.
  static WaitHandle AlwaysSignaling();
  static WaitHandle AlwaysFailing();

  // OK once every handle is signalled; none is OK. A failed object's status
  // is returned by the wait that resolves it.
  static absl::Status WaitAll(absl::Span<WaitHandle* const> handles, absl::Time deadline);
  // The index of a signalled handle (0 when none resolved). Every event and
  // fence must be bound before the poll, so this blocks until all of them
  // are. No handles is InvalidArgument.
  static absl::StatusOr<int> WaitAny(absl::Span<WaitHandle* const> handles, absl::Time deadline);
  // Look once: true or false; an index or -1.
  static absl::StatusOr<bool> TryWaitAll(absl::Span<WaitHandle* const> handles);
  static absl::StatusOr<int> TryWaitAny(absl::Span<WaitHandle* const> handles);
  absl::StatusOr<bool> TryWait();

  // Releases the object; the handle becomes empty.
  void Dispose() { object_.reset(); }
  // The object's text, or "wh_" and the handle's id when empty.
  std::string DebugString() const;

  uint64_t id() const { return id_; }
  const ref_ptr<WaitableObject>& object() const { return object_; }

 private:
  uint64_t id_;
  ref_ptr<WaitableObject> object_;
};

// A flag any thread can set, backed by a pipe: set while the pipe holds a
// byte. Waiting does not clear it; Reset() does. Needs no lock.
class ManualResetEvent : public WaitableObject {
 public:
  // Makes the pipe at once; a failure to make it stops the process.
  explicit ManualResetEvent(const char* debug_name = nullptr);
  ManualResetEvent(ManualResetEvent&& other) noexcept;
  ManualResetEvent& operator=(ManualResetEvent&& other);
  ~ManualResetEvent() override { Dispose(); }

  absl::Status Set();
  absl::Status Reset();
  WaitHandle OnSet() { return WaitHandle(add_ref<WaitableObject>(this)); }

  // Makes a fresh pipe.
  void Initialize();
  // Sets the event, so that waiters wake, and closes the pipe.
  void Dispose();

  // The name, or "pipe_" + read fd + "_" + write fd without one.
  std::string DebugString() const override;
  absl::StatusOr<std::pair<FdType, int>> AcquireFdForWait(absl::Time deadline) override;
  absl::StatusOr<bool> TryResolveWakeOnFd(int fd) override { return true; }

 private:
  FdType fd_type_ = FdType::kNone;
  int read_fd_ = kInvalidFd;
  int write_fd_ = kInvalidFd;
  const char* debug_name_ = nullptr;
};

}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_BASE_WAIT_HANDLE_H_
