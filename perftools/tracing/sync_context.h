// SyncContext: the synchronous-tracing state a trace context carries. It is
// empty (costing one null pointer) until a listener is added; then it holds
// the strand's synchronous id, the id under which the strand is active on a
// thread, and the listener.
//
//   // On the thread's current context:
//   sync.AddListenerToCurrent(SyncContext::Access(), listener);  // OnTraceBeginSync(1)
//
// The execution context calls the swap hooks when it makes another context
// current: BeforeSwapCurrent/BeforeRestoreCurrent on the outgoing one,
// AfterSwapCurrent/AfterRestoreCurrent on the incoming one. Copies of a
// strand share one id counter: copies get odd ids, spawned strands even
// ones. An impl and its listener belong to the thread on which their
// context is current.
#ifndef TOLVA_PERFTOOLS_TRACING_SYNC_CONTEXT_H_
#define TOLVA_PERFTOOLS_TRACING_SYNC_CONTEXT_H_

#include <atomic>
#include <cstdint>
#include <utility>

#include "perftools/tracing/string.h"
#include "perftools/tracing/trace_event_listener.h"

namespace perftools {
namespace tracing {
namespace core {

class SyncContext {
 public:
  // Marks the forms that act on the calling thread's current context.
  struct Access {
    explicit Access() = default;
  };

  class Impl {
   public:
    // A new strand with synchronous id 1, not active, and a new id counter.
    static Impl* New(TraceEventListener* listener);
    static Impl* CreateForTesting(TraceEventListener* listener, uint32_t sync_id,
                                  uint32_t active_id);
    // Releases the listener and drops the shared counter.
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // `current` tells whether this impl belongs to the thread's current
    // context; a mismatch is logged and `l` released (or, for removal, kept).
    void AddListener(TraceEventListener* l, bool current);
    // Returns this impl, or null when the last listener went (this impl is
    // then deleted).
    Impl* RemoveListener(TraceEventListener* l, bool current);
    bool ContainsListener(TraceEventListener* l) const;

    void BeforeSwapCurrent(Impl* incoming);
    void AfterSwapCurrent();
    void BeforeRestoreCurrent(Impl* incoming);
    void AfterRestoreCurrent();

    // A new impl for a copy of this strand (null when the listener declines).
    Impl* Copy() const;
    // The same for a strand spawned under `name`; the thread's listener is
    // told of the spawn.
    Impl* CreateThread(StringImpl<true> name) const;

    uint32_t sync_id() const { return sync_id_; }
    uint32_t active_id() const { return active_id_; }
    TraceEventListener* listener() const { return listener_; }

   private:
    struct Shared {
      std::atomic<int32_t> refs{1};
      std::atomic<uint32_t> counter{1};
    };

    Impl(uint32_t sync_id, uint32_t active_id, TraceEventListener* listener, Shared* shared)
        : sync_id_(sync_id), active_id_(active_id), listener_(listener), shared_(shared) {}
    bool IsCurrentOnThisThread() const;
    // Suspends (or, when `ending`, ends) this strand on the thread unless
    // `incoming` continues it.
    void BeforeLeaving(Impl* incoming, bool ending);
    void AfterEntering();
    Impl* CopyWithId(uint32_t id) const;

    uint32_t sync_id_;
    uint32_t active_id_;
    TraceEventListener* listener_;  // owned: given up with ReleaseEventListener()
    Shared* shared_;
  };

  SyncContext() = default;
  explicit SyncContext(Impl* impl) : impl_(impl) {}
  SyncContext(SyncContext&& other) noexcept : impl_(std::exchange(other.impl_, nullptr)) {}
  SyncContext& operator=(SyncContext&& other) noexcept {
    if (this != &other) {
      Reset();
      impl_ = std::exchange(other.impl_, nullptr);
    }
    return *this;
  }
  SyncContext(const SyncContext&) = delete;
  SyncContext& operator=(const SyncContext&) = delete;
  ~SyncContext() { Reset(); }

  Impl* impl() const { return impl_; }
  explicit operator bool() const { return impl_ != nullptr; }
  void Reset();
  friend void swap(SyncContext& a, SyncContext& b) noexcept { std::swap(a.impl_, b.impl_); }

  // On a context that is not current. A null listener is ignored.
  void AddListener(TraceEventListener* l);
  void RemoveListener(TraceEventListener* l);
  // On the thread's current context: a first listener begins the strand at
  // once.
  void AddListenerToCurrent(Access, TraceEventListener* l);
  void RemoveListenerFromCurrent(Access, TraceEventListener* l);

  SyncContext Copy() const;
  SyncContext CreateThread(StringImpl<true> name) const;

  // The swap hooks; nothing happens on an empty context.
  void BeforeSwapCurrent(const SyncContext& incoming) {
    if (impl_ != nullptr) impl_->BeforeSwapCurrent(incoming.impl_);
  }
  void AfterSwapCurrent() {
    if (impl_ != nullptr) impl_->AfterSwapCurrent();
  }
  void BeforeRestoreCurrent(const SyncContext& incoming) {
    if (impl_ != nullptr) impl_->BeforeRestoreCurrent(incoming.impl_);
  }
  void AfterRestoreCurrent() {
    if (impl_ != nullptr) impl_->AfterRestoreCurrent();
  }

 private:
  Impl* impl_ = nullptr;
};

}  // namespace core
}  // namespace tracing
}  // namespace perftools

#endif  // TOLVA_PERFTOOLS_TRACING_SYNC_CONTEXT_H_
