// Registration of extra log sinks, for example to capture log lines in tests:
//
//   CapturingSink sink;
//   absl::AddLogSink(&sink);
//   ...
//   absl::RemoveLogSink(&sink);
#ifndef TOLVA_COMPAT_ABSL_LOG_LOG_SINK_REGISTRY_H_
#define TOLVA_COMPAT_ABSL_LOG_LOG_SINK_REGISTRY_H_

#include "absl/log/log_sink.h"

namespace absl {

// The sink is not owned and must outlive its registration. Adding a sink
// twice or removing one that was never added is a fatal error.
void AddLogSink(absl::LogSink* sink);
void RemoveLogSink(absl::LogSink* sink);
void FlushLogSinks();

}  // namespace absl

#endif  // TOLVA_COMPAT_ABSL_LOG_LOG_SINK_REGISTRY_H_
