// Helpers kernels use to reach their tensors through the context, so that a
// kernel runs the same under the interpreter and under a test's hand-built
// context.
//
//   const TfLiteTensor* input = GetInput(context, node, 0);
//   TF_LITE_ENSURE(context, input != nullptr);
//   const float* x = GetTensorData<float>(input);
//
// GetInput and GetOutput return null for a position the node lacks and for
// a tensor index outside the context's table, never an invalid pointer.
#ifndef TENSORFLOW_LITE_KERNELS_KERNEL_UTIL_H_
#define TENSORFLOW_LITE_KERNELS_KERNEL_UTIL_H_

#include <cstdint>

#include "tensorflow/lite/c/common.h"

namespace tflite {

inline int NumInputs(const TfLiteNode* node) { return node->inputs->size; }
inline int NumOutputs(const TfLiteNode* node) { return node->outputs->size; }

inline TfLiteTensor* GetTensorAtIndex(const TfLiteContext* context, int tensor_index) {
  if (tensor_index < 0 || static_cast<size_t>(tensor_index) >= context->tensors_size) {
    return nullptr;
  }
  return &context->tensors[tensor_index];
}

inline const TfLiteTensor* GetInput(const TfLiteContext* context, const TfLiteNode* node,
                                    int index) {
  if (index < 0 || index >= node->inputs->size) return nullptr;
  return GetTensorAtIndex(context, node->inputs->data[index]);
}

inline TfLiteTensor* GetVariableInput(TfLiteContext* context, const TfLiteNode* node,
                                      int index) {
  if (index < 0 || index >= node->inputs->size) return nullptr;
  TfLiteTensor* t = GetTensorAtIndex(context, node->inputs->data[index]);
  return t != nullptr && t->is_variable ? t : nullptr;
}

// Null also for an optional input left out (index -1).
inline const TfLiteTensor* GetOptionalInputTensor(const TfLiteContext* context,
                                                  const TfLiteNode* node, int index) {
  return GetInput(context, node, index);
}

inline TfLiteTensor* GetOutput(TfLiteContext* context, const TfLiteNode* node, int index) {
  if (index < 0 || index >= node->outputs->size) return nullptr;
  return GetTensorAtIndex(context, node->outputs->data[index]);
}

inline int NumDimensions(const TfLiteTensor* t) { return t->dims->size; }

inline int SizeOfDimension(const TfLiteTensor* t, int dim) { return t->dims->data[dim]; }

inline int64_t NumElements(const TfLiteIntArray* dims) {
  int64_t count = 1;
  for (int i = 0; i < dims->size; ++i) count *= dims->data[i];
  return count;
}

inline int64_t NumElements(const TfLiteTensor* t) { return NumElements(t->dims); }

inline bool IsConstantTensor(const TfLiteTensor* t) {
  return t->allocation_type == kTfLiteMmapRo;
}

inline bool IsDynamicTensor(const TfLiteTensor* t) {
  return t->allocation_type == kTfLiteDynamic;
}

// Marks the tensor as sized while the graph runs: the kernel resizes it in
// its invoke, and the nodes after it are prepared again then.
inline void SetTensorToDynamic(TfLiteTensor* t) {
  if (t->allocation_type != kTfLiteDynamic) {
    TfLiteTensorDataFree(t);
    t->allocation_type = kTfLiteDynamic;
  }
}

inline bool HaveSameShapes(const TfLiteTensor* a, const TfLiteTensor* b) {
  return TfLiteIntArrayEqual(a->dims, b->dims) != 0;
}

template <class T>
inline T* GetTensorData(TfLiteTensor* t) {
  return t != nullptr ? reinterpret_cast<T*>(t->data.raw) : nullptr;
}

template <class T>
inline const T* GetTensorData(const TfLiteTensor* t) {
  return t != nullptr ? reinterpret_cast<const T*>(t->data.raw_const) : nullptr;
}

// The shape that broadcasting `a` against `b` gives (numpy rules), in
// *output; fails with a report when they do not broadcast.
TfLiteStatus CalculateShapeForBroadcast(TfLiteContext* context, const TfLiteTensor* a,
                                        const TfLiteTensor* b, TfLiteIntArray** output);
TfLiteStatus CalculateShapeForBroadcast(TfLiteContext* context, const TfLiteTensor* a,
                                        const TfLiteTensor* b, const TfLiteTensor* c,
                                        TfLiteIntArray** output);

}  // namespace tflite

#endif  // TENSORFLOW_LITE_KERNELS_KERNEL_UTIL_H_
