/*
 * Checks the background-thread switch, using death tests because it is one-way for a process, then
 * flag defaulting and the fallbacks used without an interpreter.
 */
#include "thread/thread_control.h"

#include <string>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "base/flags/commandlineflags.h"
#include "gtest/gtest.h"

DEFINE_V1_int32(thread_control_test_level, 3, "A flag for the test.");

namespace thread {
namespace {

TEST(ThreadControlDeathTest, BackgroundThreadsCanBeForbiddenOnlyBeforeAnyoneAsked) {
  EXPECT_EXIT(
      {
        DeprecatedThreadControl::AvoidBackgroundThreads();
        std::exit(DeprecatedThreadControl::BackgroundThreadsAllowed() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
  // Must follow the first death test: it marks the parent as having asked, and a child that
  // inherits that mark would die in AvoidBackgroundThreads instead of exiting with 0.
  EXPECT_TRUE(DeprecatedThreadControl::BackgroundThreadsAllowed());
  EXPECT_DEATH(DeprecatedThreadControl::AvoidBackgroundThreads(),
               "Error: Attempt to make single threaded after threads started");
}

TEST(ThreadControlTest, SetFlagIfDefaultLeavesASetFlagAlone) {
  absl::FlagSaver saver;
  SetFlagIfDefault("thread_control_test_level", "5");
  EXPECT_EQ(FLAGS_thread_control_test_level, 5);
  // The first call moved the flag from 3 to 5, which counts as set, so 7 is ignored.
  SetFlagIfDefault("thread_control_test_level", "7");
  EXPECT_EQ(FLAGS_thread_control_test_level, 5);
  SetFlagIfDefault(nullptr, nullptr);          // no such flag: nothing
  SetFlagIfDefault("no_such_flag_here", "1");  // likewise
}

TEST(ThreadControlTest, SubContainerPlaceholderAndNoInterpreter) {
  CpuSubContainer container("pool");
  EXPECT_TRUE(container.RegisterThread());
  EXPECT_EQ(container.name(), "pool");
  EXPECT_EQ(StackSizeForInterpreter(65536, "ThreadPool"), 65536u);
}

}  // namespace
}  // namespace thread
