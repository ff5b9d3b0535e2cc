/*
 * Reads a steady clock in microseconds and sleeps the calling thread.
 */
#include "tensorflow/lite/profiling/time.h"

#include <chrono>
#include <thread>

namespace tflite {
namespace profiling {
namespace time {

uint64_t NowMicros() {
  // The epoch of steady_clock is unspecified, so only differences between two readings mean
  // anything.
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void SleepForMicros(uint64_t micros) {
  std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

}  // namespace time
}  // namespace profiling
}  // namespace tflite
