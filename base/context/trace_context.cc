/*
 * Carries the identity of traced work from context to context and manages the lifetime of the
 * tracer that records it. A context sets its ids first and then attaches a tracer, which receives
 * a copy of those ids and the mask; changing an id later detaches the tracer, whose mask flows
 * back into the context. Tracers and census records are reference counted, and a tracer reaching
 * zero first notifies its consumers and is deleted on the next zero. The rest tracks reference
 * holders by stack and packs ids, sizes and names into 16 bits for kernel traces, sharing one
 * process-wide table of announced name hashes.
 */
#include "base/context/trace_context.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/time/clock.h"
#include "base/sync/call_once.h"
#include "base/logging/effective_user.h"
#include "base/context/reference_tracker.h"
#include "base/logging/stack_trace.h"
#include "perftools/tracing/trace_event_listener.h"

namespace base {
namespace ktrace {
namespace internal {
std::atomic<bool> rpc_add_ktrace_annotations{false};
}  // namespace internal
}  // namespace ktrace
}  // namespace base

namespace {
void MirrorKtraceAnnotations() {
  base::ktrace::internal::rpc_add_ktrace_annotations.store(
      absl::GetFlag(FLAGS_rpc_add_ktrace_annotations), std::memory_order_relaxed);
}
}  // namespace

ABSL_FLAG(bool, tracer_debug_refcounts, false,
          "Record the stack of every tracer reference (for debugging leaks).");
ABSL_FLAG(bool, rpc_add_ktrace_annotations, false,
          "Annotate kernel traces with the ids of the calls.")
    .OnUpdate(MirrorKtraceAnnotations);
ABSL_FLAG(bool, rpc_add_ktrace_clear_once, true,
          "The next PackNameTo16 forgets every name it announced.");
ABSL_FLAG(bool, rpc_add_ktrace_set_once, false,
          "The next PackNameTo16 marks every hash as announced.");

// --- CensusHandle ---

base::CensusRecord::~CensusRecord() = default;
base::ChildSampler::~ChildSampler() = default;

CensusHandle::CensusHandle(const CensusHandle& other) : record_(other.record_) {
  // Relaxed order is enough because `other` already holds a reference, so the count cannot reach
  // zero during the copy.
  if (record_ != nullptr) record_->refs_.fetch_add(1, std::memory_order_relaxed);
}

CensusHandle& CensusHandle::operator=(const CensusHandle& other) {
  // Handles to the same record need no count change, which also covers self-assignment. Otherwise
  // the old record ends up in `copy` and is released when that goes out of scope.
  if (record_ != other.record_) {
    CensusHandle copy(other);
    swap(*this, copy);
  }
  return *this;
}

CensusHandle& CensusHandle::operator=(CensusHandle&& other) noexcept {
  // Without this check a self-move would release the record and then keep nothing.
  if (this != &other) {
    Release();
    record_ = std::exchange(other.record_, nullptr);
  }
  return *this;
}

void CensusHandle::Release() {
  // Emptying the handle first makes a second Release() harmless, so the destructor may follow an
  // explicit call.
  base::CensusRecord* record = std::exchange(record_, nullptr);
  if (record == nullptr) return;
  // The only holder deletes without the atomic update.
  if (record->refs_.load(std::memory_order_acquire) == 1 ||
      record->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete record;
  }
}

// --- TraceContext ---

TraceContext::TraceContext(const TraceContext& other)
    : rpc_id_(other.rpc_id_),
      parent_rpc_id_(other.parent_rpc_id_),
      global_id_(other.global_id_),
      mask_(other.mask_),
      census_(other.census_),
      tracer_(other.tracer_),
      sync_(other.sync_.Copy()) {
  // The initializer list copied only the raw pointer; this adds the reference that the copy's own
  // AbandonTracer() will drop.
  if (tracer_ != nullptr) tracer_->Ref();
}

TraceContext::TraceContext(const TraceContext& other, perftools::tracing::StringImpl<true> name)
    : rpc_id_(other.rpc_id_),
      parent_rpc_id_(other.parent_rpc_id_),
      global_id_(other.global_id_),
      mask_(other.mask_),
      census_(other.census_),
      tracer_(other.tracer_),
      sync_(other.sync_.CreateThread(std::move(name))) {
  if (tracer_ != nullptr) tracer_->Ref();
}

// The tracer reference moves with the pointer, so the count stays the same. The source keeps its
// ids and its own mask, and its effective mask is no longer the tracer's.
TraceContext::TraceContext(TraceContext&& other) noexcept
    : rpc_id_(other.rpc_id_),
      parent_rpc_id_(other.parent_rpc_id_),
      global_id_(other.global_id_),
      mask_(other.mask_),
      census_(std::move(other.census_)),
      tracer_(std::exchange(other.tracer_, nullptr)),
      sync_(std::move(other.sync_)) {}

TraceContext& TraceContext::operator=(const TraceContext& other) {
  if (this == &other) return *this;
  if (tracer_ != other.tracer_) {
    // The new tracer is counted before the old one is dropped, since dropping the last reference
    // can run consumer code.
    if (other.tracer_ != nullptr) other.tracer_->Ref();
    AbandonTracer();
    tracer_ = other.tracer_;
  }
  rpc_id_ = other.rpc_id_;
  parent_rpc_id_ = other.parent_rpc_id_;
  global_id_ = other.global_id_;
  // This must follow AbandonTracer(), which writes the old tracer's mask into mask_.
  mask_ = other.mask_;
  census_ = other.census_;
  sync_ = other.sync_.Copy();
  return *this;
}

TraceContext& TraceContext::operator=(TraceContext&& other) noexcept {
  if (this == &other) return *this;
  AbandonTracer();
  rpc_id_ = other.rpc_id_;
  parent_rpc_id_ = other.parent_rpc_id_;
  global_id_ = other.global_id_;
  mask_ = other.mask_;
  census_ = std::move(other.census_);
  tracer_ = std::exchange(other.tracer_, nullptr);
  sync_ = std::move(other.sync_);
  return *this;
}

TraceContext::~TraceContext() {
  // tracer_ is a raw counted pointer, so no member destructor would give its reference back.
  AbandonTracer();
  sync_.Reset();
  census_.Release();
}

uint32_t TraceContext::effective_mask() const {
  return tracer_ != nullptr ? tracer_->mask() : static_cast<uint32_t>(mask_);
}

void TraceContext::set_rpc_id(uint64_t id) {
  // The tracer holds its own copy of the ids, so it cannot stay attached to a context whose id
  // changes. Its mask is kept. Set the ids before calling AdoptTracer().
  AbandonTracer();
  rpc_id_ = id;
}

void TraceContext::set_parent_rpc_id(uint64_t id) {
  AbandonTracer();
  parent_rpc_id_ = id;
}

void TraceContext::set_global_id(uint64_t id) {
  sync_.Reset();
  AbandonTracer();
  global_id_ = id;
}

void TraceContext::UpdateMask(uint32_t set, uint32_t clear) {
  // A bit in both arguments ends up set. The context and the tracer each apply the change to their
  // own mask, so the two can still differ afterwards.
  mask_ = (mask_ & ~static_cast<uint64_t>(clear)) | set;
  if (tracer_ != nullptr) tracer_->UpdateMask(set, clear);
}

// Full sets both bits, light sets 0x800 and clears 0x1, and zero or below clears both. For
// example, light turns 0x8001 into 0x8800, leaving the initiator-readable bit alone.
void TraceContext::SetTraceLevel(TraceLevel level) {
  constexpr uint64_t kLowHalf = 0xFFFFFFFFu;
  if (level <= 0) {
    // UpdateMask() preserves the upper half of the word, so it has to be cleared separately.
    mask_ &= kLowHalf;
    UpdateMask(0, kInterestingBit | kTraceLevelBit);
  } else if (level == kTraceFull) {
    UpdateMask(kInterestingBit | kTraceLevelBit, 0);
  } else {
    mask_ &= kLowHalf;
    UpdateMask(kTraceLevelBit, kInterestingBit);
  }
}

// `tracer` must not be null. If another tracer is attached, its mask is the effective one and is
// what the new tracer receives. A new tracer has a count of zero, so the reference taken here may
// be its only one, and dropping it then starts the tracer's end-of-life steps.
void TraceContext::AdoptTracer(base::Tracer* tracer) {
  tracer->rpc_id_ = rpc_id_;
  tracer->parent_rpc_id_ = parent_rpc_id_;
  tracer->global_id_ = global_id_;
  tracer->mask_.store(effective_mask(), std::memory_order_release);
  if (tracer == tracer_) return;
  tracer->Ref();
  AbandonTracer();
  tracer_ = tracer;
}

// Unlike AdoptTracer(), this leaves the new tracer's ids and mask as they are.
void TraceContext::ReplaceTracer(base::Tracer* tracer) {
  if (tracer == tracer_) return;
  if (tracer != nullptr) tracer->Ref();
  AbandonTracer();
  tracer_ = tracer;
}

void TraceContext::AbandonTracer() {
  if (tracer_ == nullptr) return;
  // Folding the tracer's mask in keeps effective_mask() the same across the detach: with an own
  // mask of 0 and a tracer mask of 0x801, both before and after give 0x801.
  mask_ = (mask_ & ~uint64_t{0xFFFFFFFF}) | tracer_->mask();
  // The pointer is cleared before Unref(), which may run consumers and delete the tracer.
  base::Tracer* tracer = std::exchange(tracer_, nullptr);
  tracer->Unref();
}

void TraceContext::RefTracer() {
  // AbandonTracer() gives back a single reference, so this extra one needs its own Unref().
  if (tracer_ != nullptr) tracer_->Ref();
}

uint32_t TraceContext::TracerMask() const { return tracer_ == nullptr ? 0 : tracer_->mask(); }

std::optional<uint64_t> TraceContext::initiator_id() const {
  if (tracer_ == nullptr) return std::nullopt;
  if ((tracer_->mask() & (kInterestingBit | kInitiatorReadableBit)) == 0) return std::nullopt;
  const uint64_t word = tracer_->initiator();
  // Words 0 and 1 both mean no id: 0 is the initial value, and 1 is stored when the word is
  // readable but there is nothing to inherit.
  if (word < 2) return std::nullopt;
  return word;
}

std::optional<int64_t> TraceContext::inverse_sampling_probability() const {
  if (tracer_ == nullptr) return std::nullopt;
  if ((tracer_->mask() & (kInterestingBit | kInitiatorReadableBit)) == 0) return std::nullopt;
  return tracer_->inverse_sampling_probability();
}

void TraceContext::Reset() {
  // Detaching comes first because it writes the tracer's mask into mask_, which the next line
  // zeroes.
  AbandonTracer();
  rpc_id_ = parent_rpc_id_ = global_id_ = mask_ = 0;
  census_.Release();
  sync_.Reset();
}

void swap(TraceContext& a, TraceContext& b) noexcept {
  std::swap(a.rpc_id_, b.rpc_id_);
  std::swap(a.parent_rpc_id_, b.parent_rpc_id_);
  std::swap(a.global_id_, b.global_id_);
  std::swap(a.mask_, b.mask_);
  swap(a.census_, b.census_);
  std::swap(a.tracer_, b.tracer_);
  swap(a.sync_, b.sync_);
}

void TraceContext::MoveTracer(TraceContext* from, TraceContext* to) { from->tracer_ = nullptr; }

base::Tracer* TraceContext::GetNoopTracer() { return base::GetNoopTracer(); }

std::string TraceContext::DebugString() const {
  // The text takes 112 characters plus the terminator, so 128 bytes hold it uncut.
  char buffer[128];
  SignalSafeDebugString(buffer, sizeof(buffer));
  return buffer;
}

void TraceContext::SignalSafeDebugString(char* buffer, size_t size) const {
  // With size zero there is no room even for a terminator. Otherwise the result is terminated and
  // cut to fit.
  if (size == 0) return;
  std::snprintf(buffer, size,
                "[rpc_id: 0x%016" PRIx64 ", parent_rpc_id: 0x%016" PRIx64
                ", global_id: 0x%016" PRIx64 ", mask: 0x%08" PRIx32 "]",
                rpc_id_, parent_rpc_id_, global_id_, effective_mask());
}

namespace base {

// --- Trace-entry interfaces ---

TraceConsumer::~TraceConsumer() = default;
TraceEntrySource::~TraceEntrySource() = default;
TraceEntrySink::~TraceEntrySink() = default;

void TraceEntrySink::EmitWithSourceLocation(int level, absl::Time time,
                                            absl::SourceLocation location, const char* text,
                                            int length) {
  Emit(level, time, text, length);
}

void TraceEntrySink::EmitLazy(int level, absl::Time time, void (*fill)(void*, std::string*),
                              void* argument) {
  std::string text;
  fill(argument, &text);
  // `text` dies when this returns, so a sink that keeps the entry must copy the characters in
  // Emit().
  Emit(level, time, text.data(), static_cast<int>(text.size()));
}

// --- Tracer ---

namespace {
constexpr uint32_t kReadableBits =
    TraceContext::kInterestingBit | TraceContext::kInitiatorReadableBit;
constexpr uint64_t kQueryCostBit = uint64_t{1} << 37;
constexpr uint64_t kHighValueBit = uint64_t{1} << 38;
}  // namespace

// The count starts at zero, and the start time is the Unix epoch until SetStartTime() is called.
Tracer::Tracer(const TraceContext& context)
    : rpc_id_(context.rpc_id()),
      parent_rpc_id_(context.parent_rpc_id()),
      global_id_(context.global_id()),
      mask_(context.effective_mask()) {
  if ((mask_.load(std::memory_order_relaxed) & kReadableBits) != 0) {
    initiator_.store(context.tracer() != nullptr ? context.tracer()->initiator() : 1,
                     std::memory_order_relaxed);
  }
}

Tracer::~Tracer() {
  // Destroying a tracer directly is allowed only while nobody holds a reference.
  CHECK(0 == ref_count_.load(std::memory_order_relaxed))
      << "Deleting a Tracer with a non-zero refcount";
}

bool Tracer::IsInteresting() const { return (mask() & TraceContext::kInterestingBit) != 0; }
// These optional hooks default to ignoring what they are given and returning empty, false or null,
// so callers must handle a null buffer, map or sampler.
void Tracer::SetSourceLocation(uint64_t location) {}
std::optional<uint64_t> Tracer::source_location() const { return std::nullopt; }
void Tracer::EmitPreformattedHTML(IOBuffer* out) {}
void Tracer::SetErrorStatus() {}
bool Tracer::GetErrorStatus() const { return false; }
TraceBuffer* Tracer::GetTraceBuffer(TraceBufferAccess) { return nullptr; }
TypedAnnotationMap* Tracer::GetTypedAnnotationMap() { return nullptr; }
void Tracer::SetChildSampler(std::unique_ptr<ChildSampler> sampler) {}
ChildSampler* Tracer::GetChildSampler() { return nullptr; }

void Tracer::OnRefCountZero() {
  // This reference keeps the count above zero while consumers run, so a consumer that takes and
  // drops its own cannot trigger deletion midway.
  Ref();
  // The unref time must be set before the final Unref(): UnrefSlow() reads it to tell the second
  // zero from the first, and would otherwise come back here endlessly.
  SetUnrefTimeNow();
  NotifyTraceConsumers();
  Unref();
}

void Tracer::UnrefSlow() {
  // A nonzero unref time means the consumers were already notified, so this zero is the final one.
  if (unref_time_ns() != 0) {
    delete this;
    return;
  }
  // Consumers run outside the thread's strand: nothing they do is traced
  // as part of it.
  perftools::tracing::internal::PerThreadTracing saved = perftools::tracing::internal::per_thread;
  perftools::tracing::internal::per_thread = {};
  OnRefCountZero();  // may delete this
  // Restored from a local copy, because the tracer may no longer exist.
  perftools::tracing::internal::per_thread = saved;
}

void Tracer::UpdateMask(uint32_t set, uint32_t clear) {
  uint32_t old = mask_.load(std::memory_order_relaxed);
  // A failed exchange reloads `old`, so the new mask is computed from the latest value and
  // concurrent changes to other bits survive.
  while (!mask_.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_acq_rel)) {
  }
}

absl::Time Tracer::Now() { return absl::Now(); }

// Clearing the unref time also rearms the tracer: its next drop to zero notifies the consumers
// again instead of deleting it at once.
void Tracer::SetStartTime(absl::Time time) {
  start_time_ = time;
  stop_time_ns_.store(0, std::memory_order_release);
  unref_time_ns_.store(0, std::memory_order_release);
}

void Tracer::SetStopTime(absl::Time time) {
  int64_t unset = 0;
  stop_time_ns_.compare_exchange_strong(unset, absl::ToUnixNanos(time), std::memory_order_acq_rel);
}

void Tracer::SetUnrefTimeNow() {
  const int64_t now = absl::GetCurrentTimeNanos();
  unref_time_ns_.store(now, std::memory_order_release);
  int64_t unset = 0;
  // Fills in the stop time only if none was set. A tracer stopped at 100 and unreferenced at 250
  // keeps 100 as its stop time.
  stop_time_ns_.compare_exchange_strong(unset, now, std::memory_order_acq_rel);
}

double Tracer::ElapsedSeconds() const {
  const int64_t stop = stop_time_ns();
  const absl::Time end = stop != 0 ? absl::FromUnixNanos(stop) : Now();
  return absl::ToDoubleSeconds(end - start_time_);
}

void Tracer::set_inherited_initiator_id(uint64_t word) {
  // Clears bit 33, which set_initiator_id() sets. An id stored there as 0x3000003E8 is inherited
  // as 0x1000003E8, and 0x200000000, stored when no user id was found, becomes 0, which reads as
  // no id.
  initiator_.store(word & ~(uint64_t{1} << 33), std::memory_order_release);
}

void Tracer::set_initiator_id() {
  const std::optional<uint64_t> uid = internal::GetEffectiveUserId();
  // This replaces the whole word, so the query-cost and high-value bits must be set afterwards or
  // they are lost.
  initiator_.store(uid.has_value() ? 0x300000000 + *uid : 0x200000000, std::memory_order_release);
}

void Tracer::set_invalid_inherited_initiator_id() {
  const std::optional<uint64_t> uid = internal::GetEffectiveUserId();
  // User id 1000 gives 0x11000003E8, with bit 33 clear; without a user id the word is 1, which
  // reads as no id.
  initiator_.store(uid.has_value() ? 0x1100000000 + *uid : 1, std::memory_order_release);
}

// Replaces bits 0 to 33 and sets bit 35 while keeping the other high bits, including query cost
// and high value. With string id 7, 0x3000003E8 becomes 0xB00000007.
void Tracer::set_initiator_id_string(uint32_t string_id) {
  uint64_t old = initiator_.load(std::memory_order_relaxed);
  while (!initiator_.compare_exchange_weak(
      old, (old & 0xFFFFFFFC00000000) | 0xB00000000 | string_id, std::memory_order_acq_rel)) {
  }
}

void Tracer::enable_query_cost_tracing() {
  initiator_.fetch_or(kQueryCostBit, std::memory_order_acq_rel);
}

void Tracer::set_high_value_trace() { initiator_.fetch_or(kHighValueBit, std::memory_order_acq_rel); }

// --- The null tracer ---

NoopTracer::NoopTracer() : Tracer(TraceContext()) {}

namespace {
std::atomic<uint32_t> noop_tracer_once{0};
Tracer* noop_tracer = nullptr;

void MakeNoopTracer() {
  noop_tracer = new NoopTracer;
  // A permanent reference: contexts that attach the shared instance and
  // drop it again must never bring it to zero (which would delete it).
  noop_tracer->Ref();
}
}  // namespace

Tracer* GetNoopTracer() {
  CallOnce(&noop_tracer_once, MakeNoopTracer);
  return noop_tracer;
}

std::unique_ptr<Tracer> GetNoopTracerForTesting() {
  auto tracer = std::make_unique<NoopTracer>();
  // Without a start time, ElapsedSeconds() would count from the Unix epoch.
  tracer->SetStartTime(Tracer::Now());
  return tracer;
}

// --- ReferenceTracker ---

void ReferenceTracker::Ref(const void* holder) {
  constexpr int kMaxFrames = 30;
  SavedStackTrace trace;
  // The stack is captured before the lock is taken, which keeps the time under the spin lock
  // short.
  trace.CreateCurrent(1);
  const int depth = std::min(trace.depth, kMaxFrames);
  absl::base_internal::SpinLockHolder lock(&lock_);
  // An existing entry is left untouched, so a duplicate holder is detected without overwriting its
  // first stack.
  auto [it, inserted] = stacks_.try_emplace(holder);
  if (!inserted) ABSL_RAW_LOG(FATAL, "Already have a ref from %p", holder);
  it->second.assign(trace.stack, trace.stack + depth);
}

void ReferenceTracker::Unref(const void* holder) {
  absl::base_internal::SpinLockHolder lock(&lock_);
  if (stacks_.erase(holder) == 0) ABSL_RAW_LOG(FATAL, "No ref from %p", holder);
}

void ReferenceTracker::GetReferenceTraces(std::vector<std::vector<const void*>>* out) const {
  absl::base_internal::SpinLockHolder lock(&lock_);
  // Stacks come out in the hash map's unspecified order and without their holders. Existing
  // elements of `out` are kept.
  for (const auto& [holder, stack] : stacks_) out->push_back(stack);
}

// --- Kernel-trace packing ---

namespace ktrace {
namespace {

// One bit per 16-bit hash: set once the hash has been announced.
constexpr int kShownWords = 65536 / 64;
// 1024 words of 64 bits cover the 65536 hashes. Static storage starts at zero, meaning nothing
// announced.
std::atomic<uint64_t> shown[kShownWords];

void Announce(absl::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  LOG(INFO) << text;
}

}  // namespace

// Ids that differ by a multiple of 65536 pack alike: 0x12345678 becomes 0x5678.
uint16_t PackRpcidTo16(uint64_t id) { return static_cast<uint16_t>(id); }

// Lossy from 0x6000 up: bits between the kept top four and the low eight are dropped. For 100000
// (0x186A0) the highest bit is 16, the next three bits are 4 and the low byte is 0xA0, giving
// 0x84A0. The smallest large size packs to 0x7400, so it cannot be confused with a size stored as
// is.
uint16_t PackSizeTo16(uint32_t size) {
  if (size < 0x6000) return static_cast<uint16_t>(size);
  const int high = 31 - __builtin_clz(size);
  const uint32_t below = (size >> (high - 3)) & 7;
  return static_cast<uint16_t>((high << 11) | (below << 8) | (size & 0xFF));
}

uint32_t UnPackSizeFrom16(uint32_t packed) {
  if (packed < 0x6000) return packed;
  // Only 16-bit values come packed; the mask keeps wider input from
  // shifting by 32 or more.
  const uint32_t shift = ((packed >> 11) & 0x1F) - 3;
  // The `| 8` puts back the implied highest bit. 0x84A0 gives a shift of 13 and (12 << 13) | 0xA0
  // = 98464 for an original 100000; a packed size never unpacks to more than it was.
  return (packed & 0xFF) | ((((packed >> 8) & 7) | 8) << shift);
}

uint16_t PackNameTo16(absl::string_view name) {
  uint16_t hash = 0;
  for (unsigned char byte : name) {
    // Rotates the hash left by five bits and mixes in the byte: "ab" goes from 0x61 to 0xC42. An
    // empty name hashes to 0.
    hash = static_cast<uint16_t>(((hash << 5) | (hash >> 11)) ^ byte);
  }
  // The flag defaults to true, so the first call normally clears the table, then turns the flag
  // off. Clearing comes before setting, so when both are requested the table ends up fully marked
  // and no names are announced.
  if (absl::GetFlag(FLAGS_rpc_add_ktrace_clear_once)) {
    Announce("PackNameTo16=clear once");
    for (std::atomic<uint64_t>& word : shown) word.store(0, std::memory_order_relaxed);
    absl::SetFlag(&FLAGS_rpc_add_ktrace_clear_once, false);
  }
  if (absl::GetFlag(FLAGS_rpc_add_ktrace_set_once)) {
    Announce("PackNameTo16=set once");
    for (std::atomic<uint64_t>& word : shown) word.store(~uint64_t{0}, std::memory_order_relaxed);
    absl::SetFlag(&FLAGS_rpc_add_ktrace_set_once, false);
  }
  // Setting the bit atomically makes one caller the announcer of a hash.
  const uint64_t bit = uint64_t{1} << (hash % 64);
  // Hash 0xC42 (3138) is bit 2 of word 49. Names that share a hash share the bit, so only the
  // first of them is announced. Relaxed order suffices because the bit guards no other data.
  if ((shown[hash / 64].fetch_or(bit, std::memory_order_relaxed) & bit) == 0) {
    std::fprintf(stderr, "PackNameTo16 %u;%.*s\n", static_cast<unsigned>(hash),
                 static_cast<int>(name.size()), name.data());
    LOG(INFO) << "PackNameTo16 " << hash << ";" << name;
  }
  return hash;
}

}  // namespace ktrace
}  // namespace base
