// Options applied to an interpreter with Interpreter::ApplyOptions.
#ifndef TENSORFLOW_LITE_INTERPRETER_OPTIONS_H_
#define TENSORFLOW_LITE_INTERPRETER_OPTIONS_H_

namespace tflite {

class InterpreterOptions {
 public:
  // Frees the memory of a tensor whose size is only known while the graph
  // runs once its last reader has run, instead of keeping it until the next
  // run.
  void SetEnsureDynamicTensorsAreReleased(bool value = true) {
    ensure_dynamic_tensors_are_released_ = value;
  }
  bool GetEnsureDynamicTensorsAreReleased() const {
    return ensure_dynamic_tensors_are_released_;
  }

 private:
  bool ensure_dynamic_tensors_are_released_ = false;
};

}  // namespace tflite

#endif  // TENSORFLOW_LITE_INTERPRETER_OPTIONS_H_
