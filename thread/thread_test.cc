/*
 * Checks threads from the inside and from the outside: what a running thread sees of its name,
 * stack size, nice level and context, and what happens when the object is misused. Properties are
 * gathered by a closure that fills a record, which is read once the thread is joined. Exit
 * handlers are checked by counting their runs, and fatal misuse is provoked in child processes
 * whose error output is matched.
 */
#include "thread/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "absl/base/internal/sysinfo.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/notification.h"
#include "absl/time/time.h"
#include "base/context/context.h"
#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"
#include "thread/closure_thread.h"
#include "thread/live_thread.h"

namespace {

// Default options give a thread that cannot be joined, so tests that call Join start from these.
thread::Options JoinableThreadOptions() { return thread::Options().set_joinable(true); }

TEST(ThreadNamePrefixTest, LettersDigitsDashAndUnderscoreNotLeadingDigit) {
  const struct {
    const char* prefix;
    bool valid;
  } kCases[] = {
      {"translate", true}, {"a-b_c", true}, {"", true},     {"Z9", true},
      {"9abc", false},     {"a b", false},  {"a.b", false}, {"a/b", false},
  };
  // Digits are refused only in first place: "Z9" passes and "9abc" does not. The empty prefix is
  // valid too.
  for (const auto& c : kCases) {
    EXPECT_EQ(thread::IsValidThreadNamePrefix(c.prefix), c.valid) << c.prefix;
  }
}

// What a thread sees of itself while it runs.
struct SelfView {
  std::string debug_name;
  std::string os_name;
  pid_t tid = 0;
  size_t stack_size = 0;
  int nice_level = 0;
};

// The closure writes into a local of this function, so the options must be joinable: Join returns
// only when the thread has finished with the record.
SelfView RunAndLook(const thread::Options& options, const std::string& prefix) {
  SelfView view;
  ClosureThread t(options, prefix, [&view] {
    view.debug_name = thread::DebugName();
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    view.os_name = name;
    view.tid = static_cast<pid_t>(absl::base_internal::GetTID());
    pthread_attr_t attr;
    // Reads the attributes of the running thread, not the requested ones. If this fails the size
    // stays 0 and the minimum-size checks fail.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &view.stack_size);
      pthread_attr_destroy(&attr);
    }
    errno = 0;
    // On Linux a nice level belongs to a single thread, and 0 here means the calling one, so the
    // new thread must ask for itself.
    view.nice_level = getpriority(PRIO_PROCESS, 0);
  });
  t.Start();
  t.Join();
  return view;
}

TEST(ThreadTest, NamedByPrefixAndOsThreadIdWithTheOsNameCutTo15Bytes) {
  const SelfView translate = RunAndLook(JoinableThreadOptions(), "translate");
  EXPECT_EQ(translate.debug_name, absl::StrCat("translate/", translate.tid));
  // Linux keeps 15 bytes plus a terminator. With thread id 123456, "translate/123456" has 16
  // characters and the system name becomes "translate/12345".
  EXPECT_EQ(translate.os_name, translate.debug_name.substr(0, 15));

  const SelfView unnamed = RunAndLook(JoinableThreadOptions(), "");
  EXPECT_EQ(unnamed.debug_name, absl::StrCat("unnamed/", unnamed.tid));
  EXPECT_EQ(unnamed.os_name, unnamed.debug_name.substr(0, 15));
}

TEST(ThreadTest, StackSizeIsAtLeast16KiBInWholePages) {
  const size_t page = static_cast<size_t>(getpagesize());
  // Rounds up to whole pages: with 4096-byte pages, 100000 becomes 25 pages, or 102400, while
  // 1998848 is already exactly 488 pages.
  const auto rounded = [page](size_t n) { return (n + page - 1) / page * page; };
  EXPECT_EQ(thread::internal::StackSizeToSet(1000), 16384u);
  EXPECT_EQ(thread::internal::StackSizeToSet(100000), rounded(100000));
  // Zero selects the default size, the same one a thread gets below when no stack size is set.
  EXPECT_EQ(thread::internal::StackSizeToSet(0), rounded(1998848));
  // The C library may hand out a larger cached stack, never a smaller one.
  EXPECT_GE(RunAndLook(JoinableThreadOptions().set_stack_size(1000), "small").stack_size, 16384u);
  EXPECT_GE(RunAndLook(JoinableThreadOptions(), "default").stack_size, rounded(1998848));
}

TEST(ThreadTest, NiceLevelIsAppliedByTheNewThread) {
  errno = 0;
  const int before = getpriority(PRIO_PROCESS, 0);
  const SelfView nicer = RunAndLook(JoinableThreadOptions().set_nice_priority_level(2), "nicer");
  // The level is added to the starter's own and stops at 19, the highest nice value on Linux: 0
  // gives 2, and 18 gives 19.
  EXPECT_EQ(nicer.nice_level, std::min(before + 2, 19));
}

TEST(ThreadTest, DetachedThreadRunsInTheStartersContext) {
  const absl::Time deadline = absl::Now() + absl::Hours(3);
  absl::Time seen;
  std::string name;
  absl::Notification done;
  {
    // This scope may close before the new thread runs its closure, so the deadline is seen
    // reliably only if the context is carried over when the thread is started.
    base::WithDeadline scope(deadline);
    StartDetachedThread("detached", [&] {
      seen = base::CurrentContext().deadline();
      name = thread::DebugName();
      // Notify comes last because nothing joins this thread: once the wait returns, the test reads
      // the locals written above and then leaves.
      done.Notify();
    });
  }
  done.WaitForNotification();
  EXPECT_EQ(seen, deadline);
  EXPECT_EQ(name.rfind("detached/", 0), 0u) << name;
}

// At namespace scope so that the handler needs no reference to a test's locals, whenever it runs.
std::atomic<int> exit_handler_runs{0};

TEST(ThreadTest, ExitHandlersRunWhenAThreadExitsInsideRun) {
  Thread::RegisterExitHandler([] { exit_handler_runs.fetch_add(1); });
  const int before = exit_handler_runs.load();
  bool after_exit = false;
  ClosureThread quitter(JoinableThreadOptions(), "quitter", [&after_exit] {
    // pthread_exit does not return, so the assignment after it is never reached; the thread can
    // still be joined.
    pthread_exit(nullptr);
    after_exit = true;
  });
  quitter.Start();
  quitter.Join();
  EXPECT_FALSE(after_exit);
  EXPECT_EQ(exit_handler_runs.load(), before + 1);

  // A thread whose Run returns runs no handler.
  ClosureThread returner(JoinableThreadOptions(), "returner", [] {});
  returner.Start();
  returner.Join();
  // The count has not moved since the first thread, so the normal return added nothing.
  EXPECT_EQ(exit_handler_runs.load(), before + 1);
}

TEST(ThreadTest, InvalidPrefixGivenAtConstructionIsLoggedAndKept) {
  testing::internal::CaptureStderr();
  {
    // A bad prefix is only logged here, whereas SetNamePrefix ends the process on one.
    ClosureThread t(thread::Options(), "a.b", [] {});
    EXPECT_EQ(t.name_prefix(), "a.b");
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Thread name prefix \"a.b\" contains a disallowed character"),
            std::string::npos);
}

class ThreadDeathTest : public tolva_testing::ThreadsafeDeathTest {};

TEST_F(ThreadDeathTest, MisuseIsFatal) {
  // Each statement runs in a child process, so the parent carries on after the fatal check. The
  // expected text is a regular expression, hence the escaped parentheses and asterisks.
  EXPECT_DEATH(
      {
        ClosureThread t(JoinableThreadOptions(), "twice", [] {});
        t.Start();
        t.Start();
      },
      "Thread is not restartable! Do not call Start\\(\\) more than once.");
  EXPECT_DEATH(
      {
        ClosureThread t(thread::Options(), "detached", [] {});
        t.Join();
      },
      "options_.joinable\\(\\)");
  EXPECT_DEATH(
      {
        ClosureThread t(JoinableThreadOptions(), "unstarted", [] {});
        t.Join();
      },
      "Thread was not started before attempting to join");
  // Start fixes both the joinable setting and the name prefix; changing either afterwards is
  // fatal.
  EXPECT_DEATH(
      {
        ClosureThread t(JoinableThreadOptions(), "late", [] {});
        t.Start();
        t.SetJoinable(false);
      },
      "Check !created_ failed: Only call SetJoinable\\(\\) \\*before\\* Start!");
  EXPECT_DEATH(
      {
        ClosureThread t(JoinableThreadOptions(), "late", [] {});
        t.Start();
        t.SetNamePrefix("later");
      },
      "Only call SetNamePrefix\\(\\) \\*before\\* Start!");
  EXPECT_DEATH(
      {
        ClosureThread t(JoinableThreadOptions(), "ok", [] {});
        t.SetNamePrefix("9lives");
      },
      "Thread name prefix \"9lives\" contains a disallowed character.");
  EXPECT_DEATH(Thread::RegisterExitHandler(std::function<void()>()),
               "An exit handler must not be empty");
  // Detached threads take options as well, but joinable ones are rejected.
  EXPECT_DEATH(StartDetachedThread(JoinableThreadOptions(), "joinable", [] {}),
               "cannot be joinable");
}

// At namespace scope because the thread that notifies it is never joined and runs on after the
// block that started it.
absl::Notification unjoined_started;

TEST_F(ThreadDeathTest, JoinableThreadDestroyedUnjoinedLogs) {
  testing::internal::CaptureStderr();
  {
    // A joinable thread that was never started has nothing to join, so destroying it logs nothing.
    ClosureThread never_started(JoinableThreadOptions(), "never", [] {});
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Leaves a thread unjoined: in a child process.
  EXPECT_EXIT(
      {
        {
          // Runs until the process ends; the object must outlive only the
          // thread's start.
          ClosureThread t(JoinableThreadOptions(), "unjoined", [] {
            unjoined_started.Notify();
            // Nothing can notify this temporary, so the thread stays alive while its object is
            // destroyed, until the exit call ends the process.
            absl::Notification().WaitForNotification();
          });
          t.Start();
          unjoined_started.WaitForNotification();
        }
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "Joinable thread was not joined.  This will likely leak resources");
}

}  // namespace
