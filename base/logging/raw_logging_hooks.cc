/*
 * Registers two functions with Abseil's raw logger: one decides whether a record is written and
 * puts the prefix in its buffer, the other takes over when a fatal record is about to abort. The
 * severity settings are read from Abseil logging's global state on each call, so a change there
 * affects the next raw record.
 */
#include "base/logging/raw_logging_hooks.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "absl/base/internal/raw_logging.h"
#include "absl/log/globals.h"
#include "absl/log/internal/globals.h"
#include "absl/log/internal/log_format.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"
#include "base/sync/call_once.h"
#include "base/logging/stack_trace.h"

namespace base_raw_log {
namespace raw_log_internal {
namespace {

std::atomic<uint32_t> hooks_once{0};

void RegisterHooks() {
  absl::raw_logging_internal::RegisterLogFilterAndPrefixHook(&FilterAndPrefix);
  absl::raw_logging_internal::RegisterAbortHook(&AbortWithStack);
}

}  // namespace

void InstallVeskHooks() { base::CallOnce(&hooks_once, RegisterHooks); }

bool FilterAndPrefix(absl::LogSeverity severity, const char* file, int line, char** buffer,
                     int* size) {
  const int rank = static_cast<int>(severity);
  // ERROR and FATAL pass this test regardless: with the threshold at FATAL, an ERROR record still
  // goes on to the minimum-level check.
  if (rank < static_cast<int>(absl::StderrThreshold()) && absl::log_internal::IsInitialized() &&
      (severity == absl::LogSeverity::kInfo || severity == absl::LogSeverity::kWarning)) {
    return false;
  }
  if (rank < static_cast<int>(absl::MinLogLevel())) return false;

  struct timespec now;
  absl::Time timestamp = absl::UnixEpoch();
  // If the clock cannot be read, the prefix shows the Unix epoch.
  if (clock_gettime(CLOCK_REALTIME, &now) == 0) timestamp = absl::TimeFromTimespec(now);
  absl::string_view base = file == nullptr ? "" : file;
  const size_t slash = base.find_last_of("/\\");
  if (slash != absl::string_view::npos) base.remove_prefix(slash + 1);
  // The record is still wanted, just without a prefix. Returning here also keeps a negative size
  // from the cast to size_t below, which would turn it into a huge one.
  if (*size <= 0) return true;
  const size_t written = absl::log_internal::FormatLogPrefix(
      severity, timestamp, static_cast<long>(syscall(SYS_gettid)), base, line,
      absl::log_internal::PrefixFormat::kRaw, *buffer, static_cast<size_t>(*size));
  *buffer += written;
  *size -= static_cast<int>(written);
  return true;
}

void AbortWithStack(const char* file, int line, const char* buffer_start,
                    const char* prefix_end, const char* buffer_end) {
  base::DumpStackTrace(1, base::DebugWriteToStderr, nullptr);
  // Must come before abort(), as a SIGABRT handler that reads this setting runs inside that call.
  absl::log_internal::SetSuppressSigabortTrace(true);
  std::abort();
}

}  // namespace raw_log_internal
}  // namespace base_raw_log
