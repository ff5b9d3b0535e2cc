/*
 * Implements the out-of-line kernel helpers: an in-place pass that applies a fused activation, and
 * the stride table that ForEachBroadcast uses to step through broadcast inputs.
 */
#include "tensorflow/lite/kernels/internal/kernel_helpers.h"

namespace tflite {
namespace kernels {

void ApplyActivation(TfLiteFusedActivation a, float* data, int64_t n) {
  if (a == kTfLiteActNone) return;
  if (a == kTfLiteActTanh) {
    for (int64_t i = 0; i < n; ++i) data[i] = std::tanh(data[i]);
    return;
  }
  float lo, hi;
  ActivationRange(a, &lo, &hi);
  for (int64_t i = 0; i < n; ++i) data[i] = std::min(std::max(data[i], lo), hi);
}

void BroadcastStrides(const TfLiteIntArray* dims, const std::vector<int>& out_dims,
                      int64_t* strides) {
  const int rank = static_cast<int>(out_dims.size());
  const int shift = rank - dims->size;
  int64_t stride = 1;
  for (int d = rank - 1; d >= 0; --d) {
    const int j = d - shift;
    const int size = j >= 0 ? dims->data[j] : 1;
    // Dims [3, 1] against an output of [2, 3, 4] give strides {0, 1, 0}; a zero stride rereads the
    // same element.
    strides[d] = size == 1 ? 0 : stride;
    stride *= size;
  }
}

}  // namespace kernels
}  // namespace tflite
