// The resolver with every built-in kernel of this layer:
//
//   tflite::ops::builtin::BuiltinOpResolver resolver;
//   resolver.AddCustom("RandomUniform", vantor::ops::Register_RANDOM_UNIFORM());
//
// BuiltinOpResolverWithXNNPACK serves the same kernels: their inner loops
// already pick the fastest code for the running processor.
#ifndef TENSORFLOW_LITE_KERNELS_REGISTER_H_
#define TENSORFLOW_LITE_KERNELS_REGISTER_H_

#include "tensorflow/lite/mutable_op_resolver.h"

namespace tflite {
namespace ops {
namespace builtin {

class BuiltinOpResolver : public MutableOpResolver {
 public:
  BuiltinOpResolver();
};

class BuiltinOpResolverWithXNNPACK : public BuiltinOpResolver {
 public:
  explicit BuiltinOpResolverWithXNNPACK(bool enable_xnnpack_unsigned_quantized = false) {}
};

}  // namespace builtin
}  // namespace ops
}  // namespace tflite

#endif  // TENSORFLOW_LITE_KERNELS_REGISTER_H_
