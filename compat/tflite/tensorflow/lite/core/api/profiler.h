// The hook through which an interpreter reports what it runs: with a
// profiler installed (Interpreter::SetProfiler), every node run is one
// OPERATOR_INVOKE_EVENT whose first metadata is the node index.
#ifndef TENSORFLOW_LITE_CORE_API_PROFILER_H_
#define TENSORFLOW_LITE_CORE_API_PROFILER_H_

#include <cstdint>

namespace tflite {

class Profiler {
 public:
  enum class EventType {
    DEFAULT = 1,
    OPERATOR_INVOKE_EVENT = 2,
    DELEGATE_OPERATOR_INVOKE_EVENT = 4,
    GENERAL_RUNTIME_INSTRUMENTATION_EVENT = 8,
  };

  virtual ~Profiler() = default;

  // Starts an event; the returned handle ends it.
  virtual uint32_t BeginEvent(const char* tag, EventType event_type,
                              int64_t event_metadata1, int64_t event_metadata2) = 0;
  virtual void EndEvent(uint32_t event_handle) = 0;
};

}  // namespace tflite

#endif  // TENSORFLOW_LITE_CORE_API_PROFILER_H_
