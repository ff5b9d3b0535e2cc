/*
 * Holds a process-wide atomic mark that the logging flags are parsed, and writes Abseil's stored
 * last fatal message to standard error again.
 */
#include "base/logging/logging_support.h"

#include <atomic>

#include "absl/base/internal/raw_logging.h"
#include "absl/log/internal/globals.h"
#include "absl/strings/string_view.h"

namespace base_logging {
namespace logging_internal {
namespace {
std::atomic<bool> logging_flags_parsed{false};
}  // namespace

// The release store pairs with the acquire load below, so a thread that sees true also sees what
// was written before the mark.
void SetLoggingFlagsParsed() { logging_flags_parsed.store(true, std::memory_order_release); }

bool LoggingFlagsParsed() { return logging_flags_parsed.load(std::memory_order_acquire); }

void ReprintFatalMessage() {
  const absl::string_view message = absl::log_internal::LastFatalMessage();
  if (message.empty()) return;
  absl::raw_logging_internal::AsyncSignalSafeWriteToStderr(message.data(), message.size());
}

}  // namespace logging_internal
}  // namespace base_logging
