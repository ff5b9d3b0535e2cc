/*
 * Keeps totals of logged messages and bytes per severity, and does the start-up work that turns
 * the counting on. Initialize() checks that the flags are parsed, settles the standard-error
 * threshold, initialises Abseil logging and registers a sink; from then on the sink updates two
 * arrays, which the getters read under the same mutex. Separately, a static initialiser directs
 * Abseil's internal messages to the Hook at load time.
 */
#include "base/logging/logging.h"

#include <atomic>
#include <cstdint>

#include "absl/base/const_init.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/thread_annotations.h"
#include "absl/flags/flag.h"
#include "absl/log/globals.h"
#include "absl/log/initialize.h"
#include "absl/log/internal/flags.h"
#include "absl/log/log.h"
#include "absl/log/log_entry.h"
#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "absl/synchronization/mutex.h"
#include "base/sync/call_once.h"
#include "base/flags/commandlineflags.h"
#include "base/memory/ignore_leak.h"
#include "base/logging/logging_support.h"

namespace base_logging {
namespace {

ABSL_CONST_INIT absl::Mutex stats_mutex(absl::kConstInit);
int64_t logged_messages[4] ABSL_GUARDED_BY(stats_mutex) = {};
int64_t logged_bytes[4] ABSL_GUARDED_BY(stats_mutex) = {};

// Normalising first keeps the index within 0 to 3: severity 7 becomes ERROR, index 2, and -1
// becomes INFO, index 0.
int SeverityIndex(absl::LogSeverity severity) {
  return static_cast<int>(absl::NormalizeLogSeverity(severity));
}

class MessageCounterSink : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override {
    const int index = SeverityIndex(entry.log_severity());
    absl::MutexLock lock(&stats_mutex);
    logged_messages[index] += 1;
    logged_bytes[index] +=
        static_cast<int64_t>(entry.text_message_with_prefix_and_newline().size());
  }
};

std::atomic<uint32_t> counter_sink_once{0};

// Abseil keeps the bare pointer and calls the sink for later messages, so the sink must outlive
// them and is never deleted.
void AddCounterSink() { absl::AddLogSink(base::IgnoreLeak(new MessageCounterSink)); }

// Abseil's own messages (ABSL_INTERNAL_LOG) go through normal logging from
// the moment the program is loaded.
const bool internal_log_hook_registered = [] {
  absl::raw_logging_internal::RegisterInternalLogFunction(&VeskAbseilInternalLog::Hook);
  return true;
}();

}  // namespace

Finisher Initialize() {
  ABSL_RAW_CHECK(logging_internal::LoggingFlagsParsed(),
                 "base_logging::Initialize() must be called after flag parsing");
  const Finisher finisher = InitializeRemoteDebugLogging();
  if ((base::WasPresentOnCommandLine("logtostderr") ||
       base::WasPresentOnCommandLine("alsologtostderr")) &&
      base::WasPresentOnCommandLine("stderrthreshold")) {
    // Has to run after parsing: a --logtostderr flag lowers the threshold as it is parsed, which
    // would undo a --stderrthreshold given before it.
    absl::SetStderrThreshold(
        static_cast<absl::LogSeverityAtLeast>(absl::GetFlag(FLAGS_stderrthreshold)));
  }
  absl::InitializeLog();
  base::CallOnce(&counter_sink_once, AddCounterSink);
  return finisher;
}

int64_t LoggedMessages(absl::LogSeverity severity) {
  absl::MutexLock lock(&stats_mutex);
  return logged_messages[SeverityIndex(severity)];
}

int64_t LoggedBytes(absl::LogSeverity severity) {
  absl::MutexLock lock(&stats_mutex);
  return logged_bytes[SeverityIndex(severity)];
}

}  // namespace base_logging

base_logging::Finisher InitializeRemoteDebugLogging() { return nullptr; }

void WorkQueueStatusMessage(absl::string_view /*message*/) {}

void VeskAbseilInternalLog::Hook(absl::LogSeverity severity, const char* file, int line,
                                 const std::string& message) {
  // A null file is logged as an empty name. The message goes out when the temporary is destroyed
  // at the end of the statement.
  absl::log_internal::LogMessage(file == nullptr ? "" : file, line,
                                 absl::NormalizeLogSeverity(severity))
          .stream()
      << message;
}
