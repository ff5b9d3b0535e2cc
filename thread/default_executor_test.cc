/*
 * Checks which executor a process ends up with for different flag values and after an explicit
 * SetDefaultExecutor(). Flags are set inside the death-test statement, so they change the child
 * alone and the next case starts from the defaults. The child reports on stderr, the stream
 * against which EXPECT_EXIT and EXPECT_DEATH match their patterns.
 */
#include "thread/default_executor.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "absl/flags/flag.h"
#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"
#include "thread/thread_pool.h"

namespace {

// The default executor is chosen once per process: each case runs in a
// child process of its own.
class DefaultExecutorTest : public tolva_testing::ThreadsafeDeathTest {};

void ReportDefaultPool() {
  auto* pool = dynamic_cast<ThreadPool*>(thread::Executor::DefaultExecutor());
  std::fprintf(stderr, "default: %s with %d workers, same again: %s\n",
               pool == nullptr ? "not a pool" : pool->thread_name_prefix().c_str(),
               pool == nullptr ? 0 : pool->num_threads(),
               thread::Executor::DefaultExecutor() == pool ? "yes" : "no");
  // Ends the child with the code the tests expect; returning from the statement would fail the
  // death test.
  std::exit(0);
}

TEST_F(DefaultExecutorTest, EventManagerChoiceFallsBackToTheDefaultPool) {
  EXPECT_EXIT(
      {
        absl::SetFlag(&FLAGS_default_executor, "eventmanager2");
        absl::SetFlag(&FLAGS_default_executor_threads, 3);
        ReportDefaultPool();
      },
      testing::ExitedWithCode(0), "default: DefaultExecutor with 3 workers, same again: yes");
  // No flag is set here: the worker count depends on the machine, so the pattern takes a positive
  // number.
  EXPECT_EXIT(ReportDefaultPool(), testing::ExitedWithCode(0),
              "default: DefaultExecutor with [1-9][0-9]* workers, same again: yes");
}

TEST_F(DefaultExecutorTest, ExecutorSetBeforeTheFirstCallWinsAndTheFlagIsNotRead) {
  // The flag names no known executor and choosing by it would be fatal, so a normal exit shows it
  // was not read.
  EXPECT_EXIT(
      {
        absl::SetFlag(&FLAGS_default_executor, "no such executor");
        thread::Executor::SetDefaultExecutor(thread::SingletonInlineExecutor());
        const bool chosen =
            thread::Executor::DefaultExecutor() == thread::SingletonInlineExecutor();
        std::fprintf(stderr, "set executor %s\n", chosen ? "won" : "lost");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "set executor won");
}

TEST_F(DefaultExecutorTest, UnknownChoiceIsFatal) {
  EXPECT_DEATH(
      {
        absl::SetFlag(&FLAGS_default_executor, "fibers");
        thread::Executor::DefaultExecutor();
      },
      "Unexpected value for --default_executor: \"fibers\"");
}

}  // namespace
