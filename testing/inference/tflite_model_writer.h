// Writes TensorFlow Lite model files for tests: tensors, constant buffers,
// operators, graph inputs and outputs, and signatures.
//
//   tolva_testing::TfliteModelWriter w;
//   int x = w.AddTensor("x", tflite::TensorType_FLOAT32, {1, 4});
//   int w0 = w.AddConstant<float>("w", tflite::TensorType_FLOAT32, {2, 4}, weights);
//   int y = w.AddTensor("y", tflite::TensorType_FLOAT32, {1, 2});
//   w.AddOperator(tflite::BuiltinOperator_FULLY_CONNECTED, {x, w0, -1}, {y});
//   w.SetInputs({x});
//   w.SetOutputs({y});
//   w.AddSignature("serving", {{"x", x}}, {{"y", y}});
//   std::string bytes = w.Finish();
//
// The same calls give the same bytes. Every part is a plain public field, so
// a test can also write hostile models (a tensor naming a buffer that does
// not exist, a constant of the wrong size, an index out of range).
#ifndef TESTING_TFLITE_MODEL_WRITER_H_
#define TESTING_TFLITE_MODEL_WRITER_H_

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tensorflow/lite/schema/schema_generated.h"

namespace tolva_testing {

class TfliteModelWriter {
 public:
  // Writes an operator's options table into the builder being finished.
  using OptionsWriter = std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&)>;

  struct Tensor {
    std::string name;
    tflite::TensorType type = tflite::TensorType_FLOAT32;
    std::vector<int> shape;
    // Index into `buffers`; 0 is the empty buffer of non-constant tensors.
    uint32_t buffer = 0;
    bool quantized = false;
    float scale = 0.0f;
    int64_t zero_point = 0;
  };
  struct OperatorCode {
    int32_t builtin_code = 0;
    std::string custom_code;  // for BuiltinOperator_CUSTOM
    int version = 1;
  };
  struct Operator {
    uint32_t opcode_index = 0;
    std::vector<int> inputs;
    std::vector<int> outputs;
    tflite::BuiltinOptions options_type = tflite::BuiltinOptions_NONE;
    OptionsWriter options;
    std::string custom_options;
  };
  struct Signature {
    std::string key;
    std::vector<std::pair<std::string, int>> inputs;
    std::vector<std::pair<std::string, int>> outputs;
    uint32_t subgraph_index = 0;
  };

  TfliteModelWriter();

  // A non-constant tensor; returns its index.
  int AddTensor(std::string name, tflite::TensorType type, std::vector<int> shape);
  int AddQuantizedTensor(std::string name, tflite::TensorType type, std::vector<int> shape,
                         float scale, int64_t zero_point);
  // A constant tensor over a new buffer holding `bytes`.
  int AddConstantBytes(std::string name, tflite::TensorType type, std::vector<int> shape,
                       std::string bytes);
  template <class T>
  int AddConstant(std::string name, tflite::TensorType type, std::vector<int> shape,
                  const std::vector<T>& values) {
    std::string bytes(values.size() * sizeof(T), '\0');
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return AddConstantBytes(std::move(name), type, std::move(shape), std::move(bytes));
  }
  uint32_t AddBuffer(std::string bytes);

  // The index of the operator code, added on first use.
  uint32_t OpcodeIndex(tflite::BuiltinOperator op, int version = 1);
  uint32_t CustomOpcodeIndex(const std::string& name, int version = 1);

  void AddOperator(tflite::BuiltinOperator op, std::vector<int> inputs, std::vector<int> outputs,
                   tflite::BuiltinOptions options_type = tflite::BuiltinOptions_NONE,
                   OptionsWriter options = nullptr, int version = 1);
  void AddCustomOperator(const std::string& name, std::vector<int> inputs,
                         std::vector<int> outputs, std::string custom_options = "");

  void SetInputs(std::vector<int> inputs) { inputs_ = std::move(inputs); }
  void SetOutputs(std::vector<int> outputs) { outputs_ = std::move(outputs); }
  void AddSignature(std::string key, std::vector<std::pair<std::string, int>> inputs,
                    std::vector<std::pair<std::string, int>> outputs);

  // The model file's bytes.
  std::string Finish() const;

  // --- Operator builders. Each adds its output tensor, named `name`, of
  // the type the operator gives and with no stored shape (kernels size
  // outputs when tensors are allocated), then the operator; it returns the
  // output's index. Activations are the schema's.

  int FloatConstant(std::string name, std::vector<int> shape, const std::vector<float>& values) {
    return AddConstant<float>(std::move(name), tflite::TensorType_FLOAT32, std::move(shape), values);
  }
  int Int32Constant(std::string name, std::vector<int> shape, const std::vector<int32_t>& values) {
    return AddConstant<int32_t>(std::move(name), tflite::TensorType_INT32, std::move(shape), values);
  }

  int Add(int a, int b, std::string name,
          tflite::ActivationFunctionType act = tflite::ActivationFunctionType_NONE);
  int Sub(int a, int b, std::string name,
          tflite::ActivationFunctionType act = tflite::ActivationFunctionType_NONE);
  int Mul(int a, int b, std::string name,
          tflite::ActivationFunctionType act = tflite::ActivationFunctionType_NONE);
  int Div(int a, int b, std::string name,
          tflite::ActivationFunctionType act = tflite::ActivationFunctionType_NONE);
  int SquaredDifference(int a, int b, std::string name);
  int Less(int a, int b, std::string name);
  int Greater(int a, int b, std::string name);
  int SelectV2(int condition, int x, int y, std::string name);
  // TANH, LOGISTIC, EXP, RSQRT, RELU, LOG_SOFTMAX: one input, same type.
  int Unary(tflite::BuiltinOperator op, int x, std::string name);
  int Softmax(int x, std::string name, float beta = 1.0f);
  int Mean(int x, int axes, std::string name, bool keep_dims = false);
  // `bias` -1 for none.
  int FullyConnected(int x, int weights, int bias, std::string name, bool keep_num_dims = false,
                     tflite::ActivationFunctionType act = tflite::ActivationFunctionType_NONE);
  int BatchMatMul(int x, int y, std::string name, bool adj_x = false, bool adj_y = false);
  // `shape` -1 to take the shape from the options instead.
  int Reshape(int x, int shape, std::string name, const std::vector<int>& new_shape = {});
  int Transpose(int x, int perm, std::string name);
  int Concatenation(const std::vector<int>& inputs, int axis, std::string name);
  std::vector<int> Split(int axis, int x, int num_splits, const std::string& name);
  int Gather(int params, int indices, std::string name, int axis = 0);
  int Shape(int x, std::string name);
  int Fill(int dims, int value, std::string name);
  int Range(int start, int limit, int delta, std::string name);
  int Tile(int x, int multiples, std::string name);
  int DynamicUpdateSlice(int operand, int update, int starts, std::string name);
  int Cast(int x, tflite::TensorType type, std::string name);
  int Quantize(int x, tflite::TensorType type, float scale, int64_t zero_point, std::string name);
  int Dequantize(int x, std::string name);

  uint32_t version = 3;
  std::vector<Tensor> tensors;
  // buffers[0] is the empty buffer.
  std::vector<std::string> buffers;
  std::vector<OperatorCode> opcodes;
  std::vector<Operator> operators;
  std::vector<Signature> signatures;
  // Buffers written as (offset, size) of data after the flat buffer instead
  // of inline bytes, by buffer index.
  std::map<uint32_t, std::pair<uint64_t, uint64_t>> external_buffers;
  std::string graph_name = "main";

 private:
  std::vector<int> inputs_;
  std::vector<int> outputs_;
};

}  // namespace tolva_testing

#endif  // TESTING_TFLITE_MODEL_WRITER_H_
