/*
 * Checks ticket numbering, run order, cancellation and the fatal-log path of the failure
 * callbacks. Most tests register Record, which appends its argument to g_calls, then run a list by
 * hand and compare the sequence. The lists and g_calls are shared by the whole process, so the
 * fixture drains both lists before each test. The fatal path ends the process and is observed
 * through a child's stderr instead.
 */
#include "base/failure_callbacks.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "absl/log/log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::ElementsAre;

std::vector<std::string>* g_calls = new std::vector<std::string>;

// Expects arg to be a C string. The tests pass literals, which stay valid even if a later test's
// SetUp runs a leftover entry.
void Record(FailureContext context) {
  g_calls->push_back(static_cast<const char*>(context.arg));
}

void RunBothLists() {
  base::internal::ExecuteFailureCallbacks(0, nullptr, nullptr, base::internal::SAFE);
  base::internal::ExecuteFailureCallbacks(0, nullptr, nullptr, base::internal::UNSAFE);
}

// The lists are process-wide; each test starts from empty ones.
class FailureCallbacksTest : public testing::Test {
 protected:
  void SetUp() override {
    // Running the lists is what empties them. g_calls is cleared afterwards because leftover
    // callbacks may just have written to it.
    RunBothLists();
    g_calls->clear();
  }
};

TEST_F(FailureCallbacksTest, TicketsCountAcrossBothLists) {
  const int general = RunOnFailure(Record, const_cast<char*>("general"));
  const int safe = RunSignalSafeOnFailure(Record, const_cast<char*>("safe"));
  EXPECT_EQ(safe, general + 1);
  EXPECT_GT(general, 0);
}

TEST_F(FailureCallbacksTest, ListRunsInOrderOnceWithItsArguments) {
  RunOnFailure(Record, const_cast<char*>("a"));
  RunOnFailure(Record, const_cast<char*>("b"));
  RunSignalSafeOnFailure(Record, const_cast<char*>("safe"));

  base::internal::ExecuteFailureCallbacks(0, nullptr, nullptr, base::internal::UNSAFE);
  EXPECT_THAT(*g_calls, ElementsAre("a", "b"));
  // The first run took the list away, so this one finds null and records nothing.
  base::internal::ExecuteFailureCallbacks(0, nullptr, nullptr, base::internal::UNSAFE);
  EXPECT_THAT(*g_calls, ElementsAre("a", "b"));
  base::internal::ExecuteFailureCallbacks(0, nullptr, nullptr, base::internal::SAFE);
  EXPECT_THAT(*g_calls, ElementsAre("a", "b", "safe"));

  // A registration after a run starts a new list.
  RunOnFailure(Record, const_cast<char*>("c"));
  // Only "c" is added: the new list does not bring back "a" and "b".
  base::internal::ExecuteFailureCallbacks(0, nullptr, nullptr, base::internal::UNSAFE);
  EXPECT_THAT(*g_calls, ElementsAre("a", "b", "safe", "c"));
}

TEST_F(FailureCallbacksTest, CancelRemovesOnlyItsTicketFromItsList) {
  const int a = RunOnFailure(Record, const_cast<char*>("a"));
  RunOnFailure(Record, const_cast<char*>("b"));
  const int safe = RunSignalSafeOnFailure(Record, const_cast<char*>("safe"));

  EXPECT_FALSE(CancelRunOnFailure(safe));  // held by the other list
  // No entry holds this ticket, so the list goes back unchanged and "b" can still run below.
  EXPECT_FALSE(CancelRunOnFailure(a + 1000));
  EXPECT_TRUE(CancelRunOnFailure(a));
  EXPECT_FALSE(CancelRunOnFailure(a));
  EXPECT_TRUE(CancelRunSignalSafeOnFailure(safe));

  RunBothLists();
  EXPECT_THAT(*g_calls, ElementsAre("b"));
}

// Writes to stderr because a death test matches the child's stderr; entries added to g_calls there
// would be lost with the child.
void SayFailed(FailureContext context) {
  std::fprintf(stderr, "callback saw %s with signal %d\n", static_cast<const char*>(context.arg),
               context.signo);
}

TEST_F(FailureCallbacksTest, FatalLogRunsTheCallbacks) {
  // The pattern fixes the order: log message, safe callback, general callback. (.|\n)* lets other
  // output lines stand between them. Signal 0 marks a log failure rather than a real signal.
  EXPECT_DEATH(
      {
        RunSignalSafeOnFailure(SayFailed, const_cast<char*>("safe"));
        RunOnFailure(SayFailed, const_cast<char*>("general"));
        LOG(FATAL) << "giving up";
      },
      "giving up(.|\n)*callback saw safe with signal 0(.|\n)*callback saw general with signal 0");
}

}  // namespace
