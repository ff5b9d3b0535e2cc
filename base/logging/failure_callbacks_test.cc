/*
 * Registers small recording callbacks, triggers the runs directly or through a fatal log, and
 * compares what was recorded. Callbacks are plain function pointers, so the results go into
 * globals. The lists, the crash-data slot, the flags and the stack-trace hook belong to the whole
 * process: the fixture drains the lists before each of its tests, and other tests undo what they
 * set. Anything that ends the process is run as a death test.
 */
#include "base/logging/failure_callbacks.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "absl/debugging/internal/examine_stack.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/log/globals.h"
#include "absl/log/log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::ElementsAre;

std::vector<std::string>* g_calls = new std::vector<std::string>;

// The argument must point to a NUL-terminated string that outlives the registration; the tests
// pass literals.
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
    // Running the lists is what empties them. Leftovers, such as the two entries of the ticket
    // test, still call Record, so the clearing has to come second.
    RunBothLists();
    g_calls->clear();
  }
};

TEST_F(FailureCallbacksTest, TicketsCountAcrossBothLists) {
  const int general = RunOnFailure(Record, const_cast<char*>("general"));
  const int safe = RunSignalSafeOnFailure(Record, const_cast<char*>("safe"));
  // Both lists draw from one counter, and the first ticket is 1.
  EXPECT_EQ(safe, general + 1);
  EXPECT_GT(general, 0);
}

TEST_F(FailureCallbacksTest, ListRunsInOrderOnceWithItsArguments) {
  RunOnFailure(Record, const_cast<char*>("a"));
  RunOnFailure(Record, const_cast<char*>("b"));
  RunSignalSafeOnFailure(Record, const_cast<char*>("safe"));

  base::internal::ExecuteFailureCallbacks(0, nullptr, nullptr, base::internal::UNSAFE);
  EXPECT_THAT(*g_calls, ElementsAre("a", "b"));
  // The first run took the list away, so this one finds null and adds nothing.
  base::internal::ExecuteFailureCallbacks(0, nullptr, nullptr, base::internal::UNSAFE);
  EXPECT_THAT(*g_calls, ElementsAre("a", "b"));
  base::internal::ExecuteFailureCallbacks(0, nullptr, nullptr, base::internal::SAFE);
  EXPECT_THAT(*g_calls, ElementsAre("a", "b", "safe"));

  // A registration after a run starts a new list.
  RunOnFailure(Record, const_cast<char*>("c"));
  base::internal::ExecuteFailureCallbacks(0, nullptr, nullptr, base::internal::UNSAFE);
  EXPECT_THAT(*g_calls, ElementsAre("a", "b", "safe", "c"));
}

TEST_F(FailureCallbacksTest, CancelRemovesOnlyItsTicketFromItsList) {
  const int a = RunOnFailure(Record, const_cast<char*>("a"));
  RunOnFailure(Record, const_cast<char*>("b"));
  const int safe = RunSignalSafeOnFailure(Record, const_cast<char*>("safe"));

  EXPECT_FALSE(CancelRunOnFailure(safe));  // held by the other list
  // A ticket that was not issued.
  EXPECT_FALSE(CancelRunOnFailure(a + 1000));
  EXPECT_TRUE(CancelRunOnFailure(a));
  EXPECT_FALSE(CancelRunOnFailure(a));
  // Shows that the failed attempt on the general list left this entry in place.
  EXPECT_TRUE(CancelRunSignalSafeOnFailure(safe));

  RunBothLists();
  EXPECT_THAT(*g_calls, ElementsAre("b"));
}

void SayFailed(FailureContext context) {
  std::fprintf(stderr, "callback saw %s with signal %d\n", static_cast<const char*>(context.arg),
               context.signo);
}

// The death test runs its statement in a child process, so these registrations do not reach later
// tests. The pattern also fixes the order: the message, then the signal-safe callback, then the
// general one.
TEST_F(FailureCallbacksTest, FatalLogRunsTheCallbacks) {
  EXPECT_DEATH(
      {
        RunSignalSafeOnFailure(SayFailed, const_cast<char*>("safe"));
        RunOnFailure(SayFailed, const_cast<char*>("general"));
        LOG(FATAL) << "giving up";
      },
      "giving up(.|\n)*callback saw safe with signal 0(.|\n)*callback saw general with signal 0");
}

std::vector<int>* g_crash_details = new std::vector<int>;

void RecordCrashData(const base::CrashData* data) {
  // Packs both numbers into one, so signal 11 with detail 7 is recorded as 1107.
  g_crash_details->push_back(data->signo * 100 + data->detail);
}

TEST(CrashDataTest, CallbackRunsOnceWithTheFailureDetails) {
  base::internal::ExecuteCrashDataCallback(11, nullptr, nullptr, 1);  // none set: nothing
  base::CrashData::SetCallback(RecordCrashData);
  base::internal::ExecuteCrashDataCallback(11, nullptr, nullptr, 7);
  // The slot was emptied by the call before; had the callback stayed, 608 would follow in the
  // list.
  base::internal::ExecuteCrashDataCallback(6, nullptr, nullptr, 8);
  EXPECT_THAT(*g_crash_details, ElementsAre(1107));

  base::CrashData::SetCallback(RecordCrashData);
  base::CrashData::SetCallback(nullptr);  // cleared again
  base::internal::ExecuteCrashDataCallback(6, nullptr, nullptr, 8);
  EXPECT_THAT(*g_crash_details, ElementsAre(1107));
}

TEST(DebuggerTest, OnlyAnEmptyDebuggerCommandIsAccepted) {
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_debugger_command, "");
  EXPECT_EQ(absl::GetFlag(FLAGS_debugger_command), "");
  for (const char* command : {"gdb", " ", "/usr/libexec/tolva/remote_debug_agent"}) {
    // QCHECK exits with code 1 instead of aborting, hence EXPECT_EXIT. Even the agent path, which
    // the allowed pattern accepts, is refused here.
    EXPECT_EXIT(absl::SetFlag(&FLAGS_debugger_command, command), testing::ExitedWithCode(1),
                "Check failed: cmd.empty\\(\\) --debugger_command is not supported on this "
                "platform")
        << command;
  }
}

TEST(DebuggerTest, InvokeDebuggerNeedsAnInvokerName) {
  EXPECT_DEATH(InvokeDebugger(nullptr), "Check failed: invoker_name != nullptr");
}

// The environment names a debugger, yet nothing is started: only the
// failure signal handler's own name gets as far as a logged refusal.
TEST(DebuggerTest, DebuggerFromTheEnvironmentIsOnlyReported) {
  setenv("OSTRAND_DEBUG_ON_FAILURE", "touch /nonexistent/should-not-run", 1);
  LogCapture log;
  InvokeDebugger("InitOstrand");
  // Equal text at another address, which must not pass for the handler's own name.
  const std::string same_text = kFailureSignalHandlerName;
  InvokeDebugger(same_text.c_str());  // the name is compared by address
  EXPECT_THAT(log.Messages(), testing::IsEmpty());
  InvokeDebugger(kFailureSignalHandlerName);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("InvokeDebuggerWithCommand called but not supported (fork not "
                          "available)."));
  // An empty variable counts as unset, even for the handler's own name.
  setenv("OSTRAND_DEBUG_ON_FAILURE", "", 1);
  log.Clear();
  InvokeDebugger(kFailureSignalHandlerName);
  EXPECT_THAT(log.Messages(), testing::IsEmpty());
  // The environment is shared by the process, so later tests must not find the variable.
  unsetenv("OSTRAND_DEBUG_ON_FAILURE");
}

// Quotes do not protect a space: the command is split first, so a quoted "a b" falls into two
// pieces that are both refused. The semicolon, the dollar sign and the parentheses fail as
// characters, and "a=b" fails for its second equals sign.
TEST(DebuggerTest, AllowedPatternNamesOnlyTheAgentAndPlainOptions) {
  const std::string agent = "/usr/libexec/tolva/remote_debug_agent";
  struct Case {
    std::string command;
    bool allowed;
  } cases[] = {
      {agent, true},
      {agent + " --rollout --nojustification_required INVOKE_DEBUGGER_WAIT_FOR_ATTACH=0", true},
      {agent + " listen_port=4711 log_dir=/tmp/x-y_z.1 symbol_path=\"a:b%c\"", true},
      {agent + " session_name=", true},
      {agent + " session_name=\"\"", true},
      {agent + "  --rollout", false},  // two spaces make an empty piece
      {agent + " ", false},
      {"", false},
      {"gdb " + agent, false},
      {agent + " listen_port=1;rm", false},
      {agent + " listen_port=$(id)", false},
      {agent + " listen_port=a=b", false},
      {agent + " unknown_option=1", false},
      {agent + " INVOKE_DEBUGGER_WAIT_FOR_ATTACH=1", false},
      {agent + " symbol_path=\"a b\"", false},
      {agent + " symbol_path=\"ab", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::internal::DebuggerCommandFollowsAllowedPattern(c.command), c.allowed)
        << c.command;
  }
}

TEST(FailureSettingsTest, FixedAnswersOfThisPlatform) {
  // Holds for page sizes that divide 128 KiB, such as 4096 or 65536 bytes.
  EXPECT_EQ(GetRequiredAlternateSignalStackSize(), 131072);
  EXPECT_FALSE(UseAlternateSignalHandlerStack());
  EXPECT_EQ(GetMainThreadPid(), getpid());
  SetStackContentsNumWordsInFailureHandlerForTesting(16);
  EXPECT_EQ(thread_stack_dumper.load(), &DefaultStackDumper);
  thread_stack_dumper.load()(nullptr);
  EXPECT_FALSE(absl::GetFlag(FLAGS_infinite_loop_on_signal));
  EXPECT_EQ(absl::GetFlag(FLAGS_stacktrace_timeout), 300);
  EXPECT_EQ(absl::GetFlag(FLAGS_coredump_timeout), 300);
}

TEST(ProcessStateTest, ReportChangeLogsAtVerbosityOne) {
  // The level applies to the source file of that name, where ReportChange does its logging. The
  // old level is returned and put back below.
  const int saved_level = absl::SetVLogLevel("failure_callbacks", 1);
  LogCapture log;
  EXPECT_FALSE(base::process_state::ReportChange(nullptr, "detail"));
  EXPECT_THAT(log.Messages(), testing::IsEmpty());
  EXPECT_TRUE(base::process_state::ReportChange(&base::process_state::kInitOstrandDone, nullptr));
  EXPECT_TRUE(base::process_state::ReportChange(&base::process_state::kTestStart, "case 3"));
  absl::SetVLogLevel("failure_callbacks", saved_level);
  // The null detail of the first report leaves a space at the end of its line.
  EXPECT_THAT(log.Messages(),
              ElementsAre("Process state change notification: InitOstrandDone ",
                          "Process state change notification: TestStart case 3"));
}

void* g_url_first_address = nullptr;
// Starts at -1 to tell a hook that was not called from one called with an empty stack.
int g_url_depth = -1;

void RecordSymbolizerUrl(void* const stack[], int depth,
                         absl::debugging_internal::OutputWriter* writer, void* arg) {
  g_url_depth = depth;
  g_url_first_address = depth > 0 ? stack[0] : nullptr;
}

TEST(SymbolizerUrlTest, HookGetsTheCallingStackWithoutAProgramCounter) {
  base::internal::EmitSymbolizerURL(nullptr);  // no hook: nothing happens
  EXPECT_EQ(g_url_depth, -1);
  absl::debugging_internal::RegisterDebugStackTraceHook(RecordSymbolizerUrl);
  base::internal::EmitSymbolizerURL(nullptr);
  // Taken out before the checks, so the hook does not stay behind for other tests.
  absl::debugging_internal::RegisterDebugStackTraceHook(nullptr);
  EXPECT_GE(g_url_depth, 0);
  // A null context yields no program counter, so the extra first entry is absent and 32 frames is
  // the limit.
  EXPECT_LE(g_url_depth, 32);
}

}  // namespace
