/*
 * Exercises the call-once through both entry styles, the inline wrappers and the slow-path
 * functions. Eight threads race on a zero word, and each checks after its call that the run has
 * finished. Other cases start from a done word or pass a null `init`, so the argument form must
 * run instead.
 */
#include "base/sync/call_once.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

std::atomic<int> g_runs{0};
std::atomic<bool> g_value_ready{false};

void SlowInit() {
  g_runs.fetch_add(1);
  // Holds the run open so that other threads can arrive while it is still going.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Relaxed here and in the readers, so the flag orders nothing itself; its visibility rests on
  // the call-once.
  g_value_ready.store(true, std::memory_order_relaxed);
}

TEST(CallOnceTest, RacingCallersRunOnceAndWaitForTheRun) {
  static std::atomic<uint32_t> once{0};
  std::atomic<int> saw_unready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      base::CallOnce(&once, SlowInit);
      if (!g_value_ready.load(std::memory_order_relaxed)) saw_unready.fetch_add(1);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(g_runs.load(), 1);
  EXPECT_EQ(saw_unready.load(), 0);
  EXPECT_EQ(once.load(), base::kOnceDone);
  EXPECT_EQ(once.load(), 221u);
}

int g_plain_runs = 0;
void CountRun() { ++g_plain_runs; }

TEST(CallOnceTest, DoneWordReturnsWithoutCalling) {
  std::atomic<uint32_t> once{base::kOnceDone};
  // Enters the slow path directly, which must recognise a done word without the inline test's
  // help.
  OstrandOnceInternalInitSchedCoopAndKernel(&once, CountRun);
  base::CallOnce(&once, CountRun);
  EXPECT_EQ(g_plain_runs, 0);
}

void AddOne(void* arg) { ++*static_cast<int*>(arg); }

TEST(CallOnceTest, NullInitRunsTheFunctionWithItsArgument) {
  for (auto mode : {absl::base_internal::SCHEDULE_KERNEL_ONLY,
                    absl::base_internal::SCHEDULE_COOPERATIVE_AND_KERNEL}) {
    std::atomic<uint32_t> once{0};
    int value = 0;
    OstrandOnceInternalInit(&once, nullptr, AddOne, &value, mode);
    OstrandOnceInternalInit(&once, nullptr, AddOne, &value, mode);
    base::CallOnce(&once, AddOne, &value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(once.load(), base::kOnceDone);
  }
}

}  // namespace
