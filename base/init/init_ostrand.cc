/*
 * Brings the process from main() to a usable state and guards against calls that come too early.
 * RealInitOstrand moves init_ostrand_state from before to during to after, under global_lock,
 * while it parses flags, starts logging, runs the module initialisers and finally wakes waiters.
 * CheckInitOstrandIsDone reads that state; until start-up is over it looks at the running
 * initialisers and the stack, and the allowlists and two flags decide whether the call is ignored,
 * logged or fatal. Start-up can run only once per process.
 */
#include "base/init/init_ostrand.h"

#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "absl/base/call_once.h"
#include "absl/base/internal/spinlock.h"
#include "absl/debugging/symbolize.h"
#include "absl/flags/flag.h"
#include "absl/flags/internal/usage.h"
#include "absl/flags/usage.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/log/log_sink_registry.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/flags/build_data.h"
#include "base/flags/commandline.h"
#include "base/flags/commandlineflags.h"
#include "base/logging/failure_callbacks.h"
#include "base/system/kernel_version.h"
#include "base/init/library_hooks.h"
#include "base/logging/logging.h"
#include "base/logging/logging_support.h"
#include "base/init/ostrand_initializer.h"
#include "base/flags/process_state.h"
#include "base/logging/raw_logging_hooks.h"
#include "base/system/resource_limits.h"
#include "base/logging/stack_trace.h"
#include "base/flags/startup_flags.h"
#include "base/system/sysinfo.h"
#include "gperftools/profiler.h"

namespace {

// The state only moves forward; RealInitOstrand is the one place here that changes it.
enum InitOstrandStateValue : int32_t {
  BEFORE_INIT_OSTRAND = 0,
  DURING_INIT_OSTRAND = 1,
  AFTER_INIT_OSTRAND = 2,
};

// Constant-initialised, so it can be used from static initialisers that run before main().
absl::base_internal::SpinLock global_lock(absl::kConstInit,
                                          absl::base_internal::SCHEDULE_KERNEL_ONLY);
int32_t init_ostrand_state ABSL_GUARDED_BY(global_lock) = BEFORE_INIT_OSTRAND;
// Holds at most one callback, stored by ClusterPhantomDetectionInit::Set and run near the end of
// start-up.
void (*cluster_phantom_init)() ABSL_GUARDED_BY(global_lock) = nullptr;

char g_start_time[64] = "";
// This flag and the next are true only while RealInitOstrand requires the matching module below,
// whose CHECK tests it.
bool doing_command_line_flags_parsing = false;
bool after_command_line_flags_parsing = false;
std::terminate_handler old_terminate_handler = nullptr;

// Built on first use and never destroyed, so threads may still wait on it while the process exits.
absl::Notification& DoneNotification() {
  static absl::Notification* done = new absl::Notification;
  return *done;
}

// Action 0 nothing, 1 INFO, 2 ERROR, anything else fatal.
struct AllowlistedItem {
  absl::string_view name;
  uint8_t action;
  // Guarded by allowlist_mu. Once set, later calls excused by this entry are silent.
  bool reported;
};

// Guards the `reported` fields of all three tables.
absl::Mutex allowlist_mu(absl::kConstInit);
absl::once_flag sort_allowlist_once;

// Module initialisers that may use files before start-up has finished:
// they run from InitOstrand itself or from a library's first use.
AllowlistedItem initializerAllowlist[] = {
    {"command_line_flags_parsed", 2, false},
    {"eventbuf", 0, false},
    {"mem", 2, false},
    {"file", 2, false},
    {"embedded_files", 2, false},
};

// For the RPC and serving kinds only initialisers count, never the stack.
AllowlistedItem initializerAllowlistForRpcOrServing[] = {
    {"command_line_flags_parsed", 0, false},
    {"file", 0, false},
    {"mem", 0, false},
};

// Functions whose presence on the stack excuses an early call. Names are
// matched as substrings of the trace, so none may be part of the guard's
// own frames (CheckInitOstrandIsDone).
AllowlistedItem funcAllowlist[] = {
    {"RealInitOstrand", 2, false},
    {"OstrandInitializer::RunInitializers", 2, false},
};

constexpr char kServingKind[] = "Serving";
constexpr char kDocPointer[] =
    "Call InitOstrand() from main() before using files (see docs/process-startup.md).  ";

// The binary search in FindByName needs name order, and the table as written has "mem" ahead of
// "file". It runs once, before the first lookup, so entry pointers handed out later stay valid.
void SortAllowlist() {
  std::sort(std::begin(initializerAllowlist), std::end(initializerAllowlist),
            [](const AllowlistedItem& a, const AllowlistedItem& b) { return a.name < b.name; });
}

// Returns a pointer into the table, so that the caller can mark the entry as reported, or null.
// `sorted` may be true only for a table already in name order.
template <size_t N>
AllowlistedItem* FindByName(AllowlistedItem (&table)[N], absl::string_view name,
                            bool sorted) {
  if (sorted) {
    AllowlistedItem* it = std::lower_bound(
        std::begin(table), std::end(table), name,
        [](const AllowlistedItem& item, absl::string_view n) { return item.name < n; });
    return it != std::end(table) && it->name == name ? it : nullptr;
  }
  for (AllowlistedItem& item : table) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

// Finds the entry that excuses an early call, or null. Running initialisers come first; the stack
// is searched only if none of them matches and the kind is neither "RPC" nor "Serving".
AllowlistedItem* FindAllowlistEntry(const char* kind, const std::set<absl::string_view>& running) {
  absl::call_once(sort_allowlist_once, SortAllowlist);
  const bool special =
      std::strcmp(kind, "RPC") == 0 || std::strcmp(kind, kServingKind) == 0;
  AllowlistedItem* entry = nullptr;
  for (absl::string_view name : running) {
    AllowlistedItem* found = special ? FindByName(initializerAllowlistForRpcOrServing, name, false)
                                     : FindByName(initializerAllowlist, name, true);
    // The set is walked in name order and the last match wins: with "eventbuf" and "mem" running,
    // "mem" decides.
    if (found != nullptr) entry = found;
  }
  if (entry != nullptr || special) return entry;
  const std::string stack = base::CurrentStackTrace();
  for (AllowlistedItem& item : funcAllowlist) {
    if (absl::StrContains(stack, item.name)) return &item;
  }
  return nullptr;
}

// A terminate handler must not return, so abort() follows in case the earlier handler does.
void OstrandTerminateHandler() {
  if (old_terminate_handler != nullptr) old_terminate_handler();
  std::abort();
}

void LogStartTime() {
  base::internal::StartUpWallTimer();
  const time_t now = absl::ToTimeT(GetInitOstrandTime());
  char start_time[64];
  // Compares pointers: ctime_r returns its buffer on success and null on failure.
  CHECK(start_time == ctime_r(&now, start_time));
  std::snprintf(g_start_time, sizeof g_start_time, "%s", start_time);
  const size_t len = std::strlen(g_start_time);
  // With an empty string, len - 1 would wrap around and write far outside the array.
  CHECK(len > 0U);
  g_start_time[len - 1] = '\0';  // the newline ctime ends with
}

void LogProcessDescription() {
  if (FLAGS_silent_init) return;
  LOG(INFO) << "Process id " << getpid();
  std::string cwd;
  // A failure only brings a warning; the next line then logs an empty directory.
  if (!base::GetCurrentWorkingDirectory(&cwd)) {
    LOG(WARNING) << "getcwd() failed" << std::strerror(errno);
  }
  LOG(INFO) << "Current working directory " << cwd;
  LOG(INFO) << "Current timezone is "
            << absl::FormatTime("%Z (currently UTC %Ez)", absl::Now(), absl::LocalTimeZone());
  LOG(INFO) << TOLVAx_BuildData::Timestamp();
  LOG(INFO) << " at " << TOLVAx_BuildData::BuildInfo();
  LOG(INFO) << " as " << TOLVAx_BuildData::TargetName();
  LOG(INFO) << " for " << TOLVAx_BuildData::BuildTarget();
  if (*TOLVAx_BuildData::ClientInfo() != '\0') {
    LOG(INFO) << " from " << TOLVAx_BuildData::ClientInfo();
  }
  if (*TOLVAx_BuildData::BuildLabel() != '\0') {
    LOG(INFO) << "Build label: " << TOLVAx_BuildData::BuildLabel();
  }
  LOG(INFO) << "Build tool: " << TOLVAx_BuildData::BuildTool();
  LOG(INFO) << "Build target: " << TOLVAx_BuildData::BuildTarget();
  LOG(INFO) << "Command line arguments:";
  const std::vector<std::string>& args = base::GetArgvs();
  for (size_t i = 0; i < args.size(); ++i) {
    LOG(INFO) << "argv[" << i << "]: '" << args[i] << "'";
  }
}

// Takes the style from --mlock_style, or from the environment hint if the flag is empty. The flag
// is written back, so it shows the style that was really passed on; an invalid style is replaced
// by the empty one.
void ApplyMemoryLocking() {
  std::string style = absl::GetFlag(FLAGS_mlock_style);
  const char* hint = std::getenv("OSTRAND_MLOCK_HINT");
  if (style.empty() && hint != nullptr && *hint != '\0') {
    style = hint;
    absl::SetFlag(&FLAGS_mlock_style, style);
  }
  if (!base::internal::IsValidMlockStyle(style)) {
    LOG(ERROR) << "Invalid --mlock_style '" << style << "'; locking nothing";
    absl::SetFlag(&FLAGS_mlock_style, std::string());
    style.clear();
  }
  base::internal::ApplyMlockStyle(style);
}

}  // namespace

// The CHECK holds only during the matching REQUIRE in RealInitOstrand, so running this module from
// elsewhere ends the process.
REGISTER_MODULE_INITIALIZER(command_line_flags_parsing, {
  CHECK(doing_command_line_flags_parsing)
      << "Can't call REQUIRE_MODULE_INITIALIZED(command_line_flags_parsing): InitOstrand does "
         "it for you.";
});

REGISTER_MODULE_INITIALIZER(command_line_flags_parsed, {
  CHECK(after_command_line_flags_parsing)
      << "Can't call REQUIRE_MODULE_INITIALIZED(command_line_flags_parsed): InitOstrand does "
         "it for you.";
});

void InitOstrand(const char* usage, int* argc, char*** argv, bool remove_flags) {
  RealInitOstrand(usage, argc, argv, remove_flags, true);
}

// The same start-up, but without the call to ChangeRootAndUser.
void InitOstrandExceptChangeRootAndUser(const char* usage, int* argc, char*** argv,
                                        bool remove_flags) {
  RealInitOstrand(usage, argc, argv, remove_flags, false);
}

// The order matters: flags are parsed before logging and the initialisers use them, and the state
// becomes AFTER_INIT_OSTRAND only when the initialisers have run. argv must hold at least the
// program name, which is read first.
void RealInitOstrand(const char* usage, int* argc, char*** argv, bool remove_flags,
                     bool change_root_and_user) {
  absl::InitializeSymbolizer((*argv)[0]);
  absl_ostrand::InitFlags();
  protobuf_ostrand::InitProtobufFlags();
  {
    absl::base_internal::SpinLockHolder lock(&global_lock);
    const int32_t previous_init_ostrand_state = init_ostrand_state;
    init_ostrand_state = DURING_INIT_OSTRAND;
    // A second call, even one from another thread during start-up, finds a different previous
    // state and dies here.
    CHECK(previous_init_ostrand_state == BEFORE_INIT_OSTRAND);
  }
  if (usage != nullptr && *usage != '\0') absl::SetProgramUsageMessage(usage);
  LogStartTime();
  const char* test_tmpdir = std::getenv("TEST_TMPDIR");
  // Set before the command line is parsed, so a --datadir given there overrides it.
  if (test_tmpdir != nullptr && *test_tmpdir != '\0') SetCommandLineOption("datadir", test_tmpdir);

  doing_command_line_flags_parsing = true;
  REQUIRE_MODULE_INITIALIZED(command_line_flags_parsing);
  doing_command_line_flags_parsing = false;

  ParseCommandLineNonHelpFlags(argc, argv, remove_flags);
  base_logging::logging_internal::SetLoggingFlagsParsed();
  base_raw_log::raw_log_internal::InstallVeskHooks();
  // Kept until the end, where it is called after the last start-up callback.
  const base_logging::Finisher finish = base_logging::Initialize();

  const int usage_exit =
      absl::flags_internal::HandleUsageFlags(std::cout, absl::ProgramUsageMessage());
  // Help and similar flags end the process here, before any module initialiser run by
  // RunInitializers.
  if (usage_exit >= 0) std::exit(usage_exit);

  InvokeDebugger("InitOstrand");

  after_command_line_flags_parsing = true;
  REQUIRE_MODULE_INITIALIZED(command_line_flags_parsed);
  after_command_line_flags_parsing = false;

  const char* kernel = GetKernelVersionString();
  if (!FLAGS_silent_init) LOG(INFO) << kernel;
  // The allocator's enabled experiments would be logged here; the system
  // allocator reports no properties, so there is nothing to list.
  if (FLAGS_nice_priority_level != 0 && !FLAGS_silent_init) {
    VLOG(1) << "Running on " << base::kOsName << ".  No attempt to set nice to "
            << FLAGS_nice_priority_level;
  }
  if (change_root_and_user) ChangeRootAndUser();
  ApplyMemoryLocking();
  LogProcessDescription();
  old_terminate_handler = std::set_terminate(OstrandTerminateHandler);
  absl::FlushLogSinks();
  ProfilerRegisterThread();
  base::internal::InitResourceLimits();
  // The state is still DURING_INIT_OSTRAND, so a guarded call from an initialiser goes through the
  // allowlists.
  OstrandInitializer::RunInitializers(base::internal::LiteralTag(), "module");
  base::LockBuildID();
  // The flag quiets start-up only; from here on its readers see false, whatever the command line
  // said.
  FLAGS_silent_init = false;

  void (*phantom)();
  {
    absl::base_internal::SpinLockHolder lock(&global_lock);
    init_ostrand_state = AFTER_INIT_OSTRAND;
    // Copied under the lock but called after its release: a callback that reaches
    // CheckInitOstrandIsDone takes the same spin lock and would otherwise hang.
    phantom = cluster_phantom_init;
  }
  if (phantom != nullptr) phantom();
  if (finish != nullptr) finish();
  base::process_state::ReportChange(&base::process_state::kInitOstrandDone, nullptr);
  // Comes last, so Wait() returns only after the callbacks and the state report.
  // CheckInitOstrandIsDone already passes a little earlier, from the state change on.
  DoneNotification().Notify();
}

// Empty until LogStartTime has run; the text has no trailing newline.
const char* GetStartTime() { return g_start_time; }

// Returns at once after start-up. Before that, a call with no allowlist entry gets the first
// flag's action, by default 3 and so fatal. A call with an entry gets that entry's own action
// while the second flag is -1: with "file" running, an ordinary kind logs one ERROR and is then
// silent, while "RPC" is silent from the start.
void CheckInitOstrandIsDone(const char* kind) {
  {
    absl::base_internal::SpinLockHolder lock(&global_lock);
    if (init_ostrand_state == AFTER_INIT_OSTRAND) return;
  }
  const int32_t bad_action = FLAGS_temp_bad_calls_before_init_ostrand_returns_action;
  const int32_t grandfathered_action =
      FLAGS_temp_grandfathered_bad_calls_before_init_ostrand_returns_action;
  // With both flags at 0 the check is off, which also saves the lookup and the stack trace.
  if (bad_action == 0 && grandfathered_action == 0) return;

  std::set<absl::string_view> running;
  OstrandInitializerGetModuleRunning(&running);
  AllowlistedItem* entry = FindAllowlistEntry(kind, running);
  int action = bad_action;
  if (entry != nullptr) {
    bool already_reported;
    {
      absl::MutexLock lock(&allowlist_mu);
      // Read and set under one lock, so of several threads that arrive together only one reports.
      already_reported = entry->reported;
      entry->reported = true;
    }
    action = already_reported ? 0
             : grandfathered_action == -1 ? entry->action
                                          : grandfathered_action;
  }
  if (action == 0) return;
  const std::string message = absl::StrCat(
      kind, ": InitOstrand() has not finished yet.  ", kDocPointer, "Initializers running: { ",
      absl::StrJoin(running, " "), " }   ",
      entry != nullptr ? absl::StrCat("grandfathered: ", entry->name, "  ") : std::string(),
      base::CurrentStackTrace());
  if (action == 1) {
    LOG(INFO) << message;
  } else if (action == 2) {
    LOG(ERROR) << message;
  } else {
    LOG(FATAL) << message;
  }
}

void AssertInitOstrandIsDone() {}

// On this platform it logs what it does not do; its one lasting effect is on the gid flag.
void ChangeRootAndUser() {
  if (!FLAGS_chroot.empty() && !FLAGS_silent_init) {
    VLOG(1) << "Running on " << base::kOsName << ".  No attempt to chroot to " << FLAGS_chroot;
  }
  // "=uid" means the group follows the user: uid "u" turns gid into "u" and calls SwitchGroup("u",
  // "u"). An empty uid makes gid empty, and no switch is tried.
  if (FLAGS_gid == "=uid") {
    SetCommandLineOption("gid", FLAGS_uid);
    if (!FLAGS_gid.empty()) SwitchGroup(FLAGS_gid, FLAGS_uid);
  } else if (!FLAGS_gid.empty()) {
    SwitchGroup(FLAGS_gid, "");
  }
  if (!FLAGS_uid.empty() && !FLAGS_silent_init) {
    VLOG(1) << "Running on " << base::kOsName << ".  No attempt to setuid to user " << FLAGS_uid;
  }
}

void SwitchGroup(const std::string& group, const std::string& /*user*/) {
  if (!FLAGS_silent_init) {
    VLOG(1) << "Running on " << base::kOsName << ".  No attempt to change to group " << group;
  }
}

// Must be called before RealInitOstrand picks up the pointer near its end. A null callback or a
// second call ends the process, even if the function is the same.
void ClusterPhantomDetectionInit::Set(void (*init)()) {
  void (*const initializer)() = init;
  CHECK(initializer != nullptr);
  void (*previous_phantom_init)();
  {
    absl::base_internal::SpinLockHolder lock(&global_lock);
    previous_phantom_init = cluster_phantom_init;
    cluster_phantom_init = init;
  }
  // Tested after the lock is released, so a failure does not report while holding the spin lock.
  CHECK(previous_phantom_init == nullptr)
      << "ClusterPhantomDetectionInit::Set() called twice";
}

namespace base {

// Blocks until the last step of RealInitOstrand. An initialiser or callback on the thread that
// runs start-up must not call it, as it would wait for itself.
void InitOstrandState::Wait() { DoneNotification().WaitForNotification(); }

bool InitOstrandState::IsDone() { return DoneNotification().HasBeenNotified(); }

// Doubles the buffer while getcwd reports ERANGE: a path of 300 characters fails at 128 and 256
// and fits at 512. On another error `out` is unchanged and errno holds the reason.
bool GetCurrentWorkingDirectory(std::string* out) {
  std::vector<char> buffer(128);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2);
  }
  *out = buffer.data();
  return true;
}

namespace internal {

// Gives the action of the entry found, or -1 for none, without marking it reported. "RPC" with
// "file" gives 0, and "RPC" with "eventbuf" gives -1.
int InitOstrandFindAllowlistEntryForTest(const char* kind, const char* running_initializer) {
  const std::set<absl::string_view> running = {running_initializer};
  const AllowlistedItem* entry = FindAllowlistEntry(kind, running);
  return entry == nullptr ? -1 : entry->action;
}

}  // namespace internal
}  // namespace base
