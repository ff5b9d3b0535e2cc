#include "tensorflow/lite/kernels/builtin_op_kernels.h"

namespace tflite {
namespace ops {
namespace builtin {

void RegisterBuiltinKernels(MutableOpResolver* resolver) {}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
