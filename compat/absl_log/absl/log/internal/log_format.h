// The prefix of a log record, "I0102 03:04:05.678901   12345 file.cc:12] ",
// formatted without allocating so that the raw logger's hooks can use it.
#ifndef TOLVA_COMPAT_ABSL_LOG_INTERNAL_LOG_FORMAT_H_
#define TOLVA_COMPAT_ABSL_LOG_INTERNAL_LOG_FORMAT_H_

#include <cstddef>

#include "absl/base/log_severity.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"

namespace absl {
namespace log_internal {

// kRaw appends "RAW: ", marking records of the raw logger.
enum class PrefixFormat { kNotRaw, kRaw };

// Writes the prefix (time in UTC) into buf, cut to fit `size` bytes with
// a terminating NUL; returns the length written, without the NUL.
size_t FormatLogPrefix(absl::LogSeverity severity, absl::Time timestamp, long tid,
                       absl::string_view basename, int line, PrefixFormat format, char* buf,
                       size_t size);

}  // namespace log_internal
}  // namespace absl

#endif  // TOLVA_COMPAT_ABSL_LOG_INTERNAL_LOG_FORMAT_H_
