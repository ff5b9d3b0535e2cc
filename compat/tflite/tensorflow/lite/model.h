// Models and the builder of their interpreters: FlatBufferModel and
// InterpreterBuilder.
#ifndef TENSORFLOW_LITE_MODEL_H_
#define TENSORFLOW_LITE_MODEL_H_

#include "tensorflow/lite/interpreter_builder.h"
#include "tensorflow/lite/model_builder.h"

#endif  // TENSORFLOW_LITE_MODEL_H_
