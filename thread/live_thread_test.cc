/*
 * Exercises registration, naming, notes, visits and run-in-thread requests against real threads.
 * Several cases start a std::thread that registers itself and is joined before the test ends,
 * because its record goes away with it. The main thread's record, made during static
 * initialisation, serves where a thread must stay registered throughout. The visit case uses
 * notifications to fix the order in which threads register, get visited and end.
 */
#include "thread/live_thread.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "absl/base/internal/sysinfo.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/notification.h"
#include "base/sync/fiber_name.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::ElementsAre;

// The visit takes a plain function pointer, so the lambda captures nothing and reaches the vector
// through `arg`. Each name is copied into a string and therefore outlives the record it came from.
std::vector<std::string> VisitedNames() {
  std::vector<std::string> names;
  thread::internal::VisitLiveThreads(
      [](void* arg, const LiveThread* t) {
        static_cast<std::vector<std::string>*>(arg)->push_back(LiveThread_Name(t));
      },
      &names);
  return names;
}

TEST(LiveThreadTest, ThreadsAreNamedByPrefixAndOsThreadId) {
  std::string unregistered, translate, unnamed, again;
  pid_t tid = 0;
  std::thread([&] {
    // Read before registering: with no record to take a name from, the answer is "undefined".
    unregistered = thread::DebugName();
    LiveThread* me = Thread_RegisterExternalThread("translate");
    translate = thread::DebugName();
    // The id has to be read on the thread itself, as the name is built from it: with id 4711 the
    // name is "translate/4711".
    tid = static_cast<pid_t>(absl::base_internal::GetTID());
    EXPECT_EQ(Thread_GetMyLiveThread(), me);
    EXPECT_EQ(Thread_RegisterExternalThread("other"), me);  // registers once
    EXPECT_STREQ(LiveThread_NamePrefix(me), "translate");
    EXPECT_EQ(LiveThread_OS_TID(me), tid);
    EXPECT_TRUE(pthread_equal(LiveThread_Pthread_TID(me), pthread_self()));
    EXPECT_NE(LiveThread_Identity(me), nullptr);
  }).join();
  std::thread([&] {
    Thread_RegisterExternalThread("");
    unnamed = thread::DebugName();
    // An empty prefix is replaced by "unnamed" but the id still follows, so such threads remain
    // distinguishable.
    again = absl::StrCat("unnamed/", absl::base_internal::GetTID());
  }).join();
  EXPECT_EQ(unregistered, "undefined");
  EXPECT_EQ(translate, absl::StrCat("translate/", tid));
  EXPECT_EQ(unnamed, again);
}

TEST(LiveThreadTest, MainThreadIsRegisteredBeforeMain) {
  // The test runs on the thread that ran static initialisation.
  const LiveThread* main_thread = Thread_GetMyLiveThread();
  // A fatal assertion, because the lines below pass the pointer on to accessors.
  ASSERT_NE(main_thread, nullptr);
  EXPECT_STREQ(LiveThread_NamePrefix(main_thread), "main");
  EXPECT_THAT(VisitedNames(), testing::Contains(LiveThread_Name(main_thread)));
}

TEST(LiveThreadTest, FiberNameComesFirstInTheDebugName) {
  std::thread([] {
    Thread_RegisterExternalThread("host");
    const std::string thread_name = thread::DebugName();
    EXPECT_EQ(base::InternalGetCurrentFiberName(), "");
    const std::string fiber = "fiber-7";
    base::InternalSetCurrentFiberName(fiber);
    EXPECT_EQ(thread::DebugName(), absl::StrCat("fiber-7 (", thread_name, ")"));
    // Setting an empty fiber name counts as having none: the parentheses go too and the plain
    // thread name returns.
    base::InternalSetCurrentFiberName("");
    EXPECT_EQ(thread::DebugName(), thread_name);
  }).join();
}

TEST(LiveThreadTest, NotesNestAndAreListedOldestFirst) {
  std::thread([] {
    LiveThread* me = Thread_RegisterExternalThread("noting");
    uint64_t v0, v1, v2;
    // The starting version is the baseline; the checks below compare differences and do not depend
    // on its value.
    LiveThread_GetNotes(me, &v0);
    {
      thread::Note outer("loading");
      {
        thread::Note inner("parsing");
        EXPECT_THAT(LiveThread_GetNotes(me, &v1), ElementsAre("loading", "parsing"));
        std::vector<std::string> seen;
        EXPECT_TRUE(LiveThread_ForEachNoteAsyncSignalSafe(
            me,
            [](void* arg, const char* text) {
              static_cast<std::vector<std::string>*>(arg)->push_back(text);
            },
            &seen));
        EXPECT_THAT(seen, ElementsAre("loading", "parsing"));
      }
      EXPECT_THAT(LiveThread_GetNotes(me, &v2), ElementsAre("loading"));
    }
    EXPECT_THAT(LiveThread_GetNotes(me), testing::IsEmpty());
    // Two pushes lie between v0 and v1 and one pop between v1 and v2. If v0 were 5, v1 would be 7
    // and v2 would be 8: a pop also counts upwards, so a reader can tell that the list changed.
    EXPECT_EQ(v1, v0 + 2);
    EXPECT_EQ(v2, v1 + 1);
  }).join();
  thread::Note on_main("on the main thread");
  EXPECT_THAT(LiveThread_GetNotes(Thread_GetMyLiveThread()), ElementsAre("on the main thread"));
  std::thread([] {
    thread::Note unregistered("nowhere to go");  // a thread without a record notes nothing
    EXPECT_EQ(Thread_GetMyLiveThread(), nullptr);
  }).join();
}

TEST(LiveThreadTest, CreatorStackKeepsAtMost64Addresses) {
  // This record is never made live; the creator stack can be stored and read without registration.
  LiveThread record("creator");
  std::vector<const void*> stack(70);
  // Every entry is a different address, so out[63] matches only if entry 63 kept its place when
  // the 70 were cut to 64.
  for (size_t i = 0; i < stack.size(); ++i) stack[i] = &stack[i];
  record.SetCreatorStack(stack.data(), static_cast<int>(stack.size()));
  const void* out[80];
  EXPECT_EQ(LiveThread_CreatorStack(&record, 80, out), 64);
  EXPECT_EQ(out[63], stack[63]);
  // The smaller of stored depth and room wins: 64 stored with room for 3 gives 3.
  EXPECT_EQ(LiveThread_CreatorStack(&record, 3, out), 3);
}

// One thread registers while a visit is under way, another ends while its
// record is being visited.
TEST(LiveThreadTest, VisitsSkipNewcomersAndEndingThreadsWaitForThem) {
  absl::Notification ending_registered, let_end, newcomer_registered, newcomer_may_end;
  std::atomic<bool> ending_thread_done{false};
  std::thread ending([&] {
    Thread_RegisterExternalThread("ending");
    ending_registered.Notify();
    let_end.WaitForNotification();
  });
  ending_registered.WaitForNotification();
  std::thread newcomer;

  struct VisitState {
    std::vector<std::string> prefixes;
    std::function<void(const LiveThread*)> on_visit;
  } state;
  // Runs on the test's own thread, once for each visited record, so `prefixes` needs no lock.
  state.on_visit = [&](const LiveThread* t) {
    state.prefixes.push_back(LiveThread_NamePrefix(t));
    if (state.prefixes.back() != "ending") return;
    // While the ending thread is visited: a thread registers, and the ending
    // thread is let go; its record must stay until this call returns.
    newcomer = std::thread([&] {
      Thread_RegisterExternalThread("newcomer");
      newcomer_registered.Notify();
      newcomer_may_end.WaitForNotification();
    });
    // Waiting here, inside a visit, works because registration does not need anything the visit
    // holds. It also ensures that the newcomer is registered before the visit goes on to further
    // records.
    newcomer_registered.WaitForNotification();
    let_end.Notify();
    EXPECT_STREQ(LiveThread_Name(t), LiveThread_Name(t));  // still readable
    // The watcher sets the flag only after joining the ending thread, which in turn has to wait
    // for this visitor to return.
    EXPECT_FALSE(ending_thread_done);
  };
  // The join needs a thread of its own: the test's thread is about to run the visit, and the
  // ending thread cannot finish until its visitor returns.
  std::thread watcher([&] {
    ending.join();
    ending_thread_done = true;
  });
  thread::internal::VisitLiveThreads(
      [](void* arg, const LiveThread* t) { static_cast<VisitState*>(arg)->on_visit(t); }, &state);
  watcher.join();
  EXPECT_THAT(state.prefixes, testing::Contains("ending"));
  EXPECT_THAT(state.prefixes, testing::Not(testing::Contains("newcomer")));
  // The newcomer is kept alive up to here, so its absence from the list comes from the visit's
  // rule and not from its having ended.
  newcomer_may_end.Notify();
  newcomer.join();

  bool visited_any = false;
  // The other threads of this test are joined by now, and the main thread's record guarantees
  // something to visit.
  EXPECT_TRUE(thread::internal::VisitLiveThreadsSignalSafe(
      [](void* arg, const LiveThread*) { *static_cast<bool*>(arg) = true; }, &visited_any));
  EXPECT_TRUE(visited_any);
  thread::internal::TickLiveThreads();
}

TEST(LiveThreadTest, ForEachCountsTheRunsThatFailed) {
  // No run-in-thread handler is installed on this platform: every run fails.
  int picked = 0;
  const int failed = Thread_ForEach(
      [](void* arg, const LiveThread* t) {
        // Counts every thread offered, accepted or not; other threads may be registered, hence the
        // lower bound of 1 below.
        ++*static_cast<int*>(arg);
        return std::string(LiveThread_NamePrefix(t)) == "main";
      },
      &picked, [](void*, ucontext_t*, const LiveThread*) {}, nullptr, 10);
  // The picker accepts only "main", so exactly one run is attempted, and it is the one that fails.
  EXPECT_EQ(failed, 1);
  EXPECT_GE(picked, 1);
}

}  // namespace
