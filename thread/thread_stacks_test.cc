/*
 * Checks the text and counts of the all-threads dump by extracting stacks into strings and
 * matching them against the printed format. Two threads supply the cases: a parked one that blocks
 * run-in-thread's signal, so its trace is missing, and the test's own thread, whose trace is taken
 * in every dump. Status, notes, wait state and the skip flag are set around an extraction, since a
 * dump reports what holds while it runs. Checks that depend on run-in-thread's signal handler are
 * made only when it is not registered.
 */
#include "thread/thread_stacks.h"

#include <pthread.h>
#include <signal.h>

#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_split.h"
#include "absl/synchronization/notification.h"
#include "base/context/context.h"
#include "base/logging/failure_callbacks.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "re2/re2.h"
#include "thread/closure_thread.h"
#include "thread/live_thread.h"
#include "thread/run_in_thread.h"
#include "thread/wait_state.h"

namespace {

using ::testing::HasSubstr;

class StringStackWriter : public ThreadStackWriter {
 public:
  void Write(const char* text, int length) override { text_.append(text, length); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A started Thread that waits until released, with run-in-thread's signal
// blocked so that its stack can never be taken, whatever handler is set.
class ParkedThread {
 public:
  // The constructor returns only after parked_ is notified, so by then the signal is blocked and
  // name_ is written; name() can be read from the test's thread without a lock.
  ParkedThread()
      : thread_(thread::Options().set_joinable(true), "stackless", [this] {
          sigset_t block;
          sigemptyset(&block);
          sigaddset(&block, RunInThread::SignalNumber());
          pthread_sigmask(SIG_BLOCK, &block, nullptr);
          name_ = thread::DebugName();
          parked_.Notify();
          release_.WaitForNotification();
        }) {
    thread_.Start();
    parked_.WaitForNotification();
  }
  // Release has to come before Join: the thread's closure ends only once release_ is notified, so
  // the other order would wait forever.
  ~ParkedThread() {
    release_.Notify();
    thread_.Join();
  }
  const std::string& name() const { return name_; }
  pthread_t tid() const { return thread_.tid(); }

 private:
  absl::Notification parked_, release_;
  std::string name_;
  // Declared last so that the notifications and the name, which the closure uses, are built before
  // the thread and destroyed after it.
  ClosureThread thread_;
};

// Gives -1 when the line is absent, so a dump without the expected summary fails the comparisons
// instead of passing as zero.
int SummaryCount(const std::string& text, const char* pattern) {
  int n = -1;
  RE2::PartialMatch(text, pattern, &n);
  return n;
}

TEST(ThreadStacksTest, AThreadWhoseStackCannotBeTakenPrintsItsHeaderAndIsCounted) {
  ParkedThread parked;
  StringStackWriter writer;
  Thread_ExtractStacks(&writer);
  const std::string& text = writer.text();
  const std::string header =
      absl::StrFormat("--- Thread %lx (name: %s) stack: ---\n",
                      static_cast<unsigned long>(parked.tid()), parked.name());
  const size_t at = text.find(header);
  ASSERT_NE(at, std::string::npos) << text;
  // The block runs up to the next "---", which opens either another thread's header or the summary
  // lines.
  const std::string block =
      text.substr(at + header.size(), text.find("---", at + header.size()) - (at + header.size()));
  // No addresses, but the stack of the test that started it.
  EXPECT_THAT(block, testing::StartsWith("status: could not fetch stack trace\n      creator: 0x"));

  const int processed = SummaryCount(text, R"(---- Processed (\d+) threads ----\n)");
  const int missing = SummaryCount(text, R"(---- No stack trace for (\d+) threads ----\n)");
  EXPECT_GE(missing, 1) << text;
  // The calling thread's own stack is always taken.
  EXPECT_GE(processed, missing + 1) << text;
  // Without the handler only the calling thread yields a trace, so the counts differ by exactly
  // one: 5 processed means 4 missing.
  if (!RunInThread::IsRegistered()) {
    EXPECT_EQ(processed, missing + 1) << text;
  }
}

TEST(ThreadStacksTest, CallingThreadPrintsStatusNotesAndShortAddressLines) {
  StringStackWriter writer;
  {
    // Both objects must still be in scope during the extraction, because the status and note apply
    // only while they live.
    base::WithThreadStatus status("dumping stacks");
    thread::Note note("checking the format");
    Thread_ExtractStacks(&writer);
  }
  const LiveThread* me = Thread_GetMyLiveThread();
  ASSERT_NE(me, nullptr);
  const std::string header =
      absl::StrFormat("--- Thread %lx (name: %s) stack: ---\n",
                      static_cast<unsigned long>(pthread_self()), LiveThread_Name(me));
  const std::string& text = writer.text();
  const size_t at = text.find(header);
  ASSERT_NE(at, std::string::npos) << text;
  // When this thread is the last one printed there is no further header; the text then runs to the
  // end, and the loop below stops at the first summary line.
  const size_t end = text.find("--- Thread", at + header.size());
  const std::vector<std::string> lines = absl::StrSplit(
      text.substr(at + header.size(),
                  end == std::string::npos ? std::string::npos : end - at - header.size()),
      '\n', absl::SkipEmpty());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "status: dumping stacks");
  EXPECT_EQ(lines[1], "note: checking the format");
  int address_lines = 0;
  for (size_t i = 2; i < lines.size() && !RE2::PartialMatch(lines[i], "^----"); ++i) {
    // Five spaces, then each address with its own leading space. A creator line would not match,
    // so this relies on the test's thread having none.
    EXPECT_TRUE(RE2::FullMatch(lines[i], R"(     ( 0x[0-9a-f]+)+)")) << lines[i];
    // With 12-digit addresses each takes 15 characters: four make 5 + 60 = 65, while a fifth would
    // reach 80 and fail.
    EXPECT_LT(lines[i].size(), 80u) << lines[i];
    ++address_lines;
  }
  EXPECT_GE(address_lines, 1);
}

TEST(ThreadStacksTest, ThreadsWaitingForWorkCanBeSkipped) {
  // The flag is process-wide, so it is put back straight after the dump; otherwise later dumps
  // would skip idle threads too.
  absl::SetFlag(&FLAGS_stacktrace_skip_waiting_threads, true);
  StringStackWriter writer;
  {
    thread::WaitStateScope idle(thread::WaitState::kWaitingForWork);
    Thread_ExtractStacks(&writer);
  }
  absl::SetFlag(&FLAGS_stacktrace_skip_waiting_threads, false);
  const LiveThread* me = Thread_GetMyLiveThread();
  EXPECT_THAT(writer.text(),
              testing::Not(HasSubstr(absl::StrFormat("(name: %s)", LiveThread_Name(me)))));
  // The count is exact, so no other thread may be marked as waiting for work while this dump runs.
  EXPECT_THAT(writer.text(),
              HasSubstr("---- Skipped printing 1 uninteresting threads waiting for work ----\n"));
}

TEST(ThreadStacksTest, PickerChoosesTheThreadsAndBothCallbacksSeeThem) {
  struct Seen {
    int traces = 0;
    int records = 0;
    std::string status;
  } seen;
  base::WithThreadStatus status("picked");
  Thread_ProcessStackTracesArg request;
  // The request holds plain function pointers, so these lambdas capture nothing and reach the
  // tallies through the void* arguments.
  request.picker = [](void*, const LiveThread* t) { return t == Thread_GetMyLiveThread(); };
  request.callback = [](void* arg, const LiveThread*, const StackTrace* trace) {
    auto* s = static_cast<Seen*>(arg);
    if (trace != nullptr && trace->depth > 0) ++s->traces;
  };
  request.callback_arg = &seen;
  request.thread_callback = [](void* arg, const LiveThread*, const char*, const char* status,
                               const StackTrace* trace, const void* const*, int) {
    auto* s = static_cast<Seen*>(arg);
    ++s->records;
    if (status != nullptr && trace != nullptr) s->status = status;
  };
  request.thread_callback_arg = &seen;
  ParkedThread parked;  // not picked: not counted as missing
  // The result counts only picked threads without a trace; the parked thread would make it 1 if
  // the picker were ignored.
  EXPECT_EQ(Thread_ProcessStackTraces(request), 0);
  EXPECT_EQ(seen.traces, 1);
  EXPECT_EQ(seen.records, 1);
  EXPECT_EQ(seen.status, "picked");
}

// A dump started while another holds the shared buffer prints nothing.
class NestingStackWriter : public ThreadStackWriter {
 public:
  void Write(const char* text, int length) override {
    outer_.append(text, length);
    // The first write arrives while the outer dump is still running, which is when the inner one
    // must find the buffer taken. The flag limits this to one attempt.
    if (!nested_) {
      nested_ = true;
      Thread_SignalSafe_DumpStacksTo(&inner_);
    }
  }
  std::string outer_;
  StringStackWriter inner_;
  bool nested_ = false;
};

TEST(ThreadStacksTest, SignalSafeDumpGivesUpWhenTheSharedBufferIsBusy) {
  NestingStackWriter writer;
  Thread_SignalSafe_DumpStacksTo(&writer);
  EXPECT_THAT(writer.outer_, HasSubstr("---- Processed "));
  // Shows that the inner dump was really attempted; without it, the empty inner text would prove
  // nothing.
  EXPECT_TRUE(writer.nested_);
  EXPECT_EQ(writer.inner_.text(), "");
}

TEST(ThreadStacksTest, DumperIsNotInstalledWithoutTheRunInThreadHandler) {
  ClosureThread t(thread::Options().set_joinable(true), "starter", [] {});
  // Starting a thread gives the dump hook its chance to be installed, so the check below looks at
  // the state after that decision.
  t.Start();
  t.Join();
  if (!RunInThread::IsRegistered()) {
    EXPECT_NE(thread_stack_dumper.load(), &ThreadStackDumper);
  }
}

}  // namespace
