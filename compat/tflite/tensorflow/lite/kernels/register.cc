#include "tensorflow/lite/kernels/register.h"

#include "tensorflow/lite/kernels/builtin_op_kernels.h"

namespace tflite {
namespace ops {
namespace builtin {

BuiltinOpResolver::BuiltinOpResolver() { RegisterBuiltinKernels(this); }

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
