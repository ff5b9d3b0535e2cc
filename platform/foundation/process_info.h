// Facts about the running process and system.
#ifndef TOLVA_PLATFORM_FOUNDATION_PROCESS_INFO_H_
#define TOLVA_PLATFORM_FOUNDATION_PROCESS_INFO_H_

namespace platform::foundation {

// Seconds since the system started, on a clock that never goes back; the
// measure for durations and throttling windows.
double SystemUptime();

}  // namespace platform::foundation

#endif  // TOLVA_PLATFORM_FOUNDATION_PROCESS_INFO_H_
