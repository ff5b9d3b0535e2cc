// Registration of the built-in kernels: RegisterBuiltinKernels adds them
// all; each kernel file registers its own group.
#ifndef TENSORFLOW_LITE_KERNELS_BUILTIN_OP_KERNELS_H_
#define TENSORFLOW_LITE_KERNELS_BUILTIN_OP_KERNELS_H_

#include "tensorflow/lite/c/common.h"
#include "tensorflow/lite/mutable_op_resolver.h"
#include "tensorflow/lite/schema/schema_generated.h"

namespace tflite {
namespace ops {
namespace builtin {

void RegisterBuiltinKernels(MutableOpResolver* resolver);

// Adds a kernel for every version of the operator a model may carry: the
// kernels check the types and options themselves, so later versions that
// only widen what a converter may write are served too.
void AddBuiltinKernel(MutableOpResolver* resolver, BuiltinOperator op,
                      const TfLiteRegistration* registration);

void RegisterBinaryKernels(MutableOpResolver* resolver);
void RegisterUnaryKernels(MutableOpResolver* resolver);
void RegisterMatMulKernels(MutableOpResolver* resolver);
void RegisterLayoutKernels(MutableOpResolver* resolver);
void RegisterShapeKernels(MutableOpResolver* resolver);
void RegisterConversionKernels(MutableOpResolver* resolver);

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TENSORFLOW_LITE_KERNELS_BUILTIN_OP_KERNELS_H_
