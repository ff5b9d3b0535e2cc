/*
 * Checks both halves of the stub contract: the harmless calls give a null handle and processor 0,
 * and each restartable-sequence entry point dies with the expected message. Death tests run their
 * statement in a child process, so one death does not stop the next check.
 */
#include "base/sync/percpu.h"

#include "gtest/gtest.h"

namespace base {
namespace subtle {
namespace percpu {
namespace {

TEST(PerCpuTest, StubsAnswerWithoutPerProcessorData) {
  EXPECT_FALSE(kSupported);
  PerCpuHandle handle = AllocateHandle(64);
  EXPECT_EQ(handle, nullptr);
  FreeHandle(handle);
  EXPECT_EQ(CurrentCpu(), 0);
}

TEST(PerCpuDeathTest, RestartableSequencesEndTheProcess) {
  constexpr char kMessage[] = "RSEQ function called on unsupported platform.";
  EXPECT_DEATH(TryLock(nullptr, 0), kMessage);
  EXPECT_DEATH(FetchAdd(nullptr, 1), kMessage);
  EXPECT_DEATH(CompareExchange(nullptr, 0, 1), kMessage);
  EXPECT_DEATH(CompareExchangeWithCheck(nullptr, 0, 1, 0), kMessage);
  EXPECT_DEATH(ReadCycleCounter(), kMessage);
}

}  // namespace
}  // namespace percpu
}  // namespace subtle
}  // namespace base
