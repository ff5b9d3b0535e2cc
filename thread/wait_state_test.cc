/*
 * Checks that scopes set, nest and restore the idle mark, and that they change nothing for a
 * thread without an identity.
 */
#include "thread/wait_state.h"

#include <thread>

#include "absl/base/internal/thread_identity.h"
#include "absl/synchronization/mutex.h"
#include "gtest/gtest.h"

namespace thread {
namespace {

TEST(WaitStateScopeTest, MarksTheThreadIdleForTheScope) {
  // A new thread starts without an identity, which the test's own thread may already have from
  // earlier locking.
  std::thread([] {
    { WaitStateScope nothing(WaitState::kWaitingForWork); }  // no identity yet: nothing
    EXPECT_EQ(absl::base_internal::CurrentThreadIdentityIfPresent(), nullptr);
    absl::Mutex mu;
    mu.Lock();  // gives the thread its identity
    mu.Unlock();
    absl::base_internal::ThreadIdentity* me = absl::base_internal::CurrentThreadIdentityIfPresent();
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(GetWaitState(me), WaitState::kRunning);
    {
      WaitStateScope idle(WaitState::kWaitingForWork);
      EXPECT_TRUE(me->is_idle.load());
      {
        WaitStateScope busy(me, WaitState::kRunning);
        EXPECT_FALSE(me->is_idle.load());
        // Neither this scope nor the next records an identity, so their destructors leave the mark
        // alone and only `busy` restores it.
        WaitStateScope off(WaitState::kRunning, /*enable=*/false);
        WaitStateScope none(nullptr, WaitState::kRunning);
      }
      EXPECT_EQ(GetWaitState(me), WaitState::kWaitingForWork);
    }
    EXPECT_EQ(GetWaitState(me), WaitState::kRunning);
  }).join();
}

}  // namespace
}  // namespace thread
