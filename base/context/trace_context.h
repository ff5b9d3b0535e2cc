// Trace contexts: what identifies the traced work a thread is doing. A
// TraceContext carries the ids of the call, its parent and the whole request,
// a mask of tracing options, a census handle, an optional counted reference
// to a base::Tracer that records the work, and the synchronous-tracing state
// of its strand (perftools/tracing/sync_context.h). Every execution context
// carries one (base/context/context.h).
//
//   TraceContext trace;
//   trace.set_rpc_id(0x1234);
//   trace.SetTraceLevel(TraceContext::kTraceFull);
//   trace.AdoptTracer(tracer);        // the tracer now records this work
//   LOG(INFO) << trace.DebugString();
//
// Also here: base::Tracer, the abstract recorder with reference counting,
// times, an initiator id and a mask; the null recorder; the trace-entry
// interfaces; and the compact 16-bit encodings of kernel-trace annotations.
#ifndef TOLVA_BASE_CONTEXT_TRACE_CONTEXT_H_
#define TOLVA_BASE_CONTEXT_TRACE_CONTEXT_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/functional/function_ref.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"
#include "absl/types/source_location.h"
#include "base/logging/proto2_message.h"
#include "perftools/tracing/string.h"
#include "perftools/tracing/sync_context.h"

ABSL_DECLARE_FLAG(bool, tracer_debug_refcounts);
// Mirrored into base::ktrace::internal::rpc_add_ktrace_annotations.
ABSL_DECLARE_FLAG(bool, rpc_add_ktrace_annotations);
// The next PackNameTo16 forgets (clear) or marks (set) every name shown.
ABSL_DECLARE_FLAG(bool, rpc_add_ktrace_clear_once);
ABSL_DECLARE_FLAG(bool, rpc_add_ktrace_set_once);

class CensusHandle;
class IOBuffer;
class TraceContext;

namespace base {

class Tracer;
class TraceEntrySource;
class TraceEntrySink;
class TraceConsumer;
class TraceBuffer;
class TraceAnnotationMap;
class TypedAnnotationMap;

// Marks the operations that act on the calling thread's current context.
struct ContextAccess {
  explicit ContextAccess() = default;
};

// A record shared by the contexts of one request; counted by CensusHandle.
class CensusRecord {
 public:
  CensusRecord() = default;
  virtual ~CensusRecord();
  CensusRecord(const CensusRecord&) = delete;
  CensusRecord& operator=(const CensusRecord&) = delete;

 private:
  friend class ::CensusHandle;
  std::atomic<int64_t> refs_{1};
};

// Decides which child calls of a traced call are traced too.
class ChildSampler {
 public:
  virtual ~ChildSampler();
};

}  // namespace base

// A counted reference to a census record, or none. Copies share the record,
// moves hand it over; the last release deletes it.
class CensusHandle {
 public:
  CensusHandle() = default;
  // Takes over the creator's reference (a new record holds one).
  explicit CensusHandle(base::CensusRecord* record) : record_(record) {}
  CensusHandle(const CensusHandle& other);
  CensusHandle(CensusHandle&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
  CensusHandle& operator=(const CensusHandle& other);
  CensusHandle& operator=(CensusHandle&& other) noexcept;
  ~CensusHandle() { Release(); }

  base::CensusRecord* get() const { return record_; }
  explicit operator bool() const { return record_ != nullptr; }
  // Drops the reference; the handle is empty afterwards.
  void Release();
  friend void swap(CensusHandle& a, CensusHandle& b) noexcept { std::swap(a.record_, b.record_); }

 private:
  base::CensusRecord* record_ = nullptr;
};

class TraceContext {
 public:
  enum TraceLevel { kNotTraced = 0, kTraceLight = 1, kTraceFull = 2 };

  // Mask bits: traced (set by level 2), set by levels 1 and 2, and the bit
  // that with 0x1 makes the initiator id and sampling probability readable.
  static constexpr uint32_t kInterestingBit = 0x1;
  static constexpr uint32_t kTraceLevelBit = 0x800;
  static constexpr uint32_t kInitiatorReadableBit = 0x8000;

  TraceContext() = default;
  // Copies ids and mask, shares the census record, takes a tracer
  // reference and copies the synchronous-tracing state (Copy()).
  TraceContext(const TraceContext& other);
  // The same, with the strand spawned under `name` (CreateThread()).
  TraceContext(const TraceContext& other, perftools::tracing::StringImpl<true> name);
  TraceContext(TraceContext&& other) noexcept;
  TraceContext& operator=(const TraceContext& other);
  TraceContext& operator=(TraceContext&& other) noexcept;
  ~TraceContext();

  uint64_t rpc_id() const { return rpc_id_; }
  uint64_t parent_rpc_id() const { return parent_rpc_id_; }
  uint64_t global_id() const { return global_id_; }
  // The context's own mask.
  uint32_t mask() const { return static_cast<uint32_t>(mask_); }
  // The tracer's mask when one is attached, else the context's own.
  uint32_t effective_mask() const;

  // These drop the tracer first; set_global_id also ends the strand state.
  void set_rpc_id(uint64_t id);
  void set_parent_rpc_id(uint64_t id);
  void set_global_id(uint64_t id);

  // mask = (mask & ~clear) | set, here and on the tracer.
  void UpdateMask(uint32_t set, uint32_t clear);
  void SetTraceLevel(TraceLevel level);

  base::Tracer* tracer() const { return tracer_; }
  // Gives `tracer` this context's ids and effective mask and attaches it.
  void AdoptTracer(base::Tracer* tracer);
  // Attaches `tracer` (may be null) in place of the current one.
  void ReplaceTracer(base::Tracer* tracer);
  // Detaches the tracer, keeping its mask as the context's own.
  void AbandonTracer();
  void RefTracer();
  uint32_t TracerMask() const;

  std::optional<uint64_t> initiator_id() const;
  std::optional<int64_t> inverse_sampling_probability() const;

  // Back to the empty context.
  void Reset();
  friend void swap(TraceContext& a, TraceContext& b) noexcept;
  // Clears `from`'s tracer pointer; the reference went with the pointer
  // already copied into `to`.
  static void MoveTracer(TraceContext* from, TraceContext* to);
  static void SwapRefs(TraceContext* a, TraceContext* b) {}
  static void ChangeRefOwner(TraceContext* from, TraceContext* to) {}

  static base::Tracer* GetNoopTracer();

  // Add or remove a listener on the strand of the thread's current context.
  static void AddTraceEventListener(base::ContextAccess,
                                    perftools::tracing::TraceEventListener* listener);
  static void RemoveTraceEventListener(base::ContextAccess,
                                       perftools::tracing::TraceEventListener* listener);

  // Copy-assigns the thread's current trace context into this one.
  void FromThread();

  // "[rpc_id: 0x..., parent_rpc_id: 0x..., global_id: 0x..., mask: 0x...]"
  // with the effective mask.
  std::string DebugString() const;
  // The same into `buffer`, without allocating (signal handlers may call it).
  void SignalSafeDebugString(char* buffer, size_t size) const;

  const CensusHandle& census_handle() const { return census_; }
  CensusHandle* mutable_census_handle() { return &census_; }
  const perftools::tracing::core::SyncContext& sync_context() const { return sync_; }
  perftools::tracing::core::SyncContext* mutable_sync_context() { return &sync_; }

 private:
  uint64_t rpc_id_ = 0;
  uint64_t parent_rpc_id_ = 0;
  uint64_t global_id_ = 0;
  uint64_t mask_ = 0;  // 32 bits of options kept in a word
  CensusHandle census_;
  base::Tracer* tracer_ = nullptr;  // counted
  perftools::tracing::core::SyncContext sync_;
};

namespace base {

// Consumers are told when a tracer's work is done; sources hold entries
// that a tracer emits into a sink.
class TraceConsumer {
 public:
  virtual ~TraceConsumer();
  virtual void ConsumeTrace(Tracer* tracer) = 0;
  virtual void TracerAbandoned(Tracer* tracer) = 0;
};

class TraceEntrySource {
 public:
  virtual ~TraceEntrySource();
  virtual void EmitEntries(TraceEntrySink* sink) = 0;
  virtual void Flush() = 0;
};

class TraceEntrySink {
 public:
  virtual ~TraceEntrySink();
  virtual void Emit(int level, absl::Time time, const char* text, int length) = 0;
  // Forwards to Emit without the location.
  virtual void EmitWithSourceLocation(int level, absl::Time time, absl::SourceLocation location,
                                      const char* text, int length);
  // Has `fill` write the text into an empty string, then emits it.
  virtual void EmitLazy(int level, absl::Time time, void (*fill)(void*, std::string*),
                        void* argument);
};

// The abstract recorder of traced work. Counted: contexts that attach it
// hold references; when the count first reaches zero OnRefCountZero() runs,
// and the tracer is deleted when it reaches zero again after that.
class Tracer {
 public:
  struct TraceBufferAccess {
    explicit TraceBufferAccess() = default;
  };

  // Copies the ids of `context` and its effective mask; inherits the
  // initiator word when that mask makes it readable.
  explicit Tracer(const TraceContext& context);
  virtual ~Tracer();
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;

  virtual void Attach(TraceEntrySource* source) = 0;
  virtual bool IsInteresting() const;
  virtual void Detach(TraceEntrySource* source, bool flush) = 0;
  virtual void SetMaxBytesToKeep(int bytes) = 0;
  virtual void SetMaxBytesToKeepPerEntry(int bytes) = 0;
  virtual void SetSourceLocation(uint64_t location);
  virtual std::optional<uint64_t> source_location() const;
  virtual std::string ToString() const = 0;
  virtual void EmitPreformattedHTML(IOBuffer* out);
  virtual void EmitTraceEntrySources(TraceEntrySink* sink) = 0;
  virtual std::string name() const = 0;
  virtual void SetErrorStatus();
  virtual bool GetErrorStatus() const;
  virtual TraceAnnotationMap* GetAnnotationMap() = 0;
  virtual TraceBuffer* GetTraceBuffer(TraceBufferAccess access);
  virtual TypedAnnotationMap* GetTypedAnnotationMap();
  virtual void AttachTraceConsumer(TraceConsumer* consumer) = 0;
  virtual void SetChildSampler(std::unique_ptr<ChildSampler> sampler);
  virtual ChildSampler* GetChildSampler();
  virtual void ChannelPrintFormattedStringImpl(
      int channel, absl::FunctionRef<absl::string_view(char*, size_t)> format,
      absl::SourceLocation location) = 0;
  virtual void NotifyTraceConsumers() = 0;
  virtual void ChannelPrintLiteralImpl(int channel, const char* literal,
                                       absl::SourceLocation location) = 0;
  virtual void ChannelPrintStringViewImpl(int channel, absl::string_view text,
                                          absl::SourceLocation location) = 0;
  virtual void ChannelPrintProtoImpl(int channel, const proto2::Message& message,
                                     absl::SourceLocation location) = 0;
  // Takes a reference back, sets the unref time, notifies the consumers and
  // drops the reference (deleting the tracer unless a consumer kept one).
  virtual void OnRefCountZero();

  void Ref() { ref_count_.fetch_add(1, std::memory_order_relaxed); }
  void Unref() {
    if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) UnrefSlow();
  }
  int32_t ref_count() const { return ref_count_.load(std::memory_order_relaxed); }

  uint64_t rpc_id() const { return rpc_id_; }
  uint64_t parent_rpc_id() const { return parent_rpc_id_; }
  uint64_t global_id() const { return global_id_; }
  uint32_t mask() const { return mask_.load(std::memory_order_acquire); }
  void UpdateMask(uint32_t set, uint32_t clear);

  static absl::Time Now();
  absl::Time start_time() const { return start_time_; }
  // Unset (0) until stopped or unreferenced.
  int64_t stop_time_ns() const { return stop_time_ns_.load(std::memory_order_acquire); }
  int64_t unref_time_ns() const { return unref_time_ns_.load(std::memory_order_acquire); }
  void SetStartTime(absl::Time time);
  // Keeps the first stop time.
  void SetStopTime(absl::Time time);
  void SetUnrefTimeNow();
  double ElapsedSeconds() const;

  uint64_t initiator() const { return initiator_.load(std::memory_order_acquire); }
  void set_inherited_initiator_id(uint64_t word);
  void set_initiator_id();
  void set_invalid_inherited_initiator_id();
  void set_initiator_id_string(uint32_t string_id);
  void enable_query_cost_tracing();
  void set_high_value_trace();

  int64_t inverse_sampling_probability() const { return inverse_sampling_probability_; }
  void set_inverse_sampling_probability(int64_t value) { inverse_sampling_probability_ = value; }

  // The stacks that took references, when references are tracked; none here.
  void GetTraceContextStackTraces(std::vector<std::vector<const void*>>* out) const {}

 private:
  friend class ::TraceContext;
  void UnrefSlow();

  uint64_t rpc_id_;
  uint64_t parent_rpc_id_;
  uint64_t global_id_;
  std::atomic<uint64_t> initiator_{0};
  std::atomic<uint32_t> mask_;
  int64_t inverse_sampling_probability_ = 0;
  absl::Time start_time_;
  std::atomic<int64_t> stop_time_ns_{0};
  std::atomic<int64_t> unref_time_ns_{0};
  std::atomic<int32_t> ref_count_{0};
};

// The recorder that records nothing.
class NoopTracer : public Tracer {
 public:
  NoopTracer();
  explicit NoopTracer(const TraceContext& context) : Tracer(context) {}
  void Attach(TraceEntrySource* source) override {}
  void Detach(TraceEntrySource* source, bool flush) override {}
  void SetMaxBytesToKeep(int bytes) override {}
  void SetMaxBytesToKeepPerEntry(int bytes) override {}
  std::string ToString() const override { return ""; }
  void EmitTraceEntrySources(TraceEntrySink* sink) override {}
  std::string name() const override { return ""; }
  TraceAnnotationMap* GetAnnotationMap() override { return nullptr; }
  void AttachTraceConsumer(TraceConsumer* consumer) override {}
  void ChannelPrintFormattedStringImpl(int channel,
                                       absl::FunctionRef<absl::string_view(char*, size_t)> format,
                                       absl::SourceLocation location) override {}
  void NotifyTraceConsumers() override {}
  void ChannelPrintLiteralImpl(int channel, const char* literal,
                               absl::SourceLocation location) override {}
  void ChannelPrintStringViewImpl(int channel, absl::string_view text,
                                  absl::SourceLocation location) override {}
  void ChannelPrintProtoImpl(int channel, const proto2::Message& message,
                             absl::SourceLocation location) override {}
};

// The process-wide null tracer, made once and never deleted.
Tracer* GetNoopTracer();
// A new null tracer whose start time is now.
std::unique_ptr<Tracer> GetNoopTracerForTesting();

namespace ktrace {

namespace internal {
// The value of --rpc_add_ktrace_annotations.
extern std::atomic<bool> rpc_add_ktrace_annotations;
}  // namespace internal

// The low 16 bits of the id.
uint16_t PackRpcidTo16(uint64_t id);
// Sizes below 0x6000 as they are; larger ones keep their highest set bit's
// index, the three bits below it and their low eight bits.
uint16_t PackSizeTo16(uint32_t size);
uint32_t UnPackSizeFrom16(uint32_t packed);
// A 16-bit hash of the name; the first time a hash is seen in the process it
// is announced with its name on standard error and in the log.
uint16_t PackNameTo16(absl::string_view name);

}  // namespace ktrace
}  // namespace base

#endif  // TOLVA_BASE_CONTEXT_TRACE_CONTEXT_H_
