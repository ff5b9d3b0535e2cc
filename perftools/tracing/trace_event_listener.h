// Synchronous tracing: a TraceEventListener follows one strand of
// synchronous work as the execution context that carries it becomes current
// on one thread after another. It is told when the strand begins, is
// suspended, resumes or ends on the calling thread, when it spawns a child
// strand, waits on or signals an object, sends or receives a message, or
// marks a region. Listeners are attached to a context's SyncContext
// (sync_context.h); several on one strand are combined by a multiplexer.
//
// The base event operations do nothing; a listener overrides those it wants
// and says how it is released and what listener a copied strand gets.
#ifndef TOLVA_PERFTOOLS_TRACING_TRACE_EVENT_LISTENER_H_
#define TOLVA_PERFTOOLS_TRACING_TRACE_EVENT_LISTENER_H_

#include <cstdint>
#include <utility>

#include "perftools/tracing/string.h"

namespace perftools {
namespace tracing {

// Kinds of messages and control flow; concrete kinds belong to listeners.
enum class MsgType : uint32_t { kUnknown = 0 };
enum class ControlFlowType : uint32_t { kUnknown = 0 };

class TraceEventListener {
 public:
  virtual ~TraceEventListener();

  virtual void OnTraceBeginSync(uint32_t id) {}
  virtual void OnTraceEndSync(uint32_t id) {}
  virtual void OnTraceSuspendSync(uint32_t id) {}
  virtual void OnTraceResumeSync(uint32_t id) {}
  virtual void OnTraceSpawn(uint32_t id, StringImpl<true> name) {}
  virtual void OnTraceWait(uint64_t object, StringImpl<true> kind) {}
  virtual void OnTraceContinue(uint64_t object) {}
  virtual void OnTraceObserved(uint64_t object) {}
  virtual void OnTraceSignal(uint64_t object) {}
  virtual void OnTraceSend(StringImpl<true> name, MsgType type, uint64_t id, uint32_t size) {}
  virtual void OnTraceReceive(StringImpl<true> name, MsgType type, uint64_t id, uint32_t size) {}
  virtual void OnTraceMark(StringImpl<true> name) {}
  virtual void OnTraceBeginRegion(StringImpl<true> name) {}
  virtual void OnTraceEndRegion() {}
  virtual void OnTraceControlFlow(StringImpl<true> name, ControlFlowType type, uint64_t id,
                                  uint32_t size) {}

  // The listener for a new strand copied from this one (id `id`), or null
  // when the new strand is not to be followed.
  virtual TraceEventListener* GetEventListener(uint32_t id) = 0;
  // Gives up this listener (its holder no longer uses it).
  virtual void ReleaseEventListener() = 0;
  // Releases `l` when this listener is or holds it. Returns what is left in
  // this listener's place (null when nothing) and whether `l` was found.
  virtual std::pair<TraceEventListener*, bool> CascadingRelease(TraceEventListener* l);
  virtual bool Contains(TraceEventListener* l) const;
};

namespace internal {

// What the calling thread's strand is: its active synchronous id (0 for
// none) and its listener.
struct PerThreadTracing {
  uint32_t active_sync_id = 0;
  TraceEventListener* listener = nullptr;
};
extern thread_local constinit PerThreadTracing per_thread;

// A listener that passes every event to `first`, then to `second`; it owns
// both.
TraceEventListener* MultiplexTraceEventListener(TraceEventListener* first,
                                                TraceEventListener* second);

}  // namespace internal
}  // namespace tracing
}  // namespace perftools

// Hooks of synchronisation objects: they tell the calling thread's listener,
// if any, about a wait (kind 1 a blocking counter, 2 a notification), a
// continuation, a signal or an observed object.
void TOLVAx_AbslInternalTraceWait(const void* object, int kind);
void TOLVAx_AbslInternalTraceContinue(const void* object);
void TOLVAx_AbslInternalTraceSignal(const void* object);
void TOLVAx_AbslInternalTraceObserved(const void* object);

#endif  // TOLVA_PERFTOOLS_TRACING_TRACE_EVENT_LISTENER_H_
