/*
 * Marks the context as the CPU kind, without a refresh callback.
 */
#include "tensorflow/lite/external_cpu_backend_context.h"

namespace tflite {

ExternalCpuBackendContext::ExternalCpuBackendContext() {
  type = kTfLiteCpuBackendContext;
  Refresh = nullptr;
}

}  // namespace tflite
