/*
 * Checks that contexts are installed, nested, captured and restored correctly, and that security
 * references and strand listeners follow them. Most tests run their body on a new thread, so they
 * begin with no current context and leave none behind for other tests. Contexts are told apart by
 * rpc id, with 0 standing for the thread's own empty one. Misnested scopes are run twice, once
 * expecting death and once with the flag off, and the listener test compares an ordered log of
 * events.
 */
#include "base/context/context.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/base/config.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "base/context/to_callback.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

#ifdef ABSL_HAVE_LEAK_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif
#include "perftools/tracing/trace_event_listener.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs `body` on a new thread, which starts without a current context.
void OnFreshThread(const std::function<void()>& body) { std::thread(body).join(); }

// A fixed instant instead of one taken from the clock, so deadlines can be compared for exact
// equality.
const absl::Time kSoon = absl::FromUnixSeconds(2000000000);

TEST(ContextTest, NewThreadHasTheEmptyContext) {
  OnFreshThread([] {
    // These two reads must come before CurrentContext(), which makes the context they expect to be
    // absent.
    EXPECT_EQ(base::CurrentTraceContextNoAlloc(), nullptr);  // nothing made yet
    EXPECT_EQ(base::CurrentThreadStatus(), nullptr);
    const base::Context& context = base::CurrentContext();
    EXPECT_EQ(context.deadline(), absl::InfiniteFuture());
    EXPECT_EQ(context.thread_status(), nullptr);
    EXPECT_EQ(context.security().get(), nullptr);
    const TraceContext& trace = context.trace_context();
    EXPECT_EQ(trace.rpc_id(), 0u);
    EXPECT_EQ(trace.parent_rpc_id(), 0u);
    EXPECT_EQ(trace.global_id(), 0u);
    EXPECT_EQ(trace.mask(), 0u);
    EXPECT_EQ(trace.tracer(), nullptr);
    EXPECT_FALSE(trace.census_handle());
    EXPECT_FALSE(trace.sync_context());
    // Compares addresses: the peek now finds the very object made above, not a copy.
    EXPECT_EQ(base::CurrentTraceContextNoAlloc(), &trace);
  });
}

TEST(ContextTest, DeadlinesOnlyTighten) {
  OnFreshThread([] {
    {
      base::WithDeadline soon(kSoon);
      EXPECT_EQ(base::CurrentContext().deadline(), kSoon);
      {
        // Refused, because an hour after kSoon would loosen the deadline; ending this scope must
        // not write it back either, which the check after the block covers.
        base::WithDeadline later(kSoon + absl::Hours(1));
        EXPECT_EQ(base::CurrentContext().deadline(), kSoon);
      }
      EXPECT_EQ(base::CurrentContext().deadline(), kSoon);
      {
        // Accepted, since it is an hour earlier; the scope keeps kSoon and puts it back at its
        // end.
        base::WithDeadline sooner(kSoon - absl::Hours(1));
        EXPECT_EQ(base::CurrentContext().deadline(), kSoon - absl::Hours(1));
      }
      EXPECT_EQ(base::CurrentContext().deadline(), kSoon);
    }
    EXPECT_EQ(base::CurrentContext().deadline(), absl::InfiniteFuture());
  });
}

// The rpc id serves as a marker that shows which context is current.
base::Context ContextWithIds(uint64_t rpc_id, absl::Time deadline) {
  TraceContext trace;
  trace.set_rpc_id(rpc_id);
  return base::Context(trace, base::SecurityContextHandle(), deadline, "working");
}

TEST(ContextTest, NestedScopesRestoreInReverseOrder) {
  OnFreshThread([] {
    {
      base::WithContext outer(ContextWithIds(1, kSoon));
      EXPECT_EQ(base::CurrentContext().trace_context().rpc_id(), 1u);
      EXPECT_STREQ(base::CurrentThreadStatus(), "working");
      {
        base::WithContext inner(ContextWithIds(2, absl::InfiniteFuture()));
        EXPECT_EQ(base::CurrentContext().trace_context().rpc_id(), 2u);
      }
      EXPECT_EQ(base::CurrentContext().trace_context().rpc_id(), 1u);
      EXPECT_EQ(base::CurrentContext().deadline(), kSoon);
    }
    // After the outer scope the slot points again at the thread's own context, which the scopes
    // never modified.
    EXPECT_EQ(base::CurrentContext().trace_context().rpc_id(), 0u);
    EXPECT_EQ(base::CurrentThreadStatus(), nullptr);
  });
}

// The scopes live on the heap so they can be ended in an order that automatic variables would not
// allow.
void EndOuterScopeFirst() {
  auto* outer = new base::WithContext(ContextWithIds(1, kSoon));
  auto* inner = new base::WithContext(ContextWithIds(2, kSoon));
  // With hardening on, the process ends here. Otherwise the thread's original context becomes
  // current and context 1 stays allocated, because the inner scope still points to it.
  delete outer;
  // Misnested as well, since the original context is current and not context 2. It makes context 1
  // current, the one it found when it was opened.
  delete inner;
}

TEST(ContextDeathTest, MisnestedScopesAreFatalWhenHardened) {
  // EXPECT_DEATH runs the call in a child process, so the fatal log does not end the test program.
  EXPECT_DEATH(EndOuterScopeFirst(),
               "Illegally scoped `base::WithContext`. Use --noharden_with_context to disable this "
               "hardening");
}

TEST(ContextTest, MisnestedScopesAreLoggedWhenNotHardened) {
  // Restores the flag when the test ends, so that later tests are hardened again.
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_harden_with_context, false);
  LogCapture log;
  OnFreshThread([] {
    // The misnested scopes leave their contexts behind on purpose.
#ifdef ABSL_HAVE_LEAK_SANITIZER
    __lsan::ScopedDisabler leaks_made_here;
#endif
    EndOuterScopeFirst();
    // Every context the thread can reach is still alive.
    EXPECT_EQ(base::CurrentContext().trace_context().rpc_id(), 1u);
  });
  // Both deletes are misnested, yet one message is expected: the second falls within the 60
  // seconds in which the statement stays silent.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Illegally scoped `base::WithContext`."));
}

class Credentials : public security::context::SecurityContext {};

// A security object that stands for no security context.
class Hollow : public base::SecurityContextHandle::InternalSecurityBase {
 public:
  const security::context::SecurityContext* GetSecurityContext() const override {
    return nullptr;
  }
};

TEST(ContextTest, SecurityHandlesCountTheirReferences) {
  base::SecurityContextHandle empty(base::SecurityContextHandle::IsbTag(),
                                    std::make_unique<Hollow>());
  // The record made for the hollow object was released during construction, so not even an
  // empty-looking reference is left.
  EXPECT_EQ(empty.ref(), nullptr);
  base::Context without(TraceContext(), std::move(empty), kSoon, nullptr);
  base::Context copy_without = without;
  EXPECT_EQ(copy_without.security().ref(), nullptr);

  auto credentials = std::make_unique<Credentials>();
  // Taken before the move below empties the unique_ptr; it is used only to compare identity.
  const Credentials* raw = credentials.get();
  base::Context with(TraceContext(), base::SecurityContextHandle(std::move(credentials)), kSoon,
                     nullptr);
  base::RefcountedSecurity* ref = base::SecurityAccess::GetSecurity(with);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(with.security().get(), raw);
  EXPECT_EQ(ref->ref_count(), 1);
  {
    // Each live copy adds one: this makes 2, the assignment below 3, and the end of the block
    // brings it back to 1.
    base::Context copy = with;
    EXPECT_EQ(ref->ref_count(), 2);
    base::Context assigned;
    assigned = copy;
    EXPECT_EQ(ref->ref_count(), 3);
  }
  EXPECT_EQ(ref->ref_count(), 1);

  // Swapping hands the context's reference out and adopts the given one.
  base::RefcountedSecurity* other = base::SecurityAccess::RefSecurity(new Credentials);
  // A second variable, because SwapSecurity overwrites its argument while the checks still need
  // the pointer in other.
  base::RefcountedSecurity* swapped = other;
  with.SwapSecurity(&swapped);
  EXPECT_EQ(swapped, ref);
  EXPECT_EQ(base::SecurityAccess::GetSecurity(with), other);
  // Releases the last reference to the first credentials, so ref must not be followed after this.
  base::SecurityAccess::UnrefSecurity(swapped);
  // Adopting a hollow reference leaves the context without security.
  base::RefcountedSecurity* hollow =
      new base::RefcountedSecurity(std::make_unique<Hollow>());
  // The hollow record is deleted inside the call, and the variable comes back holding the
  // reference the context had.
  with.SwapSecurity(&hollow);
  EXPECT_EQ(hollow, other);
  EXPECT_EQ(with.security().ref(), nullptr);
  // Despite its name the variable now holds the second credentials, whose last reference is
  // dropped here.
  base::SecurityAccess::UnrefSecurity(hollow);
}

TEST(ContextTest, CapturedContextsCarryDeadlineAndIdsToAnotherThread) {
  base::Context captured;
  {
    base::WithContext scope(ContextWithIds(42, kSoon));
    // Captured while the scope is open but stored outside it, so the values have to survive the
    // end of the context they were copied from.
    captured = base::Context(base::Context::kThread);
  }
  OnFreshThread([&] {
    // Installs a copy made from the lvalue, so captured itself is left unchanged.
    base::WithContext scope(captured);
    EXPECT_EQ(base::CurrentContext().deadline(), kSoon);
    EXPECT_EQ(base::CurrentContext().trace_context().rpc_id(), 42u);
  });
}

TEST(ContextTest, ToCallbackClosuresRunInTheContextTheyWereMadeIn) {
  Closure* closure = nullptr;
  {
    base::WithContext scope(ContextWithIds(7, kSoon));
    // The checks inside run later on another thread, after the scope that supplied these values
    // has ended.
    closure = ToCallback([] {
      EXPECT_EQ(base::CurrentContext().deadline(), kSoon);
      EXPECT_EQ(base::CurrentContext().trace_context().rpc_id(), 7u);
    });
  }
  OnFreshThread([&] {
    closure->Run();
    // Running the closure must not leave its context behind: the new thread is back to its own
    // empty one.
    EXPECT_EQ(base::CurrentContext().deadline(), absl::InfiniteFuture());
    EXPECT_EQ(base::CurrentContext().trace_context().rpc_id(), 0u);
  });
}

TEST(ContextTest, BuilderMakesModifiedCopies) {
  OnFreshThread([] {
    base::WithContext scope(ContextWithIds(3, kSoon));
    TraceContext other_trace;
    other_trace.set_rpc_id(9);
    // The trace context is not set, so rpc id 3 has to come from the base.
    base::Context built = base::ContextBuilder(base::CurrentContext())
                              .set_deadline(kSoon + absl::Seconds(1))
                              .set_thread_status("built")
                              .set_security_context(std::make_unique<Credentials>())
                              .BuildValue();
    EXPECT_EQ(built.deadline(), kSoon + absl::Seconds(1));
    EXPECT_STREQ(built.thread_status(), "built");
    EXPECT_EQ(built.trace_context().rpc_id(), 3u);
    EXPECT_NE(built.security().get(), nullptr);
    // Here the base already carries security, so passing nullptr has something to remove, while
    // the deadline is inherited from the first build.
    std::unique_ptr<base::Context> heap(base::ContextBuilder(built)
                                            .set_trace_context(other_trace)
                                            .set_security_context(nullptr)
                                            .Build());
    EXPECT_EQ(heap->trace_context().rpc_id(), 9u);
    EXPECT_EQ(heap->security().get(), nullptr);
    EXPECT_EQ(heap->deadline(), kSoon + absl::Seconds(1));
  });
}

TEST(ContextTest, StatusCensusAndSwaps) {
  OnFreshThread([] {
    {
      base::WithThreadStatus status("loading");
      EXPECT_STREQ(base::CurrentThreadStatus(), "loading");
    }
    EXPECT_EQ(base::CurrentThreadStatus(), nullptr);

    CensusHandle handle(new base::CensusRecord);
    {
      base::WithCensusHandle census(handle);
      // Compares record pointers: the scope shares the same record through its handle.
      EXPECT_EQ(base::CensusAccess::GetCurrentHandle()->get(), handle.get());
    }
    EXPECT_FALSE(*base::CensusAccess::GetCurrentHandle());

    base::Context other = ContextWithIds(5, kSoon);
    // other receives the thread's empty context in exchange, which is what the restore below puts
    // back.
    base::SwapCurrentContext(&other);
    EXPECT_EQ(base::CurrentContext().trace_context().rpc_id(), 5u);
    EXPECT_EQ(other.trace_context().rpc_id(), 0u);
    base::RestoreCurrentContext(&other);
    EXPECT_EQ(base::CurrentContext().trace_context().rpc_id(), 0u);

    TraceContext trace;
    trace.set_rpc_id(6);
    base::SwapCurrentTraceContext(&trace);
    EXPECT_EQ(base::CurrentContext().trace_context().rpc_id(), 6u);
    TraceContext from_thread;
    // Copies the trace context just swapped in, so it sees id 6.
    from_thread.FromThread();
    EXPECT_EQ(from_thread.rpc_id(), 6u);
    base::RestoreCurrentTraceContextFrom(&trace);
    EXPECT_EQ(base::CurrentContext().trace_context().rpc_id(), 0u);
  });
}

class RecordingStrandListener : public perftools::tracing::TraceEventListener {
 public:
  explicit RecordingStrandListener(std::vector<std::string>* log) : log_(log) {}
  void OnTraceBeginSync(uint32_t id) override { log_->push_back(absl::StrCat("begin ", id)); }
  void OnTraceEndSync(uint32_t id) override { log_->push_back(absl::StrCat("end ", id)); }
  void OnTraceSuspendSync(uint32_t id) override { log_->push_back(absl::StrCat("suspend ", id)); }
  void OnTraceResumeSync(uint32_t id) override { log_->push_back(absl::StrCat("resume ", id)); }
  void OnTraceSpawn(uint32_t id, perftools::tracing::StringImpl<true> name) override {
    log_->push_back(absl::StrCat("spawn ", id));
  }
  // Gives a strand its own listener that writes to the same log, so events from different strands
  // appear in one sequence.
  TraceEventListener* GetEventListener(uint32_t id) override {
    return new RecordingStrandListener(log_);
  }
  // The listener deletes itself on release, so it must be created with new and not be deleted
  // elsewhere.
  void ReleaseEventListener() override { delete this; }

 private:
  std::vector<std::string>* log_;
};

TEST(ContextTest, ListenersFollowTheCurrentContextsStrand) {
  std::vector<std::string> log;
  OnFreshThread([&] {
    // The log is declared outside the thread function, so it outlives the thread and any listener
    // released when that thread ends.
    TraceContext::AddTraceEventListener(base::ContextAccess(), new RecordingStrandListener(&log));
    EXPECT_THAT(log, ElementsAre("begin 1"));
    log.clear();
    {
      base::WithContext same_strand(base::CurrentContext());  // a copy: nothing told
    }
    EXPECT_THAT(log, IsEmpty());
    {
      // This context has no listener, so only strand 1 reports: suspended when the scope opens and
      // resumed when it closes.
      base::WithContext other(ContextWithIds(8, kSoon));  // another strand
    }
    EXPECT_THAT(log, ElementsAre("suspend 1", "resume 1"));
    log.clear();
    // Capturing with kThread announces a spawn to the current strand's listener, even though the
    // new context is never made current.
    base::Context spawned(base::Context::kThread, "child");
    EXPECT_THAT(log, ElementsAre("spawn 4"));  // after the copy that took id 3
  });
}

}  // namespace
