/*
 * Reads the monotonic clock as seconds: 5 s and 250000000 ns give 5.25.
 */
#include "platform/foundation/process_info.h"

#include <time.h>

namespace platform::foundation {

double SystemUptime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace platform::foundation
