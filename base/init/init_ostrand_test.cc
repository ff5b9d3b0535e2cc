#include "base/init/init_ostrand.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "absl/flags/flag.h"
#include "absl/log/globals.h"
#include "base/init/ostrand_initializer.h"
#include "base/flags/startup_flags.h"
#include "gmock/gmock.h"
#include "absl/flags/reflection.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

bool module_ran = false;
REGISTER_MODULE_INITIALIZER(init_ostrand_test_module, { module_ran = true; });

// Runs InitOstrand with the program name only.
void RunInitOstrand() {
  static char name[] = "init_ostrand_test";
  static char* args[] = {name, nullptr};
  int argc = 1;
  char** argv = args;
  InitOstrand("init_ostrand_test", &argc, &argv, true);
}

// These run before initialisation in their own death-test children, and
// keep the parent uninitialised until the last test.
TEST(CheckInitOstrandIsDoneDeathTest, FileUseBeforeStartUpDies) {
  EXPECT_DEATH(CheckInitOstrandIsDone("File"),
               "File: InitOstrand\\(\\) has not finished yet\\.  .*Initializers running: \\{  \\}   ");
}

// With both actions 0 a call before start-up has finished says nothing;
// with any other action the same call is logged (or fatal).
TEST(CheckInitOstrandIsDoneTest, BothActionsZeroReturns) {
  const int32_t bad = FLAGS_temp_bad_calls_before_init_ostrand_returns_action;
  const int32_t grandfathered =
      FLAGS_temp_grandfathered_bad_calls_before_init_ostrand_returns_action;
  FLAGS_temp_bad_calls_before_init_ostrand_returns_action = 0;
  FLAGS_temp_grandfathered_bad_calls_before_init_ostrand_returns_action = 0;
  LogCapture log;
  CheckInitOstrandIsDone("File");
  EXPECT_THAT(log.Messages(), IsEmpty());
  // The same call with action 1 is logged, so the capture would have seen it.
  FLAGS_temp_bad_calls_before_init_ostrand_returns_action = 1;
  CheckInitOstrandIsDone("File");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              ElementsAre(StartsWith("File: InitOstrand() has not finished yet.  ")));
  FLAGS_temp_bad_calls_before_init_ostrand_returns_action = bad;
  FLAGS_temp_grandfathered_bad_calls_before_init_ostrand_returns_action = grandfathered;
}

TEST(CheckInitOstrandIsDoneTest, ActionsLogAtTheirSeverity) {
  LogCapture log;
  FLAGS_temp_bad_calls_before_init_ostrand_returns_action = 2;
  CheckInitOstrandIsDone("Path: /tmp/x");
  FLAGS_temp_bad_calls_before_init_ostrand_returns_action = 3;
  ASSERT_EQ(log.Messages(absl::LogSeverity::kError).size(), 1u);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError)[0],
              StartsWith("Path: /tmp/x: InitOstrand() has not finished yet.  "));
}

TEST(CheckInitOstrandIsDoneTest, AllowlistLookUp) {
  // Special kinds look only at their own table and never at the stack.
  EXPECT_EQ(base::internal::InitOstrandFindAllowlistEntryForTest("RPC", "file"), 0);
  EXPECT_EQ(base::internal::InitOstrandFindAllowlistEntryForTest("RPC", "eventbuf"), -1);
  EXPECT_EQ(base::internal::InitOstrandFindAllowlistEntryForTest("File", "mem"), 2);
  EXPECT_EQ(base::internal::InitOstrandFindAllowlistEntryForTest("File", "nobody"), -1);
}

TEST(StartUpDeathTest, FlagParsingInitialisersOnlyRunInsideInitOstrand) {
  EXPECT_DEATH(REQUIRE_MODULE_INITIALIZED(command_line_flags_parsing),
               "InitOstrand does it for you");
}

TEST(StartUpDeathTest, PhantomHookChecks) {
  EXPECT_DEATH(ClusterPhantomDetectionInit::Set(nullptr), "initializer != nullptr");
  EXPECT_DEATH(
      {
        ClusterPhantomDetectionInit::Set([] {});
        ClusterPhantomDetectionInit::Set([] {});
      },
      "called twice");
}

TEST(StartUpTest, WorkingDirectory) {
  std::string cwd = "untouched";
  ASSERT_TRUE(base::GetCurrentWorkingDirectory(&cwd));
  EXPECT_THAT(cwd, StartsWith("/"));
}

TEST(StartUpTest, ChangeRootAndUserOnlyLogs) {
  // ChangeRootAndUser sets gid through the flag layer, which marks it
  // modified; later tests read the flags as defaults.
  absl::FlagSaver saver;
  FLAGS_silent_init = false;
  FLAGS_uid = "u";
  const int saved_level = absl::SetVLogLevel("init_ostrand", 1);
  LogCapture log;
  ChangeRootAndUser();
  absl::SetVLogLevel("init_ostrand", saved_level);
  EXPECT_EQ(FLAGS_gid, "u");  // "=uid" takes the user's name
  EXPECT_THAT(log.Messages(),
              ::testing::ElementsAre("Running on Linux.  No attempt to change to group u",
                                     "Running on Linux.  No attempt to setuid to user u"));
  FLAGS_uid = "";
  FLAGS_gid = "=uid";
  FLAGS_silent_init = true;
}

// Start-up runs in a child, so that the other tests see the process
// before it.
TEST(InitOstrandDeathTest, RunsOnceAndMarksDone) {
  EXPECT_EXIT(
      {
        bool ok = !base::InitOstrandState::IsDone() && *GetStartTime() == '\0';
        RunInitOstrand();
        base::InitOstrandState::Wait();
        const std::string start = GetStartTime();
        ok = ok && base::InitOstrandState::IsDone() && module_ran && !FLAGS_silent_init &&
             !start.empty() && start.back() != '\n';
        CheckInitOstrandIsDone("File");  // returns after start-up
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_DEATH(
      {
        RunInitOstrand();
        RunInitOstrand();
      },
      "previous_init_ostrand_state == BEFORE_INIT_OSTRAND");
}

}  // namespace
