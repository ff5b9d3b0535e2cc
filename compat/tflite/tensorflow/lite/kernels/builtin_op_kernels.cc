#include "tensorflow/lite/kernels/builtin_op_kernels.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

// Converters write versions up to about a dozen for the operators here.
constexpr int kMaxBuiltinVersion = 16;

}  // namespace

void AddBuiltinKernel(MutableOpResolver* resolver, BuiltinOperator op,
                      const TfLiteRegistration* registration) {
  resolver->AddBuiltin(op, registration, 1, kMaxBuiltinVersion);
}

void RegisterBuiltinKernels(MutableOpResolver* resolver) {
  RegisterBinaryKernels(resolver);
  RegisterUnaryKernels(resolver);
  RegisterMatMulKernels(resolver);
  RegisterLayoutKernels(resolver);
  RegisterShapeKernels(resolver);
  RegisterConversionKernels(resolver);
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
