// The profiling clock: microseconds of a monotonic clock.
#ifndef TENSORFLOW_LITE_PROFILING_TIME_H_
#define TENSORFLOW_LITE_PROFILING_TIME_H_

#include <cstdint>

namespace tflite {
namespace profiling {
namespace time {

uint64_t NowMicros();
void SleepForMicros(uint64_t micros);

}  // namespace time
}  // namespace profiling
}  // namespace tflite

#endif  // TENSORFLOW_LITE_PROFILING_TIME_H_
