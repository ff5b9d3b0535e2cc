/*
 * Checks the tick handler without a real timer: the tests call SignalHandler themselves and look
 * at which callbacks ran and how the counters moved. Because the handler is one object per
 * process, tests that depend on the environment run in child processes and pass their findings
 * back as text on stderr. The others share one instance, so they compare counters with a value
 * taken beforehand and undo what they registered or switched on.
 */
#include "base/profiling/profile_handler.h"

#include <signal.h>
#include <sys/time.h>
#include <ucontext.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/profiling/posix_timer.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace base {
namespace {

using profile_handler_internal::ReadTimerSettings;
using profile_handler_internal::TimerSettings;

// The handler reads the environment once per process, so every environment
// case runs in a child process of its own and reports what it read.
void ReportSettings(const char* name, const char* value, bool may_install) {
  // All three variables are cleared first, so a value inherited from the test runner cannot change
  // the report.
  unsetenv("CPUPROFILE_FREQUENCY");
  unsetenv("FREQUENCY");
  unsetenv("CPUPROFILE_REALTIME");
  if (name != nullptr) setenv(name, value, 1);
  const TimerSettings s = ReadTimerSettings(may_install);
  fprintf(stderr, "frequency=%d install=%d period=%ld delayed=%ld signal=%d timer=%d\n",
          s.frequency, s.install_handler ? 1 : 0, static_cast<long>(s.interval.it_interval.tv_usec),
          static_cast<long>(s.delayed_interval.it_value.tv_usec), s.signal_number, s.timer_type);
  // _exit runs neither stdio cleanup nor exit handlers, so the report is flushed by hand before
  // the child ends.
  fflush(stderr);
  _exit(0);
}

class ProfileHandlerDeathTest : public tolva_testing::ThreadsafeDeathTest {};

// The report is matched as a pattern anywhere in stderr, so a case may list only the fields it
// cares about. For 250 ticks the period is 1000000 / 250 = 4000 microseconds, and the delayed
// value adds 130000 to give 134000. Asking for 10000 is capped at 4000 ticks, hence 250 and
// 130250.
TEST_F(ProfileHandlerDeathTest, EnvironmentSetsTheFrequencyAndTimer) {
  struct Case {
    const char* name;
    const char* value;
    const char* report;
  };
  for (const Case& c : std::vector<Case>{
           {"CPUPROFILE_FREQUENCY", "250",
            "frequency=250 install=1 period=4000 delayed=134000 signal=27 timer=2"},
           {"CPUPROFILE_FREQUENCY", "10000", "frequency=4000 install=1 period=250 delayed=130250"},
           {"CPUPROFILE_FREQUENCY", "0", "frequency=-1 install=0 period=0"},
           {"CPUPROFILE_FREQUENCY", "abc", "frequency=100 install=1 period=10000"},
           {"CPUPROFILE_FREQUENCY", "5x", "frequency=100 install=1 period=10000"},
           {"FREQUENCY", "300", "frequency=300 install=1 period=3333"},
           {nullptr, nullptr, "frequency=100 install=1 period=10000"},
           {"CPUPROFILE_REALTIME", "1", "signal=14 timer=0"},
       }) {
    EXPECT_EXIT(ReportSettings(c.name, c.value, true), ::testing::ExitedWithCode(0), c.report)
        << (c.name ? c.name : "(none)") << "=" << (c.value ? c.value : "");
  }
  // Where the handler may not be installed no interval is computed.
  EXPECT_EXIT(ReportSettings("CPUPROFILE_FREQUENCY", "250", false), ::testing::ExitedWithCode(0),
              "frequency=250 install=0 period=0");
}

// The second setenv comes after the instance exists, so a frequency still at 250 shows that the
// value was not read again. The child process keeps this instance away from the other tests.
TEST_F(ProfileHandlerDeathTest, TheInstanceReadsTheEnvironmentOnce) {
  EXPECT_EXIT(
      {
        setenv("CPUPROFILE_FREQUENCY", "250", 1);
        ProfileHandler* handler = ProfileHandler::Instance();
        setenv("CPUPROFILE_FREQUENCY", "300", 1);
        fprintf(stderr, "frequency=%d install=%d same=%d\n", handler->frequency(),
                handler->install_handler() ? 1 : 0, ProfileHandler::Instance() == handler);
        fflush(stderr);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "frequency=250 install=0 same=1");
}

struct Calls {
  std::vector<std::string> order;
};

// Growing the vector may allocate, which is acceptable here only because the tests invoke the
// handler as an ordinary function call.
void First(int, siginfo_t*, void*, void* arg) {
  static_cast<Calls*>(arg)->order.push_back("first");
}
void Second(int, siginfo_t*, void*, void* arg) {
  static_cast<Calls*>(arg)->order.push_back("second");
}

// Three ticks run with two, one and no callbacks registered. That gives first and second, then
// second, then nothing, while interrupts still rises by 3 because a tick counts even with nobody
// listening. Both callbacks are unregistered before calls, which they point to, goes out of scope.
TEST(ProfileHandlerTest, TicksCallEveryCallbackInOrder) {
  ProfileHandler* handler = ProfileHandler::Instance();
  Calls calls;
  auto* first = handler->RegisterCallback(&First, &calls);
  auto* second = handler->RegisterCallback(&Second, &calls);
  const int64_t before = handler->interrupts();
  // An arbitrary value that must survive the tick, since a signal handler can interrupt code that
  // is about to read errno.
  errno = 1234;
  ProfileHandler::SignalHandler(SIGPROF, nullptr, nullptr);
  EXPECT_EQ(errno, 1234);
  handler->UnregisterCallback(first);
  ProfileHandler::SignalHandler(SIGPROF, nullptr, nullptr);
  handler->UnregisterCallback(second);
  ProfileHandler::SignalHandler(SIGPROF, nullptr, nullptr);
  EXPECT_THAT(calls.order, ::testing::ElementsAre("first", "second", "second"));
  EXPECT_EQ(handler->interrupts() - before, 3);
}

TEST(ProfileHandlerTest, AStuckProgramCounterDelaysTheNextTick) {
  ProfileHandler* handler = ProfileHandler::Instance();
  handler->set_stuck_pc_detection(true);
  // The same context is passed on each tick, so the handler sees one unchanging program counter.
  ucontext_t context = {};
#if defined(__x86_64__)
  context.uc_mcontext.gregs[REG_RIP] = 0x1234;
#elif defined(__aarch64__)
  context.uc_mcontext.pc = 0x1234;
#endif
  const int64_t before = handler->delayed_signals();
  // The first tick remembers the counter, the second notes the thread; the
  // repeats after it count, and the sixth repeat delays.
  for (int i = 0; i < 8; ++i) ProfileHandler::SignalHandler(SIGPROF, nullptr, &context);
  EXPECT_EQ(handler->delayed_signals() - before, 1);
  // The tick after a delay only restores the interval.
  ProfileHandler::SignalHandler(SIGPROF, nullptr, &context);
  EXPECT_EQ(handler->delayed_signals() - before, 1);
  // Switched off again because later tests in this process use the same handler.
  handler->set_stuck_pc_detection(false);
}

TEST(ProfileHandlerTest, PerThreadTimersAreAStubHere) {
  using posix_timer_internal::ITimerSpecImpl;
  using posix_timer_internal::PosixTimer;
  // Instance must come before GetThisThreadPerThreadTimer, which is fatal while no handler exists.
  ProfileHandler* handler = ProfileHandler::Instance();
  EXPECT_FALSE(handler->per_thread_timers());
  EXPECT_EQ(handler->signal_number(), SIGPROF);
  PosixTimer timer;
  EXPECT_FALSE(profile_handler_internal::GetThisThreadPerThreadTimer(&timer));
  EXPECT_FALSE(PosixTimer::IsSupported());
  EXPECT_EQ(PosixTimer::GetSignalOccurrences(nullptr), 1);
  EXPECT_EQ(PosixTimer::TimerCreate(CLOCK_MONOTONIC, nullptr, &timer).message(),
            "timer_create not available on this platform");
  EXPECT_EQ(PosixTimer::TimerDelete(timer).message(),
            "timer_delete not available on this platform");
  // Cleared so that ENOSYS below can only come from TimerSetTime.
  errno = 0;
  EXPECT_EQ(PosixTimer::TimerSetTime(timer, ITimerSpecImpl(), nullptr), -1);
  EXPECT_EQ(errno, ENOSYS);
  EXPECT_EQ(timer.DoStringify(), "0");
}

}  // namespace
}  // namespace base
