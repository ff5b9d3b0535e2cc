/*
 * Tests the raw-log hooks, the fatal reprint, the status file, debug writes to a descriptor, the
 * effective user id and the log filters. Much of the state involved belongs to the whole process,
 * such as installed hooks, signal handlers, environment variables and standard error, so cases
 * that change it for good run in a child process and report through an exit code and text. Several
 * others undo their changes: standard error is restored, the status directory variable and the
 * trace hook are cleared, and the registered filter is erased.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include "absl/base/internal/raw_logging.h"
#include "absl/debugging/internal/examine_stack.h"
#include "absl/log/globals.h"
#include "absl/log/initialize.h"
#include "absl/log/internal/globals.h"
#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "base/logging/effective_user.h"
#include "base/logging/log_filter.h"
#include "base/logging/logging_support.h"
#include "base/logging/raw_logging_hooks.h"
#include "base/logging/task_status.h"
#include "google/protobuf/any.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace {

using ::testing::HasSubstr;

// Runs its EXPECT_EXIT bodies in a freshly started copy of the test binary.
class ProcessHooksFreshTest : public tolva_testing::ThreadsafeDeathTest {};

// Files of this process only: other runs may share TMPDIR.
std::string ProcessHooksTestFile(const std::string& name) {
  static tolva_testing::ScratchDir dir;
  return dir.Path(name);
}

// Standard error of `body`, written to a file while it runs.
template <typename Body>
std::string StderrOf(Body body) {
  // Calls share one path, and O_TRUNC empties it, so the result holds just this body's output;
  // calls must not nest.
  const std::string path = ProcessHooksTestFile("stderr");
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A duplicate of the real standard error is kept so that descriptor 2 can be pointed back at it
  // before the file is read.
  const int saved = dup(2);
  dup2(file, 2);
  body();
  dup2(saved, 2);
  close(saved);
  close(file);
  return ReadFileBytes(path);
}

void CheckRawRecordsAndExit() {
  base_raw_log::raw_log_internal::InstallVeskHooks();
  base_raw_log::raw_log_internal::InstallVeskHooks();  // once only
  absl::SetStderrThreshold(absl::LogSeverityAtLeast::kError);
  // With the threshold at ERROR, INFO passes only before InitializeLog(); afterwards INFO and
  // WARNING are dropped but ERROR is written, until the minimum level of FATAL drops ERROR too.
  const std::string out = StderrOf([] {
    ABSL_RAW_LOG(INFO, "info before init");
    absl::InitializeLog();
    ABSL_RAW_LOG(INFO, "info after init");
    ABSL_RAW_LOG(WARNING, "warning after init");
    ABSL_RAW_LOG(ERROR, "error after init");
    absl::SetMinLogLevel(absl::LogSeverityAtLeast::kFatal);
    ABSL_RAW_LOG(ERROR, "error below the minimum level");
  });
  // The whole output must match, so the prefixed INFO record has to come first; the tail accepts
  // anything, newlines included.
  const std::regex first_line(
      "I[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6} +[0-9]+ process_hooks_test\\.cc:[0-9]+\\] "
      "RAW: info before init\n(.|\n)*");
  const bool ok = std::regex_match(out, first_line) && absl::StrContains(out, "error after init") &&
                  !absl::StrContains(out, "info after init") &&
                  !absl::StrContains(out, "warning after init") &&
                  !absl::StrContains(out, "below the minimum");
  if (!ok) std::fprintf(stderr, "unexpected raw output:\n%s", out.c_str());
  std::exit(ok ? 0 : 1);
}

TEST_F(ProcessHooksFreshTest, RawRecordsGetTheLogPrefixAndFollowTheThresholds) {
  EXPECT_EXIT(CheckRawRecordsAndExit(), testing::ExitedWithCode(0), "");
}

// Runs inside abort(), as the SIGABRT handler. _exit ends the process with a code the test can
// expect; returning would let abort() go on to kill it by signal.
void ReportSuppressionAndExit(int) {
  const char* text = absl::log_internal::SuppressSigabortTrace() ? "suppressed=1\n" : "suppressed=0\n";
  absl::raw_logging_internal::AsyncSignalSafeWriteToStderr(text, std::strlen(text));
  _exit(3);
}

void RawFatalWithHooks() {
  base_raw_log::raw_log_internal::InstallVeskHooks();
  std::signal(SIGABRT, ReportSuppressionAndExit);
  ABSL_RAW_LOG(FATAL, "raw fatal words");
}

TEST_F(ProcessHooksFreshTest, FatalRawRecordDumpsTheStackOnce) {
  // The pattern follows the order of events: the message, the stack lines marked with @, then the
  // suppression setting, which AbortWithStack must have made before abort() raises the signal.
  EXPECT_EXIT(RawFatalWithHooks(), testing::ExitedWithCode(3),
              "RAW: raw fatal words\n(.|\n)*    @ (.|\n)*suppressed=1\n");
}

void ReprintAndExit(int) {
  base_logging::logging_internal::ReprintFatalMessage();
  _exit(4);
}

// LOG(FATAL) prints its record and then aborts, which runs the handler; the handler prints the
// stored record a second time and exits with 4.
void LogFatalThenReprint() {
  std::signal(SIGABRT, ReprintAndExit);
  LOG(FATAL) << "fatal once";
}

TEST(LoggingSupportTest, FatalMessageIsPrintedAgain) {
  EXPECT_EQ(StderrOf([] { base_logging::logging_internal::ReprintFatalMessage(); }), "");
  EXPECT_EXIT(LogFatalThenReprint(), testing::ExitedWithCode(4),
              "fatal once\n(.|\n)*F[0-9]{4} [^\n]*\\] fatal once\n$");
}

TEST(LoggingSupportTest, FlagsParsedSwitchOnlyTurnsOn) {
  base_logging::logging_internal::SetLoggingFlagsParsed();
  EXPECT_TRUE(base_logging::logging_internal::LoggingFlagsParsed());
  base_logging::logging_internal::SetLoggingFlagsParsed();
  EXPECT_TRUE(base_logging::logging_internal::LoggingFlagsParsed());
}

// Writes the stack depth as the link's payload.
void DepthEmitter(void* const stack[], int depth,
                  absl::debugging_internal::OutputWriter* writer, void* writer_arg) {
  writer(absl::StrCat("depth=", depth).c_str(), writer_arg);
}

class TaskStatusTest : public testing::Test {
 protected:
  void TearDown() override { unsetenv("OSTRAND_STATUS_DIR"); }

  // Each case its own directory: other runs may use the same TMPDIR.
  tolva_testing::ScratchDir scratch_;
  // Must stay declared after scratch_, since members are initialised in declaration order and this
  // one reads it.
  std::string dir_ = scratch_.path().string();
};

TEST_F(TaskStatusTest, WithoutADirectoryNothingIsWritten) {
  unsetenv("OSTRAND_STATUS_DIR");
  // An arbitrary marker value: the later check shows that the call leaves errno as it found it.
  errno = 1234;
  EXPECT_TRUE(base::TaskStatus::CreateStatusFile("ignored", false));
  EXPECT_EQ(errno, 1234);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(TaskStatusTest, StatusIsRenamedIntoPlaceWithTheStackLink) {
  setenv("OSTRAND_STATUS_DIR", dir_.c_str(), 1);
  errno = 1234;
  EXPECT_TRUE(base::TaskStatus::CreateStatusFile("decoder out of memory", false));
  EXPECT_EQ(errno, 1234);
  EXPECT_EQ(ReadFileBytes(dir_ + "/STATUS"), "decoder out of memory");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/STATUS.new"));

  // No stack trace hook: no link.
  EXPECT_TRUE(base::TaskStatus::CreateStatusFile("again", true));
  EXPECT_EQ(ReadFileBytes(dir_ + "/STATUS"), "again");

  // From here a trace is available, and the text DepthEmitter writes becomes the href of the link,
  // for example depth=12.
  absl::debugging_internal::RegisterDebugStackTraceHook(DepthEmitter);
  EXPECT_TRUE(base::TaskStatus::CreateStatusFile("linked", true));
  EXPECT_TRUE(std::regex_match(ReadFileBytes(dir_ + "/STATUS"),
                               std::regex("linked <a href=\"depth=[1-9][0-9]*\"><b>stack "
                                          "trace</b></a>")))
      << ReadFileBytes(dir_ + "/STATUS");
  // The hook is global; clearing it keeps later cases free of the link.
  absl::debugging_internal::RegisterDebugStackTraceHook(nullptr);
}

TEST_F(TaskStatusTest, UnwritableDirectoryFailsAndLeavesNoStatus) {
  const std::string missing = dir_ + "/missing";
  setenv("OSTRAND_STATUS_DIR", missing.c_str(), 1);
  EXPECT_FALSE(base::TaskStatus::CreateStatusFile("lost", false));
  EXPECT_FALSE(std::filesystem::exists(missing + "/STATUS"));

  // A link planted at the temporary name is not followed.
  setenv("OSTRAND_STATUS_DIR", dir_.c_str(), 1);
  const std::string victim = dir_ + "/victim";
  std::FILE* f = std::fopen(victim.c_str(), "w");
  std::fputs("keep", f);
  std::fclose(f);
  // The temporary name now points at a file with content, so writing through the link would
  // destroy the word keep.
  std::filesystem::create_symlink(victim, dir_ + "/STATUS.new");
  EXPECT_FALSE(base::TaskStatus::CreateStatusFile("overwrite?", false));
  EXPECT_EQ(ReadFileBytes(victim), "keep");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/STATUS"));
}

TEST(DebugWriteToFDTest, WritesTheTextAndReportsFailures) {
  const std::string path = ProcessHooksTestFile("debug_write_to_fd");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  base::DebugWriteToFD("frame one\n", reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
  close(fd);
  EXPECT_EQ(ReadFileBytes(path), "frame one\n");

  errno = 77;
  // Descriptor -1 makes the write fail with EBADF; the report goes to standard error, and errno
  // must still be 77 afterwards.
  const std::string err = StderrOf(
      [] { base::DebugWriteToFD("lost", reinterpret_cast<void*>(static_cast<intptr_t>(-1))); });
  EXPECT_EQ(errno, 77);
  EXPECT_THAT(err, HasSubstr("Failed to write debug info: Bad file descriptor"));
}

TEST(EffectiveUserTest, WithoutTheVariableItIsTheEffectiveUid) {
  ASSERT_EQ(std::getenv("OSTRAND_PRODUCTION_UID"), nullptr);
  EXPECT_EQ(base::internal::GetEffectiveUserId(), static_cast<uint64_t>(geteuid()));
}

// Must run in a new process, since the id is read once: the second lookup has to repeat the first
// although the variable now says 1.
void CheckProductionUidAndExit(const char* value, uint64_t expected) {
  setenv("OSTRAND_PRODUCTION_UID", value, 1);
  const bool first = base::internal::GetEffectiveUserId() == expected;
  setenv("OSTRAND_PRODUCTION_UID", "1", 1);  // read once per process
  const bool second = base::internal::GetEffectiveUserId() == expected;
  std::exit(first && second ? 0 : 1);
}

TEST_F(ProcessHooksFreshTest, ProductionUserIdComesFromTheEnvironment) {
  EXPECT_EXIT(CheckProductionUidAndExit("4242", 4242), testing::ExitedWithCode(0), "");
  // Trailing text makes the whole value invalid: 42x gives the effective uid, not 42.
  EXPECT_EXIT(CheckProductionUidAndExit("42x", geteuid()), testing::ExitedWithCode(0), "");
}

struct FilterSeen {
  const proto2::Message* message = nullptr;
  int calls = 0;
};

// Returns 5 so that a filter's verdict can be told from the 0 that means no filter.
int RecordFilterCall(void* argument, const proto2::Message* message) {
  auto* seen = static_cast<FilterSeen*>(argument);
  seen->message = message;
  ++seen->calls;
  return 5;
}

// These serve just as distinct typeid keys. The lookup goes by the type passed in, so an Any
// message can be filtered under FilteredType.
struct FilteredType {};
struct UnfilteredType {};

TEST(LogFilterTest, FiltersAreRegisteredPerTypeAndApplied) {
  FilterSeen seen;
  // The table stores a pointer to this local, so the entry must be erased before the test returns.
  rpc::FilterCallbackCallerInternal filter{&seen, &RecordFilterCall};
  google::protobuf::Any message;
  EXPECT_FALSE(rpc::HasLogFilterInternal(typeid(FilteredType)));
  EXPECT_EQ(rpc::ApplyLogFilterInternal(typeid(FilteredType), &message), 0);

  rpc::SetLogFilterInternal(typeid(FilteredType), &filter);
  EXPECT_TRUE(rpc::HasLogFilterInternal(typeid(FilteredType)));
  EXPECT_FALSE(rpc::HasLogFilterInternal(typeid(UnfilteredType)));
  EXPECT_EQ(rpc::ApplyLogFilterInternal(typeid(FilteredType), &message), 5);
  EXPECT_EQ(seen.message, &message);
  EXPECT_EQ(rpc::ApplyLogFilterInternal(typeid(UnfilteredType), &message), 0);
  EXPECT_EQ(seen.calls, 1);

  // The death check runs in a child, so the failed second registration leaves the parent's table
  // as it was.
  EXPECT_DEATH(rpc::SetLogFilterInternal(typeid(FilteredType), &filter), "is already registered.");
  rpc::EraseFilterOrDieInternal(typeid(FilteredType));
  EXPECT_FALSE(rpc::HasLogFilterInternal(typeid(FilteredType)));
  EXPECT_DEATH(rpc::EraseFilterOrDieInternal(typeid(FilteredType)),
               "Filter for .*FilteredType.* is not currently registered.");
}

}  // namespace
