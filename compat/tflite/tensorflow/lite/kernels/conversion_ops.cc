// Type conversions: CAST among bool, uint8, int16, int32, int64 and
// float32; QUANTIZE from float32 to uint8 or int16; DEQUANTIZE back.
// Float values outside an integer type's range saturate, and NaN becomes 0,
// instead of the undefined conversion.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "tensorflow/lite/kernels/builtin_op_kernels.h"
#include "tensorflow/lite/kernels/internal/kernel_helpers.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

// Chooses the conversion rule at compile time. The bool case has to come first because bool also
// counts as an integral type: in the saturating branch -1.0 would become false. By the bool rule
// NaN gives true, since NaN != 0. The last branch is a plain cast, so integers wrap when narrowed:
// int32 256 becomes uint8 0.
template <class To, class From>
To ConvertValue(From v) {
  if constexpr (std::is_same_v<To, bool>) {
    return v != From(0);
  } else if constexpr (std::is_floating_point_v<From> && std::is_integral_v<To>) {
    // Has to precede the range tests, since NaN fails both of them and would reach the cast.
    if (std::isnan(v)) return 0;
    // Double holds the int32 limits exactly, which float does not. The int64 maximum rounds up to
    // 2^63, and the >= below still catches it. For uint8, 300.25 gives 255 and -1.75 gives 0; in
    // range, the cast drops the fraction, so 2.5 gives 2.
    constexpr double lo = static_cast<double>(std::numeric_limits<To>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<To>::max());
    const double d = static_cast<double>(v);
    if (d <= lo) return std::numeric_limits<To>::min();
    if (d >= hi) return std::numeric_limits<To>::max();
    return static_cast<To>(d);
  } else {
    return static_cast<To>(v);
  }
}

// The caller must pick From and To to match the tensors' types, since the buffers are simply
// reinterpreted. The output needs as many elements as the input, which CastPrepare arranges.
template <class From, class To>
void CastTyped(const TfLiteTensor* in, TfLiteTensor* out) {
  const From* x = reinterpret_cast<const From*>(in->data.raw_const);
  To* y = reinterpret_cast<To*>(out->data.raw);
  for (int64_t i = 0; i < NumElements(in); ++i) y[i] = ConvertValue<To>(x[i]);
}

// Second half of a two-step dispatch: CastEval fixes the source type and this switch fixes the
// target. Returns false, with nothing written, for a target it does not list.
template <class From>
bool CastFrom(const TfLiteTensor* in, TfLiteTensor* out) {
  switch (out->type) {
    case kTfLiteBool: CastTyped<From, bool>(in, out); return true;
    case kTfLiteUInt8: CastTyped<From, uint8_t>(in, out); return true;
    case kTfLiteInt16: CastTyped<From, int16_t>(in, out); return true;
    case kTfLiteInt32: CastTyped<From, int32_t>(in, out); return true;
    case kTfLiteInt64: CastTyped<From, int64_t>(in, out); return true;
    case kTfLiteFloat32: CastTyped<From, float>(in, out); return true;
    default: return false;
  }
}

// Has to agree with the switches in CastFrom and CastEval. A type added only here would pass
// Prepare and then fail in Eval.
bool IsCastType(TfLiteType type) {
  return type == kTfLiteBool || type == kTfLiteUInt8 || type == kTfLiteInt16 ||
         type == kTfLiteInt32 || type == kTfLiteInt64 || type == kTfLiteFloat32;
}

TfLiteStatus CastPrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && output != nullptr);
  TF_LITE_ENSURE(context, IsCastType(input->type));
  TF_LITE_ENSURE(context, IsCastType(output->type));
  // ResizeTensor takes ownership of the array it is given, so it gets a copy. Handing over
  // input->dims itself would leave two tensors owning one array.
  return context->ResizeTensor(context, output, TfLiteIntArrayCopy(input->dims));
}

TfLiteStatus CastEval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  // Stays false if either switch finds no case, which turns into kTfLiteError.
  bool ok = false;
  switch (input->type) {
    case kTfLiteBool: ok = CastFrom<bool>(input, output); break;
    case kTfLiteUInt8: ok = CastFrom<uint8_t>(input, output); break;
    case kTfLiteInt16: ok = CastFrom<int16_t>(input, output); break;
    case kTfLiteInt32: ok = CastFrom<int32_t>(input, output); break;
    case kTfLiteInt64: ok = CastFrom<int64_t>(input, output); break;
    case kTfLiteFloat32: ok = CastFrom<float>(input, output); break;
    default: break;
  }
  return ok ? kTfLiteOk : kTfLiteError;
}

TfLiteStatus QuantizePrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && output != nullptr);
  TF_LITE_ENSURE_TYPES_EQ(context, input->type, kTfLiteFloat32);
  TF_LITE_ENSURE(context, output->type == kTfLiteUInt8 || output->type == kTfLiteInt16);
  // QuantizeTyped divides by the scale. The comparison is also false for NaN, so a NaN scale is
  // refused too.
  TF_LITE_ENSURE(context, output->params.scale > 0.0f);
  return context->ResizeTensor(context, output, TfLiteIntArrayCopy(input->dims));
}

// Computes round(x / scale) + zero_point and clamps it to the range of T. With scale 0.05 and zero
// point 128, 1.0 gives 20 + 128 = 148, while 10.0 gives 328 and saturates to 255 for uint8.
template <class T>
void QuantizeTyped(const TfLiteTensor* in, TfLiteTensor* out) {
  // Multiplying by the reciprocal can differ from a true division in the last bits, so a value
  // close to a half may round to the neighbouring integer.
  const float inverse = 1.0f / out->params.scale;
  const int32_t zero_point = out->params.zero_point;
  // Limits of 8-bit and 16-bit types are exact in float. This would not hold for a 32-bit T.
  const float lo = std::numeric_limits<T>::min();
  const float hi = std::numeric_limits<T>::max();
  T* y = reinterpret_cast<T*>(out->data.raw);
  for (int64_t i = 0; i < NumElements(in); ++i) {
    float q = std::round(in->data.f[i] * inverse) + static_cast<float>(zero_point);
    // The zero point is the code for real 0, so NaN is stored as 0.
    if (std::isnan(q)) q = static_cast<float>(zero_point);
    // Clamping comes before the cast because converting an out-of-range float to an integer is
    // undefined. Infinities end up at the limits.
    y[i] = static_cast<T>(std::min(std::max(q, lo), hi));
  }
}

TfLiteStatus QuantizeEval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  // Two branches suffice because QuantizePrepare lets only uint8 and int16 through.
  if (output->type == kTfLiteUInt8) {
    QuantizeTyped<uint8_t>(input, output);
  } else {
    QuantizeTyped<int16_t>(input, output);
  }
  return kTfLiteOk;
}

TfLiteStatus DequantizePrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && output != nullptr);
  // Mirrors QuantizePrepare: here the input is the quantized side, and its scale and zero point
  // are the ones used.
  TF_LITE_ENSURE(context, input->type == kTfLiteUInt8 || input->type == kTfLiteInt16);
  TF_LITE_ENSURE_TYPES_EQ(context, output->type, kTfLiteFloat32);
  return context->ResizeTensor(context, output, TfLiteIntArrayCopy(input->dims));
}

TfLiteStatus DequantizeEval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const float scale = input->params.scale;
  const int32_t zero_point = input->params.zero_point;
  for (int64_t i = 0; i < NumElements(input); ++i) {
    const int32_t q = input->type == kTfLiteUInt8 ? input->data.uint8[i] : input->data.i16[i];
    // Subtracts as int32 before scaling: with scale 0.05 and zero point 128, the code 148 gives 20
    // * 0.05 = 1.0.
    output->data.f[i] = static_cast<float>(q - zero_point) * scale;
  }
  return kTfLiteOk;
}

}  // namespace

// The registrations are static so that the pointers handed to the resolver stay valid after this
// function returns. The two null entries are the init and free hooks, which these kernels do
// without because they keep no state per node.
void RegisterConversionKernels(MutableOpResolver* resolver) {
  static const TfLiteRegistration cast = {nullptr, nullptr, CastPrepare, CastEval};
  static const TfLiteRegistration quantize = {nullptr, nullptr, QuantizePrepare, QuantizeEval};
  static const TfLiteRegistration dequantize = {nullptr, nullptr, DequantizePrepare,
                                                DequantizeEval};
  AddBuiltinKernel(resolver, BuiltinOperator_CAST, &cast);
  AddBuiltinKernel(resolver, BuiltinOperator_QUANTIZE, &quantize);
  AddBuiltinKernel(resolver, BuiltinOperator_DEQUANTIZE, &dequantize);
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
