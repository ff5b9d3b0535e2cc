/*
 * Keeps one current context per thread behind a per-thread pointer and gives code ways to read,
 * replace and restore it. WithContext points the slot at a heap copy and later points it back,
 * while the swap and restore functions and the smaller scopes change the current object's contents
 * in place. Whole-context and trace-context changes are bracketed by calls on the sync context
 * before and after, so their order matters. Security travels as a counted reference, and a raw
 * reference enters a handle through AdoptReference, which turns away objects that yield no
 * security context.
 */
#include "base/context/context.h"

#include "absl/flags/flag.h"
#include "absl/log/log.h"
#include "base/sync/per_thread.h"

// Read when a misnested scope ends rather than at startup, so changing it at run time takes effect
// for scopes already open.
ABSL_FLAG(bool, harden_with_context, true,
          "A base::WithContext that ends while a later one is still current is fatal.");

namespace base {

// --- Security ---

SecurityContextHandle::InternalSecurityBase::~InternalSecurityBase() = default;
void SecurityContextHandle::InternalSecurityBase::KeyMethod() {}

void RefcountedSecurity::Unref() {
  // fetch_sub returns the old count, so 1 means this was the last reference. The acquire-release
  // order makes writes by other releasing threads visible before the delete.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

SecurityContextHandle::SecurityContextHandle(
    std::unique_ptr<security::context::SecurityContext> security)
    : SecurityContextHandle(IsbTag(), std::move(security)) {}

SecurityContextHandle::SecurityContextHandle(IsbTag,
                                             std::unique_ptr<InternalSecurityBase> security) {
  // No record is made for a null object, so a null ref_ is the one form an empty handle takes.
  if (security == nullptr) return;
  *this = AdoptReference(new RefcountedSecurity(std::move(security)));
}

SecurityContextHandle::SecurityContextHandle(RefcountedSecurity* adopted) {
  *this = AdoptReference(adopted);
}

// Copying skips the check in AdoptReference, because a handle's ref_ passed it when it was first
// stored.
SecurityContextHandle::SecurityContextHandle(const SecurityContextHandle& other) {
  if (other.ref_ != nullptr) {
    other.ref_->Ref();
    ref_ = other.ref_;  // already known to stand for a security context
  }
}

SecurityContextHandle& SecurityContextHandle::operator=(const SecurityContextHandle& other) {
  if (this != &other) {
    // The old reference moves into the temporary and is dropped at its end, after this handle
    // already holds the new one.
    SecurityContextHandle copy(other);  // the new reference first
    swap(*this, copy);
  }
  return *this;
}

SecurityContextHandle& SecurityContextHandle::operator=(SecurityContextHandle&& other) noexcept {
  // Without this test a self-move would release the handle's own reference and leave it empty.
  if (this != &other) {
    ReleaseRef();
    ref_ = std::exchange(other.ref_, nullptr);
  }
  return *this;
}

SecurityContextHandle SecurityContextHandle::AdoptReference(RefcountedSecurity* ref) {
  SecurityContextHandle handle;
  if (ref == nullptr) return handle;
  // Consumes the caller's reference on both paths. A record with count 1 whose object returns null
  // goes to 0 here and is deleted, so the caller must not touch it afterwards.
  if (SecurityAccess::ExtractSecurityContext(ref) == nullptr) {
    ref->Unref();
    return handle;
  }
  handle.ref_ = ref;
  return handle;
}

// The caller keeps its own reference. If the object yields no security context, the added one is
// dropped again: a count of 1 goes to 2 and back to 1.
SecurityContextHandle SecurityContextHandle::CreateReference(RefcountedSecurity* ref) {
  return AdoptReference(SecurityAccess::RefIfNotNull(ref));
}

const security::context::SecurityContext* SecurityContextHandle::get() const {
  return SecurityAccess::ExtractSecurityContext(ref_);
}

void SecurityContextHandle::ReleaseRef() {
  // ref_ is cleared before Unref, so the handle is already empty while the security object is
  // destroyed, and a second call does nothing.
  if (RefcountedSecurity* ref = std::exchange(ref_, nullptr)) ref->Unref();
}

// Takes ownership of the raw pointer; the caller owes one UnrefSecurity or must hand the result to
// something that adopts it.
RefcountedSecurity* SecurityAccess::RefSecurity(security::context::SecurityContext* security) {
  return new RefcountedSecurity(
      std::unique_ptr<SecurityContextHandle::InternalSecurityBase>(security));
}

void SecurityAccess::UnrefSecurity(RefcountedSecurity* ref) {
  if (ref != nullptr) ref->Unref();
}

RefcountedSecurity* SecurityAccess::RefIfNotNull(RefcountedSecurity* ref) {
  if (ref != nullptr) ref->Ref();
  return ref;
}

// Borrowed: the count is not raised, so the pointer is good only while the context or another
// holder keeps its reference.
RefcountedSecurity* SecurityAccess::GetSecurity(const Context& context) {
  return context.security().ref();
}

const security::context::SecurityContext* SecurityAccess::ExtractSecurityContext(
    const RefcountedSecurity* ref) {
  // A null record, a record with no object and an object that returns null all come out as null,
  // so callers need one test.
  if (ref == nullptr || ref->security() == nullptr) return nullptr;
  return ref->security()->GetSecurityContext();
}

void SecurityAccess::SwapCurrentSecurity(RefcountedSecurity** ref) {
  internal::MutableCurrentContext::MutableCurrentTrace().SwapSecurity(ref);
}

// --- Context ---

Context::Context(const TraceContext& trace, SecurityContextHandle security, absl::Time deadline,
                 const char* thread_status)
    : trace_(trace),
      security_(std::move(security)),
      deadline_(deadline),
      thread_status_(thread_status) {}

Context::Context(ThreadInitType) : Context(CurrentContext(), perftools::tracing::StringImpl<true>()) {}

Context::Context(ThreadInitType, perftools::tracing::StringImpl<true> name)
    : Context(CurrentContext(), std::move(name)) {}

// The trace context is built from the other's together with the name, which is where the spawn
// happens; a plain copy goes through the defaulted constructor and spawns nothing. The security
// handle gains a reference.
Context::Context(const Context& other, perftools::tracing::StringImpl<true> name)
    : trace_(other.trace_, std::move(name)),
      security_(other.security_),
      deadline_(other.deadline_),
      thread_status_(other.thread_status_) {}

// Exchanges the contents only and tells no listener, so code swapping the current context must
// make the sync context calls around it.
void swap(Context& a, Context& b) noexcept {
  swap(a.trace_, b.trace_);
  swap(a.security_, b.security_);
  std::swap(a.deadline_, b.deadline_);
  std::swap(a.thread_status_, b.thread_status_);
}

void Context::SwapSecurity(RefcountedSecurity** ref) {
  // *ref is adopted before it is overwritten. With the context holding A and *ref holding B, each
  // at count 1, the context ends with B and *ref with A, both still at 1. If B yields no security
  // context it is released and the context ends with none.
  SecurityContextHandle adopted = SecurityContextHandle::AdoptReference(*ref);
  *ref = security_.Release();
  security_ = std::move(adopted);
}

// --- The current context ---

namespace {

// The slot holds the thread's current context; a scope replaces the pointer.
std::atomic<int> current_context_key{0};

// The slot stores a void*, so the cast restores the type whose destructor has to run.
void DeleteContext(void* context) { delete static_cast<Context*>(context); }

Context** CurrentContextSlot() {
  return reinterpret_cast<Context**>(PerThread::Slot(&current_context_key, &DeleteContext));
}

Context* CurrentContextPointer() {
  Context** slot = CurrentContextSlot();
  // Makes the empty context on first use, so the result is never null and later calls return the
  // same object until a WithContext replaces the pointer.
  if (*slot == nullptr) *slot = new Context;
  return *slot;
}

// The current context if the thread has one, without making anything.
const Context* PeekCurrentContext() {
  // The thread may have no slot, or a slot still holding null; both mean that it has no context
  // yet.
  void** slot = PerThread::PeekSlot(&current_context_key);
  return slot == nullptr ? nullptr : static_cast<const Context*>(*slot);
}

}  // namespace

Context& internal::MutableCurrentContext::MutableCurrentTrace() { return *CurrentContextPointer(); }

// The reference names the object current at the call. A WithContext opened later redirects the
// slot, and the reference goes on naming the earlier context.
const Context& CurrentContext() { return *CurrentContextPointer(); }

const TraceContext* CurrentTraceContextNoAlloc() {
  const Context* context = PeekCurrentContext();
  return context == nullptr ? nullptr : &context->trace_context();
}

const char* CurrentThreadStatus() {
  const Context* context = PeekCurrentContext();
  return context == nullptr ? nullptr : context->thread_status();
}

void SetCurrentThreadStatus(const char* status) {
  // Only the pointer is stored, so the text must outlive its use here and in copies of the
  // context.
  internal::MutableCurrentContext::MutableCurrentTrace().set_thread_status(status);
}

void SwapCurrentContext(Context* other) {
  Context& current = internal::MutableCurrentContext::MutableCurrentTrace();
  // Must run before the swap, while the outgoing strand is still in place and the incoming one can
  // still be read from *other.
  current.mutable_trace_context()->mutable_sync_context()->BeforeSwapCurrent(
      other->trace_context().sync_context());
  swap(current, *other);
  // The same expression now reaches the sync context that came from *other, since the swap changed
  // the contents and not the slot's pointer.
  current.mutable_trace_context()->mutable_sync_context()->AfterSwapCurrent();
}

void RestoreCurrentContext(Context* saved) {
  Context& current = internal::MutableCurrentContext::MutableCurrentTrace();
  current.mutable_trace_context()->mutable_sync_context()->BeforeRestoreCurrent(
      saved->trace_context().sync_context());
  // The context being replaced is discarded, unlike in SwapCurrentContext, where the caller gets
  // it back in *other.
  current = std::move(*saved);
  current.mutable_trace_context()->mutable_sync_context()->AfterRestoreCurrent();
}

// Security, deadline and thread status stay as they are; only the trace part changes hands.
void SwapCurrentTraceContext(TraceContext* other) {
  TraceContext* current =
      internal::MutableCurrentContext::MutableCurrentTrace().mutable_trace_context();
  current->mutable_sync_context()->BeforeSwapCurrent(other->sync_context());
  swap(*current, *other);
  current->mutable_sync_context()->AfterSwapCurrent();
}

void RestoreCurrentTraceContextFrom(TraceContext* saved) {
  TraceContext* current =
      internal::MutableCurrentContext::MutableCurrentTrace().mutable_trace_context();
  current->mutable_sync_context()->BeforeRestoreCurrent(saved->sync_context());
  *current = std::move(*saved);
  current->mutable_sync_context()->AfterRestoreCurrent();
}

void CurrentTraceContextChanging(TraceContext* from, TraceContext* to) {}
void CurrentCensusHandleChanging(TraceContext* context, CensusHandle* handle) {}

CensusHandle* CensusAccess::GetCurrentHandle() {
  return internal::MutableCurrentContext::MutableCurrentTrace()
      .mutable_trace_context()
      ->mutable_census_handle();
}

// Being an exchange, a second call with the same handle undoes the first, which is what
// WithCensusHandle relies on.
void CensusAccess::SwapCurrentHandle(CensusHandle* handle) { swap(*GetCurrentHandle(), *handle); }

const CensusHandle* CensusAccess::GetHandleFromContext(const Context& context) {
  return &context.trace_context().census_handle();
}

// --- Scopes ---

WithContext::WithContext(const Context& context)
    : previous_(CurrentContextPointer()), installed_(new Context(context)) {
  // previous_ came from CurrentContextPointer, which makes a context if the thread had none, so
  // the destructor always has one to go back to.
  Install();
}

// Moving hands over the security reference without touching its count and leaves the argument
// without security.
WithContext::WithContext(Context&& context)
    : previous_(CurrentContextPointer()), installed_(new Context(std::move(context))) {
  Install();
}

void WithContext::Install() {
  // The slot still points at previous_ here; the strand being left is told first, then the pointer
  // changes, then the new strand is told.
  previous_->mutable_trace_context()->mutable_sync_context()->BeforeSwapCurrent(
      installed_->trace_context().sync_context());
  *CurrentContextSlot() = installed_;
  installed_->mutable_trace_context()->mutable_sync_context()->AfterSwapCurrent();
}

WithContext::~WithContext() {
  Context** slot = CurrentContextSlot();
  Context* current = *slot;
  // Pointer identity decides: the scope may free its context only if nothing else has been made
  // current in the meantime. For scopes A then B, ending A first finds B's context in the slot, so
  // A counts as misnested.
  const bool nested = current == installed_;
  if (!nested) {
    if (absl::GetFlag(FLAGS_harden_with_context)) {
      LOG(FATAL) << "Illegally scoped `base::WithContext`. Use --noharden_with_context to "
                    "disable this hardening";
    }
    // Limited to one message per minute from this statement, so a loop of misnested scopes does
    // not flood the log.
    LOG_EVERY_N_SEC(ERROR, 60) << "Illegally scoped `base::WithContext`.";
  }
  // Uses the context found in the slot, not installed_, so the strand told is the one actually
  // being left even when scopes end out of order.
  current->mutable_trace_context()->mutable_sync_context()->BeforeRestoreCurrent(
      previous_->trace_context().sync_context());
  *slot = previous_;
  previous_->mutable_trace_context()->mutable_sync_context()->AfterRestoreCurrent();
  // Out of order, a scope that is still open saved this context as the one
  // to restore; it is left alive for that scope rather than freed under it.
  if (nested) delete installed_;
}

WithDeadline::WithDeadline(absl::Time deadline) : saved_(deadline) {
  Context& current = internal::MutableCurrentContext::MutableCurrentTrace();
  // If the current deadline is T+10 and the argument T+2, the context gets T+2 and saved_ gets
  // T+10. An equal or later argument leaves both alone.
  if (deadline < current.deadline()) {
    current.SwapDeadline(&saved_);
    swapped_ = true;
  }
}

WithDeadline::~WithDeadline() {
  // Without the flag, ending a scope whose deadline was refused would install that later deadline.
  // The swap applies to whatever context is current now, so the scope must end under the context
  // it began in.
  if (swapped_) internal::MutableCurrentContext::MutableCurrentTrace().SwapDeadline(&saved_);
}

WithCensusHandle::WithCensusHandle(const CensusHandle& handle) : saved_(handle) {
  CensusAccess::SwapCurrentHandle(&saved_);
}

WithCensusHandle::WithCensusHandle(CensusHandle&& handle) : saved_(std::move(handle)) {
  CensusAccess::SwapCurrentHandle(&saved_);
}

// Puts the earlier handle back and leaves the scope's handle in saved_, to be destroyed with the
// scope.
WithCensusHandle::~WithCensusHandle() { CensusAccess::SwapCurrentHandle(&saved_); }

WithThreadStatus::WithThreadStatus(const char* status) : saved_(CurrentContext().thread_status()) {
  SetCurrentThreadStatus(status);
}

// A null status is restored like any other, so a thread that had none ends with none.
WithThreadStatus::~WithThreadStatus() { SetCurrentThreadStatus(saved_); }

// --- Builder ---

ContextBuilder::ContextBuilder(const Context& base)
    : base_(&base),
      trace_(&base.trace_context()),
      security_(base.security()),
      deadline_(base.deadline()),
      thread_status_(base.thread_status()) {}

ContextBuilder& ContextBuilder::set_trace_context(const TraceContext& trace) {
  // Only the address is kept, as it is for the base's own trace context, so a base that supplies
  // the trace must also live until the build.
  trace_ = &trace;
  return *this;
}

ContextBuilder& ContextBuilder::set_security_context(
    std::unique_ptr<security::context::SecurityContext> security) {
  security_ = SecurityContextHandle(std::move(security));
  return *this;
}

ContextBuilder& ContextBuilder::set_security_context(std::nullptr_t) {
  // Drops the security taken over from the base; not calling any setter would keep it.
  security_ = SecurityContextHandle();
  return *this;
}

ContextBuilder& ContextBuilder::set_security_context(SecurityContextHandle security) {
  security_ = std::move(security);
  return *this;
}

ContextBuilder& ContextBuilder::set_deadline(absl::Time deadline) {
  deadline_ = deadline;
  return *this;
}

ContextBuilder& ContextBuilder::set_thread_status(const char* status) {
  thread_status_ = status;
  return *this;
}

Context ContextBuilder::BuildValue() {
  // The trace context is copied but the security handle is moved out, so a second build from the
  // same builder has no security unless it is set again.
  return Context(*trace_, std::move(security_), deadline_, thread_status_);
}

Context* ContextBuilder::Build() {
  return new Context(*trace_, std::move(security_), deadline_, thread_status_);
}

}  // namespace base

// --- TraceContext members that reach the current context ---

void TraceContext::AddTraceEventListener(base::ContextAccess,
                                         perftools::tracing::TraceEventListener* listener) {
  // Works on the calling thread's current context, making it if needed, so a listener can be
  // attached before anything else has used the context.
  base::internal::MutableCurrentContext::MutableCurrentTrace()
      .mutable_trace_context()
      ->mutable_sync_context()
      ->AddListenerToCurrent(perftools::tracing::core::SyncContext::Access(), listener);
}

void TraceContext::RemoveTraceEventListener(base::ContextAccess,
                                            perftools::tracing::TraceEventListener* listener) {
  base::internal::MutableCurrentContext::MutableCurrentTrace()
      .mutable_trace_context()
      ->mutable_sync_context()
      ->RemoveListenerFromCurrent(perftools::tracing::core::SyncContext::Access(), listener);
}

// Overwrites the whole trace context with a copy of the current one; later changes to either do
// not show in the other's ids.
void TraceContext::FromThread() { *this = base::CurrentContext().trace_context(); }
