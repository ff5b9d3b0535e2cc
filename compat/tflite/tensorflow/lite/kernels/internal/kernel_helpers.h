// Small helpers shared by the built-in kernels.
#ifndef TENSORFLOW_LITE_KERNELS_INTERNAL_KERNEL_HELPERS_H_
#define TENSORFLOW_LITE_KERNELS_INTERNAL_KERNEL_HELPERS_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tensorflow/lite/c/builtin_op_data.h"
#include "tensorflow/lite/c/common.h"
#include "tensorflow/lite/kernels/kernel_util.h"

namespace tflite {
namespace kernels {

constexpr int kMaxKernelRank = 8;

inline std::vector<int> DimsOf(const TfLiteTensor* t) {
  return std::vector<int>(t->dims->data, t->dims->data + t->dims->size);
}

inline TfLiteIntArray* IntArrayFrom(const std::vector<int>& v) {
  TfLiteIntArray* a = TfLiteIntArrayCreate(static_cast<int>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a->data[i] = v[i];
  return a;
}

inline TfLiteStatus ResizeTo(TfLiteContext* context, TfLiteTensor* t,
                             const std::vector<int>& dims) {
  return context->ResizeTensor(context, t, IntArrayFrom(dims));
}

// A tensor whose values are known before the graph runs.
inline bool ValuesKnown(const TfLiteTensor* t) {
  return t->allocation_type == kTfLiteMmapRo || t->allocation_type == kTfLitePersistentRo;
}

// Types the layout kernels move by element size.
inline bool IsMovableType(TfLiteType type) {
  return type == kTfLiteFloat32 || type == kTfLiteInt32 || type == kTfLiteUInt8 ||
         type == kTfLiteBool || type == kTfLiteInt16 || type == kTfLiteInt64;
}

// Reads element i of an int32 or int64 tensor as int64.
inline int64_t IndexValue(const TfLiteTensor* t, int64_t i) {
  return t->type == kTfLiteInt64 ? t->data.i64[i] : t->data.i32[i];
}

// The activation's range for float and int outputs.
inline void ActivationRange(TfLiteFusedActivation a, float* lo, float* hi) {
  *lo = -INFINITY;
  *hi = INFINITY;
  if (a == kTfLiteActRelu) {
    *lo = 0;
  } else if (a == kTfLiteActRelu6) {
    *lo = 0;
    *hi = 6;
  } else if (a == kTfLiteActReluN1To1) {
    *lo = -1;
    *hi = 1;
  }
}

inline bool IsSupportedActivation(TfLiteFusedActivation a, bool allow_tanh) {
  return a == kTfLiteActNone || a == kTfLiteActRelu || a == kTfLiteActRelu6 ||
         a == kTfLiteActReluN1To1 || (allow_tanh && a == kTfLiteActTanh);
}

// Applies a fused activation to n floats in place.
void ApplyActivation(TfLiteFusedActivation a, float* data, int64_t n);

// Element strides of `dims` aligned to the right of a shape of rank `rank`,
// 0 where the dimension is broadcast (size 1 against a larger one or
// missing).
void BroadcastStrides(const TfLiteIntArray* dims, const std::vector<int>& out_dims,
                      int64_t* strides);

// Calls f(out_index, offset_0, …, offset_{N-1}) for every element of
// `out_dims` in memory order, with the element offsets of N broadcast
// inputs.
template <int N, class F>
void ForEachBroadcast(const std::vector<int>& out_dims, const TfLiteIntArray* const* in_dims,
                      F&& f) {
  const int rank = static_cast<int>(out_dims.size());
  int64_t count = 1;
  for (int d : out_dims) count *= d;
  if (count == 0) return;
  if (rank == 0) {
    int64_t zero[N] = {};
    f(int64_t{0}, zero);
    return;
  }
  int64_t strides[N][kMaxKernelRank];
  for (int k = 0; k < N; ++k) BroadcastStrides(in_dims[k], out_dims, strides[k]);
  int64_t index[kMaxKernelRank] = {};
  int64_t offset[N] = {};
  const int inner = out_dims[rank - 1];
  int64_t out = 0;
  while (true) {
    int64_t o[N];
    for (int k = 0; k < N; ++k) o[k] = offset[k];
    for (int i = 0; i < inner; ++i) {
      f(out++, o);
      for (int k = 0; k < N; ++k) o[k] += strides[k][rank - 1];
    }
    // Advance the outer index like an odometer.
    int d = rank - 2;
    for (; d >= 0; --d) {
      ++index[d];
      for (int k = 0; k < N; ++k) offset[k] += strides[k][d];
      if (index[d] < out_dims[d]) break;
      for (int k = 0; k < N; ++k) offset[k] -= strides[k][d] * out_dims[d];
      index[d] = 0;
    }
    if (d < 0) return;
  }
}

}  // namespace kernels
}  // namespace tflite

#endif  // TENSORFLOW_LITE_KERNELS_INTERNAL_KERNEL_HELPERS_H_
