/*
 * Builds a TensorFlow Lite model as a flatbuffer in memory. Calls append plain records of tensors,
 * buffers, operator codes, operators and signatures, and hand back indices that later calls take
 * as arguments; nothing is serialised until Finish walks the records and writes one subgraph. The
 * operator helpers in the second half share a pattern: add an output tensor with an empty shape,
 * append the operator that fills it, return the output's index. Operators are written in the order
 * they were added, which is the order TensorFlow Lite runs them in, so a producer has to be added
 * before its consumers.
 */
#include "testing/inference/tflite_model_writer.h"

#include <algorithm>

namespace tolva_testing {

// TensorFlow Lite reserves buffer 0 as the empty buffer for tensors without constant data, so the
// first index AddBuffer returns is 1.
TfliteModelWriter::TfliteModelWriter() { buffers.emplace_back(); }

// The returned index is the tensor's position in the list and stays valid, since records are only
// appended. Names are not checked for duplicates.
int TfliteModelWriter::AddTensor(std::string name, tflite::TensorType type,
                                 std::vector<int> shape) {
  Tensor t;
  t.name = std::move(name);
  t.type = type;
  t.shape = std::move(shape);
  tensors.push_back(std::move(t));
  return static_cast<int>(tensors.size()) - 1;
}

// Describes the whole tensor with one scale and one zero point: a stored q stands for (q -
// zero_point) * scale, so with scale 0.5 and zero point 10 a stored 14 means 2.0.
int TfliteModelWriter::AddQuantizedTensor(std::string name, tflite::TensorType type,
                                          std::vector<int> shape, float scale,
                                          int64_t zero_point) {
  const int index = AddTensor(std::move(name), type, std::move(shape));
  tensors[index].quantized = true;
  tensors[index].scale = scale;
  tensors[index].zero_point = zero_point;
  return index;
}

// Equal contents are not merged; each call takes a new index.
uint32_t TfliteModelWriter::AddBuffer(std::string bytes) {
  buffers.push_back(std::move(bytes));
  return static_cast<uint32_t>(buffers.size()) - 1;
}

// The bytes go into the file as given, and their length is not compared with the shape: a FLOAT32
// tensor of {2, 3} needs 24. If they are empty, Finish writes no data and the tensor is not a
// constant.
int TfliteModelWriter::AddConstantBytes(std::string name, tflite::TensorType type,
                                        std::vector<int> shape, std::string bytes) {
  const int index = AddTensor(std::move(name), type, std::move(shape));
  tensors[index].buffer = AddBuffer(std::move(bytes));
  return index;
}

// Operators of the same kind and version share one table entry. Adding ADD, MUL, ADD gives indices
// 0, 1, 0, while ADD at another version gets an entry of its own.
uint32_t TfliteModelWriter::OpcodeIndex(tflite::BuiltinOperator op, int version) {
  for (size_t i = 0; i < opcodes.size(); ++i) {
    if (opcodes[i].builtin_code == op && opcodes[i].custom_code.empty() &&
        opcodes[i].version == version) {
      return static_cast<uint32_t>(i);
    }
  }
  opcodes.push_back({static_cast<int32_t>(op), "", version});
  return static_cast<uint32_t>(opcodes.size()) - 1;
}

// Custom operators all carry the same built-in code, so the name and version tell them apart.
uint32_t TfliteModelWriter::CustomOpcodeIndex(const std::string& name, int version) {
  for (size_t i = 0; i < opcodes.size(); ++i) {
    if (opcodes[i].builtin_code == tflite::BuiltinOperator_CUSTOM &&
        opcodes[i].custom_code == name && opcodes[i].version == version) {
      return static_cast<uint32_t>(i);
    }
  }
  opcodes.push_back({tflite::BuiltinOperator_CUSTOM, name, version});
  return static_cast<uint32_t>(opcodes.size()) - 1;
}

// `options` is stored here and called only in Finish, because the offsets it returns belong to a
// builder that does not exist yet. Whatever the closure uses must therefore be captured by value
// or live until then.
void TfliteModelWriter::AddOperator(tflite::BuiltinOperator op, std::vector<int> inputs,
                                    std::vector<int> outputs,
                                    tflite::BuiltinOptions options_type, OptionsWriter options,
                                    int version) {
  Operator o;
  o.opcode_index = OpcodeIndex(op, version);
  o.inputs = std::move(inputs);
  o.outputs = std::move(outputs);
  o.options_type = options_type;
  o.options = std::move(options);
  operators.push_back(std::move(o));
}

// The option bytes are passed through unread for the kernel's init to interpret. The built-in
// options stay unset, so Finish writes their type as NONE.
void TfliteModelWriter::AddCustomOperator(const std::string& name, std::vector<int> inputs,
                                          std::vector<int> outputs, std::string custom_options) {
  Operator o;
  o.opcode_index = CustomOpcodeIndex(name);
  o.inputs = std::move(inputs);
  o.outputs = std::move(outputs);
  o.custom_options = std::move(custom_options);
  operators.push_back(std::move(o));
}

void TfliteModelWriter::AddSignature(std::string key,
                                     std::vector<std::pair<std::string, int>> inputs,
                                     std::vector<std::pair<std::string, int>> outputs) {
  // The pairs map a signature's argument names to tensor indices. The final 0 is the subgraph
  // index, matching the single graph that Finish writes.
  signatures.push_back({std::move(key), std::move(inputs), std::move(outputs), 0});
}

// FlatBuffers cannot start a string, vector or table while another table is open, so children are
// written first and parents refer to their offsets. The order of the statements decides the
// layout: moving one can change the file's bytes even though the model means the same. The records
// are only read, so a later call serialises them again from the start.
std::string TfliteModelWriter::Finish() const {
  flatbuffers::FlatBufferBuilder fbb(1024);

  std::vector<flatbuffers::Offset<tflite::Buffer>> buffer_offsets;
  for (uint32_t b = 0; b < buffers.size(); ++b) {
    const std::string& bytes = buffers[b];
    auto external = external_buffers.find(b);
    if (external != external_buffers.end()) {
      // An external buffer records only where its data lies, as an offset and a size, with no data
      // vector. Bytes held under the same index in `buffers` are ignored, and the returned string
      // does not contain the external data.
      buffer_offsets.push_back(
          tflite::CreateBuffer(fbb, 0, external->second.first, external->second.second));
      continue;
    }
    flatbuffers::Offset<flatbuffers::Vector<uint8_t>> data = 0;
    // Empty contents leave the data field out altogether, which is how buffer 0 is written.
    if (!bytes.empty()) {
      // The alignment applies to the vector started next, so this has to come directly before
      // CreateVector with the same length. Kernels read constants in place, and 16 bytes is the
      // alignment the TensorFlow Lite schema asks for.
      fbb.ForceVectorAlignment(bytes.size(), sizeof(uint8_t), 16);
      data = fbb.CreateVector(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    buffer_offsets.push_back(tflite::CreateBuffer(fbb, data));
  }

  std::vector<flatbuffers::Offset<tflite::Tensor>> tensor_offsets;
  for (const Tensor& t : tensors) {
    // A zero offset leaves the field out, so an unquantized tensor has no quantization table
    // rather than one with zeros.
    flatbuffers::Offset<tflite::QuantizationParameters> quant = 0;
    if (t.quantized) {
      // Parts are serialised last field first, in statements of their own:
      // the order of a call's arguments is the compiler's to choose, and the
      // file's bytes (which a package hash pins) follow it.
      auto zero_point = fbb.CreateVector(std::vector<int64_t>{t.zero_point});
      auto scale = fbb.CreateVector(std::vector<float>{t.scale});
      quant = tflite::CreateQuantizationParameters(fbb, scale, zero_point);
    }
    auto name = fbb.CreateString(t.name);
    auto shape = fbb.CreateVector(t.shape);
    tensor_offsets.push_back(tflite::CreateTensor(fbb, shape, t.type, t.buffer, name, quant));
  }

  std::vector<flatbuffers::Offset<tflite::Operator>> operator_offsets;
  for (const Operator& o : operators) {
    flatbuffers::Offset<void> options = 0;
    // The stored closure runs now, before the operator's own table is opened, because it creates a
    // table of its own.
    if (o.options) options = o.options(fbb);
    flatbuffers::Offset<flatbuffers::Vector<uint8_t>> custom = 0;
    if (!o.custom_options.empty()) {
      custom = fbb.CreateVector(reinterpret_cast<const uint8_t*>(o.custom_options.data()),
                                o.custom_options.size());
    }
    auto outputs = fbb.CreateVector(o.outputs);
    auto inputs = fbb.CreateVector(o.inputs);
    // A union's type and value have to agree. If an operator was given an options type but no
    // closure, NONE is written so that the type does not announce a missing table.
    operator_offsets.push_back(tflite::CreateOperator(
        fbb, o.opcode_index, inputs, outputs,
        o.options ? o.options_type : tflite::BuiltinOptions_NONE, options, custom));
  }

  auto graph_name_offset = fbb.CreateString(graph_name);
  auto graph_operators = fbb.CreateVector(operator_offsets);
  auto graph_outputs = fbb.CreateVector(outputs_);
  auto graph_inputs = fbb.CreateVector(inputs_);
  auto graph_tensors = fbb.CreateVector(tensor_offsets);
  auto graph = tflite::CreateSubGraph(fbb, graph_tensors, graph_inputs, graph_outputs,
                                      graph_operators, graph_name_offset);

  std::vector<flatbuffers::Offset<tflite::OperatorCode>> code_offsets;
  for (const OperatorCode& c : opcodes) {
    // Codes that fit the old byte field are written to both fields, as the
    // public converter does; larger codes only to the new one.
    const int8_t old_code = static_cast<int8_t>(std::min<int32_t>(c.builtin_code, 127));
    // A code above 127 leaves 127 in the byte field: 150 is written as 127 and 150, and TensorFlow
    // Lite readers take the larger of the two. A code of 32 is written as 32 in both.
    code_offsets.push_back(tflite::CreateOperatorCode(
        fbb, old_code, c.custom_code.empty() ? 0 : fbb.CreateString(c.custom_code), c.version,
        static_cast<tflite::BuiltinOperator>(c.builtin_code)));
  }

  std::vector<flatbuffers::Offset<tflite::SignatureDef>> signature_offsets;
  for (const Signature& s : signatures) {
    // Turns name and index pairs into a vector of TensorMap tables. It writes to the builder at
    // once, so it is called in separate statements, inputs before outputs, to keep the byte order
    // fixed.
    auto maps = [&](const std::vector<std::pair<std::string, int>>& entries) {
      std::vector<flatbuffers::Offset<tflite::TensorMap>> out;
      for (const auto& [name, index] : entries) {
        out.push_back(tflite::CreateTensorMap(fbb, fbb.CreateString(name),
                                              static_cast<uint32_t>(index)));
      }
      return fbb.CreateVector(out);
    };
    auto in = maps(s.inputs);
    auto out = maps(s.outputs);
    signature_offsets.push_back(
        tflite::CreateSignatureDef(fbb, in, out, fbb.CreateString(s.key), s.subgraph_index));
  }

  std::vector<flatbuffers::Offset<tflite::SubGraph>> graphs = {graph};
  auto model_signatures = fbb.CreateVector(signature_offsets);
  auto model_buffers = fbb.CreateVector(buffer_offsets);
  auto model_graphs = fbb.CreateVector(graphs);
  auto model_codes = fbb.CreateVector(code_offsets);
  auto model = tflite::CreateModel(fbb, version, model_codes, model_graphs, model_buffers,
                                   model_signatures);
  // Adds the root offset and the TensorFlow Lite file identifier; the buffer cannot be read out
  // before this.
  tflite::FinishModelBuffer(fbb, model);
  // The bytes are copied because the builder frees its memory on return. The size is passed since
  // the data contains NULs.
  return std::string(reinterpret_cast<const char*>(fbb.GetBufferPointer()), fbb.GetSize());
}

namespace {

using Builder = flatbuffers::FlatBufferBuilder;

// Adapts a function that creates one typed options table to the stored form, whose offset has lost
// its type. Nothing checks that the BuiltinOptions value passed beside it names the same table, so
// the two must be changed together. `f` is copied into the result because it runs long after this
// call.
template <class F>
TfliteModelWriter::OptionsWriter Options(F f) {
  return [f](Builder& fbb) { return f(fbb).Union(); };
}

}  // namespace

// The output takes its type from `a`, and `b` is not compared with it. The shape is left empty
// because the built-in kernel works it out when tensors are allocated. `act` is applied to the sum
// inside the same operator, with no separate activation node.
int TfliteModelWriter::Add(int a, int b, std::string name, tflite::ActivationFunctionType act) {
  const int out = AddTensor(std::move(name), tensors[a].type, {});
  AddOperator(tflite::BuiltinOperator_ADD, {a, b}, {out}, tflite::BuiltinOptions_AddOptions,
              Options([act](Builder& fbb) { return tflite::CreateAddOptions(fbb, act); }));
  return out;
}

// Operand order matters here: the result is a - b.
int TfliteModelWriter::Sub(int a, int b, std::string name, tflite::ActivationFunctionType act) {
  const int out = AddTensor(std::move(name), tensors[a].type, {});
  AddOperator(tflite::BuiltinOperator_SUB, {a, b}, {out}, tflite::BuiltinOptions_SubOptions,
              Options([act](Builder& fbb) { return tflite::CreateSubOptions(fbb, act); }));
  return out;
}

int TfliteModelWriter::Mul(int a, int b, std::string name, tflite::ActivationFunctionType act) {
  const int out = AddTensor(std::move(name), tensors[a].type, {});
  AddOperator(tflite::BuiltinOperator_MUL, {a, b}, {out}, tflite::BuiltinOptions_MulOptions,
              Options([act](Builder& fbb) { return tflite::CreateMulOptions(fbb, act); }));
  return out;
}

// `a` is divided by `b`, so swapping the indices gives the reciprocal.
int TfliteModelWriter::Div(int a, int b, std::string name, tflite::ActivationFunctionType act) {
  const int out = AddTensor(std::move(name), tensors[a].type, {});
  AddOperator(tflite::BuiltinOperator_DIV, {a, b}, {out}, tflite::BuiltinOptions_DivOptions,
              Options([act](Builder& fbb) { return tflite::CreateDivOptions(fbb, act); }));
  return out;
}

// Computes (a - b) squared per element, so 3 and 5 give 4. No options are written, hence no fused
// activation.
int TfliteModelWriter::SquaredDifference(int a, int b, std::string name) {
  const int out = AddTensor(std::move(name), tensors[a].type, {});
  AddOperator(tflite::BuiltinOperator_SQUARED_DIFFERENCE, {a, b}, {out});
  return out;
}

// The output is BOOL whatever the operands are, so it can serve directly as the condition of
// SelectV2.
int TfliteModelWriter::Less(int a, int b, std::string name) {
  const int out = AddTensor(std::move(name), tflite::TensorType_BOOL, {});
  AddOperator(tflite::BuiltinOperator_LESS, {a, b}, {out});
  return out;
}

int TfliteModelWriter::Greater(int a, int b, std::string name) {
  const int out = AddTensor(std::move(name), tflite::TensorType_BOOL, {});
  AddOperator(tflite::BuiltinOperator_GREATER, {a, b}, {out});
  return out;
}

// Takes x where the condition holds and y elsewhere, with broadcasting among the three. The type
// comes from x because the condition is BOOL.
int TfliteModelWriter::SelectV2(int condition, int x, int y, std::string name) {
  const int out = AddTensor(std::move(name), tensors[x].type, {});
  AddOperator(tflite::BuiltinOperator_SELECT_V2, {condition, x, y}, {out});
  return out;
}

// Fits operators whose output has the input's type and that need no options table, since neither
// can be given here.
int TfliteModelWriter::Unary(tflite::BuiltinOperator op, int x, std::string name) {
  const int out = AddTensor(std::move(name), tensors[x].type, {});
  AddOperator(op, {x}, {out});
  return out;
}

// `beta` multiplies the inputs before the exponential: larger values sharpen the distribution, and
// 1 gives the plain softmax.
int TfliteModelWriter::Softmax(int x, std::string name, float beta) {
  const int out = AddTensor(std::move(name), tensors[x].type, {});
  AddOperator(tflite::BuiltinOperator_SOFTMAX, {x}, {out}, tflite::BuiltinOptions_SoftmaxOptions,
              Options([beta](Builder& fbb) { return tflite::CreateSoftmaxOptions(fbb, beta); }));
  return out;
}

// `axes` is the index of a tensor holding the axes, not an axis number. Averaging {2, 3} over axis
// 1 gives {2, 1} with keep_dims and {2} without.
int TfliteModelWriter::Mean(int x, int axes, std::string name, bool keep_dims) {
  const int out = AddTensor(std::move(name), tensors[x].type, {});
  AddOperator(tflite::BuiltinOperator_MEAN, {x, axes}, {out}, tflite::BuiltinOptions_ReducerOptions,
              Options([keep_dims](Builder& fbb) {
                return tflite::CreateReducerOptions(fbb, keep_dims);
              }));
  return out;
}

// Weights are laid out as {units, input depth}. For x of {2, 3, 4} and weights of {5, 4},
// keep_num_dims gives {2, 3, 5}; without it the leading dimensions are merged into {6, 5}. The
// indices are written unchanged, so a bias of -1 reaches TensorFlow Lite as its mark for an
// omitted input. The output is declared FLOAT32 whatever the inputs are.
int TfliteModelWriter::FullyConnected(int x, int weights, int bias, std::string name,
                                      bool keep_num_dims, tflite::ActivationFunctionType act) {
  const int out = AddTensor(std::move(name), tflite::TensorType_FLOAT32, {});
  AddOperator(tflite::BuiltinOperator_FULLY_CONNECTED, {x, weights, bias}, {out},
              tflite::BuiltinOptions_FullyConnectedOptions,
              Options([act, keep_num_dims](Builder& fbb) {
                return tflite::CreateFullyConnectedOptions(
                    fbb, act, tflite::FullyConnectedOptionsWeightsFormat_DEFAULT, keep_num_dims);
              }));
  return out;
}

// Each flag swaps the last two dimensions of its operand before multiplying: {2, 3} with adj_x
// times {2, 4} gives {3, 4}.
int TfliteModelWriter::BatchMatMul(int x, int y, std::string name, bool adj_x, bool adj_y) {
  const int out = AddTensor(std::move(name), tflite::TensorType_FLOAT32, {});
  AddOperator(tflite::BuiltinOperator_BATCH_MATMUL, {x, y}, {out},
              tflite::BuiltinOptions_BatchMatMulOptions, Options([adj_x, adj_y](Builder& fbb) {
                return tflite::CreateBatchMatMulOptions(fbb, adj_x, adj_y);
              }));
  return out;
}

int TfliteModelWriter::Reshape(int x, int shape, std::string name,
                               const std::vector<int>& new_shape) {
  const int out = AddTensor(std::move(name), tensors[x].type, {});
  std::vector<int> inputs = {x};
  // A negative index means that there is no shape tensor, and the kernel then uses new_shape from
  // the options. When a shape tensor is given it is added as a second input, and new_shape is
  // still written.
  if (shape >= 0) inputs.push_back(shape);
  AddOperator(tflite::BuiltinOperator_RESHAPE, inputs, {out}, tflite::BuiltinOptions_ReshapeOptions,
              Options([new_shape](Builder& fbb) {
                return tflite::CreateReshapeOptions(fbb, fbb.CreateVector(new_shape));
              }));
  return out;
}

// `perm` is a tensor index. Output dimension i is input dimension perm[i], so {2, 3, 4} with {2,
// 0, 1} becomes {4, 2, 3}.
int TfliteModelWriter::Transpose(int x, int perm, std::string name) {
  const int out = AddTensor(std::move(name), tensors[x].type, {});
  AddOperator(tflite::BuiltinOperator_TRANSPOSE, {x, perm}, {out});
  return out;
}

// There must be at least one input, because the first one supplies the output type. `axis` is a
// plain number here, stored in the options.
int TfliteModelWriter::Concatenation(const std::vector<int>& inputs, int axis, std::string name) {
  const int out = AddTensor(std::move(name), tensors[inputs[0]].type, {});
  AddOperator(tflite::BuiltinOperator_CONCATENATION, inputs, {out},
              tflite::BuiltinOptions_ConcatenationOptions, Options([axis](Builder& fbb) {
                return tflite::CreateConcatenationOptions(fbb, axis);
              }));
  return out;
}

// SPLIT takes the axis tensor as its first input and the data second, which the parameter order
// follows. The outputs are named name:0, name:1 and so on. The axis length must be divisible by
// num_splits: 6 split in 3 gives three parts of 2.
std::vector<int> TfliteModelWriter::Split(int axis, int x, int num_splits,
                                          const std::string& name) {
  std::vector<int> outs;
  for (int i = 0; i < num_splits; ++i) {
    outs.push_back(AddTensor(name + ":" + std::to_string(i), tensors[x].type, {}));
  }
  AddOperator(tflite::BuiltinOperator_SPLIT, {axis, x}, outs, tflite::BuiltinOptions_SplitOptions,
              Options([num_splits](Builder& fbb) {
                return tflite::CreateSplitOptions(fbb, num_splits);
              }));
  return outs;
}

// `indices` replaces the chosen axis: params of {4, 8} and three indices on axis 0 give {3, 8}.
int TfliteModelWriter::Gather(int params, int indices, std::string name, int axis) {
  const int out = AddTensor(std::move(name), tensors[params].type, {});
  AddOperator(tflite::BuiltinOperator_GATHER, {params, indices}, {out},
              tflite::BuiltinOptions_GatherOptions,
              Options([axis](Builder& fbb) { return tflite::CreateGatherOptions(fbb, axis); }));
  return out;
}

int TfliteModelWriter::Shape(int x, std::string name) {
  const int out = AddTensor(std::move(name), tflite::TensorType_INT32, {});
  AddOperator(tflite::BuiltinOperator_SHAPE, {x}, {out});
  return out;
}

// Both arguments are tensor indices: `dims` holds the output shape and `value` the scalar to
// repeat, which also supplies the type.
int TfliteModelWriter::Fill(int dims, int value, std::string name) {
  const int out = AddTensor(std::move(name), tensors[value].type, {});
  AddOperator(tflite::BuiltinOperator_FILL, {dims, value}, {out});
  return out;
}

// The limit is excluded: 0, 10 and 3 give 0, 3, 6, 9. All three are scalar tensors, so the
// output's length depends on their values.
int TfliteModelWriter::Range(int start, int limit, int delta, std::string name) {
  const int out = AddTensor(std::move(name), tensors[start].type, {});
  AddOperator(tflite::BuiltinOperator_RANGE, {start, limit, delta}, {out});
  return out;
}

// `multiples` holds one repeat count per dimension: {2, 3} with {1, 2} gives {2, 6}.
int TfliteModelWriter::Tile(int x, int multiples, std::string name) {
  const int out = AddTensor(std::move(name), tensors[x].type, {});
  AddOperator(tflite::BuiltinOperator_TILE, {x, multiples}, {out});
  return out;
}

// The result has the operand's shape, with `update` written over it at `starts`. The kernel moves
// a start back so that the update fits: 2 elements at position 4 of 5 land at 3.
int TfliteModelWriter::DynamicUpdateSlice(int operand, int update, int starts, std::string name) {
  const int out = AddTensor(std::move(name), tensors[operand].type, {});
  AddOperator(tflite::BuiltinOperator_DYNAMIC_UPDATE_SLICE, {operand, update, starts}, {out});
  return out;
}

// No options are written; the source and target types are those of the two tensors.
int TfliteModelWriter::Cast(int x, tflite::TensorType type, std::string name) {
  const int out = AddTensor(std::move(name), type, {});
  AddOperator(tflite::BuiltinOperator_CAST, {x}, {out});
  return out;
}

// The scale and zero point are stored on the output tensor, where the kernel reads them. With
// scale 0.5 and zero point 10, an input of 1.0 becomes 1.0 / 0.5 + 10 = 12.
int TfliteModelWriter::Quantize(int x, tflite::TensorType type, float scale, int64_t zero_point,
                                std::string name) {
  const int out = AddQuantizedTensor(std::move(name), type, {}, scale, zero_point);
  AddOperator(tflite::BuiltinOperator_QUANTIZE, {x}, {out});
  return out;
}

// For a quantized x, the scale and zero point come from that tensor's own record, so none are
// passed here.
int TfliteModelWriter::Dequantize(int x, std::string name) {
  const int out = AddTensor(std::move(name), tflite::TensorType_FLOAT32, {});
  AddOperator(tflite::BuiltinOperator_DEQUANTIZE, {x}, {out});
  return out;
}

}  // namespace tolva_testing
