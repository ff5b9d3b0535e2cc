// Small services of the logging support: whether the logging flags have
// been parsed, and printing the last fatal message again (for a failure
// handler that runs after it scrolled by).
#ifndef TOLVA_BASE_LOGGING_LOGGING_SUPPORT_H_
#define TOLVA_BASE_LOGGING_LOGGING_SUPPORT_H_

namespace base_logging {
namespace logging_internal {

// Set once the process's flags have been parsed; never cleared.
void SetLoggingFlagsParsed();
bool LoggingFlagsParsed();

// Writes the last fatal record to standard error again; nothing when there
// was none. Allocates nothing and takes no lock.
void ReprintFatalMessage();

}  // namespace logging_internal
}  // namespace base_logging

#endif  // TOLVA_BASE_LOGGING_LOGGING_SUPPORT_H_
