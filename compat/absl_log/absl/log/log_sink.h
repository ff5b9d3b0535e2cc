// absl::LogSink: receives every log record once it is complete.
#ifndef TOLVA_COMPAT_ABSL_LOG_LOG_SINK_H_
#define TOLVA_COMPAT_ABSL_LOG_LOG_SINK_H_

#include "absl/log/log_entry.h"

namespace absl {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Called from the logging thread; must be thread-safe.
  virtual void Send(const absl::LogEntry& entry) = 0;
  virtual void Flush() {}
};

}  // namespace absl

#endif  // TOLVA_COMPAT_ABSL_LOG_LOG_SINK_H_
