/*
 * Sends trace events to the calling thread's listener and lets several listeners act as one. The
 * hooks at the end read the thread-local slot, do nothing when it holds null, and otherwise pass
 * on a byte-reversed address as the object's id. A combined listener is a binary tree whose inner
 * nodes forward events to both children. Taking one listener out of the tree can delete nodes, so
 * a holder must replace its pointer with the one the release returns.
 */
#include "perftools/tracing/trace_event_listener.h"

#include "absl/base/internal/endian.h"

namespace perftools {
namespace tracing {

TraceEventListener::~TraceEventListener() = default;

std::pair<TraceEventListener*, bool> TraceEventListener::CascadingRelease(TraceEventListener* l) {
  // A miss hands back this listener unchanged, so a holder can store the result either way.
  if (l != this) return {this, false};
  // The release may destroy this object, so no member is touched after it.
  ReleaseEventListener();
  return {nullptr, true};
}

bool TraceEventListener::Contains(TraceEventListener* l) const { return l == this; }

namespace internal {

// Each thread starts with id 0 and no listener; constinit makes that a compile-time value, so no
// thread runs a dynamic initialiser first.
thread_local constinit PerThreadTracing per_thread;

namespace {

// Inner node of the listener tree. Both children must be non-null, as events are forwarded
// unchecked, and the node must come from `new`, as it deletes itself.
class Mux final : public TraceEventListener {
 public:
  Mux(TraceEventListener* first, TraceEventListener* second) : first_(first), second_(second) {}

  void OnTraceBeginSync(uint32_t id) override {
    first_->OnTraceBeginSync(id);
    second_->OnTraceBeginSync(id);
  }
  void OnTraceEndSync(uint32_t id) override {
    first_->OnTraceEndSync(id);
    second_->OnTraceEndSync(id);
  }
  void OnTraceSuspendSync(uint32_t id) override {
    first_->OnTraceSuspendSync(id);
    second_->OnTraceSuspendSync(id);
  }
  void OnTraceResumeSync(uint32_t id) override {
    first_->OnTraceResumeSync(id);
    second_->OnTraceResumeSync(id);
  }
  void OnTraceSpawn(uint32_t id, StringImpl<true> name) override {
    first_->OnTraceSpawn(id, name);
    second_->OnTraceSpawn(id, name);
  }
  void OnTraceWait(uint64_t object, StringImpl<true> kind) override {
    first_->OnTraceWait(object, kind);
    second_->OnTraceWait(object, kind);
  }
  void OnTraceContinue(uint64_t object) override {
    first_->OnTraceContinue(object);
    second_->OnTraceContinue(object);
  }
  void OnTraceObserved(uint64_t object) override {
    first_->OnTraceObserved(object);
    second_->OnTraceObserved(object);
  }
  void OnTraceSignal(uint64_t object) override {
    first_->OnTraceSignal(object);
    second_->OnTraceSignal(object);
  }
  void OnTraceSend(StringImpl<true> name, MsgType type, uint64_t id, uint32_t size) override {
    first_->OnTraceSend(name, type, id, size);
    second_->OnTraceSend(name, type, id, size);
  }
  void OnTraceReceive(StringImpl<true> name, MsgType type, uint64_t id, uint32_t size) override {
    first_->OnTraceReceive(name, type, id, size);
    second_->OnTraceReceive(name, type, id, size);
  }
  void OnTraceMark(StringImpl<true> name) override {
    first_->OnTraceMark(name);
    second_->OnTraceMark(name);
  }
  void OnTraceBeginRegion(StringImpl<true> name) override {
    first_->OnTraceBeginRegion(name);
    second_->OnTraceBeginRegion(name);
  }
  void OnTraceEndRegion() override {
    first_->OnTraceEndRegion();
    second_->OnTraceEndRegion();
  }
  void OnTraceControlFlow(StringImpl<true> name, ControlFlowType type, uint64_t id,
                          uint32_t size) override {
    first_->OnTraceControlFlow(name, type, id, size);
    second_->OnTraceControlFlow(name, type, id, size);
  }

  // Both children are asked, so each can decide for itself. A new node is made only when both
  // follow the new strand; a lone answer is returned bare, and two nulls give null.
  TraceEventListener* GetEventListener(uint32_t id) override {
    TraceEventListener* first = first_->GetEventListener(id);
    TraceEventListener* second = second_->GetEventListener(id);
    if (first != nullptr && second != nullptr) return new Mux(first, second);
    return first != nullptr ? first : second;
  }

  void ReleaseEventListener() override {
    second_->ReleaseEventListener();
    first_->ReleaseEventListener();
    // Last, because the children are reached through members of this node.
    delete this;
  }

  std::pair<TraceEventListener*, bool> CascadingRelease(TraceEventListener* l) override {
    if (l == this) {
      ReleaseEventListener();
      return {nullptr, true};
    }
    // The second child is searched first, and a hit there leaves the first unsearched, so one call
    // releases at most one match.
    auto [second, found_in_second] = second_->CascadingRelease(l);
    if (found_in_second) {
      if (second != nullptr) {
        // The child may have collapsed. With Mux(A, Mux(B, C)) and l = C, the inner node deletes
        // itself and returns B, and this node becomes Mux(A, B).
        second_ = second;
        return {this, true};
      }
      return {CollapseTo(first_), true};
    }
    auto [first, found_in_first] = first_->CascadingRelease(l);
    if (found_in_first) {
      if (first != nullptr) {
        first_ = first;
        return {this, true};
      }
      return {CollapseTo(second_), true};
    }
    return {this, false};
  }

  bool Contains(TraceEventListener* l) const override {
    return l == this || second_->Contains(l) || first_->Contains(l);
  }

 private:
  // Leaves `remaining` in this multiplexer's place.
  TraceEventListener* CollapseTo(TraceEventListener* remaining) {
    // Only the node goes: the lost child is already released, and `remaining` is a copied pointer
    // that stays valid.
    delete this;
    return remaining;
  }

  TraceEventListener* first_;
  TraceEventListener* second_;
};

// The id a listener sees for a synchronisation object: its address with
// the bytes reversed.
uint64_t ObjectId(const void* object) {
  // For example, 0x00007f0012345678 becomes 0x78563412007f0000.
  return absl::gbswap_64(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)));
}

}  // namespace

TraceEventListener* MultiplexTraceEventListener(TraceEventListener* first,
                                                TraceEventListener* second) {
  return new Mux(first, second);
}

}  // namespace internal
}  // namespace tracing
}  // namespace perftools

using perftools::tracing::internal::per_thread;

void TOLVAx_AbslInternalTraceWait(const void* object, int kind) {
  perftools::tracing::TraceEventListener* listener = per_thread.listener;
  if (listener == nullptr) return;
  using Name = perftools::tracing::StringImpl<true>;
  // Kinds other than 1 and 2 are still reported, as unknown.
  const Name name = kind == 1   ? Name("absl::BlockingCounter")
                    : kind == 2 ? Name("absl::Notification")
                                : Name("absl::Unknown");
  listener->OnTraceWait(perftools::tracing::internal::ObjectId(object), name);
}

void TOLVAx_AbslInternalTraceContinue(const void* object) {
  if (per_thread.listener != nullptr) {
    per_thread.listener->OnTraceContinue(perftools::tracing::internal::ObjectId(object));
  }
}

void TOLVAx_AbslInternalTraceSignal(const void* object) {
  if (per_thread.listener != nullptr) {
    per_thread.listener->OnTraceSignal(perftools::tracing::internal::ObjectId(object));
  }
}

void TOLVAx_AbslInternalTraceObserved(const void* object) {
  if (per_thread.listener != nullptr) {
    per_thread.listener->OnTraceObserved(perftools::tracing::internal::ObjectId(object));
  }
}
