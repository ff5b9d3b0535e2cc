/*
 * Collects the parts of a TensorFlow Lite model in plain vectors and serializes them into a
 * FlatBuffer. The Add methods append entries, and those for tensors and buffers return the index
 * by which other entries refer to them; operator codes are looked up or added as operators arrive.
 * Finish then writes the tables from the leaves up, keeping list order so that the indices stay
 * valid, and returns the bytes. It leaves the collected parts unchanged. Indices and shapes are
 * written as given, so the caller must keep them consistent.
 */
#include "testing/tflite_model_writer.h"

#include <algorithm>

namespace tolva_testing {

// The format reserves buffer 0 as the empty one, for tensors without constant data. The first
// AddBuffer call therefore returns 1.
TfliteModelWriter::TfliteModelWriter() { buffers.emplace_back(); }

int TfliteModelWriter::AddTensor(std::string name, tflite::TensorType type,
                                 std::vector<int> shape) {
  Tensor t;
  t.name = std::move(name);
  t.type = type;
  t.shape = std::move(shape);
  tensors.push_back(std::move(t));
  return static_cast<int>(tensors.size()) - 1;
}

// One scale and one zero point hold for the whole tensor, a real value being scale * (stored -
// zero_point): with scale 0.5 and zero point 10, a stored 14 means 2.0.
int TfliteModelWriter::AddQuantizedTensor(std::string name, tflite::TensorType type,
                                          std::vector<int> shape, float scale,
                                          int64_t zero_point) {
  const int index = AddTensor(std::move(name), type, std::move(shape));
  tensors[index].quantized = true;
  tensors[index].scale = scale;
  tensors[index].zero_point = zero_point;
  return index;
}

uint32_t TfliteModelWriter::AddBuffer(std::string bytes) {
  buffers.push_back(std::move(bytes));
  return static_cast<uint32_t>(buffers.size()) - 1;
}

// The bytes must already have the layout that type and shape call for; a 2 by 3 float32 tensor
// takes 24.
int TfliteModelWriter::AddConstantBytes(std::string name, tflite::TensorType type,
                                        std::vector<int> shape, std::string bytes) {
  const int index = AddTensor(std::move(name), type, std::move(shape));
  tensors[index].buffer = AddBuffer(std::move(bytes));
  return index;
}

// Operators with the same code and version share one entry, while versions 1 and 2 of one operator
// get an entry each.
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

// Custom operators all carry the code CUSTOM, so the name is what tells them apart.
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

void TfliteModelWriter::AddOperator(tflite::BuiltinOperator op, std::vector<int> inputs,
                                    std::vector<int> outputs,
                                    tflite::BuiltinOptions options_type, OptionsWriter options,
                                    int version) {
  Operator o;
  o.opcode_index = OpcodeIndex(op, version);
  o.inputs = std::move(inputs);
  o.outputs = std::move(outputs);
  o.options_type = options_type;
  // The writer is only stored here and runs in every Finish call, so whatever it captures must
  // live until then. Without a writer, Finish ignores options_type and writes NONE.
  o.options = std::move(options);
  operators.push_back(std::move(o));
}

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
  // The last member is the subgraph index; Finish writes a single subgraph, number 0.
  signatures.push_back({std::move(key), std::move(inputs), std::move(outputs), 0});
}

// FlatBuffers forbids starting a string, vector or table while another table is open. Everything a
// table refers to is therefore created first and passed on as an offset.
std::string TfliteModelWriter::Finish() const {
  flatbuffers::FlatBufferBuilder fbb(1024);

  std::vector<flatbuffers::Offset<tflite::Buffer>> buffer_offsets;
  for (uint32_t b = 0; b < buffers.size(); ++b) {
    const std::string& bytes = buffers[b];
    auto external = external_buffers.find(b);
    if (external != external_buffers.end()) {
      // An external buffer gets no data vector, only the two stored numbers as its offset and
      // size. Any bytes held under the same index are not written.
      buffer_offsets.push_back(
          tflite::CreateBuffer(fbb, 0, external->second.first, external->second.second));
      continue;
    }
    flatbuffers::Offset<flatbuffers::Vector<uint8_t>> data = 0;
    // An offset of 0 leaves the data field out, as for buffer 0.
    if (!bytes.empty()) {
      // Constant data must start on a 16-byte boundary. The padding is worked out from the
      // builder's current position, so this has to come directly before CreateVector with the same
      // length.
      fbb.ForceVectorAlignment(bytes.size(), sizeof(uint8_t), 16);
      data = fbb.CreateVector(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    buffer_offsets.push_back(tflite::CreateBuffer(fbb, data));
  }

  std::vector<flatbuffers::Offset<tflite::Tensor>> tensor_offsets;
  for (const Tensor& t : tensors) {
    flatbuffers::Offset<tflite::QuantizationParameters> quant = 0;
    // For other tensors the quantization field stays absent.
    if (t.quantized) {
      quant = tflite::CreateQuantizationParameters(
          fbb, fbb.CreateVector(std::vector<float>{t.scale}),
          fbb.CreateVector(std::vector<int64_t>{t.zero_point}));
    }
    tensor_offsets.push_back(tflite::CreateTensor(fbb, fbb.CreateVector(t.shape), t.type,
                                                  t.buffer, fbb.CreateString(t.name), quant));
  }

  std::vector<flatbuffers::Offset<tflite::Operator>> operator_offsets;
  for (const Operator& o : operators) {
    flatbuffers::Offset<void> options = 0;
    // The options table has to be complete before CreateOperator opens its own.
    if (o.options) options = o.options(fbb);
    flatbuffers::Offset<flatbuffers::Vector<uint8_t>> custom = 0;
    if (!o.custom_options.empty()) {
      custom = fbb.CreateVector(reinterpret_cast<const uint8_t*>(o.custom_options.data()),
                                o.custom_options.size());
    }
    operator_offsets.push_back(tflite::CreateOperator(
        fbb, o.opcode_index, fbb.CreateVector(o.inputs), fbb.CreateVector(o.outputs),
        o.options ? o.options_type : tflite::BuiltinOptions_NONE, options, custom));
  }

  auto graph = tflite::CreateSubGraph(fbb, fbb.CreateVector(tensor_offsets),
                                      fbb.CreateVector(inputs_), fbb.CreateVector(outputs_),
                                      fbb.CreateVector(operator_offsets),
                                      fbb.CreateString(graph_name));

  std::vector<flatbuffers::Offset<tflite::OperatorCode>> code_offsets;
  for (const OperatorCode& c : opcodes) {
    // Codes that fit the old byte field are written to both fields, as the
    // public converter does; larger codes only to the new one.
    const int8_t old_code = static_cast<int8_t>(std::min<int32_t>(c.builtin_code, 127));
    // Code 9 is written as 9 in both fields; code 150 is written as 127 in the old field, a
    // placeholder that sends readers to the new one.
    code_offsets.push_back(tflite::CreateOperatorCode(
        fbb, old_code, c.custom_code.empty() ? 0 : fbb.CreateString(c.custom_code), c.version,
        static_cast<tflite::BuiltinOperator>(c.builtin_code)));
  }

  std::vector<flatbuffers::Offset<tflite::SignatureDef>> signature_offsets;
  for (const Signature& s : signatures) {
    // Turns name and tensor index pairs into a finished vector, ready before the signature table
    // is opened.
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
  auto model = tflite::CreateModel(fbb, version, fbb.CreateVector(code_offsets),
                                   fbb.CreateVector(graphs), fbb.CreateVector(buffer_offsets),
                                   fbb.CreateVector(signature_offsets));
  // Also writes the file identifier by which loaders recognize a model.
  tflite::FinishModelBuffer(fbb, model);
  // The builder frees its memory on return, hence the copy; the explicit size keeps zero bytes
  // inside the model.
  return std::string(reinterpret_cast<const char*>(fbb.GetBufferPointer()), fbb.GetSize());
}

}  // namespace tolva_testing
