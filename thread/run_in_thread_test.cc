/*
 * Checks the signalling in both states: without the handler every request is refused, and with it
 * the function runs on the requested thread. The second state is set up in a child process, which
 * reports its result through stderr.
 */
#include "thread/run_in_thread.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "absl/synchronization/notification.h"
#include "gtest/gtest.h"
#include "thread/live_thread.h"

namespace {

// Records the thread only if a signal context came along, so a non-null result proves both.
void NoteTheThread(void* arg, ucontext_t* context, const LiveThread* thread) {
  auto* seen = static_cast<const LiveThread**>(arg);
  if (context != nullptr) *seen = thread;
}

TEST(RunInThreadTest, WithoutItsHandlerNothingRuns) {
  RunInThread* run = RunInThread::Instance();
  EXPECT_EQ(run, RunInThread::Instance());
  EXPECT_FALSE(RunInThread::IsRegistered());
  const LiveThread* seen = nullptr;
  EXPECT_FALSE(run->Run(Thread_GetMyLiveThread(), NoteTheThread, &seen, 10));
  EXPECT_FALSE(run->TryRun(Thread_GetMyLiveThread(), NoteTheThread, &seen, 10));
  EXPECT_EQ(seen, nullptr);
  EXPECT_GE(RunInThread::SignalNumber(), SIGRTMIN);
  EXPECT_LE(RunInThread::SignalNumber(), SIGRTMAX);
}

// With the handler installed (in a child process, so that the rest of the
// tests keep the platform's behaviour), the function runs in the target's
// signal handler with its signal context.
void RunWithHandler() {
  RunInThread::InstallSignalHandlerForTesting();
  RunInThread* run = RunInThread::Instance();
  const LiveThread* on_self = nullptr;
  const bool self_ran = run->Run(Thread_GetMyLiveThread(), NoteTheThread, &on_self, 1000);

  absl::Notification registered, done;
  const LiveThread* other = nullptr;
  std::thread worker([&] {
    other = Thread_RegisterExternalThread("worker");
    registered.Notify();
    // Keeps the worker, and with it the record behind `other`, alive until the request has been
    // answered.
    done.WaitForNotification();
  });
  registered.WaitForNotification();
  const LiveThread* on_other = nullptr;
  // The generous limit allows for a worker that is slow to be scheduled.
  const bool other_ran = run->Run(other, NoteTheThread, &on_other, 10000);
  done.Notify();
  worker.join();
  const bool all = RunInThread::IsRegistered() && self_ran && on_self == Thread_GetMyLiveThread() &&
                   other_ran && on_other == other;
  // The exit code is 0 either way; the text is what the death test matches to tell success from
  // failure.
  std::fprintf(stderr, "runs %s\n", all ? "reached their threads" : "went wrong");
  std::exit(0);
}

TEST(RunInThreadDeathTest, RunsInsideTheTargetThread) {
  EXPECT_EXIT(RunWithHandler(), testing::ExitedWithCode(0), "runs reached their threads");
}

}  // namespace
