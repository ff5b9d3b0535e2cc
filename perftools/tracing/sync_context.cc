/*
 * Tells listeners when a strand begins, suspends, resumes and ends on a thread, and keeps the
 * thread's record, per_thread, in step with that. A switch of contexts takes two calls: the
 * outgoing impl's Before hook first, then the incoming impl's After hook, which reads the active
 * id left on the thread to choose what to report. Copies and spawned strands share a
 * reference-counted id counter. The SyncContext methods check for null and hand the work to the
 * impl.
 */
#include "perftools/tracing/sync_context.h"

#include "absl/log/log.h"

namespace perftools {
namespace tracing {
namespace core {

namespace {
using internal::per_thread;
}  // namespace

SyncContext::Impl* SyncContext::Impl::New(TraceEventListener* listener) {
  return new Impl(1, 0, listener, new Shared);
}

SyncContext::Impl* SyncContext::Impl::CreateForTesting(TraceEventListener* listener,
                                                       uint32_t sync_id, uint32_t active_id) {
  return new Impl(sync_id, active_id, listener, new Shared);
}

SyncContext::Impl::~Impl() {
  if (listener_ != nullptr && per_thread.listener == listener_) {
    // Destroyed while current (a thread's last context): the thread must not
    // keep the released listener.
    per_thread.listener = nullptr;
    per_thread.active_sync_id = 0;
  }
  if (listener_ != nullptr) listener_->ReleaseEventListener();
  // fetch_sub returns the old count, so 1 means this was the last holder. The acquire-release
  // order makes the other holders' use of the counter happen before the delete.
  if (shared_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete shared_;
}

bool SyncContext::Impl::IsCurrentOnThisThread() const {
  return listener_ == per_thread.listener;
}

void SyncContext::Impl::AddListener(TraceEventListener* l, bool current) {
  if (IsCurrentOnThisThread() != current) {
    LOG_EVERY_N_SEC(ERROR, 60) << "Invalid current context in AddListener";
    l->ReleaseEventListener();
    return;
  }
  // The combined listener can be another object, so the thread's pointer must follow it:
  // IsCurrentOnThisThread compares just these two. Only l hears the begin event below.
  listener_ = internal::MultiplexTraceEventListener(listener_, l);
  if (current) {
    per_thread.listener = listener_;
    l->OnTraceBeginSync(active_id_);
  }
}

SyncContext::Impl* SyncContext::Impl::RemoveListener(TraceEventListener* l, bool current) {
  if (IsCurrentOnThisThread() != current) {
    LOG_EVERY_N_SEC(ERROR, 60) << "Invalid current context in RemoveListener";
    return this;
  }
  if (current && active_id_ != 0) l->OnTraceEndSync(active_id_);
  auto [remaining, found] = listener_->CascadingRelease(l);
  if (!found) {
    LOG(ERROR) << "Failed to remove listener";
    return this;
  }
  listener_ = remaining;
  if (current) per_thread.listener = remaining;
  if (remaining != nullptr) return this;
  // listener_ is null by now, so the destructor skips both its release and its clearing of the
  // thread; the id has to be cleared here.
  if (current) per_thread.active_sync_id = 0;
  delete this;
  return nullptr;
}

bool SyncContext::Impl::ContainsListener(TraceEventListener* l) const {
  return listener_ != nullptr && listener_->Contains(l);
}

void SyncContext::Impl::BeforeLeaving(Impl* incoming, bool ending) {
  if (active_id_ == 0) {
    LOG_EVERY_N_SEC(ERROR, 60) << "Context expected to be active";
    return;
  }
  const bool same_record = incoming != nullptr && incoming->shared_ == shared_;
  if (same_record && (incoming->active_id_ == 0 || incoming->active_id_ == active_id_)) {
    return;  // the same strand goes on
  }
  // Ending sets the active id to 0, so a later entry begins the strand anew; suspending keeps it,
  // so a later entry can resume it.
  if (ending) {
    listener_->OnTraceEndSync(active_id_);
    active_id_ = 0;
    per_thread.active_sync_id = 0;
  } else {
    listener_->OnTraceSuspendSync(active_id_);
    if (!same_record) per_thread.active_sync_id = 0;
  }
  per_thread.listener = nullptr;
}

void SyncContext::Impl::BeforeSwapCurrent(Impl* incoming) { BeforeLeaving(incoming, false); }

void SyncContext::Impl::BeforeRestoreCurrent(Impl* incoming) { BeforeLeaving(incoming, true); }

void SyncContext::Impl::AfterEntering() {
  // With an id still on the thread no listener is told; a fresh copy takes that id over, so its 0
  // becomes 1 when strand 1 goes on.
  if (per_thread.active_sync_id != 0) {
    if (active_id_ == 0) {
      active_id_ = per_thread.active_sync_id;
    } else if (active_id_ != per_thread.active_sync_id) {
      LOG_EVERY_N_SEC(ERROR, 60) << "Invalid active_sync_id in AfterSwap()";
    }
    return;
  }
  if (active_id_ == 0) {
    active_id_ = sync_id_;
    listener_->OnTraceBeginSync(active_id_);
  } else {
    listener_->OnTraceResumeSync(active_id_);
  }
  per_thread.active_sync_id = active_id_;
  per_thread.listener = listener_;
}

void SyncContext::Impl::AfterSwapCurrent() { AfterEntering(); }

void SyncContext::Impl::AfterRestoreCurrent() { AfterEntering(); }

SyncContext::Impl* SyncContext::Impl::CopyWithId(uint32_t id) const {
  // Asked before the reference is taken, so a listener that declines leaves the count as it was.
  TraceEventListener* listener = listener_->GetEventListener(id);
  if (listener == nullptr) return nullptr;
  shared_->refs.fetch_add(1, std::memory_order_relaxed);
  return new Impl(id, 0, listener, shared_);
}

SyncContext::Impl* SyncContext::Impl::Copy() const {
  return CopyWithId(shared_->counter.fetch_add(2, std::memory_order_relaxed) + 2);
}

SyncContext::Impl* SyncContext::Impl::CreateThread(StringImpl<true> name) const {
  // The counter starts at 1 and moves by 2, so it stays odd: from 1, Copy gives id 3 and leaves 3;
  // a spawn then gets 3 + 1 = 4 and leaves 5.
  const uint32_t id = shared_->counter.fetch_add(2, std::memory_order_relaxed) + 1;
  if (per_thread.listener != nullptr) per_thread.listener->OnTraceSpawn(id, name);
  return CopyWithId(id);
}

void SyncContext::Reset() {
  delete impl_;
  impl_ = nullptr;
}

void SyncContext::AddListener(TraceEventListener* l) {
  if (l == nullptr) return;
  if (impl_ == nullptr) {
    impl_ = Impl::New(l);
  } else {
    impl_->AddListener(l, false);
  }
}

void SyncContext::AddListenerToCurrent(Access, TraceEventListener* l) {
  if (l == nullptr) return;
  if (impl_ == nullptr) {
    impl_ = Impl::New(l);
    impl_->AfterSwapCurrent();
  } else {
    impl_->AddListener(l, true);
  }
}

void SyncContext::RemoveListener(TraceEventListener* l) {
  if (l == nullptr || impl_ == nullptr) return;
  // The impl may have deleted itself, so the returned pointer must replace the old one.
  impl_ = impl_->RemoveListener(l, false);
}

void SyncContext::RemoveListenerFromCurrent(Access, TraceEventListener* l) {
  if (l == nullptr || impl_ == nullptr) return;
  impl_ = impl_->RemoveListener(l, true);
}

SyncContext SyncContext::Copy() const {
  return SyncContext(impl_ == nullptr ? nullptr : impl_->Copy());
}

SyncContext SyncContext::CreateThread(StringImpl<true> name) const {
  return SyncContext(impl_ == nullptr ? nullptr : impl_->CreateThread(std::move(name)));
}

}  // namespace core
}  // namespace tracing
}  // namespace perftools
