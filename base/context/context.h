// The execution context: what a thread (or a piece of work handed between
// threads) is doing on whose behalf and until when. A base::Context holds a
// trace context, a counted security handle, a deadline (the infinite future
// when there is none) and a thread-status text. Every thread has a current
// one, made empty on first use.
//
//   // Capture on the scheduling thread, install on the worker:
//   base::Context captured(base::Context::kThread);
//   ...
//   {
//     base::WithContext scope(std::move(captured));
//     Work();   // sees the scheduler's deadline and trace ids
//   }
//
//   base::WithDeadline soon(absl::Now() + absl::Seconds(2));  // only tightens
//   absl::Time deadline = base::CurrentContext().deadline();
//
// Scopes nest last-in, first-out. Ending a base::WithContext while another
// installed later is still current is fatal unless --harden_with_context is
// false. The current context belongs to its thread; contexts move between
// threads only as copies.
#ifndef TOLVA_BASE_CONTEXT_CONTEXT_H_
#define TOLVA_BASE_CONTEXT_CONTEXT_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "absl/flags/declare.h"
#include "absl/time/time.h"
#include "base/context/trace_context.h"
#include "perftools/tracing/string.h"

ABSL_DECLARE_FLAG(bool, harden_with_context);

namespace security {
namespace context {
class SecurityContext;
}  // namespace context
}  // namespace security

namespace base {

class RefcountedSecurity;

// A counted reference to the security of a piece of work, or none. It never
// holds a reference whose security object stands for no security context.
class SecurityContextHandle {
 public:
  // The owned object a reference counts: a security context, or something
  // that stands for one.
  class InternalSecurityBase {
   public:
    virtual ~InternalSecurityBase();
    // The security context this object stands for, or null.
    virtual const security::context::SecurityContext* GetSecurityContext() const = 0;

   private:
    virtual void KeyMethod();
  };
  struct IsbTag {
    explicit IsbTag() = default;
  };

  SecurityContextHandle() = default;
  explicit SecurityContextHandle(std::unique_ptr<security::context::SecurityContext> security);
  SecurityContextHandle(IsbTag, std::unique_ptr<InternalSecurityBase> security);
  // Takes over the reference `adopted` (see AdoptReference).
  explicit SecurityContextHandle(RefcountedSecurity* adopted);
  SecurityContextHandle(const SecurityContextHandle& other);
  SecurityContextHandle(SecurityContextHandle&& other) noexcept
      : ref_(std::exchange(other.ref_, nullptr)) {}
  SecurityContextHandle& operator=(const SecurityContextHandle& other);
  SecurityContextHandle& operator=(SecurityContextHandle&& other) noexcept;
  ~SecurityContextHandle() { ReleaseRef(); }

  // Takes over `ref`; a reference whose object yields no security context
  // is released instead and the handle is empty.
  static SecurityContextHandle AdoptReference(RefcountedSecurity* ref);
  // The same with a new reference on `ref`.
  static SecurityContextHandle CreateReference(RefcountedSecurity* ref);

  const security::context::SecurityContext* get() const;
  RefcountedSecurity* ref() const { return ref_; }
  // Gives up the reference to the caller; the handle is empty.
  RefcountedSecurity* Release() { return std::exchange(ref_, nullptr); }
  // Drops the reference, if any.
  void ReleaseRef();
  friend void swap(SecurityContextHandle& a, SecurityContextHandle& b) noexcept {
    std::swap(a.ref_, b.ref_);
  }

 private:
  RefcountedSecurity* ref_ = nullptr;
};

class RefcountedSecurity {
 public:
  // Count 1, held by the creator.
  explicit RefcountedSecurity(std::unique_ptr<SecurityContextHandle::InternalSecurityBase> security)
      : security_(std::move(security)) {}
  RefcountedSecurity(const RefcountedSecurity&) = delete;
  RefcountedSecurity& operator=(const RefcountedSecurity&) = delete;

  void Ref() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // The release that takes the count from 1 to 0 deletes the security
  // object and the record.
  void Unref();
  int32_t ref_count() const { return refs_.load(std::memory_order_relaxed); }
  const SecurityContextHandle::InternalSecurityBase* security() const { return security_.get(); }

 private:
  ~RefcountedSecurity() = default;

  std::unique_ptr<SecurityContextHandle::InternalSecurityBase> security_;
  std::atomic<int32_t> refs_{1};
};

}  // namespace base

namespace security {
namespace context {

// The security of a piece of work; concrete kinds derive from it.
class SecurityContext : public base::SecurityContextHandle::InternalSecurityBase {
 public:
  const SecurityContext* GetSecurityContext() const final { return this; }
};

}  // namespace context
}  // namespace security

namespace base {

class Context {
 public:
  enum ThreadInitType { kThread };

  // The empty context: empty trace context, no security, no deadline.
  Context() = default;
  Context(const TraceContext& trace, SecurityContextHandle security, absl::Time deadline,
          const char* thread_status);
  // A copy of the calling thread's current context for work handed to
  // another thread: its strand is spawned (under `name`).
  explicit Context(ThreadInitType);
  Context(ThreadInitType, perftools::tracing::StringImpl<true> name);
  Context(const Context& other, perftools::tracing::StringImpl<true> name);

  Context(const Context& other) = default;
  Context(Context&& other) noexcept = default;
  Context& operator=(const Context& other) = default;
  Context& operator=(Context&& other) noexcept = default;
  ~Context() = default;
  friend void swap(Context& a, Context& b) noexcept;

  absl::Time deadline() const { return deadline_; }
  const char* thread_status() const { return thread_status_; }
  void set_thread_status(const char* status) { thread_status_ = status; }
  const TraceContext& trace_context() const { return trace_; }
  TraceContext* mutable_trace_context() { return &trace_; }
  const SecurityContextHandle& security() const { return security_; }

  // The context adopts *ref; *ref receives the reference it held.
  void SwapSecurity(RefcountedSecurity** ref);
  void SwapDeadline(absl::Time* deadline) { std::swap(deadline_, *deadline); }
  void SwapCensusHandle(CensusHandle* handle) { swap(*trace_.mutable_census_handle(), *handle); }

 private:
  // Destroyed in reverse: the security is released before the trace context.
  TraceContext trace_;
  SecurityContextHandle security_;
  absl::Time deadline_ = absl::InfiniteFuture();
  const char* thread_status_ = nullptr;  // static text, not owned
};

// The calling thread's current context, made on first use.
const Context& CurrentContext();

// The current trace context or thread status without allocating or locking
// (signal handlers may call them); null when the thread has none yet.
const TraceContext* CurrentTraceContextNoAlloc();
const char* CurrentThreadStatus();
void SetCurrentThreadStatus(const char* status);

// Exchange the current context (or its trace context) with *other, telling
// the strands' listeners about the change.
void SwapCurrentContext(Context* other);
void SwapCurrentTraceContext(TraceContext* other);
// Make *saved current again (moved from).
void RestoreCurrentContext(Context* saved);
void RestoreCurrentTraceContextFrom(TraceContext* saved);

// Notification hooks; they do nothing.
void CurrentTraceContextChanging(TraceContext* from, TraceContext* to);
void CurrentCensusHandleChanging(TraceContext* context, CensusHandle* handle);

namespace internal {
class MutableCurrentContext {
 public:
  // The current context, for changing it in place.
  static Context& MutableCurrentTrace();
};
}  // namespace internal

class SecurityAccess {
 public:
  // A new reference record owning `security`, count 1.
  static RefcountedSecurity* RefSecurity(security::context::SecurityContext* security);
  static void UnrefSecurity(RefcountedSecurity* ref);
  static RefcountedSecurity* RefIfNotNull(RefcountedSecurity* ref);
  static RefcountedSecurity* GetSecurity(const Context& context);
  static const security::context::SecurityContext* ExtractSecurityContext(
      const RefcountedSecurity* ref);
  static void SwapCurrentSecurity(RefcountedSecurity** ref);
};

class CensusAccess {
 public:
  static CensusHandle* GetCurrentHandle();
  static void SwapCurrentHandle(CensusHandle* handle);
  static const CensusHandle* GetHandleFromContext(const Context& context);
};

// Makes a copy of `context` the current context until the scope ends.
class WithContext {
 public:
  explicit WithContext(const Context& context);
  explicit WithContext(Context&& context);
  ~WithContext();
  WithContext(const WithContext&) = delete;
  WithContext& operator=(const WithContext&) = delete;

 private:
  void Install();

  Context* previous_;
  Context* installed_;  // owned
};

// Tightens the current deadline to `deadline` until the scope ends; a later
// deadline changes nothing.
class WithDeadline {
 public:
  explicit WithDeadline(absl::Time deadline);
  ~WithDeadline();
  WithDeadline(const WithDeadline&) = delete;
  WithDeadline& operator=(const WithDeadline&) = delete;

 private:
  absl::Time saved_;
  bool swapped_ = false;
};

class WithCensusHandle {
 public:
  explicit WithCensusHandle(const CensusHandle& handle);
  explicit WithCensusHandle(CensusHandle&& handle);
  ~WithCensusHandle();
  WithCensusHandle(const WithCensusHandle&) = delete;
  WithCensusHandle& operator=(const WithCensusHandle&) = delete;

 private:
  CensusHandle saved_;
};

class WithThreadStatus {
 public:
  explicit WithThreadStatus(const char* status);
  ~WithThreadStatus();
  WithThreadStatus(const WithThreadStatus&) = delete;
  WithThreadStatus& operator=(const WithThreadStatus&) = delete;

 private:
  const char* saved_;
};

// Makes a modified copy of a context:
//   base::Context next = base::ContextBuilder(base::CurrentContext())
//                            .set_deadline(deadline)
//                            .BuildValue();
class ContextBuilder {
 public:
  explicit ContextBuilder(const Context& base);
  // Keeps a pointer: `trace` must outlive the build.
  ContextBuilder& set_trace_context(const TraceContext& trace);
  ContextBuilder& set_security_context(
      std::unique_ptr<security::context::SecurityContext> security);
  ContextBuilder& set_security_context(std::nullptr_t);
  ContextBuilder& set_security_context(SecurityContextHandle security);
  ContextBuilder& set_deadline(absl::Time deadline);
  ContextBuilder& set_thread_status(const char* status);

  // The security handle moves into the result.
  Context BuildValue();
  // The same on the heap, owned by the caller.
  Context* Build();

 private:
  const Context* base_;
  const TraceContext* trace_;
  SecurityContextHandle security_;
  absl::Time deadline_;
  const char* thread_status_;
};

}  // namespace base

#endif  // TOLVA_BASE_CONTEXT_CONTEXT_H_
