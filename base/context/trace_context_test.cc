/*
 * Tests the compact 16-bit trace encodings, the reference counting that ties trace contexts to
 * their tracers, and the record handles, reference tracker and entry sinks used beside them. A
 * context that adopts a tracer holds one reference to it; copies add references, and the last
 * release notifies the tracer's consumers before deleting it. Helper classes make this visible by
 * bumping counters that belong to the test, so those counters have to outlive the objects. Flags
 * are process-wide, so the tests that set them hold a FlagSaver.
 */
#include "base/context/trace_context.h"

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/time/clock.h"
#include "base/context/reference_tracker.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The expected values read as follows: sizes up to 0x5FFF are stored unchanged; a larger one
// becomes the index of its top bit in five bits, then the next three bits of the size, then its
// low byte. 0x6000 has top bit 14 followed by 100, giving 01110 100 00000000 = 0x7400, which lies
// above the unchanged range.
TEST(KtraceTest, SizesPackIntoSixteenBits) {
  EXPECT_EQ(base::ktrace::PackSizeTo16(0x5FFF), 0x5FFF);
  EXPECT_EQ(base::ktrace::PackSizeTo16(0x6000), 0x7400);
  EXPECT_EQ(base::ktrace::PackSizeTo16(0xFFFFFFFF), 0xFFFF);
  EXPECT_EQ(base::ktrace::UnPackSizeFrom16(0x7400), 0x6000u);
  EXPECT_EQ(base::ktrace::UnPackSizeFrom16(0xFFFF), 0xF00000FFu);
  EXPECT_EQ(base::ktrace::UnPackSizeFrom16(0x5FFF), 0x5FFFu);
  // Large sizes keep their top four bits and their low byte.
  for (uint32_t size : {0x6001u, 0x12345678u, 0x80000000u, 0xABCDEF12u}) {
    SCOPED_TRACE(size);
    // __builtin_clz is undefined for zero, so the list of sizes must not contain it.
    const uint32_t top = 1u << (31 - __builtin_clz(size));
    // For 0x12345678 the top bit is 0x10000000, keep is 0x1E0000FF, and the round trip gives
    // 0x12000078.
    const uint32_t keep = top | (top >> 1) | (top >> 2) | (top >> 3) | 0xFF;
    EXPECT_EQ(base::ktrace::UnPackSizeFrom16(base::ktrace::PackSizeTo16(size)), size & keep);
  }
  base::ktrace::UnPackSizeFrom16(0xFFFFFFFF);  // wider than packed values: no undefined shift
  EXPECT_EQ(base::ktrace::PackRpcidTo16(0x123456789ABCDEF0), 0xDEF0);
}

// The lines written straight to standard error (the log's copies carry a
// prefix).
std::vector<std::string> AnnouncementLines(const std::string& text) {
  std::vector<std::string> lines;
  // The pieces are views into text, so they are copied into strings that can outlive it.
  for (absl::string_view line : absl::StrSplit(text, '\n')) {
    if (absl::StartsWith(line, "PackNameTo16")) lines.emplace_back(line);
  }
  return lines;
}

TEST(KtraceTest, NamesHashAndAreAnnouncedOnce) {
  absl::FlagSaver saver;
  EXPECT_EQ(base::ktrace::PackNameTo16(""), 0);
  EXPECT_EQ(base::ktrace::PackNameTo16("a"), 0x61);
  EXPECT_EQ(base::ktrace::PackNameTo16("ab"), 0xC42);  // (0x61 rotl 5) ^ 0x62

  // This switch forgets which names were announced, so "ab" is announced although it was hashed
  // above, and the second call is silent. 3138 is 0xC42 in decimal. The switch works once and the
  // flag goes back to false.
  absl::SetFlag(&FLAGS_rpc_add_ktrace_clear_once, true);
  LogCapture log;
  testing::internal::CaptureStderr();
  base::ktrace::PackNameTo16("ab");
  base::ktrace::PackNameTo16("ab");
  EXPECT_THAT(AnnouncementLines(testing::internal::GetCapturedStderr()),
              ElementsAre("PackNameTo16=clear once", "PackNameTo16 3138;ab"));
  EXPECT_THAT(log.Messages(), ElementsAre("PackNameTo16=clear once", "PackNameTo16 3138;ab"));
  EXPECT_FALSE(absl::GetFlag(FLAGS_rpc_add_ktrace_clear_once));

  log.Clear();
  // The opposite switch: names count as already announced, so only the switch's own line appears
  // and the new name stays silent.
  absl::SetFlag(&FLAGS_rpc_add_ktrace_set_once, true);
  testing::internal::CaptureStderr();
  base::ktrace::PackNameTo16("never announced");
  EXPECT_THAT(AnnouncementLines(testing::internal::GetCapturedStderr()),
              ElementsAre("PackNameTo16=set once"));
  EXPECT_THAT(log.Messages(), ElementsAre("PackNameTo16=set once"));
}

// Setting both values shows that the atomic follows the flag in each direction, whatever it held
// at first.
TEST(KtraceTest, AnnotationFlagIsMirrored) {
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_rpc_add_ktrace_annotations, true);
  EXPECT_TRUE(base::ktrace::internal::rpc_add_ktrace_annotations.load());
  absl::SetFlag(&FLAGS_rpc_add_ktrace_annotations, false);
  EXPECT_FALSE(base::ktrace::internal::rpc_add_ktrace_annotations.load());
}

// A tracer that counts its notifications and its deletion; it may keep a
// reference when notified, as a consumer that still reads it would.
class CountingTracer : public base::NoopTracer {
 public:
  CountingTracer(int* notified, int* deleted, bool keep_on_notify = false)
      : notified_(notified), deleted_(deleted), keep_on_notify_(keep_on_notify) {}
  ~CountingTracer() override { ++*deleted_; }
  void NotifyTraceConsumers() override {
    ++*notified_;
    // Nothing in this class releases this reference. A test that asks for it has to call Unref
    // itself, or the tracer is never deleted.
    if (keep_on_notify_) Ref();
  }

 private:
  int* notified_;
  int* deleted_;
  bool keep_on_notify_;
};

TraceContext MakeIds(uint64_t rpc, uint64_t parent, uint64_t global) {
  TraceContext trace;
  trace.set_rpc_id(rpc);
  trace.set_parent_rpc_id(parent);
  trace.set_global_id(global);
  return trace;
}

TEST(TraceContextTest, DebugStringsShowIdsAndTheEffectiveMask) {
  TraceContext trace = MakeIds(0x12, 0x34, 0x56);
  trace.UpdateMask(0x8, 0);
  // The full text is 112 characters plus the terminator, so 128 bytes hold it without truncation.
  char buffer[128];
  trace.SignalSafeDebugString(buffer, sizeof(buffer));
  EXPECT_STREQ(buffer,
               "[rpc_id: 0x0000000000000012, parent_rpc_id: 0x0000000000000034, global_id: "
               "0x0000000000000056, mask: 0x00000008]");
  EXPECT_EQ(trace.DebugString(), buffer);

  int notified = 0, deleted = 0;
  trace.AdoptTracer(new CountingTracer(&notified, &deleted));
  // The tracer was constructed without ids; these come from the context that adopted it.
  EXPECT_EQ(trace.tracer()->rpc_id(), 0x12u);
  EXPECT_EQ(trace.tracer()->global_id(), 0x56u);
  // UpdateMask takes the bits to set, then the bits to clear: 0x8 goes and 0x100 is left.
  trace.tracer()->UpdateMask(0x100, 0x8);  // the tracer's mask is the one that counts
  EXPECT_THAT(trace.DebugString(), HasSubstr("mask: 0x00000100]"));
  // Abandoning drops the only reference, so the tracer is notified and deleted, but its mask
  // passes to the context: 0x100, not the 0x8 set at the beginning.
  trace.AbandonTracer();
  EXPECT_EQ(trace.mask(), 0x100u);
  EXPECT_THAT(trace.DebugString(), HasSubstr("mask: 0x00000100]"));
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(notified, 1);
}

TEST(TraceContextTest, TracerLivesWhileReferencedAndIsNotifiedOnce) {
  int notified = 0, deleted = 0;
  {
    TraceContext trace;
    trace.AdoptTracer(new CountingTracer(&notified, &deleted));
    base::Tracer* tracer = trace.tracer();
    EXPECT_EQ(tracer->ref_count(), 1);
    TraceContext copy(trace);
    EXPECT_EQ(tracer->ref_count(), 2);
    TraceContext other;
    other = copy;
    EXPECT_EQ(tracer->ref_count(), 3);
    // A move hands over the reference instead of adding one, so the count stays at 3 and the
    // source is left without a tracer.
    TraceContext moved(std::move(other));
    EXPECT_EQ(other.tracer(), nullptr);
    EXPECT_EQ(tracer->ref_count(), 3);
  }
  // Three contexts gave up a reference at the end of the scope, yet only the last release notifies
  // and deletes.
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(deleted, 1);

  // A consumer that keeps a reference delays the deletion.
  notified = deleted = 0;
  base::Tracer* kept = nullptr;
  {
    TraceContext trace;
    trace.AdoptTracer(new CountingTracer(&notified, &deleted, /*keep_on_notify=*/true));
    // The raw pointer stays valid past the scope only because the tracer takes a reference to
    // itself while being notified.
    kept = trace.tracer();
  }
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(deleted, 0);
  EXPECT_NE(kept->unref_time_ns(), 0);
  // This is the last reference, so the tracer is deleted here without a second notification, and
  // kept must not be used afterwards.
  kept->Unref();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(notified, 1);
}

// The shared tracer goes through the same adopt and release paths as an ordinary one, but its
// count must not reach zero when its holders go away. The calls on noop after both scopes depend
// on that.
TEST(TraceContextTest, SharedNullTracerSurvivesItsHolders) {
  base::Tracer* noop = base::GetNoopTracer();
  EXPECT_EQ(TraceContext::GetNoopTracer(), noop);
  {
    TraceContext trace;
    trace.ReplaceTracer(noop);
  }
  {
    TraceContext trace;
    trace.AdoptTracer(noop);
  }
  EXPECT_GE(noop->ref_count(), 1);
  EXPECT_EQ(noop->name(), "");
  EXPECT_EQ(noop->GetAnnotationMap(), nullptr);

  // A separate instance owned by the unique_ptr, which deletes it directly; its reference count
  // must therefore be zero by then.
  std::unique_ptr<base::Tracer> owned = base::GetNoopTracerForTesting();
  EXPECT_NE(owned.get(), noop);
  EXPECT_GT(owned->start_time(), absl::UnixEpoch());
}

TEST(TraceContextTest, InitiatorIdNeedsAReadableMaskAndAWordOfTwoOrMore) {
  TraceContext trace;
  trace.UpdateMask(TraceContext::kInterestingBit, 0);
  // The context owns the tracer from adoption on; the raw pointer is good for as long as trace
  // holds it.
  auto* tracer = new base::NoopTracer;
  trace.AdoptTracer(tracer);
  for (uint64_t word : {0u, 1u}) {
    tracer->set_inherited_initiator_id(word);
    EXPECT_FALSE(trace.initiator_id().has_value()) << word;
  }
  tracer->set_inherited_initiator_id(0x200000000 | 77);  // bit 33 is cleared
  EXPECT_EQ(trace.initiator_id(), 77u);
  tracer->set_initiator_id();
  EXPECT_EQ(trace.initiator_id(), 0x300000000 + static_cast<uint64_t>(geteuid()));
  tracer->set_initiator_id_string(9);
  // 0xB00000000 already contains the bits of 0x300000000, so the expected word is 0xB00000009.
  EXPECT_EQ(trace.initiator_id(), 0x300000000u | 0xB00000000u | 9u);
  tracer->enable_query_cost_tracing();
  tracer->set_high_value_trace();
  // The two calls above leave bits 37 and 38 set and nothing above them: binary 11 is 3.
  EXPECT_EQ(tracer->initiator() >> 37, 3u);
  tracer->set_inverse_sampling_probability(1000);
  EXPECT_EQ(trace.inverse_sampling_probability(), 1000);

  tracer->UpdateMask(0, TraceContext::kInterestingBit);  // nothing readable
  EXPECT_FALSE(trace.initiator_id().has_value());
  EXPECT_FALSE(trace.inverse_sampling_probability().has_value());
  // The initiator bit alone is enough to read the word again, without kInterestingBit; the word
  // itself was kept while unreadable.
  tracer->UpdateMask(TraceContext::kInitiatorReadableBit, 0);
  EXPECT_TRUE(trace.initiator_id().has_value());

  // A tracer made for a traced context without a tracer starts at word 1.
  base::NoopTracer child_of_traced([] {
    TraceContext traced;
    traced.UpdateMask(TraceContext::kInterestingBit, 0);
    return traced;
  }());
  EXPECT_EQ(child_of_traced.initiator(), 1u);
  // The braces matter: with parentheses this line would declare a function instead of a tracer.
  base::NoopTracer child_of_plain{TraceContext()};
  EXPECT_EQ(child_of_plain.initiator(), 0u);
}

// Full tracing is 0x800 | 0x1 and light tracing is 0x800 alone, so going from full to light has to
// clear 0x1. Going to untraced clears both bits and leaves unrelated ones such as 0x4.
TEST(TraceContextTest, TraceLevelsSetTheirMaskBits) {
  TraceContext trace;
  trace.SetTraceLevel(TraceContext::kTraceFull);
  EXPECT_EQ(trace.mask(), 0x801u);
  trace.SetTraceLevel(TraceContext::kTraceLight);
  EXPECT_EQ(trace.mask(), 0x800u);
  trace.UpdateMask(0x4, 0);
  trace.SetTraceLevel(TraceContext::kNotTraced);
  EXPECT_EQ(trace.mask(), 0x4u);
}

TEST(TracerTest, TimesAndElapsedSeconds) {
  base::NoopTracer tracer;
  const absl::Time start = absl::FromUnixSeconds(1000);
  tracer.SetStartTime(start);
  tracer.SetStopTime(start + absl::Seconds(2));
  tracer.SetStopTime(start + absl::Seconds(5));  // the first stop time stays
  EXPECT_EQ(tracer.stop_time_ns(), absl::ToUnixNanos(start + absl::Seconds(2)));
  EXPECT_DOUBLE_EQ(tracer.ElapsedSeconds(), 2.0);
  tracer.SetStartTime(start);  // starting again clears the stop time
  EXPECT_EQ(tracer.stop_time_ns(), 0);
  // The stop time was just cleared, so the unref time fills it in as well.
  tracer.SetUnrefTimeNow();
  EXPECT_EQ(tracer.stop_time_ns(), tracer.unref_time_ns());
}

// The statement runs in a child process, so the abort does not touch this one. The suite name ends
// in DeathTest, which makes GoogleTest run it ahead of the ordinary suites.
TEST(TracerDeathTest, DeletingAReferencedTracerIsFatal) {
  EXPECT_DEATH(
      {
        auto* tracer = new base::NoopTracer;
        tracer->Ref();
        delete tracer;
      },
      "Deleting a Tracer with a non-zero refcount");
}

class CountedRecord : public base::CensusRecord {
 public:
  explicit CountedRecord(int* deleted) : deleted_(deleted) {}
  ~CountedRecord() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST(CensusHandleTest, CopiesShareTheRecordUntilTheLastRelease) {
  int deleted = 0;
  {
    CensusHandle first(new CountedRecord(&deleted));
    CensusHandle second = first;
    EXPECT_EQ(second.get(), first.get());
    TraceContext trace;
    *trace.mutable_census_handle() = second;
    TraceContext copy(trace);
    EXPECT_EQ(copy.census_handle().get(), first.get());
    // Release and Reset drop three of the four shares. The one in copy keeps the record alive
    // until the scope ends.
    first.Release();
    second.Release();
    trace.Reset();
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 1);
}

TEST(ReferenceTrackerTest, RecordsOneStackPerHolder) {
  base::ReferenceTracker tracker;
  int a = 0, b = 0;
  tracker.Ref(&a);
  tracker.Ref(&b);
  std::vector<std::vector<const void*>> traces;
  tracker.GetReferenceTraces(&traces);
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_FALSE(traces[0].empty());
  tracker.Unref(&a);
  traces.clear();
  tracker.GetReferenceTraces(&traces);
  EXPECT_EQ(traces.size(), 1u);
  // &b is still recorded and &a is not, so a second Ref of one and a second Unref of the other are
  // both fatal. The addresses serve as holder keys.
  EXPECT_DEATH(tracker.Ref(&b), "Already have a ref from 0x");
  EXPECT_DEATH(tracker.Unref(&a), "No ref from 0x");
}

class CollectingSink : public base::TraceEntrySink {
 public:
  void Emit(int level, absl::Time time, const char* text, int length) override {
    // The length bounds the text, so no terminator is needed, and StrCat copies it into a string
    // the sink owns.
    entries.push_back(absl::StrCat(level, ":", absl::string_view(text, length)));
  }
  std::vector<std::string> entries;
};

TEST(TraceEntrySinkTest, LazyAndLocatedEntriesReachEmit) {
  CollectingSink sink;
  sink.EmitWithSourceLocation(1, absl::Now(), absl::SourceLocation::current(), "located", 7);
  // The text is produced by the callback from arg. A lambda without captures converts to a plain
  // function pointer, so its input has to travel through arg; the const_cast is harmless because
  // the callback only reads it.
  sink.EmitLazy(
      2, absl::Now(), [](void* arg, std::string* out) { *out = static_cast<const char*>(arg); },
      const_cast<char*>("lazy"));
  EXPECT_THAT(sink.entries, testing::ElementsAre("1:located", "2:lazy"));
}

}  // namespace
