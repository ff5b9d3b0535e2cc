// The custom operator "RandomUniform": fills a tensor, whose shape input 0
// gives at run time, with numbers drawn uniformly from [0, 1), as float32 or
// quantized to uint8.
//
//   resolver.AddCustom("RandomUniform", vantor::ops::Register_RANDOM_UNIFORM());
//
// It draws from the C library's process-wide generator (rand), which every
// Prepare reseeds with 3735928559: the first run after an allocation repeats
// its numbers, later runs continue the sequence. Interpreters on several
// threads share (and interleave) that one sequence.
#ifndef VANTOR_DEVICE_OPS_RANDOM_UNIFORM_H_
#define VANTOR_DEVICE_OPS_RANDOM_UNIFORM_H_

#include "tensorflow/lite/c/common.h"

namespace vantor {
namespace ops {

// A static registration; its callbacks are init, free, prepare and invoke.
TfLiteRegistration* Register_RANDOM_UNIFORM();

namespace internal {

// One draw of rand() as a float in [0, 1).
float RandomUniformUnit(int draw);

}  // namespace internal
}  // namespace ops
}  // namespace vantor

#endif  // VANTOR_DEVICE_OPS_RANDOM_UNIFORM_H_
