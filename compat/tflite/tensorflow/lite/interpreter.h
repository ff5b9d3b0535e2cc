// Runs one graph of a model on the CPU.
//
//   std::unique_ptr<tflite::Interpreter> interpreter;
//   tflite::ops::builtin::BuiltinOpResolver resolver;
//   if (tflite::InterpreterBuilder(*model, resolver)(&interpreter) != kTfLiteOk) ...
//   const auto& inputs = interpreter->signature_inputs("encode");
//   interpreter->ResizeInputTensor(inputs.at("inputs"), {batch, length});
//   interpreter->AllocateTensors();
//   std::copy(ids.begin(), ids.end(), interpreter->typed_tensor<int32_t>(inputs.at("inputs")));
//   interpreter->Invoke();
//
// Tensors whose shape is known before the graph runs get memory at
// AllocateTensors; constant tensors are read-only views of the model's bytes;
// a tensor the caller marks kTfLiteCustom keeps the caller's pointer. Nodes
// are prepared in order at AllocateTensors; nodes after one whose outputs
// are sized while running are prepared again on each Invoke. Every failure
// is reported to the error reporter and returned as a status; nothing reads
// or writes outside a tensor's memory.
#ifndef TENSORFLOW_LITE_INTERPRETER_H_
#define TENSORFLOW_LITE_INTERPRETER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tensorflow/lite/allocation.h"
#include "tensorflow/lite/c/common.h"
#include "tensorflow/lite/core/api/error_reporter.h"
#include "tensorflow/lite/core/api/profiler.h"
#include "tensorflow/lite/external_cpu_backend_context.h"
#include "tensorflow/lite/interpreter_options.h"

namespace tflite {

class InterpreterBuilder;

class Interpreter {
 public:
  explicit Interpreter(ErrorReporter* error_reporter = DefaultErrorReporter());
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // --- Graph construction (InterpreterBuilder uses these; so may tests). ---

  // Appends tensors of no type and no shape.
  TfLiteStatus AddTensors(int tensors_to_add, int* first_new_tensor_index = nullptr);
  TfLiteStatus SetInputs(std::vector<int> inputs);
  TfLiteStatus SetOutputs(std::vector<int> outputs);
  // Appends a node and calls the registration's init. The interpreter owns
  // `builtin_data` (released with free()); `init_data` is passed to init
  // for custom operators (built-ins get `builtin_data`).
  TfLiteStatus AddNodeWithParameters(const std::vector<int>& inputs,
                                     const std::vector<int>& outputs, const char* init_data,
                                     size_t init_data_size, void* builtin_data,
                                     const TfLiteRegistration* registration,
                                     int* node_index = nullptr);
  // Makes the tensor a read-only view of `bytes` bytes at `buffer`, which the
  // caller keeps alive; `bytes` must be exactly what type and dims need.
  TfLiteStatus SetTensorParametersReadOnly(int tensor_index, TfLiteType type, const char* name,
                                           const std::vector<int>& dims,
                                           TfLiteQuantizationParams quantization,
                                           const char* buffer, size_t bytes,
                                           const Allocation* allocation = nullptr);
  TfLiteStatus SetTensorParametersReadWrite(int tensor_index, TfLiteType type, const char* name,
                                            const std::vector<int>& dims,
                                            TfLiteQuantizationParams quantization,
                                            bool is_variable = false);

  // --- Tensors and nodes. ---

  const std::vector<int>& inputs() const { return inputs_; }
  const std::vector<int>& outputs() const { return outputs_; }
  const std::vector<int>& execution_plan() const { return execution_plan_; }
  size_t tensors_size() const { return tensors_.size(); }
  size_t nodes_size() const { return nodes_.size(); }
  // Null for an index out of range.
  TfLiteTensor* tensor(int tensor_index);
  const TfLiteTensor* tensor(int tensor_index) const;
  TfLiteTensor* input_tensor(size_t index);
  TfLiteTensor* output_tensor(size_t index);
  const char* GetInputName(int index) const;
  const char* GetOutputName(int index) const;
  // Null for an index out of range.
  const std::pair<TfLiteNode, TfLiteRegistration>* node_and_registration(int node_index) const;

  // The tensor's data as T, or null when the index is out of range or the
  // tensor has no data.
  template <class T>
  T* typed_tensor(int tensor_index) {
    TfLiteTensor* t = tensor(tensor_index);
    return t == nullptr ? nullptr : reinterpret_cast<T*>(t->data.raw);
  }
  template <class T>
  const T* typed_tensor(int tensor_index) const {
    const TfLiteTensor* t = tensor(tensor_index);
    return t == nullptr ? nullptr : reinterpret_cast<const T*>(t->data.raw_const);
  }
  template <class T>
  T* typed_input_tensor(int index) {
    return index < 0 || index >= static_cast<int>(inputs_.size()) ? nullptr
                                                                   : typed_tensor<T>(inputs_[index]);
  }
  template <class T>
  T* typed_output_tensor(int index) {
    return index < 0 || index >= static_cast<int>(outputs_.size())
               ? nullptr
               : typed_tensor<T>(outputs_[index]);
  }

  // --- Signatures. ---

  std::vector<const std::string*> signature_keys() const;
  // Name-to-tensor-index maps; empty for an unknown key.
  const std::map<std::string, uint32_t>& signature_inputs(const char* signature_key) const;
  const std::map<std::string, uint32_t>& signature_outputs(const char* signature_key) const;
  // Null for an unknown key or name.
  TfLiteTensor* input_tensor_by_signature(const char* signature_input_name,
                                          const char* signature_key);
  const TfLiteTensor* output_tensor_by_signature(const char* signature_output_name,
                                                 const char* signature_key) const;

  // --- Running. ---

  // Changes a non-constant tensor's dimensions (none negative); takes effect
  // at the next AllocateTensors, which must come before the next Invoke.
  TfLiteStatus ResizeInputTensor(int tensor_index, const std::vector<int>& dims);
  TfLiteStatus AllocateTensors();
  TfLiteStatus Invoke();
  // Kernel threads, through the CPU back end; -1 lets the interpreter pick.
  TfLiteStatus SetNumThreads(int num_threads);
  TfLiteStatus ApplyOptions(InterpreterOptions* options);
  // Installs a context the caller owns and keeps alive (null restores the
  // interpreter's own). A CPU back-end context gets its worker pool here
  // when it has none yet.
  void SetExternalContext(TfLiteExternalContextType type, TfLiteExternalContext* ctx);
  // Null removes the profiler.
  void SetProfiler(Profiler* profiler) { profiler_ = profiler; }
  Profiler* GetProfiler() { return profiler_; }
  ErrorReporter* error_reporter() const { return error_reporter_; }

 private:
  friend class InterpreterBuilder;

  struct SignatureDef {
    std::string signature_key;
    std::map<std::string, uint32_t> inputs;
    std::map<std::string, uint32_t> outputs;
  };

  static TfLiteStatus ResizeTensorCallback(TfLiteContext* context, TfLiteTensor* tensor,
                                           TfLiteIntArray* new_size);
  static void ReportErrorCallback(TfLiteContext* context, const char* format, ...);
  static TfLiteExternalContext* GetExternalContextCallback(TfLiteContext* context,
                                                           TfLiteExternalContextType type);
  static void SetExternalContextCallback(TfLiteContext* context, TfLiteExternalContextType type,
                                         TfLiteExternalContext* ctx);

  TfLiteStatus ResizeTensorImpl(TfLiteTensor* tensor, TfLiteIntArray* new_size);
  // Gives an interpreter-owned tensor memory for its current size.
  TfLiteStatus EnsureTensorData(int tensor_index);
  // Prepares nodes from `first` on; stops after the first node with an
  // output sized while running and sets *next to the node after it.
  TfLiteStatus PrepareOpsStartingAt(int first, int* next);
  void ReleaseDynamicTensorsAfter(int node_index);
  const SignatureDef* FindSignature(const char* signature_key) const;
  const char* StoreName(const char* name);
  void EnsureCpuBackend(ExternalCpuBackendContext* context);

  ErrorReporter* error_reporter_;
  TfLiteContext context_;
  std::vector<TfLiteTensor> tensors_;
  // Bytes allocated for each interpreter-owned tensor.
  std::vector<size_t> capacity_;
  std::deque<std::string> names_;
  std::vector<std::pair<TfLiteNode, TfLiteRegistration>> nodes_;
  std::vector<int> execution_plan_;
  std::vector<int> inputs_;
  std::vector<int> outputs_;
  std::vector<SignatureDef> signatures_;
  // For each tensor, the last node that reads it (-1 for none).
  std::vector<int> last_reader_;
  // For each tensor, the node that writes it (-1 for none).
  std::vector<int> writer_;
  bool invokable_ = false;
  int next_node_to_prepare_ = 0;
  int num_threads_ = -1;
  bool release_dynamic_tensors_ = false;
  Profiler* profiler_ = nullptr;
  ExternalCpuBackendContext own_cpu_context_;
  TfLiteExternalContext* external_contexts_[kTfLiteMaxExternalContexts] = {};
};

}  // namespace tflite

#endif  // TENSORFLOW_LITE_INTERPRETER_H_
