/*
 * Registers with Abseil's global log sinks for its lifetime and copies each entry it is sent into
 * a list guarded by one mutex.
 */
#include "testing/log_capture.h"

#include "absl/log/log_entry.h"
#include "absl/log/log_sink_registry.h"

LogCapture::LogCapture() { absl::AddLogSink(this); }

// Unregistering before the members are destroyed keeps Send from touching a dead mutex or list.
LogCapture::~LogCapture() { absl::RemoveLogSink(this); }

void LogCapture::Send(const absl::LogEntry& entry) {
  absl::MutexLock lock(&mu_);
  // The entry's string views may not outlive this call, so the text is copied.
  records_.push_back({entry.log_severity(), std::string(entry.text_message()),
                      std::string(entry.source_basename()), entry.source_line(),
                      entry.verbosity()});
}

std::vector<CapturedLogRecord> LogCapture::records() const {
  absl::MutexLock lock(&mu_);
  return records_;
}

std::vector<std::string> LogCapture::Messages() const {
  absl::MutexLock lock(&mu_);
  std::vector<std::string> out;
  for (const CapturedLogRecord& r : records_) out.push_back(r.message);
  return out;
}

std::vector<std::string> LogCapture::Messages(absl::LogSeverity severity) const {
  absl::MutexLock lock(&mu_);
  std::vector<std::string> out;
  for (const CapturedLogRecord& r : records_) {
    if (r.severity == severity) out.push_back(r.message);
  }
  return out;
}

void LogCapture::Clear() {
  absl::MutexLock lock(&mu_);
  records_.clear();
}
