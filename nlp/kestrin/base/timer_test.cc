#include "nlp/kestrin/base/timer.h"

#include <time.h>

#include <chrono>
#include <thread>

#include "gtest/gtest.h"

namespace kestrin_base {
namespace {

TEST(TimerTest, NewTimerIsStoppedAtZero) {
  Timer timer;
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(timer.CPUInNsec(), 0);
  EXPECT_EQ(timer.WallInNsec(), 0);
}

TEST(TimerTest, CyclesNeedARunningTimer) {
  Timer timer;
  Timer::Cycle cycle;
  EXPECT_DEATH(timer.Restart(&cycle), "IsRunning\\(\\)");
  EXPECT_DEATH(timer.Get(&cycle), "is_running_");
}

TEST(TimerTest, GetMeasuresFromTheSameMarksUntilRestarted) {
  Timer timer;
  timer.Restart();
  Timer::Cycle cycle;
  timer.Restart(&cycle);
  const Timer::Cycle marked = cycle;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  timer.Get(&cycle);
  const Timer::Cycle first = cycle;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  timer.Get(&cycle);
  EXPECT_EQ(cycle.cpu_mark, marked.cpu_mark);
  EXPECT_EQ(cycle.wall_mark, marked.wall_mark);
  EXPECT_GE(first.wall, 2'000'000);
  EXPECT_GE(cycle.wall, first.wall + 2'000'000);
  EXPECT_GE(cycle.cpu, first.cpu);

  timer.Restart(&cycle);
  timer.Get(&cycle);
  EXPECT_LT(cycle.wall, first.wall);
}

// The CPU clock is the calling thread's: work on another thread, which the
// process clock would count, leaves it nearly still while wall time runs.
TEST(TimerTest, CPUTimeIsTheCallingThreads) {
  Timer timer;
  timer.Restart();
  Timer::Cycle cycle;
  timer.Restart(&cycle);
  std::thread busy([] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    volatile unsigned spin = 0;
    while (std::chrono::steady_clock::now() < end) spin = spin + 1;
  });
  busy.join();
  timer.Get(&cycle);
  EXPECT_GE(cycle.wall, 60'000'000);
  EXPECT_LT(cycle.cpu, 30'000'000);

  // And this thread's own work does count.
  // It spins until its own clock shows 10 ms: on a loaded machine a spin of
  // fixed wall time may get little of the processor.
  timer.Restart(&cycle);
  timespec start;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  int64_t used = 0;
  while (used < 10'000'000) {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    used = (now.tv_sec - start.tv_sec) * 1'000'000'000LL + (now.tv_nsec - start.tv_nsec);
  }
  timer.Get(&cycle);
  EXPECT_GE(cycle.cpu, 10'000'000);
}

}  // namespace
}  // namespace kestrin_base
