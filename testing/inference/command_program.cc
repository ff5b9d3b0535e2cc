/*
 * Builds small random programs of tensor operations, runs them in several ways through a scheduler
 * on a host test driver, and compares the results. ProgramGenerator turns a stream of choices into
 * a CommandProgram, a flat list of ops that refer to values by number and to tensors by index.
 * ProgramRig replays those ops into CommandEncoders and reads the tensors back. A run at level 0
 * without validation is the reference; other levels, validation and a prepared plan must end with
 * the same status code and tensor bytes. MixSets serves both sides, since op.set indexes it and
 * the rig's loaded sets alike.
 */
#include "testing/inference/command_program.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "testing/inference/pipeline_file_writer.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/ir/command_encoder.h"
#include "vantor/device/inference/scheduling/inference_session_flags.h"

namespace tolva_testing {

using vantor::device::inference::Buffer;
using vantor::device::inference::BufferUsage;
using vantor::device::inference::CommandEncoder;
using vantor::device::inference::DataType;
using vantor::device::inference::DevicePlacement;
using vantor::device::inference::DeviceQueueCaps;
using vantor::device::inference::MemoryType;
using vantor::device::inference::ScalarValue;
using vantor::device::inference::Shape;
using vantor::device::inference::TensorAttr;
using vantor::device::inference::TensorRef;

// The sets a dispatch can run: name, strides, inputs, outputs and state edges. The number after an
// edge's shape is the axis that grows with the stride; an edge without one keeps its shape at
// every stride. Each strided axis has length 1 in this table, and CommandProgram::Dispatch relies
// on that to read the row count straight from an input's shape.
const std::vector<MixSet>& MixSets() {
  // Allocated once and not freed, so references to the sets stay valid even while other static
  // objects are being destroyed.
  static const auto* const sets = new std::vector<MixSet>{
      {"mix_map", {1, 2, 4}, {{"x", {1, 4}, 0}}, {{"y", {1, 4}, 0}}, {}},
      {"mix_state",
       {1, 2, 3, 4, 8},
       {{"x", {1, 3}, 0}, {"k", {1, 2}}, {"state", {1, 3}}},
       {{"y", {1, 2}, 0}, {"next_state", {1, 3}}},
       {{"state", "next_state"}}},
      {"mix_pair",
       {1, 2},
       {{"x", {1, 2}, 0}, {"z", {1, 4}, 0}},
       {{"y", {1, 4}, 0}, {"w", {1, 1}, 0}},
       {}},
      {"mix_column", {1, 2}, {{"x", {2, 1}, 1}}, {{"y", {3, 1}, 1}}, {}},
      {"mix_general", {1, 2}, {{"x", {1, 2}, 0}}, {{"y", {1, 2}, 0}, {"g", {1, 2}}}, {}},
      {"mix_single",
       {1},
       {{"x", {1, 4}, 0}, {"state", {1, 2}}},
       {{"y", {1, 4}, 0}, {"next_state", {1, 2}}},
       {{"state", "next_state"}}},
  };
  return *sets;
}

namespace {

// A state input is one named first in a state edge, such as state in mix_state, whose successor
// comes out as next_state. Sets without state edges have none.
bool IsStateInput(const MixSet& set, const std::string& name) {
  return std::any_of(set.state_edges.begin(), set.state_edges.end(),
                     [&](const auto& edge) { return edge.first == name; });
}

// The shape of `edge` for `rows` rows along its stride axis.
std::vector<int32_t> EdgeShape(const MixEdge& edge, int32_t rows) {
  std::vector<int32_t> shape = edge.shape;
  // For mix_column's x, [2,1] with stride axis 1, two rows give [2,2]. A negative axis leaves the
  // shape alone whatever rows is.
  if (edge.stride_axis >= 0) shape[edge.stride_axis] *= rows;
  return shape;
}

// Describes one set as a pipeline file with a single cpu executable that has one variant per
// stride. mix_state gets five variants; the one for stride 4 takes x as [4,3] while k stays [1,2].
PipelineFile MixPipeline(const MixSet& set) {
  PipelineExecutable executable;
  executable.name = set.name;
  executable.target = PipelineTarget{"cpu", "host", 0};
  executable.variants.emplace();
  for (int stride : set.strides) {
    auto edges = [stride](const std::vector<MixEdge>& list) {
      std::vector<PipelineEdge> written;
      for (size_t i = 0; i < list.size(); ++i) {
        // A negative stride axis is written as an absent one, and i records the edge's position
        // among the inputs or outputs.
        std::optional<int32_t> axis;
        if (list[i].stride_axis >= 0) axis = list[i].stride_axis;
        written.push_back(PipelineEdgeOf(list[i].name,
                                         PipelineAttr(kPipelineUint8, EdgeShape(list[i], stride)),
                                         static_cast<int32_t>(i), axis));
      }
      return written;
    };
    PipelineVariant variant;
    variant.dispatch_stride = stride;
    variant.inputs = edges(set.inputs);
    variant.outputs = edges(set.outputs);
    // For a set without state the field stays unset instead of holding an empty list.
    if (!set.state_edges.empty()) {
      variant.state_edges.emplace();
      for (const auto& [input, output] : set.state_edges) {
        variant.state_edges->push_back(PipelineStateEdge{input, output});
      }
    }
    variant.binary_blob = PipelineBinaryBlob{kHostMixFormat, "mix", std::nullopt};
    executable.variants->push_back(std::move(variant));
  }
  PipelineFile file;
  file.name = set.name;
  file.executables = {std::move(executable)};
  return file;
}

std::string Joined(const std::vector<int32_t>& numbers) {
  return absl::StrCat("[", absl::StrJoin(numbers, ","), "]");
}

std::string ValueName(int value) { return absl::StrCat("%", value); }

std::string ValueNames(const std::vector<int>& values) {
  return absl::StrJoin(values, ", ", [](std::string* out, int v) { out->append(ValueName(v)); });
}

}  // namespace

// An empty shape counts as one element. Record gives every value the type kUint8, so this is also
// the number of bytes a store of the value writes.
int64_t CommandProgram::elements(int value) const {
  int64_t count = 1;
  for (int32_t d : shapes_[value]) count *= d;
  return count;
}

// Numbers the op's results from the current value count before their shapes are appended, so a
// value's number is its index in shapes_. With five values present, a split in two gets
// first_output 5 and owns 5 and 6. The returned reference points into ops_ and holds only until
// the next Add, so callers fill in the remaining fields at once.
ProgramOp& CommandProgram::Add(ProgramOp::Kind kind, std::vector<int> inputs,
                               std::vector<std::vector<int32_t>> output_shapes) {
  ProgramOp op;
  op.kind = kind;
  op.inputs = std::move(inputs);
  op.first_output = value_count();
  op.output_count = static_cast<int>(output_shapes.size());
  for (auto& shape : output_shapes) shapes_.push_back(std::move(shape));
  ops_.push_back(std::move(op));
  return ops_.back();
}

int CommandProgram::AddTensor(std::vector<uint8_t> bytes, bool device_local) {
  tensors_.push_back(ProgramTensor{std::move(bytes), device_local});
  return static_cast<int>(tensors_.size()) - 1;
}

int CommandProgram::Load(int tensor, int64_t offset, std::vector<int32_t> shape) {
  // The output list takes a copy of shape, which leaves the original free to be moved into the op
  // below.
  ProgramOp& op = Add(ProgramOp::Kind::kLoad, {}, {shape});
  op.tensor = tensor;
  op.offset = offset;
  op.shape = std::move(shape);
  return op.first_output;
}

void CommandProgram::Store(int value, int tensor, int64_t offset) {
  ProgramOp& op = Add(ProgramOp::Kind::kStore, {value}, {});
  op.tensor = tensor;
  op.offset = offset;
}

void CommandProgram::Fill(uint8_t byte, int tensor, int64_t offset, int64_t length) {
  ProgramOp& op = Add(ProgramOp::Kind::kFill, {}, {});
  op.tensor = tensor;
  op.offset = offset;
  op.length = length;
  // A fill keeps its single byte here, in the field where a constant keeps its whole contents.
  op.bytes = {byte};
}

int CommandProgram::Constant(std::vector<int32_t> shape, std::vector<uint8_t> bytes) {
  ProgramOp& op = Add(ProgramOp::Kind::kConstant, {}, {shape});
  op.shape = std::move(shape);
  op.bytes = std::move(bytes);
  return op.first_output;
}

// The gathered axis takes the number of indices as its length and the other dimensions stay: [3,4]
// with two indices on axis 1 gives [3,2]. The new shape is finished before Add runs, because Add
// appends to shapes_ and may leave the reference from dangling. The axis must lie within the
// shape.
int CommandProgram::Gather(int params, std::vector<int32_t> indices, int axis) {
  const std::vector<int32_t>& from = shapes_[params];
  std::vector<int32_t> shape(from.begin(), from.begin() + axis);
  shape.push_back(static_cast<int32_t>(indices.size()));
  shape.insert(shape.end(), from.begin() + axis + 1, from.end());
  ProgramOp& op = Add(ProgramOp::Kind::kGather, {params}, {shape});
  op.numbers = std::move(indices);
  op.axis = axis;
  return op.first_output;
}

int CommandProgram::Scatter(int target, std::vector<int32_t> indices, int updates) {
  // The result has the target's shape, whatever the number of indices. Record and DebugString rely
  // on the input order, target first and updates second.
  ProgramOp& op = Add(ProgramOp::Kind::kScatter, {target, updates}, {shapes_[target]});
  op.numbers = std::move(indices);
  return op.first_output;
}

int CommandProgram::Concat(std::vector<int> values, int axis) {
  // The first value supplies the shape, so values must not be empty. Lengths add up along axis, so
  // [1,4] and [2,4] on axis 0 give [3,4]; the other dimensions are taken from the first value
  // alone.
  std::vector<int32_t> shape = shapes_[values[0]];
  for (size_t i = 1; i < values.size(); ++i) shape[axis] += shapes_[values[i]][axis];
  ProgramOp& op = Add(ProgramOp::Kind::kConcat, std::move(values), {shape});
  op.axis = axis;
  return op.first_output;
}

// Cuts along axis 0, with one output per size. The sizes may add up to fewer rows than the value
// has: [4,3] with sizes 1 and 1 gives two values of shape [1,3].
std::vector<int> CommandProgram::Split(int value, std::vector<int32_t> sizes) {
  std::vector<std::vector<int32_t>> shapes;
  for (int32_t size : sizes) {
    shapes.push_back(shapes_[value]);
    shapes.back()[0] = size;
  }
  ProgramOp& op = Add(ProgramOp::Kind::kSplit, {value}, std::move(shapes));
  op.numbers = std::move(sizes);
  std::vector<int> outputs;
  for (int i = 0; i < op.output_count; ++i) outputs.push_back(op.first_output + i);
  return outputs;
}

int CommandProgram::Reshape(int value, std::vector<int32_t> shape) {
  ProgramOp& op = Add(ProgramOp::Kind::kReshape, {value}, {shape});
  op.shape = std::move(shape);
  return op.first_output;
}

int CommandProgram::Identity(int value) {
  return Add(ProgramOp::Kind::kIdentity, {value}, {shapes_[value]}).first_output;
}

int CommandProgram::Print(int value) {
  return Add(ProgramOp::Kind::kPrint, {value}, {shapes_[value]}).first_output;
}

std::vector<int> CommandProgram::Dispatch(int set, std::vector<int> inputs, int queue) {
  const MixSet& mix = MixSets()[set];
  // The first strided input tells how many rows the dispatch has, and the strided outputs grow to
  // match. For mix_pair with x of shape [2,2], rows is 2, so y becomes [2,4] and w [2,1]. The
  // inputs must stand in the order of the set's input edges, as they are looked up by position.
  int32_t rows = 1;
  for (size_t i = 0; i < mix.inputs.size(); ++i) {
    if (mix.inputs[i].stride_axis >= 0) {
      rows = shapes_[inputs[i]][mix.inputs[i].stride_axis];
      break;
    }
  }
  std::vector<std::vector<int32_t>> shapes;
  for (const MixEdge& edge : mix.outputs) shapes.push_back(EdgeShape(edge, rows));
  ProgramOp& op = Add(ProgramOp::Kind::kDispatch, std::move(inputs), std::move(shapes));
  op.set = set;
  op.queue = queue;
  std::vector<int> outputs;
  for (int i = 0; i < op.output_count; ++i) outputs.push_back(op.first_output + i);
  return outputs;
}

void CommandProgram::NextEncoder() {
  Add(ProgramOp::Kind::kNextEncoder, {}, {});
  // The marker op has no outputs, so the value count is now the number the next value will get.
  // Lower numbers belong to earlier encoders, and the generator's Pick starts its search here to
  // leave them out.
  first_encoder_value_ = value_count();
}

// Prints the starting bytes of each tensor and then one line per op with all its operands, so that
// a failing program can be rebuilt from the text of a comparison.
std::string CommandProgram::DebugString() const {
  std::string text;
  for (size_t t = 0; t < tensors_.size(); ++t) {
    absl::StrAppend(&text, "t", t, tensors_[t].device_local ? " (device-local)" : "", " =",
                    absl::StrJoin(tensors_[t].bytes, " ",
                                  [](std::string* out, uint8_t byte) {
                                    absl::StrAppend(out, " ", static_cast<int>(byte));
                                  }),
                    "\n");
  }
  for (const ProgramOp& op : ops_) {
    std::vector<int> outputs;
    for (int i = 0; i < op.output_count; ++i) outputs.push_back(op.first_output + i);
    if (!outputs.empty()) absl::StrAppend(&text, ValueNames(outputs), " = ");
    // Built for every op, although only loads, stores and fills put it in the text.
    const std::string place = absl::StrCat("t", op.tensor, "+", op.offset);
    switch (op.kind) {
      case ProgramOp::Kind::kLoad:
        absl::StrAppend(&text, "load ", place, " ", Joined(op.shape));
        break;
      case ProgramOp::Kind::kStore:
        absl::StrAppend(&text, "store ", ValueName(op.inputs[0]), " -> ", place);
        break;
      case ProgramOp::Kind::kFill:
        absl::StrAppend(&text, "fill ", static_cast<int>(op.bytes[0]), " -> ", place, " length ",
                        op.length);
        break;
      case ProgramOp::Kind::kConstant:
        absl::StrAppend(&text, "constant ", Joined(op.shape), " {",
                        absl::StrJoin(op.bytes, " ",
                                      [](std::string* out, uint8_t byte) {
                                        absl::StrAppend(out, static_cast<int>(byte));
                                      }),
                        "}");
        break;
      case ProgramOp::Kind::kGather:
        absl::StrAppend(&text, "gather ", ValueName(op.inputs[0]), " ", Joined(op.numbers),
                        " axis ", op.axis);
        break;
      case ProgramOp::Kind::kScatter:
        absl::StrAppend(&text, "scatter_update ", ValueName(op.inputs[0]), " ", Joined(op.numbers),
                        " ", ValueName(op.inputs[1]));
        break;
      case ProgramOp::Kind::kConcat:
        absl::StrAppend(&text, "concat(", ValueNames(op.inputs), ") axis ", op.axis);
        break;
      case ProgramOp::Kind::kSplit:
        absl::StrAppend(&text, "split ", ValueName(op.inputs[0]), " ", Joined(op.numbers));
        break;
      case ProgramOp::Kind::kReshape:
        absl::StrAppend(&text, "reshape ", ValueName(op.inputs[0]), " ", Joined(op.shape));
        break;
      case ProgramOp::Kind::kIdentity:
        absl::StrAppend(&text, "identity ", ValueName(op.inputs[0]));
        break;
      case ProgramOp::Kind::kPrint:
        absl::StrAppend(&text, "print ", ValueName(op.inputs[0]));
        break;
      case ProgramOp::Kind::kDispatch:
        absl::StrAppend(&text, "dispatch ", MixSets()[op.set].name, "@cpu:", op.queue, "(",
                        ValueNames(op.inputs), ")");
        break;
      case ProgramOp::Kind::kNextEncoder:
        absl::StrAppend(&text, "-- next encoder");
        break;
    }
    absl::StrAppend(&text, "\n");
  }
  return text;
}

// Takes one byte for n up to 256 and two, high byte first, above that; n must not be 0. With n =
// 1000 the bytes 2 and 5 make 517. Once the bytes run out the word stays 0 and so does the result,
// which means any input, even an empty one, yields a complete program. A larger word wraps by the
// modulo, so low results can be a little more frequent.
uint32_t ByteChoices::Below(uint32_t n) {
  uint32_t word = 0;
  const int bytes = n > 256 ? 2 : 1;
  for (int i = 0; i < bytes && !rest_.empty(); ++i) {
    word = (word << 8) | static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
  }
  return word % n;
}

namespace {

// Values stay this small, so that programs run in microseconds.
constexpr int64_t kMaxElements = 48;

class ProgramGenerator {
 public:
  explicit ProgramGenerator(ProgramChoices* choices) : c_(*choices) {}

  // Tensors come first, since loads, stores and fills name them by index, then the weighted steps,
  // then closing stores. The finished program is moved out at the end, so a generator serves for
  // one call.
  CommandProgram Generate() {
    const int tensors = c_.Between(2, 4);
    for (int t = 0; t < tensors; ++t) p_.AddTensor(Bytes(c_.Between(6, 24)), c_.OneIn(6));
    const int steps = c_.Between(2, 28);
    using Step = void (ProgramGenerator::*)();
    // Weighted: dispatches most, as chains of them are what passes batch.
    static constexpr Step kSteps[] = {
        &ProgramGenerator::AddLoad,        &ProgramGenerator::AddLoad,
        &ProgramGenerator::AddLoad,        &ProgramGenerator::AddStore,
        &ProgramGenerator::AddStore,       &ProgramGenerator::AddStore,
        &ProgramGenerator::AddFill,        &ProgramGenerator::AddConstant,
        &ProgramGenerator::AddGather,      &ProgramGenerator::AddGather,
        &ProgramGenerator::AddScatter,     &ProgramGenerator::AddScatter,
        &ProgramGenerator::AddConcat,      &ProgramGenerator::AddConcat,
        &ProgramGenerator::AddSplit,       &ProgramGenerator::AddSplit,
        &ProgramGenerator::AddReshape,     &ProgramGenerator::AddIdentity,
        &ProgramGenerator::AddPrint,       &ProgramGenerator::AddDispatch,
        &ProgramGenerator::AddDispatch,    &ProgramGenerator::AddDispatch,
        &ProgramGenerator::AddDispatch,    &ProgramGenerator::AddDispatch,
        &ProgramGenerator::AddNextEncoder,
    };
    // Five of the 25 entries are dispatches, so about one step in five is one. A step is not the
    // same as an op: it may first create the operands it lacks, or add nothing when no value fits.
    // When ByteChoices runs dry, the index is 0 and the remaining steps are loads.
    for (int step = 0; step < steps; ++step) {
      (this->*kSteps[c_.Below(std::size(kSteps))])();
    }
    // Outcomes compare only status and tensor bytes, so a value that reaches no store cannot show
    // a difference. These stores expose some of the last encoder's values, and add nothing if it
    // has none.
    const int stores = c_.Between(1, 3);
    for (int i = 0; i < stores; ++i) AddStore();
    return std::move(p_);
  }

 private:
  // A run of dispatches of one set that pass state along and reuse the same shared inputs. It
  // refers to values by number, so it is good only within the encoder that made them.
  struct Chain {
    int set = 0;
    int queue = 0;
    // The newest state output, or -1 until a dispatch of a set with state has produced one.
    int state = -1;
    // Per input edge: the shared value, or -1.
    std::vector<int> shared;
    // Strided outputs of the chain's earlier dispatches, which later ones may take as strided
    // inputs.
    std::vector<int> outputs;
  };

  std::vector<uint8_t> Bytes(int count) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(c_.Below(256));
    return bytes;
  }
  int64_t TensorSize(int tensor) const {
    return static_cast<int64_t>(p_.tensors()[tensor].bytes.size());
  }
  // Does for a bare shape what CommandProgram::elements does for a value, so that sizes can be
  // checked before anything is added.
  static int64_t Count(const std::vector<int32_t>& shape) {
    int64_t count = 1;
    for (int32_t d : shape) count *= d;
    return count;
  }

  // A value of the current encoder for which `fits` holds, recent ones
  // more often; -1 for none.
  int Pick(const std::function<bool(int)>& fits) {
    std::vector<int> found;
    for (int v = p_.first_encoder_value(); v < p_.value_count(); ++v) {
      if (fits(v)) found.push_back(v);
    }
    if (found.empty()) return -1;
    // Half of the time the choice is among the last three matches. With five found, recent is 3
    // and the index is 4, 3 or 2; with one found it is 0. Favouring new values makes ops build on
    // one another.
    if (c_.OneIn(2)) {
      const uint32_t recent = std::min<uint32_t>(static_cast<uint32_t>(found.size()), 3);
      return found[found.size() - 1 - c_.Below(recent)];
    }
    return found[c_.Below(static_cast<uint32_t>(found.size()))];
  }
  // Adds a load or constant when the encoder has no values yet, so unlike Pick it always returns a
  // value, and it may grow the program.
  int AnyValue() {
    const int value = Pick([](int) { return true; });
    return value >= 0 ? value : NewValue(RandomShape());
  }
  std::vector<int32_t> RandomShape() {
    // Rank 3 is limited to dimensions of 2 and the lower ranks to 4, so a random shape has at most
    // 16 elements.
    const int rank = c_.OneIn(8) ? 3 : c_.Between(1, 2);
    std::vector<int32_t> shape;
    for (int d = 0; d < rank; ++d) shape.push_back(c_.Between(1, rank == 3 ? 2 : 4));
    return shape;
  }
  // A load when some tensor holds enough bytes, else a constant.
  int NewValue(const std::vector<int32_t>& shape) {
    const int64_t count = Count(shape);
    std::vector<int> tensors;
    for (int t = 0; t < static_cast<int>(p_.tensors().size()); ++t) {
      // An element is one byte, so a tensor qualifies when its size is at least the element count.
      // The offset drawn below then keeps the whole load inside it: a [2,3] value from a 10-byte
      // tensor may start at 0 to 4, and an exact fit leaves only 0.
      if (TensorSize(t) >= count) tensors.push_back(t);
    }
    if (tensors.empty() || c_.OneIn(5)) return p_.Constant(shape, Bytes(static_cast<int>(count)));
    const int tensor = tensors[c_.Below(static_cast<uint32_t>(tensors.size()))];
    return p_.Load(tensor, c_.Below(static_cast<uint32_t>(TensorSize(tensor) - count + 1)), shape);
  }
  // An existing value of `shape`, a reshape of one of as many elements, or
  // a new one.
  int ValueOfShape(const std::vector<int32_t>& shape) {
    // Each stage falls through to the next when nothing fits, so the last line guarantees a
    // result. Any stage but the first adds an op, and callers must not hold references into the
    // program's shapes across this call.
    if (c_.OneIn(2)) {
      const int same = Pick([&](int v) { return p_.shape(v) == shape; });
      if (same >= 0) return same;
    }
    if (c_.OneIn(4)) {
      const int count = Pick([&](int v) { return p_.elements(v) == Count(shape); });
      if (count >= 0) return p_.Reshape(count, shape);
    }
    return NewValue(shape);
  }

  void AddLoad() { NewValue(RandomShape()); }

  void AddStore() {
    // Only values that fit in at least one tensor qualify, which is why the list of tensors built
    // afterwards cannot be empty. Without such a value the step adds nothing.
    const int value = Pick([&](int v) {
      for (int t = 0; t < static_cast<int>(p_.tensors().size()); ++t) {
        if (TensorSize(t) >= p_.elements(v)) return true;
      }
      return false;
    });
    if (value < 0) return;
    std::vector<int> tensors;
    for (int t = 0; t < static_cast<int>(p_.tensors().size()); ++t) {
      if (TensorSize(t) >= p_.elements(value)) tensors.push_back(t);
    }
    const int tensor = tensors[c_.Below(static_cast<uint32_t>(tensors.size()))];
    p_.Store(value, tensor,
             c_.Below(static_cast<uint32_t>(TensorSize(tensor) - p_.elements(value) + 1)));
  }

  void AddFill() {
    const int tensor = c_.Below(static_cast<uint32_t>(p_.tensors().size()));
    // Every tensor has at least 6 bytes, so a length of 1 or more exists. The offset is drawn from
    // what the length leaves free; a fill of the full size can only start at 0.
    const int64_t length = c_.Between(1, static_cast<int>(TensorSize(tensor)));
    p_.Fill(static_cast<uint8_t>(c_.Below(256)), tensor,
            c_.Below(static_cast<uint32_t>(TensorSize(tensor) - length + 1)), length);
  }

  void AddConstant() {
    const std::vector<int32_t> shape = RandomShape();
    p_.Constant(shape, Bytes(static_cast<int>(Count(shape))));
  }

  void AddGather() {
    const int params = AnyValue();
    const std::vector<int32_t>& shape = p_.shape(params);
    const int axis = shape.size() >= 2 && c_.OneIn(3) ? 1 : 0;
    const int count = c_.Between(1, 4);
    // The elements outside the axis times the number of indices give the result's size: [4,4] on
    // axis 0 with 3 indices is 16 / 4 * 3 = 12. A result that is too large is dropped before the
    // op is added, though a value made by AnyValue stays in the program.
    if (p_.elements(params) / shape[axis] * count > kMaxElements) return;
    std::vector<int32_t> indices;
    for (int i = 0; i < count; ++i) indices.push_back(c_.Below(shape[axis]));
    p_.Gather(params, indices, axis);
  }

  void AddScatter() {
    const int target = AnyValue();
    // Copied, because ValueOfShape below may add values and so move the storage that a reference
    // would point into.
    const std::vector<int32_t> shape = p_.shape(target);
    const int rows = shape[0];
    std::vector<int32_t> indices;
    if (c_.OneIn(2)) {
      // Every row once, in some order.
      for (int r = 0; r < rows; ++r) indices.push_back(r);
      // Swaps each position with one at or below it, from the end down, which turns the ascending
      // list into a permutation. No row is repeated or left out, so the scatter replaces the
      // entire target.
      for (int r = rows - 1; r > 0; --r) std::swap(indices[r], indices[c_.Below(r + 1)]);
    } else {
      // Rows may repeat or be missed here, and with rows + 1 indices at least one must repeat.
      const int count = c_.Between(1, rows + 1);
      for (int i = 0; i < count; ++i) indices.push_back(c_.Below(rows));
    }
    std::vector<int32_t> updates_shape = shape;
    updates_shape[0] = static_cast<int32_t>(indices.size());
    // When the updates have the target's own shape, the target itself is sometimes used for both
    // operands, so one value is read in two roles.
    const int updates =
        updates_shape == shape && c_.OneIn(3) ? target : ValueOfShape(updates_shape);
    p_.Scatter(target, indices, updates);
  }

  void AddConcat() {
    const int first = AnyValue();
    const std::vector<int32_t> shape = p_.shape(first);
    // Parts differ from the first value only in their length along this axis, as a concat needs
    // all other dimensions equal.
    const int axis = shape.size() >= 2 && c_.OneIn(3) ? 1 : 0;
    std::vector<int> values = {first};
    int64_t total = p_.elements(first);
    const int count = c_.Between(2, 3);
    for (int i = 1; i < count; ++i) {
      std::vector<int32_t> part = shape;
      part[axis] = c_.Between(1, 3);
      if (c_.OneIn(3)) part = shape;
      total += Count(part);
      // Checked before the part is created. Giving up here leaves parts from earlier rounds in the
      // program as values that no concat uses, which does no harm to its validity.
      if (total > kMaxElements) return;
      // A part of the same shape may be the first value again, so one value can appear twice in a
      // concat.
      values.push_back(part == shape && c_.OneIn(2) ? first : ValueOfShape(part));
    }
    p_.Concat(values, axis);
  }

  void AddSplit() {
    const int value = Pick([&](int v) { return p_.shape(v)[0] >= 2; });
    if (value < 0) return;
    const int32_t rows = p_.shape(value)[0];
    // The sizes cover all rows, or the leading rows of a divisor.
    int32_t total = rows;
    // Proper divisors exclude 1 and the row count itself. Four rows offer only 2, so the split
    // then covers rows 0 and 1; for two or three rows the list is empty and the total stays.
    if (c_.OneIn(4)) {
      std::vector<int32_t> divisors;
      for (int32_t d = 2; d < rows; ++d) {
        if (rows % d == 0) divisors.push_back(d);
      }
      if (!divisors.empty()) total = divisors[c_.Below(static_cast<uint32_t>(divisors.size()))];
    }
    // There are never more parts than rows to cover, so each can start at 1. The rows left over
    // are handed out one at a time: a total of 4 in 3 parts starts as 1,1,1 and ends as, for
    // instance, 1,2,1.
    const int parts = c_.Between(2, std::min(3, total));
    std::vector<int32_t> sizes(parts, 1);
    for (int32_t left = total - parts; left > 0; --left) ++sizes[c_.Below(parts)];
    p_.Split(value, sizes);
  }

  // Splits the element count into factors, so the product is unchanged. Twelve elements at rank 3
  // may draw 3, leaving 4, then 2, leaving 2, for [3,2,2]. The list of divisors always holds 1,
  // and the last dimension takes whatever is left.
  void AddReshape() {
    const int value = AnyValue();
    int64_t left = p_.elements(value);
    std::vector<int32_t> shape;
    const int rank = c_.Between(1, 3);
    for (int d = 0; d + 1 < rank; ++d) {
      std::vector<int32_t> divisors;
      for (int32_t k = 1; k <= left; ++k) {
        if (left % k == 0) divisors.push_back(k);
      }
      shape.push_back(divisors[c_.Below(static_cast<uint32_t>(divisors.size()))]);
      left /= shape.back();
    }
    shape.push_back(static_cast<int32_t>(left));
    p_.Reshape(value, shape);
  }

  void AddIdentity() { p_.Identity(AnyValue()); }
  void AddNextEncoder() {
    p_.NextEncoder();
    // Chains hold numbers of values from the encoder just ended, and a later dispatch must not
    // pick those up.
    chains_.clear();
  }
  void AddPrint() { p_.Print(AnyValue()); }

  // Starts a chain now and then, picks any open chain, and adds one dispatch to it. Inputs are
  // resolved edge by edge, from the chain where possible and otherwise through ValueOfShape, and
  // the outputs are written back to the chain for the next dispatch to use.
  void AddDispatch() {
    if (chains_.empty() || c_.OneIn(4)) {
      Chain chain;
      chain.set = c_.Below(static_cast<uint32_t>(MixSets().size()));
      chain.queue = c_.OneIn(6) ? 1 : 0;
      const MixSet& set = MixSets()[chain.set];
      for (const MixEdge& edge : set.inputs) {
        // Unstrided inputs that are not state, such as k in mix_state, are fixed when the chain
        // starts, so that its dispatches mostly agree on them. Strided and state inputs get -1 and
        // are resolved for each dispatch.
        const bool shared = edge.stride_axis < 0 && !IsStateInput(set, edge.name);
        chain.shared.push_back(shared ? ValueOfShape(edge.shape) : -1);
      }
      chains_.push_back(std::move(chain));
    }
    // Drawn from all open chains, not necessarily the one just started, so the dispatches of
    // several chains can interleave.
    Chain& chain = chains_[c_.Below(static_cast<uint32_t>(chains_.size()))];
    const MixSet& set = MixSets()[chain.set];
    // Mostly single rows. Larger counts come from the set's own strides, so that a variant of
    // exactly that size exists.
    const int32_t rows =
        c_.OneIn(4) ? set.strides[c_.Below(static_cast<uint32_t>(set.strides.size()))] : 1;
    std::vector<int> inputs;
    for (size_t i = 0; i < set.inputs.size(); ++i) {
      const MixEdge& edge = set.inputs[i];
      const std::vector<int32_t> shape = EdgeShape(edge, edge.stride_axis >= 0 ? rows : 1);
      int input = -1;
      if (edge.stride_axis >= 0) {
        // Now and then an earlier output of the chain.
        if (c_.OneIn(4)) {
          // Taking an earlier output makes this dispatch depend on a previous one in its chain.
          // Shapes must match exactly: a [1,4] output y of mix_map can feed its x for one row,
          // while y of mix_state, with two columns, never fits x with three.
          std::vector<int> linked;
          for (int output : chain.outputs) {
            if (p_.shape(output) == shape) linked.push_back(output);
          }
          if (!linked.empty()) input = linked[c_.Below(static_cast<uint32_t>(linked.size()))];
        }
      } else if (IsStateInput(set, edge.name)) {
        // The first dispatch of a chain has no state to continue from, and now and then a later
        // one breaks off on purpose; both take another value of the right shape. An identity in
        // between hands the state on under a different value number.
        if (chain.state >= 0 && !c_.OneIn(8)) {
          input = c_.OneIn(5) ? p_.Identity(chain.state) : chain.state;
        }
      } else if (!c_.OneIn(8)) {
        input = chain.shared[i];
      }
      // Catches every edge left at -1, which includes most strided inputs.
      inputs.push_back(input >= 0 ? input : ValueOfShape(shape));
    }
    // Queues are numbered 0 and 1, so the subtraction picks the other one for this dispatch while
    // the chain keeps its own.
    const int queue = c_.OneIn(8) ? 1 - chain.queue : chain.queue;
    const std::vector<int> outputs = p_.Dispatch(chain.set, inputs, queue);
    // Outputs come back in the order of the set's output edges, so j serves for both. An output
    // that is neither state nor strided, like g of mix_general, is not recorded in the chain.
    for (size_t j = 0; j < set.outputs.size(); ++j) {
      const auto state =
          std::find_if(set.state_edges.begin(), set.state_edges.end(),
                       [&](const auto& edge) { return edge.second == set.outputs[j].name; });
      if (state != set.state_edges.end()) {
        // Replaces the older state, so the next dispatch normally continues from this one.
        chain.state = outputs[j];
      } else if (set.outputs[j].stride_axis >= 0) {
        chain.outputs.push_back(outputs[j]);
      }
    }
  }

  ProgramChoices& c_;
  CommandProgram p_;
  std::vector<Chain> chains_;
};

std::string BytesText(const std::vector<uint8_t>& bytes) {
  return absl::StrJoin(bytes, " ", [](std::string* out, uint8_t byte) {
    absl::StrAppend(out, static_cast<int>(byte));
  });
}

// Empty when `actual` agrees with `expected`.
std::string Difference(const ProgramOutcome& expected, const ProgramOutcome& actual) {
  // Only the codes must match, not the messages. Two runs that fail with the same code agree, and
  // their tensors, which are not read after a failure, are not looked at.
  if (expected.status.code() != actual.status.code()) {
    return absl::StrCat("expected ", expected.status.ToString(), "\nbut got ",
                        actual.status.ToString());
  }
  if (!expected.status.ok()) return "";
  for (size_t t = 0; t < expected.tensors.size(); ++t) {
    if (expected.tensors[t] != actual.tensors[t]) {
      return absl::StrCat("t", t, " is ", BytesText(actual.tensors[t]), " instead of ",
                          BytesText(expected.tensors[t]));
    }
  }
  return "";
}

// Every tensor's bytes after `bytes`, each byte another for each execution.
std::vector<std::vector<uint8_t>> OtherBytes(const std::vector<std::vector<uint8_t>>& bytes,
                                             int execution) {
  std::vector<std::vector<uint8_t>> other = bytes;
  for (std::vector<uint8_t>& tensor : other) {
    for (size_t i = 0; i < tensor.size(); ++i) {
      // Wraps modulo 256: in execution 1, a byte of 10 at index 2 becomes 50 + 29 + 2 + 1 = 82.
      // Sizes do not change, so the buffers already allocated still fit.
      tensor[i] = static_cast<uint8_t>(tensor[i] * 5 + 29 * execution + i + 1);
    }
  }
  return other;
}

// Call it only after the work on the buffers has been waited for. A failed read ends the process
// instead of counting as a difference.
std::vector<std::vector<uint8_t>> ReadTensors(
    const std::vector<std::shared_ptr<Buffer>>& tensors) {
  std::vector<std::vector<uint8_t>> bytes;
  for (const std::shared_ptr<Buffer>& buffer : tensors) {
    bytes.emplace_back(buffer->byte_length());
    CHECK_OK(buffer->ReadData(0, bytes.back().data(), buffer->byte_length()));
  }
  return bytes;
}

}  // namespace

CommandProgram GenerateProgram(ProgramChoices* choices) {
  return ProgramGenerator(choices).Generate();
}

ProgramRig::ProgramRig() {
  driver_ = rig_.AddDriver(std::make_unique<HostTestDriver>(
      "cpu", std::vector<HostTestQueueSpec>{{"cpu0", kAllQueueCaps}, {"cpu1", kAllQueueCaps}},
      HostTestQueueSpec{"cput", DeviceQueueCaps::kTransfer}));
  // Loaded in table order, because Record finds the executable for a dispatch at sets_[op.set].
  for (const MixSet& set : MixSets()) {
    auto loaded = rig_.Load(MixPipeline(set), "cpu");
    CHECK_OK(loaded.status());
    sets_.push_back(*std::move(loaded));
  }
  // The rig owns the manager and outlives the scheduler.
  scheduler_ = std::make_unique<vantor::device::inference::Scheduler>(
      std::shared_ptr<vantor::device::inference::DeviceManager>(std::shared_ptr<void>(),
                                                                rig_.manager()));
}

ProgramRig::~ProgramRig() {
  // The scheduler goes first and then the loaded sets. Doing this in the body puts both ahead of
  // the members' own destruction, while rig_ and the device manager the scheduler points to
  // without owning are still there.
  scheduler_.reset();
  sets_.clear();
}

// Submits one encoder per section of the program. Submission is deferred, so the caller has to
// flush the scheduler and wait on the handles. On an error the handles of sections already
// submitted remain in the list and still need waiting on.
absl::Status ProgramRig::Submit(const CommandProgram& program, const Buffers& tensors,
                                std::vector<vantor::device::WaitHandle>* handles) {
  return Record(program, tensors, /*split=*/true,
                [&](std::unique_ptr<CommandEncoder> encoder) -> absl::Status {
                  ASSIGN_OR_RETURN(vantor::device::WaitHandle handle,
                                   scheduler_->Submit(
                                       vantor::device::inference::ScheduleMode::kDeferred,
                                       std::move(encoder)));
                  handles->push_back(std::move(handle));
                  return absl::OkStatus();
                });
}

// Replays the ops in order and passes each finished encoder to emit. With split, every
// kNextEncoder ends an encoder; without it the markers are skipped and emit gets one encoder with
// the whole program. The first error returns at once, and the encoder being recorded is then
// dropped without reaching emit.
absl::Status ProgramRig::Record(const CommandProgram& program, const Buffers& tensors, bool split,
                                const Emit& emit) {
  auto encoder = std::make_unique<CommandEncoder>();
  // Indexed by value number and filled in as ops define their outputs, so an op may use only
  // values defined before it. The table is kept across encoders; generated programs never reach
  // back past a kNextEncoder.
  std::vector<TensorRef> values(program.value_count());
  auto attr = [](const std::vector<int32_t>& shape) {
    return TensorAttr(DataType::kUint8, Shape(absl::MakeConstSpan(shape)));
  };
  auto define = [&](const ProgramOp& op, std::vector<TensorRef> refs) {
    for (int i = 0; i < op.output_count; ++i) values[op.first_output + i] = refs[i];
  };
  for (const ProgramOp& op : program.ops()) {
    std::vector<TensorRef> inputs;
    for (int input : op.inputs) inputs.push_back(values[input]);
    switch (op.kind) {
      case ProgramOp::Kind::kLoad: {
        ASSIGN_OR_RETURN(TensorRef loaded,
                         encoder->Load(attr(op.shape), tensors[op.tensor], op.offset));
        define(op, {loaded});
        break;
      }
      case ProgramOp::Kind::kStore:
        RETURN_IF_ERROR(encoder->Store(inputs[0], tensors[op.tensor], op.offset));
        break;
      case ProgramOp::Kind::kFill:
        // The scalar is given as four bytes, with the fill value in the first, since the type is
        // one byte wide.
        RETURN_IF_ERROR(
            encoder->StoreConstant(ScalarValue(DataType::kUint8, {op.bytes[0], 0, 0, 0}),
                                   tensors[op.tensor], op.offset, op.length));
        break;
      case ProgramOp::Kind::kConstant: {
        ASSIGN_OR_RETURN(TensorRef constant,
                         encoder->Constant(attr(op.shape), absl::MakeConstSpan(op.bytes)));
        define(op, {constant});
        break;
      }
      case ProgramOp::Kind::kGather: {
        ASSIGN_OR_RETURN(TensorRef gathered, encoder->Gather(inputs[0], op.numbers, op.axis));
        define(op, {gathered});
        break;
      }
      case ProgramOp::Kind::kScatter: {
        ASSIGN_OR_RETURN(TensorRef scattered,
                         encoder->ScatterUpdate(inputs[0], op.numbers, inputs[1]));
        define(op, {scattered});
        break;
      }
      case ProgramOp::Kind::kConcat: {
        ASSIGN_OR_RETURN(TensorRef joined, encoder->Concat(inputs, op.axis));
        define(op, {joined});
        break;
      }
      case ProgramOp::Kind::kSplit: {
        ASSIGN_OR_RETURN(
            std::vector<TensorRef> parts,
            encoder->Split(inputs[0], std::vector<int>(op.numbers.begin(), op.numbers.end()), 0));
        define(op, parts);
        break;
      }
      case ProgramOp::Kind::kReshape: {
        ASSIGN_OR_RETURN(TensorRef reshaped,
                         encoder->Reshape(inputs[0], Shape(absl::MakeConstSpan(op.shape))));
        define(op, {reshaped});
        break;
      }
      case ProgramOp::Kind::kIdentity: {
        ASSIGN_OR_RETURN(TensorRef copy, encoder->Identity(inputs[0]));
        define(op, {copy});
        break;
      }
      case ProgramOp::Kind::kPrint: {
        ASSIGN_OR_RETURN(TensorRef printed, encoder->Print(0, "", inputs[0]));
        define(op, {printed});
        break;
      }
      case ProgramOp::Kind::kDispatch: {
        ASSIGN_OR_RETURN(
            std::vector<TensorRef> outputs,
            encoder->Dispatch(sets_[op.set], inputs, DevicePlacement("cpu", op.queue)));
        define(op, outputs);
        break;
      }
      case ProgramOp::Kind::kNextEncoder:
        if (split) {
          RETURN_IF_ERROR(emit(std::move(encoder)));
          // The old pointer was moved into emit, so the ops that follow need a new encoder.
          encoder = std::make_unique<CommandEncoder>();
        }
        break;
    }
  }
  // Runs even if nothing was recorded since the last marker, so a program that ends in
  // kNextEncoder submits an empty encoder.
  return emit(std::move(encoder));
}

// Takes the contents from bytes rather than from the program, so that one program can run over
// other data; bytes needs an entry for each tensor. The program decides only the memory type.
// Failures here end the process, as they say nothing about the program being compared.
ProgramRig::Buffers ProgramRig::AllocateTensors(const CommandProgram& program,
                                                const std::vector<std::vector<uint8_t>>& bytes) {
  // Nobody reads the queues' logs here; they would only grow.
  for (HostTestQueue* queue : {driver_->queue(0), driver_->queue(1), driver_->transfer()}) {
    queue->clear_log();
  }
  Buffers tensors;
  for (size_t t = 0; t < program.tensors().size(); ++t) {
    const MemoryType type = program.tensors()[t].device_local
                                ? MemoryType::kDeviceLocal
                                : MemoryType::kDeviceVisible | MemoryType::kHostLocal;
    auto buffer = driver_->allocator()->Allocate(type, BufferUsage::kAll, bytes[t].size());
    CHECK_OK(buffer.status());
    CHECK_OK((*buffer)->WriteData(0, bytes[t].data(), bytes[t].size()));
    tensors.push_back(*std::move(buffer));
  }
  return tensors;
}

ProgramOutcome ProgramRig::Run(const CommandProgram& program, int level, bool validate) {
  std::vector<std::vector<uint8_t>> bytes;
  for (const ProgramTensor& tensor : program.tensors()) bytes.push_back(tensor.bytes);
  return RunOver(program, bytes, level, validate);
}

ProgramOutcome ProgramRig::RunOver(const CommandProgram& program,
                                   const std::vector<std::vector<uint8_t>>& bytes, int level,
                                   bool validate) {
  const Buffers tensors = AllocateTensors(program, bytes);
  // The level and validation are process-wide flags, so the old values are saved and put back.
  // Nothing may return between setting and restoring them, or later runs would inherit this mode.
  const int32_t saved_level = absl::GetFlag(FLAGS_command_buffer_opt);
  const bool saved_validation = absl::GetFlag(FLAGS_command_buffer_validation);
  absl::SetFlag(&FLAGS_command_buffer_opt, level);
  absl::SetFlag(&FLAGS_command_buffer_validation, validate);
  std::vector<vantor::device::WaitHandle> handles;
  ProgramOutcome outcome;
  outcome.status = Submit(program, tensors, &handles);
  // What was submitted runs even when a later encoder failed to record: a
  // notified fence must be waited on.
  absl::Status flushed = scheduler_->Flush();
  std::vector<vantor::device::WaitHandle*> waiting;
  for (vantor::device::WaitHandle& handle : handles) waiting.push_back(&handle);
  absl::Status waited = vantor::device::WaitHandle::WaitAll(waiting, absl::InfiniteFuture());
  // Restored only after the wait, so recording, flushing and execution all happen under the
  // requested mode.
  absl::SetFlag(&FLAGS_command_buffer_opt, saved_level);
  absl::SetFlag(&FLAGS_command_buffer_validation, saved_validation);
  // Update keeps the first error, so a failure to record or submit takes precedence over one from
  // the flush, and that over one from the wait.
  outcome.status.Update(flushed);
  outcome.status.Update(waited);
  if (!outcome.status.ok()) return outcome;
  outcome.tensors = ReadTensors(tensors);
  return outcome;
}

// Prepares the program once and executes that plan repeatedly over the same buffers with changing
// contents, each time against a fresh reference run at level 0. A plan that had kept something of
// the first contents would disagree from the second execution on. Returns an empty string on
// agreement, also when executions is 0.
std::string ProgramRig::ComparePrepared(const CommandProgram& program, int level,
                                        int executions) {
  std::vector<std::vector<uint8_t>> bytes;
  for (const ProgramTensor& tensor : program.tensors()) bytes.push_back(tensor.bytes);
  const Buffers tensors = AllocateTensors(program, bytes);
  const int32_t saved_level = absl::GetFlag(FLAGS_command_buffer_opt);
  const bool saved_validation = absl::GetFlag(FLAGS_command_buffer_validation);
  absl::SetFlag(&FLAGS_command_buffer_opt, level);
  absl::SetFlag(&FLAGS_command_buffer_validation, true);
  std::unique_ptr<CommandEncoder> recorded;
  const absl::Status recording =
      Record(program, tensors, /*split=*/false, [&](std::unique_ptr<CommandEncoder> encoder) {
        // Without splitting, emit is called once at most, so recorded then holds the complete
        // program. After a failed recording it stays null, and the status is passed on below
        // instead of preparing it.
        recorded = std::move(encoder);
        return absl::OkStatus();
      });
  absl::StatusOr<std::unique_ptr<vantor::device::inference::PreparedCommands>> prepared =
      recording.ok() ? scheduler_->Prepare(std::move(recorded))
                     : absl::StatusOr<std::unique_ptr<vantor::device::inference::PreparedCommands>>(
                           recording);
  // Restored before the executions, as the mode matters for recording and preparing; RunOver sets
  // its own for each reference run.
  absl::SetFlag(&FLAGS_command_buffer_opt, saved_level);
  absl::SetFlag(&FLAGS_command_buffer_validation, saved_validation);
  for (int execution = 0; execution < executions; ++execution) {
    // Builds on the previous contents, so each execution starts from new bytes, while the first
    // uses the program's own.
    if (execution > 0) bytes = OtherBytes(bytes, execution);
    const ProgramOutcome expected = RunOver(program, bytes, 0, false);
    ProgramOutcome actual;
    // A plan that could not be prepared still goes through the comparison: it agrees only if the
    // reference run fails with the same code.
    actual.status = prepared.status();
    if (prepared.ok()) {
      for (size_t t = 0; t < tensors.size(); ++t) {
        // Overwrites what the previous execution stored, so that plan and reference start from the
        // same bytes.
        CHECK_OK(tensors[t]->WriteData(0, bytes[t].data(), bytes[t].size()));
      }
      actual.status = scheduler_->Execute(**prepared);
      if (actual.status.ok()) actual.tensors = ReadTensors(tensors);
    }
    const std::string difference = Difference(expected, actual);
    if (!difference.empty()) {
      return absl::StrCat("at execution ", execution, " of the plan prepared at level ", level,
                          ": ", difference, "\nin\n", program.DebugString());
    }
  }
  return "";
}

// Runs the program in four modes, each with newly allocated tensors so that no run sees another's
// results. Returns an empty string when all agree, otherwise the first difference together with
// the program's text.
std::string ProgramRig::CompareLevels(const CommandProgram& program) {
  const ProgramOutcome expected = Run(program, 0, false);
  struct Mode {
    int level;
    bool validate;
  };
  // Level 0 with validation comes first: a difference there comes from validating alone, before
  // level 3 is tried without and then with it.
  for (const Mode mode : {Mode{0, true}, Mode{3, false}, Mode{3, true}}) {
    const std::string difference = Difference(expected, Run(program, mode.level, mode.validate));
    if (!difference.empty()) {
      return absl::StrCat("at level ", mode.level, mode.validate ? " with" : " without",
                          " validation: ", difference, "\nin\n", program.DebugString());
    }
  }
  return "";
}

}  // namespace tolva_testing
