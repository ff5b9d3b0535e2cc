/*
 * Computes the shape that results from broadcasting two or three tensors. The public overloads
 * gather the shape pointers into an array, and one shared routine merges them dimension by
 * dimension.
 */
#include "tensorflow/lite/kernels/kernel_util.h"

#include <algorithm>

namespace tflite {
namespace {

// Shapes are aligned at their last dimension and missing leading ones count as 1, so [2, 3, 1]
// with [3, 4] gives [2, 3, 4]. On success the caller owns *output; on failure it is left
// untouched.
TfLiteStatus BroadcastDims(TfLiteContext* context, const TfLiteIntArray* const* shapes, int n,
                           TfLiteIntArray** output) {
  int rank = 0;
  for (int k = 0; k < n; ++k) rank = std::max(rank, shapes[k]->size);
  TfLiteIntArray* out = TfLiteIntArrayCreate(rank);
  for (int i = 0; i < rank; ++i) {
    int d = 1;
    for (int k = 0; k < n; ++k) {
      const int j = i - (rank - shapes[k]->size);
      const int dk = j >= 0 ? shapes[k]->data[j] : 1;
      // A size of 0 replaces 1 but conflicts with larger sizes.
      if (dk == d || dk == 1) continue;
      if (d != 1) {
        TfLiteIntArrayFree(out);
        TF_LITE_KERNEL_LOG(context, "Given shapes are not broadcastable (dimension %d: %d vs %d).",
                           i, d, dk);
        return kTfLiteError;
      }
      d = dk;
    }
    out->data[i] = d;
  }
  *output = out;
  return kTfLiteOk;
}

}  // namespace

TfLiteStatus CalculateShapeForBroadcast(TfLiteContext* context, const TfLiteTensor* a,
                                        const TfLiteTensor* b, TfLiteIntArray** output) {
  const TfLiteIntArray* shapes[] = {a->dims, b->dims};
  return BroadcastDims(context, shapes, 2, output);
}

TfLiteStatus CalculateShapeForBroadcast(TfLiteContext* context, const TfLiteTensor* a,
                                        const TfLiteTensor* b, const TfLiteTensor* c,
                                        TfLiteIntArray** output) {
  const TfLiteIntArray* shapes[] = {a->dims, b->dims, c->dims};
  return BroadcastDims(context, shapes, 3, output);
}

}  // namespace tflite
