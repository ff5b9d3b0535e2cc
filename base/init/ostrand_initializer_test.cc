/*
 * Exercises the registry with real static initialisers and checks the order in which their
 * functions ran. The functions report through NoteRun into one shared log, which a test drains
 * with TakeInitLog. Because an initialiser runs once per process and its registry is never reset,
 * the scenarios are kept apart by type names such as order_test and cycle_test. Fatal cases run
 * inside EXPECT_DEATH, so the registry of the parent process survives them.
 */
#include "base/init/ostrand_initializer.h"

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/flags/reflection.h"
#include "absl/log/initialize.h"
#include "absl/strings/match.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "base/flags/commandlineflags.h"
#include "base/flags/startup_flags.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace {

using base::internal::LiteralTag;
using ::testing::ElementsAre;

// Guards init_log, because the threads test lets initialisers of one type be asked for from two
// threads.
absl::Mutex init_log_mu;
std::vector<std::string>* init_log = new std::vector<std::string>;

void NoteRun(const char* what) {
  absl::MutexLock lock(&init_log_mu);
  init_log->push_back(what);
}

// Swapping leaves the shared log empty, so the next expectation sees only what ran after this
// call.
std::vector<std::string> TakeInitLog() {
  absl::MutexLock lock(&init_log_mu);
  std::vector<std::string> taken;
  taken.swap(*init_log);
  return taken;
}

// "alpha" sorts first but is declared to run after "zeta"; "mid" has no
// dependency. The dependency is declared before either object exists.
void RunOrderAlpha() { NoteRun("alpha"); }
void RunOrderMid() { NoteRun("mid"); }
void RunOrderZeta() { NoteRun("zeta"); }
extern OstrandInitializer order_alpha;
extern OstrandInitializer order_zeta;
// Objects in one file are constructed in order of definition, so this runs before both
// constructors. It creates the entries for "alpha" and "zeta" from their addresses, and the
// constructors later find those same addresses and pass the duplicate check.
OstrandInitializer::DependencyRegisterer order_alpha_after_zeta(LiteralTag(), "order_test", "alpha",
                                                                &order_alpha,
                                                                OstrandInitializer::Dependency{
                                                                    "zeta", &order_zeta});
OstrandInitializer order_alpha(LiteralTag(), "order_test", "alpha", RunOrderAlpha);
OstrandInitializer order_mid(LiteralTag(), "order_test", "mid", RunOrderMid);
OstrandInitializer order_zeta(LiteralTag(), "order_test", "zeta", RunOrderZeta);

TEST(OstrandInitializerTest, DependenciesRunFirstAndEveryInitializerOnce) {
  OstrandInitializer::RunInitializers(LiteralTag(), "order_test");
  // The walk goes by name: "alpha" comes first and pulls in "zeta", then "mid" runs, and "zeta" is
  // skipped when its turn comes because it is done.
  EXPECT_THAT(TakeInitLog(), ElementsAre("zeta", "alpha", "mid"));
  EXPECT_TRUE(order_alpha.done());
  EXPECT_TRUE(order_zeta.done());
  order_zeta.Require();
  OstrandInitializer::RunInitializers(LiteralTag(), "order_test");
  EXPECT_THAT(TakeInitLog(), testing::IsEmpty());

  // A type nobody named does nothing.
  OstrandInitializer::RunInitializers(LiteralTag(), "nobody_named_this_type");
}

void RunLateOne() { NoteRun("late"); }

TEST(OstrandInitializerTest, LateRegistrationsAndRepeatedDependenciesAreReported) {
  OstrandInitializer::RunInitializers(LiteralTag(), "late_test_type");  // nothing yet
  // Static, because the registry keeps a pointer to the object after this test returns.
  static OstrandInitializer first(LiteralTag(), "late_test_type", "first", [] {});
  // Running "first" is what marks the type as started; the call above found no such type and
  // marked nothing.
  OstrandInitializer::RunInitializers(LiteralTag(), "late_test_type");
  LogCapture log;
  static OstrandInitializer late(LiteralTag(), "late_test_type", "late", RunLateOne);
  static OstrandInitializer::DependencyRegisterer once(
      LiteralTag(), "late_test_type", "late", &late,
      OstrandInitializer::Dependency{"first", &first});
  // Each registration and each dependency name is checked for lateness separately, so "late" is
  // reported three times by now: once by its constructor and once by each of the two declarations.
  // Contains needs just one match.
  static OstrandInitializer::DependencyRegisterer twice(
      LiteralTag(), "late_test_type", "late", &late,
      OstrandInitializer::Dependency{"first", &first});
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              testing::Contains("Repeated dependency declaration to run 'first' before 'late'"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              testing::Contains("Registering initializer 'late' too late: some initializers of "
                                "type 'late_test_type' have executed"));
  // The registry stays usable.
  OstrandInitializer::RunInitializers(LiteralTag(), "late_test_type");
  // "first" was already done, so the late dependency on it holds at once and only "late" runs.
  EXPECT_THAT(TakeInitLog(), ElementsAre("late"));
}

void RunOrderZetaAgain() {}

TEST(OstrandInitializerDeathTest, TwoObjectsOfOneNameAreFatal) {
  // The constructor finds the entry of order_zeta holding another address and dies before its own
  // object is marked as constructed.
  EXPECT_DEATH(
      { static OstrandInitializer again(LiteralTag(), "order_test", "zeta", RunOrderZetaAgain); },
      "There is more than one initializer with name 'zeta'");
}

// cycle_a after cycle_b after cycle_a.
extern OstrandInitializer cycle_a;
extern OstrandInitializer cycle_b;
OstrandInitializer cycle_a(LiteralTag(), "cycle_test", "cycle_a", [] {});
OstrandInitializer cycle_b(LiteralTag(), "cycle_test", "cycle_b", [] {});
OstrandInitializer::DependencyRegisterer cycle_a_after_b(LiteralTag(), "cycle_test", "cycle_a",
                                                         &cycle_a,
                                                         OstrandInitializer::Dependency{"cycle_b",
                                                                                        &cycle_b});
OstrandInitializer::DependencyRegisterer cycle_b_after_a(LiteralTag(), "cycle_test", "cycle_b",
                                                         &cycle_b,
                                                         OstrandInitializer::Dependency{"cycle_a",
                                                                                        &cycle_a});

// needs_ghost depends on a name that no object declares.
OstrandInitializer needs_ghost(LiteralTag(), "ghost_test", "needs_ghost", [] {});
// The null pointer still creates an entry for "ghost", so the failure comes from the check for a
// constructed object and not from a missing name.
OstrandInitializer::DependencyRegisterer needs_ghost_after_ghost(LiteralTag(), "ghost_test",
                                                                 "needs_ghost", &needs_ghost,
                                                                 OstrandInitializer::Dependency{
                                                                     "ghost", nullptr});

TEST(OstrandInitializerDeathTest, CyclesAndUndeclaredDependenciesAreFatal) {
  // The walk marks cycle_a active, then cycle_b as its dependency, and dies on meeting cycle_a
  // again; that is why the message names cycle_a.
  EXPECT_DEATH(OstrandInitializer::RunInitializers(LiteralTag(), "cycle_test"),
               ": Cycle involving initializer 'cycle_a'of type cycle_test");
  EXPECT_DEATH(OstrandInitializer::RunInitializers(LiteralTag(), "ghost_test"),
               ": Wow! We've managed to attempt to run initializer 'ghost' of type ghost_test "
               "before it has been registered via its global OstrandInitializer object "
               "constructor execution\\.");
  // Here the name has no entry whatsoever, and the look-up by name ends in the same message as an
  // entry without an object.
  EXPECT_DEATH(REQUIRE_MODULE_INITIALIZED(never_declared_anywhere),
               "initializer 'never_declared_anywhere' of type module before it has been "
               "registered");
}

std::set<absl::string_view>* modules_seen_inside = new std::set<absl::string_view>;

}  // namespace

// Placed outside the unnamed namespace because the macro declares its function and object for
// global scope. The body can query the running modules only because table_lock is released while
// it runs.
REGISTER_MODULE_INITIALIZER(ostrand_initializer_test_module, {
  OstrandInitializerGetModuleRunning(modules_seen_inside);
  NoteRun("test module");
});

namespace {

TEST(OstrandInitializerTest, ModuleSeesItselfRunningOnlyWhileItRuns) {
  REQUIRE_MODULE_INITIALIZED(ostrand_initializer_test_module);
  // The second request finds the module done, so the log holds a single entry.
  REQUIRE_MODULE_INITIALIZED(ostrand_initializer_test_module);
  EXPECT_THAT(TakeInitLog(), ElementsAre("test module"));
  EXPECT_THAT(*modules_seen_inside, ElementsAre("ostrand_initializer_test_module"));
  // Starts with a leftover name to show that the query replaces the contents of the set instead of
  // adding to them.
  std::set<absl::string_view> after = {"stale"};
  OstrandInitializerGetModuleRunning(&after);
  EXPECT_THAT(after, testing::IsEmpty());
}

// "outer" runs on one thread and requires "inner" of its type from inside
// (a nested run on the owning thread); meanwhile a second thread asks for
// the whole type and must wait until the first thread's runs are over.
std::atomic<bool> second_thread_done{false};
absl::Notification* outer_entered = new absl::Notification;

// Declared early so that RunThreadsOuter can name an object defined below it.
extern OstrandInitializer threads_inner;
void RunThreadsOuter() {
  // A Notification may be notified only once, which holds because this initialiser runs once. From
  // here the second thread may try to enter the type while this one still owns it.
  outer_entered->Notify();
  // Nested on the owning thread, so it passes without waiting: the depth goes from 1 to 2 and
  // back, and the type stays claimed throughout.
  threads_inner.Require();
  NoteRun(second_thread_done ? "outer ends after the second thread" : "outer ends");
}
void RunThreadsInner() { NoteRun("inner"); }
OstrandInitializer threads_outer(LiteralTag(), "threads_test", "outer", RunThreadsOuter);
OstrandInitializer threads_inner(LiteralTag(), "threads_test", "inner", RunThreadsInner);

// The second thread asks for the type only after "outer" has begun. It waits for the depth to
// reach zero, then finds both initialisers done and adds nothing to the log. Had it got through
// early, the entry from "outer" could read differently.
TEST(OstrandInitializerTest, RunsOfOneTypeBelongToOneThreadAtATime) {
  std::thread second([] {
    outer_entered->WaitForNotification();
    OstrandInitializer::RunInitializers(LiteralTag(), "threads_test");
    second_thread_done = true;
  });
  threads_outer.Require();
  second.join();
  EXPECT_THAT(TakeInitLog(), ElementsAre("inner", "outer ends"));
}

// The sleep of 150 ms lies well above the 101 ms reporting threshold.
OstrandInitializer slow_one(LiteralTag(), "timing_test", "slow",
                            [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); });
OstrandInitializer quick_one(LiteralTag(), "timing_test", "quick", [] {});

TEST(OstrandInitializerTest, SlowInitializersAreReportedOnceStartUpIsNotSilent) {
  absl::InitializeLog();
  // Restores the flags when the test ends, so the change to silent_init does not reach the next
  // test, which relies on it being true.
  absl::FlagSaver saver;
  ASSERT_FALSE(SetCommandLineOption("silent_init", "false").empty());
  LogCapture log;
  OstrandInitializer::RunInitializers(LiteralTag(), "timing_test");
  std::vector<std::string> finished;
  for (const std::string& message : log.Messages(absl::LogSeverity::kInfo)) {
    // Keeps only the completion messages, so other informational output does not affect the count.
    if (absl::StartsWith(message, "Finished")) finished.push_back(message);
  }
  ASSERT_EQ(finished.size(), 1u);
  // The duration is matched as any number, since a sleep may last longer than asked.
  EXPECT_THAT(finished[0], testing::MatchesRegex("Finished      timing_test:slow in [0-9]+ ms"));
}

TEST(OstrandInitializerTest, SilentStartUpKeepsSlowInitializersQuiet) {
  static OstrandInitializer silent_slow(LiteralTag(), "silent_timing_test", "slow", [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  });
  absl::InitializeLog();
  // States the premise: the initialiser is slow enough to be reported, so a quiet log must come
  // from this flag.
  ASSERT_TRUE(FLAGS_silent_init);
  LogCapture log;
  OstrandInitializer::RunInitializers(LiteralTag(), "silent_timing_test");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo), testing::IsEmpty());
}

}  // namespace
