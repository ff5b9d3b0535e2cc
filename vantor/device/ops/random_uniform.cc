/*
 * Implements a TensorFlow Lite kernel that fills its output with pseudo-random numbers. Prepare
 * checks the tensors, reseeds the C generator and sizes the output from the values of the shape
 * input; Eval then draws one number per element and scales it for the output type. Eval relies on
 * the type and quantization checks made in Prepare, and both share the process-wide state of
 * rand().
 */
#include "vantor/device/ops/random_uniform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tensorflow/lite/kernels/kernel_util.h"

namespace vantor {
namespace ops {
namespace internal {

// Expects a draw that is not negative. A draw of 2^30 gives 0.5; 2^31 - 1 becomes 2^31 as a float,
// would give 1.0, and is cut to the largest float below 1.
float RandomUniformUnit(int draw) {
  // 2^-31: rand() is below 2^31. Draws within 64 of the top round up to
  // 2^31 as floats; they are kept below 1 so the range stays half-open.
  constexpr float kScale = 4.656613e-10f;
  constexpr float kBelowOne = 0.99999994f;  // the largest float below 1
  return std::min(static_cast<float>(draw) * kScale, kBelowOne);
}

}  // namespace internal

namespace {

using tflite::GetInput;
using tflite::GetOutput;
using tflite::GetTensorData;
using tflite::NumDimensions;
using tflite::NumInputs;
using tflite::NumOutputs;

constexpr unsigned kRandomUniformSeed = 3735928559u;  // 0xDEADBEEF

void* RandomUniformInit(TfLiteContext* context, const char* buffer, size_t length) {
  return new int32_t(0);
}

void RandomUniformFree(TfLiteContext* context, void* buffer) {
  // The cast must name the type allocated in RandomUniformInit, as deleting through a void pointer
  // is undefined.
  delete static_cast<int32_t*>(buffer);
}

TfLiteStatus RandomUniformPrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  // Comes before the tensor checks, so a Prepare that fails on a type or a shape has reseeded the
  // generator too.
  std::srand(kRandomUniformSeed);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr);
  TF_LITE_ENSURE(context, output != nullptr);
  TF_LITE_ENSURE_EQ(context, input->type, kTfLiteInt32);
  TF_LITE_ENSURE_EQ(context, NumDimensions(input), 1);
  TF_LITE_ENSURE(context, output->type == kTfLiteFloat32 || output->type == kTfLiteUInt8);
  if (output->type == kTfLiteUInt8) {
    TF_LITE_ENSURE(context, output->params.scale > 0.0);
    // Values are z + [0, r) stored as bytes: z itself must be a byte.
    TF_LITE_ENSURE(context,
                   output->params.zero_point >= 0 && output->params.zero_point <= 255);
  }
  // The length of the one-dimensional input is the rank of the output: an input holding {2, 3} has
  // length 2 and asks for a 2 by 3 tensor.
  const int rank = input->dims->data[0];
  TF_LITE_ENSURE(context, input->data.raw_const != nullptr || rank == 0);
  TfLiteIntArray* dims = TfLiteIntArrayCreate(rank);
  TF_LITE_ENSURE(context, dims != nullptr);
  // The shape is read here and not in Eval, so its values must be present at this point, and a
  // later change takes effect only at the next Prepare.
  const int32_t* shape = GetTensorData<int32_t>(input);
  for (int i = 0; i < rank; ++i) dims->data[i] = shape[i];
  // ResizeTensor takes ownership of dims, so it is not freed here.
  return context->ResizeTensor(context, output, dims);
}

TfLiteStatus RandomUniformEval(TfLiteContext* context, TfLiteNode* node) {
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);
  // Starting from 1 gives a rank 0 output one element, while a dimension of 0 makes the count 0.
  int64_t count = 1;
  for (int i = 0; i < output->dims->size; ++i) count *= output->dims->data[i];
  if (output->type == kTfLiteFloat32) {
    float* out = GetTensorData<float>(output);
    for (int64_t i = 0; i < count; ++i) out[i] = internal::RandomUniformUnit(std::rand());
  } else {
    const int z = output->params.zero_point;
    // With scale 1/16 and zero point 100, top is 116 and range 16. With scale 0.001 and zero point
    // 0, top is capped at 255.
    const double top = std::min(z + std::trunc(1.0 / output->params.scale), 255.0);
    const float range = static_cast<float>(static_cast<int>(top) - z);
    uint8_t* out = GetTensorData<uint8_t>(output);
    for (int64_t i = 0; i < count; ++i) {
      const float u = internal::RandomUniformUnit(std::rand());
      // The cast to int drops the fraction, so u = 0.5 with range 16 and zero point 100 gives 108.
      out[i] = static_cast<uint8_t>(static_cast<int>(std::fma(u, range, static_cast<float>(z))));
    }
  }
  return kTfLiteOk;
}

}  // namespace

TfLiteRegistration* Register_RANDOM_UNIFORM() {
  // One static object serves all callers, so the pointer stays valid and must not be deleted.
  static TfLiteRegistration r = {RandomUniformInit, RandomUniformFree, RandomUniformPrepare,
                                 RandomUniformEval};
  return &r;
}

}  // namespace ops
}  // namespace vantor
