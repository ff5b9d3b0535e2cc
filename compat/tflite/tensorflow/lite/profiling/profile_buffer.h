// One recorded profiler event.
#ifndef TENSORFLOW_LITE_PROFILING_PROFILE_BUFFER_H_
#define TENSORFLOW_LITE_PROFILING_PROFILE_BUFFER_H_

#include <cstdint>

#include "tensorflow/lite/core/api/profiler.h"

namespace tflite {
namespace profiling {

struct ProfileEvent {
  using EventType = tflite::Profiler::EventType;

  const char* tag = nullptr;
  uint64_t begin_timestamp_us = 0;
  uint64_t end_timestamp_us = 0;
  EventType event_type = EventType::DEFAULT;
  // For operator events: the node index.
  int64_t event_metadata = 0;
  int64_t extra_event_metadata = 0;
};

}  // namespace profiling
}  // namespace tflite

#endif  // TENSORFLOW_LITE_PROFILING_PROFILE_BUFFER_H_
