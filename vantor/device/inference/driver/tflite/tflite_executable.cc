/*
 * Loads the TensorFlow Lite models of a pipeline executable, one interpreter per variant, and runs
 * them directly on the buffers of a dispatch. Loading builds each interpreter, points shared
 * constants at the executable's own buffers, allocates tensors, then checks the edges against the
 * graph and records how many table rows bound each input. Run maps the request's buffers, points
 * the graph's inputs and outputs at them, invokes, and turns profiler events into trace events. A
 * mutex covers loading and running, because binding rewrites tensors inside the interpreter.
 * Messages TensorFlow Lite reports are collected per variant and end up in the returned error or
 * the log.
 */
#include "vantor/device/inference/driver/tflite/tflite_executable.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "tensorflow/lite/core/api/error_reporter.h"
#include "tensorflow/lite/interpreter_builder.h"
#include "tensorflow/lite/profiling/time.h"
#include "tensorflow/lite/schema/schema_generated.h"
#include "tracing/event_buffer.h"
#include "tracing/event_definition.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/driver/tflite/lookup_table_rows.h"

namespace vantor {
namespace device {
namespace inference {
namespace driver {
namespace tflite {
namespace {

// Built-in operator codes that get a trace event.
constexpr int kLastTracedOperator = 208;

// Wire ids of the operators' trace events, made once per process; -1 for
// codes without one.
int32_t OperatorWireId(int32_t builtin_code) {
  using OperatorEvent = pelto::EventIf<int32_t>;
  // Allocated once and never deleted, so the events outlast any thread still tracing as the
  // process exits. The initialisation of a function's static runs once even when several threads
  // arrive together.
  static const std::vector<std::unique_ptr<OperatorEvent>>* const events = [] {
    // The events are given pointers into these strings. A deque leaves its elements where they are
    // as it grows; a vector would move them, and a short string keeps its characters inside
    // itself, so its pointer would dangle.
    static std::deque<std::string> specs;
    auto* made = new std::vector<std::unique_ptr<OperatorEvent>>();
    for (int code = 0; code <= kLastTracedOperator; ++code) {
      // Code 0 becomes "tflite.ADD"; a code the schema has no name for falls back to its number.
      const char* name = ::tflite::EnumNameBuiltinOperator(static_cast<::tflite::BuiltinOperator>(code));
      specs.push_back(absl::StrCat("tflite.", *name != '\0' ? name : std::to_string(code)));
      made->push_back(std::make_unique<OperatorEvent>(pelto::EventDefinition::NextWireId(),
                                                      /*event_class=*/1, /*flags=*/0,
                                                      specs.back().c_str()));
    }
    return made;
  }();
  // Also catches the -1 that ProcessProfilerEvents passes for a node it cannot find.
  if (builtin_code < 0 || builtin_code > kLastTracedOperator) return -1;
  return static_cast<int32_t>((*events)[builtin_code]->definition().wire_id);
}

// Profiler microseconds as microseconds since the recorder's time base.
uint32_t AdjustProfilingTimebase(uint64_t microseconds) {
  // The distance between the two clocks, measured once by reading both together. If the profiler's
  // clock shows 5,000,000 when 2,000 microseconds have passed since the recorder's base, the
  // offset is 4,998,000, and an event at 5,000,500 becomes 2,500. Both sides are cut to 32 bits,
  // and unsigned subtraction still gives the right difference when one of them has wrapped.
  static const uint32_t offset = [] {
    pelto::PlatformInitializeThreading();
    const int64_t steady = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    return static_cast<uint32_t>(::tflite::profiling::time::NowMicros() -
                                 (steady - pelto::internal::base_timestamp_nanos) / 1000);
  }();
  return static_cast<uint32_t>(microseconds) - offset;
}

// Compares what the caller says a buffer holds with what the graph expects there. Type comes
// before shape, so a binding wrong in both reports its type. The checks are exact because the
// kernels use the bytes as they are, with no conversion.
absl::Status ValidateArray(absl::string_view name, const TensorAttr& attr,
                           const TfLiteTensor& tensor) {
  DataType type;
  if (!ConvertDataType(tensor.type, &type)) {
    return util::UnimplementedErrorBuilder() << "Unsupported tensor data type: " << name;
  }
  if (type != attr.data_type) {
    return util::FailedPreconditionErrorBuilder()
           << "Data type mismatch between Executable and tflite for " << name
           << "; executable has data type " << DataTypeString(attr.data_type)
           << " but tflite reports " << DataTypeString(type);
  }
  if (!AreTfLiteShapesEqual(attr.shape, tensor.dims)) {
    std::vector<int> dims;
    if (tensor.dims != nullptr) dims.assign(tensor.dims->data, tensor.dims->data + tensor.dims->size);
    return util::FailedPreconditionErrorBuilder()
           << "Shape mismatch between Executable and tflite for " << name
           << "; executable has shape " << attr.shape.DebugString() << " but tflite reports "
           << absl::StrJoin(dims, ",");
  }
  return absl::OkStatus();
}

// The graph tensor an edge names: its graph index picks one of its side's
// graph inputs or outputs. The verifier lets any index through, so loading
// and binding both ask here.
absl::StatusOr<int> EdgeTensorIndex(const std::vector<int>& graph_tensors,
                                     const ExecutableEdgeDef& edge) {
  const int graph_index = edge.graph_index();
  // The sign is tested first, so a negative index never reaches the vector. With graph inputs {3,
  // 7}, index 1 gives tensor 7, while -1 and 2 are refused.
  if (graph_index < 0 || graph_index >= static_cast<int>(graph_tensors.size())) {
    return util::InvalidArgumentErrorBuilder()
           << "Graph index " << graph_index << " of " << StringViewOf(edge.graph_node_name())
           << " is outside the graph's " << graph_tensors.size() << " tensors";
  }
  return graph_tensors[graph_index];
}

// Goes from the edge to a position in the graph's inputs or outputs, from there to a tensor index,
// and from that to the tensor, which the interpreter still owns. Loading and binding share it, so
// both refuse the same edges.
absl::StatusOr<TfLiteTensor*> EdgeTensor(::tflite::Interpreter* interpreter,
                                         const std::vector<int>& graph_tensors,
                                         const ExecutableEdgeDef& edge) {
  const absl::string_view name = StringViewOf(edge.graph_node_name());
  const int graph_index = edge.graph_index();
  ASSIGN_OR_RETURN(const int index, EdgeTensorIndex(graph_tensors, edge));
  TfLiteTensor* tensor = interpreter->tensor(index);
  if (tensor == nullptr) {
    return util::InvalidArgumentErrorBuilder()
           << "Graph index " << graph_index << " of " << name << " names no tensor";
  }
  return tensor;
}

// Each edge of one side names a graph tensor of its side, and has that
// tensor's element type and rank, and its size wherever the edge fixes one:
// the session allocates a feed or fetch per edge from these shapes, so a
// shape the graph does not back is refused before anything is sized by it,
// and an edge no dispatch could bind fails the load rather than every run.
absl::Status CheckEdgesAgainstGraph(
    ::tflite::Interpreter* interpreter, const std::vector<int>& graph_tensors,
    const flatbuffers::Vector<flatbuffers::Offset<ExecutableEdgeDef>>* edges,
    const std::vector<TensorAttr>& attrs, absl::string_view executable) {
  if (edges == nullptr) return absl::OkStatus();
  for (flatbuffers::uoffset_t i = 0; i < edges->size() && i < attrs.size(); ++i) {
    absl::StatusOr<TfLiteTensor*> named = EdgeTensor(interpreter, graph_tensors, *edges->Get(i));
    if (!named.ok()) {
      // Keeps the code and text of the original status and adds the executable's name at the end,
      // giving for example "... the graph's 2 tensors in add".
      return util::StatusBuilder(named.status())
                 .SetJoinStyle(util::StatusBuilder::MessageJoinStyle::APPEND)
             << " in " << executable;
    }
    const TfLiteTensor* tensor = *named;
    if (tensor->dims == nullptr) continue;
    const Shape& shape = attrs[i].shape;
    bool backed = shape.rank() == tensor->dims->size;
    for (int d = 0; backed && d < shape.rank(); ++d) {
      // An edge may leave a dimension open with -1, which any graph size satisfies at load: [-1,4]
      // and [2,4] are both backed by a graph tensor of [2,4], while [3,4] is not.
      backed = shape[d] == -1 || shape[d] == tensor->dims->data[d];
    }
    DataType type;
    const bool typed = ConvertDataType(tensor->type, &type);
    // The order matters: type is set only when the conversion succeeded, so it is not read unless
    // typed holds.
    if (!backed || !typed || type != attrs[i].data_type) {
      std::vector<int> dims(tensor->dims->data, tensor->dims->data + tensor->dims->size);
      return util::InvalidArgumentErrorBuilder()
             << "Edge '" << StringViewOf(edges->Get(i)->name()) << "' of " << executable
             << " is " << attrs[i].DebugStringShort() << " where its graph tensor is "
             << (typed ? DataTypeString(type) : "of another type") << " ["
             << absl::StrJoin(dims, ",") << "]";
    }
  }
  return absl::OkStatus();
}

// Bounds what one load or run keeps: a graph that fails at every node
// reports once per node.
constexpr size_t kMaxReportedBytes = 1024;

}  // namespace

// Gathers what TensorFlow Lite reports, so that it can go into a status and not straight to the
// process's log. Each variant has one, used by its model and interpreter through a plain pointer,
// so it has to outlive both; LoadedVariant holds it for that reason.
class ReportedMessages : public ::tflite::ErrorReporter {
 public:
  int Report(const char* format, va_list args) override {
    char line[kMaxReportedBytes];
    // vsnprintf returns the length the full message would have had, which can exceed what the line
    // holds. The text is therefore measured with strlen below, not with n.
    const int n = std::vsnprintf(line, sizeof(line), format, args);
    if (n <= 0 || text_.size() >= kMaxReportedBytes) return n;
    if (!text_.empty()) text_ += "; ";
    text_.append(line, std::min(std::strlen(line), kMaxReportedBytes - text_.size()));
    return n;
  }
  // What was reported since the last call, after ": "; empty for nothing.
  std::string Take() {
    std::string taken = text_.empty() ? "" : ": " + text_;
    // Emptied on each call, so messages from one load or run are not blamed on the next.
    text_.clear();
    return taken;
  }

 private:
  std::string text_;
};

// True only when both shapes are fully known and equal. An open dimension fails on either side,
// and so does a missing list, whereas two shapes without dimensions are equal.
bool AreTfLiteShapesEqual(const Shape& shape, const TfLiteIntArray* dims) {
  if (dims == nullptr) return false;
  if (shape.rank() != dims->size) return false;
  for (int i = 0; i < shape.rank(); ++i) {
    if (shape[i] == -1 || dims->data[i] == -1 || shape[i] != dims->data[i]) return false;
  }
  return true;
}

// On false the target is left untouched, so callers must test the result before they read it. A
// type added here needs its counterpart in the overload below.
bool ConvertDataType(TfLiteType source, DataType* target) {
  switch (source) {
    case kTfLiteBool: *target = DataType::kBool; return true;
    case kTfLiteUInt8: *target = DataType::kUint8; return true;
    case kTfLiteInt16: *target = DataType::kInt16; return true;
    case kTfLiteInt32: *target = DataType::kInt32; return true;
    case kTfLiteFloat32: *target = DataType::kFloat32; return true;
    default: return false;
  }
}

// Without a default case, a compiler that warns about unhandled enumerators points here when
// DataType gains one. A value outside the enumerators ends at the final false.
bool ConvertDataType(DataType source, TfLiteType* target) {
  switch (source) {
    case DataType::kBool: *target = kTfLiteBool; return true;
    case DataType::kUint8: *target = kTfLiteUInt8; return true;
    case DataType::kInt16: *target = kTfLiteInt16; return true;
    case DataType::kInt32: *target = kTfLiteInt32; return true;
    case DataType::kFloat32: *target = kTfLiteFloat32; return true;
  }
  return false;
}

bool ConvertShape(const TfLiteIntArray* dims, Shape* shape) {
  // More dimensions than a Shape holds would stop the process.
  if (dims == nullptr || dims->size > Shape::kMaxRank) return false;
  *shape = Shape(dims->data, dims->size);
  return true;
}

absl::StatusOr<std::unique_ptr<TfliteExecutable>> TfliteExecutable::Create(
    DeviceDriver* driver, FlatBufferFile<ExecutableDef>::Ptr file,
    const ::tflite::OpResolver& op_resolver, int num_threads) {
  // Owned from the start, so an early return from either step below destroys the half-loaded
  // executable along with the variants it already has.
  std::unique_ptr<TfliteExecutable> executable(new TfliteExecutable(driver, std::move(file)));
  RETURN_IF_ERROR(executable->Initialize());
  RETURN_IF_ERROR(executable->LoadModel(op_resolver, num_threads));
  return executable;
}

// Models and shared constants point into the executable's flat buffer, so the interpreters are
// dropped in the destructor's body, before any member or base class is destroyed.
TfliteExecutable::~TfliteExecutable() {
  absl::MutexLock lock(&mutex_);
  loaded_variants_.clear();
}

absl::Status TfliteExecutable::LoadModel(const ::tflite::OpResolver& op_resolver,
                                         int num_threads) {
  absl::MutexLock lock(&mutex_);
  // Variants are appended in order, so position i here matches variants()[i]; Run relies on that
  // when it uses one variant index for both. The first variant that fails ends the load.
  for (int i = 0; i < static_cast<int>(variants().size()); ++i) {
    ASSIGN_OR_RETURN(LoadedVariant variant, LoadModelVariant(i, op_resolver, num_threads));
    loaded_variants_.push_back(std::move(variant));
  }
  return absl::OkStatus();
}

// Checks everything about a variant that can be checked without a dispatch, so that Run is left
// with the buffers alone. The steps build on each other: the blob, then the model, the
// interpreter, the shared constants, the allocation, and last the edges, which are compared with
// the allocated tensors.
absl::StatusOr<TfliteExecutable::LoadedVariant> TfliteExecutable::LoadModelVariant(
    int index, const ::tflite::OpResolver& op_resolver, int num_threads) {
  const ExecutableDef* def = executable_def();
  const absl::string_view name = StringViewOf(def->name());
  const ExecutableBinaryBlob* blob = variants()[index].def->binary_blob();
  // The verifier lets a variant through without its blob.
  if (blob == nullptr) {
    return util::InvalidArgumentErrorBuilder() << "No binary blob present for " << name;
  }
  if (StringViewOf(blob->format()) != "tflite_flatbuffer") {
    return util::InvalidArgumentErrorBuilder()
           << "Unsupported executable format '" << StringViewOf(blob->format())
           << "'; only tflite_flatbuffer is supported";
  }
  if (blob->data() == nullptr) {
    return util::InvalidArgumentErrorBuilder() << "No binary blob present for " << name;
  }
  LoadedVariant variant;
  variant.messages = std::make_shared<ReportedMessages>();
  // The model reads the blob in place and does not copy it, so the executable's file has to stay
  // loaded as long as the variant does.
  variant.model = ::tflite::FlatBufferModel::BuildFromBuffer(
      reinterpret_cast<const char*>(blob->data()->data()), blob->data()->size(),
      variant.messages.get());
  if (variant.model == nullptr) {
    return util::InvalidArgumentErrorBuilder()
           << "Unable to load model flatbuffer for " << name << variant.messages->Take();
  }
  // The interpreter takes over the model's error reporter, so its messages land in the same place,
  // both here and during later runs.
  if (::tflite::InterpreterBuilder(*variant.model, op_resolver)(&variant.interpreter) !=
          kTfLiteOk ||
      variant.interpreter == nullptr) {
    return util::InvalidArgumentErrorBuilder()
           << "Failed to initialize interpreter for " << name << variant.messages->Take();
  }
  ::tflite::Interpreter* interpreter = variant.interpreter.get();

  // A buffer reference says that a tensor's constant data lives in the executable's shared
  // buffers, which lets several variants use one copy of the weights. Both indices come from the
  // file and are checked before use.
  const auto* refs = variants()[index].def->buffer_refs();
  if (refs != nullptr) {
    const auto* buffers = def->buffers();
    for (flatbuffers::uoffset_t i = 0; i < refs->size(); ++i) {
      const ExecutableVariantBufferRefDef* ref = refs->Get(i);
      if (buffers == nullptr || ref->buffer_index() < 0 ||
          static_cast<flatbuffers::uoffset_t>(ref->buffer_index()) >= buffers->size()) {
        return util::InvalidArgumentErrorBuilder()
               << "Buffer reference " << i << " of " << name << " names buffer "
               << ref->buffer_index() << " of " << (buffers == nullptr ? 0 : buffers->size());
      }
      // The interpreter returns null for an index outside its tensors, negative ones included, so
      // this one test covers the whole range.
      TfLiteTensor* tensor = interpreter->tensor(ref->tensor_index());
      if (tensor == nullptr) {
        return util::InvalidArgumentErrorBuilder()
               << "Buffer reference " << i << " of " << name << " names tensor "
               << ref->tensor_index() << " of " << interpreter->tensors_size();
      }
      const auto* data = buffers->Get(ref->buffer_index())->data();
      if (data == nullptr) {
        return util::InvalidArgumentErrorBuilder()
               << "Buffer " << ref->buffer_index() << " of " << name << " has no data";
      }
      std::vector<int> dims;
      if (tensor->dims != nullptr) dims.assign(tensor->dims->data, tensor->dims->data + tensor->dims->size);
      // Hands the tensor its own type, name, dimensions and quantization back and changes only
      // where its data lies. TensorFlow Lite refuses data whose size does not fit the type and
      // shape, such as 3 bytes for floats. This has to come before AllocateTensors, as kernels may
      // read constants while they prepare.
      if (interpreter->SetTensorParametersReadOnly(
              ref->tensor_index(), tensor->type, tensor->name, dims, tensor->params,
              reinterpret_cast<const char*>(data->data()), data->size(), nullptr) != kTfLiteOk) {
        return util::InternalErrorBuilder()
               << "Failed to alias internal tensor buffer to shared data";
      }
    }
  }
  if (interpreter->AllocateTensors() != kTfLiteOk) {
    return util::ResourceExhaustedErrorBuilder()
           << "Interpreter failed to allocate workspace memory for " << name
           << variant.messages->Take();
  }
  // Checked after the allocation, since preparing the kernels can still settle the shapes of
  // output tensors.
  const Variant& edges = variants()[index];
  RETURN_IF_ERROR(CheckEdgesAgainstGraph(interpreter, interpreter->inputs(), edges.def->inputs(),
                                         edges.input_attrs, name));
  RETURN_IF_ERROR(CheckEdgesAgainstGraph(interpreter, interpreter->outputs(),
                                         edges.def->outputs(), edges.output_attrs, name));
  // Every variant's tables bound the values of its input edges.
  if (edges.def->inputs() != nullptr) {
    for (const ExecutableEdgeDef* edge : *edges.def->inputs()) {
      ASSIGN_OR_RETURN(const int tensor, EdgeTensorIndex(interpreter->inputs(), *edge));
      // The edge's own tensor is passed as the token ids, so the result is the fewest rows among
      // the tables looked up at this input, whatever the input is called.
      const std::optional<int64_t> rows = FindLookupTableRows(*interpreter, tensor).ids;
      if (!rows.has_value()) continue;
      const std::string edge_name(StringViewOf(edge->name()));
      // The smallest bound wins, because an input value must be valid whichever variant runs: with
      // 8 rows in one variant and 5 in another, the entry ends as 5. When emplace finds the name
      // already present it leaves the old value, which is then lowered if need be.
      const auto [it, added] = input_table_rows_.emplace(edge_name, *rows);
      if (!added) it->second = std::min(it->second, *rows);
    }
  }
  // What a load that succeeded reported would otherwise go unseen.
  const std::string reported = variant.messages->Take();
  if (!reported.empty()) LOG(WARNING) << name << reported;
  VLOG(1) << "Using " << num_threads << " inference kernel threads";
  interpreter->SetNumThreads(num_threads);
  return variant;
}

absl::Status TfliteExecutable::Run(const DeviceQueue::DispatchRequest& request,
                                   ::tflite::profiling::NoopProfiler* profiler) {
  // Held until the run is over. Binding points the interpreter's tensors at this request's
  // buffers, so a second run in between would send one caller's results into the other's memory.
  absl::MutexLock lock(&mutex_);
  const LoadedVariant& variant = loaded_variants_[request.variant_index];
  // Keeps the buffers mapped through Invoke. They are unmapped when this goes out of scope, on
  // errors too, which is why a buffer can be mapped again after a refused dispatch.
  MappedViews views;
  views.reserve(request.input_buffers.size() + request.output_buffers.size());
  RETURN_IF_ERROR(BindInputs(variant, request, &views));
  RETURN_IF_ERROR(BindOutputs(variant, request, &views));
  variant.interpreter->SetProfiler(profiler);
  const TfLiteStatus invoked = variant.interpreter->Invoke();
  // The profiler belongs to the queue that dispatched, so the interpreter holds on to it only
  // while it runs.
  variant.interpreter->SetProfiler(nullptr);
  // Taken before the result is examined, so the collector is empty for the next run whether this
  // one failed or not.
  const std::string reported = variant.messages->Take();
  if (invoked != kTfLiteOk) {
    return util::InternalErrorBuilder()
           << "Inference failed in " << StringViewOf(executable_def()->name()) << reported;
  }
  if (!reported.empty()) LOG(WARNING) << StringViewOf(executable_def()->name()) << reported;
  ProcessProfilerEvents(variant, profiler != nullptr ? profiler->GetProfileEvents()
                                                     : std::vector<const ::tflite::profiling::ProfileEvent*>());
  return absl::OkStatus();
}

std::optional<int64_t> TfliteExecutable::InputTableRows(absl::string_view input) const {
  // The map is filled only while the executable loads and is not changed by runs, so it is read
  // without the mutex.
  const auto it = input_table_rows_.find(input);
  if (it == input_table_rows_.end()) return std::nullopt;
  return it->second;
}

namespace {

// Points the graph's tensors at the mapped buffers of one side of a dispatch.
absl::Status BindSide(::tflite::Interpreter* interpreter, const std::vector<int>& graph_tensors,
                      const flatbuffers::Vector<flatbuffers::Offset<ExecutableEdgeDef>>* edges,
                      absl::Span<const BufferBinding> bindings, MemoryAccess access,
                      TfliteExecutable::MappedViews* views) {
  // Binding i belongs to edge i. The callers have checked that the counts agree, so edges can be
  // null only when there are no bindings and the loop does not run.
  for (size_t i = 0; i < bindings.size(); ++i) {
    const ExecutableEdgeDef* edge = edges->Get(i);
    const absl::string_view name = StringViewOf(edge->graph_node_name());
    ASSIGN_OR_RETURN(TfLiteTensor * tensor, EdgeTensor(interpreter, graph_tensors, *edge));
    // Compared before the buffer is mapped, so a wrong type or shape costs no mapping.
    RETURN_IF_ERROR(ValidateArray(name, bindings[i].attr, *tensor));
    ASSIGN_OR_RETURN(MappedMemory<uint8_t> view,
                     bindings[i].buffer->MapMemory<uint8_t>(access, 0, kWholeBuffer));
    // The kernels read and write the tensor's full size in place.
    if (view.byte_length() < tensor->bytes) {
      return util::InvalidArgumentErrorBuilder()
             << "Buffer of " << view.byte_length() << " bytes bound to " << name << " of "
             << tensor->bytes << " bytes";
    }
    // Releases memory the tensor may own before its pointer is replaced. kTfLiteCustom then tells
    // the interpreter that the memory is the caller's, to be neither planned nor freed. The
    // pointer is good only as long as the mapping, so each run binds all edges again.
    TfLiteTensorDataFree(tensor);
    tensor->allocation_type = kTfLiteCustom;
    // Inputs are mapped for reading, and the cast is needed only because the tensor's pointer type
    // is not const. Outputs take the writable pointer.
    tensor->data.raw = AnyBitSet(access, MemoryAccess::kRead)
                           ? const_cast<char*>(reinterpret_cast<const char*>(view.data()))
                           : reinterpret_cast<char*>(view.mutable_data());
    // Moving the view passes the mapping on to the caller; left in this loop it would end before
    // Invoke.
    views->push_back(std::move(view));
  }
  return absl::OkStatus();
}

}  // namespace

absl::Status TfliteExecutable::BindInputs(const LoadedVariant& variant,
                                          const DeviceQueue::DispatchRequest& request,
                                          MappedViews* views) {
  const auto* edges = variants()[request.variant_index].def->inputs();
  const size_t count = edges != nullptr ? edges->size() : 0;
  // A count that differs stops the process: BindSide would otherwise read past the edges or leave
  // a graph input unbound.
  CHECK(count == request.input_buffers.size())
      << "input_edges.size() == dispatch_request.input_buffers.size()";
  return BindSide(variant.interpreter.get(), variant.interpreter->inputs(), edges,
                  request.input_buffers, MemoryAccess::kRead, views);
}

absl::Status TfliteExecutable::BindOutputs(const LoadedVariant& variant,
                                           const DeviceQueue::DispatchRequest& request,
                                           MappedViews* views) {
  const auto* edges = variants()[request.variant_index].def->outputs();
  const size_t count = edges != nullptr ? edges->size() : 0;
  CHECK(count == request.output_buffers.size())
      << "output_edges.size() == dispatch_request.output_buffers.size()";
  // Mapped with kDiscardWrite because the graph does not need what the output buffers held before.
  return BindSide(variant.interpreter.get(), variant.interpreter->outputs(), edges,
                  request.output_buffers, MemoryAccess::kDiscardWrite, views);
}

// Writes one scope per operator that ran: its wire id, start time and metadata, then the leave
// marker and end time.
void TfliteExecutable::ProcessProfilerEvents(
    const LoadedVariant& variant,
    const std::vector<const ::tflite::profiling::ProfileEvent*>& events) {
  // A thread without an event buffer is not being traced, so its events are dropped.
  pelto::EventBuffer* buffer = pelto::PlatformGetThreadLocalEventBuffer();
  if (buffer == nullptr) return;
  for (const ::tflite::profiling::ProfileEvent* event : events) {
    if (event->event_type != ::tflite::Profiler::EventType::OPERATOR_INVOKE_EVENT) continue;
    const int64_t metadata = event->event_metadata;
    // The low 31 bits give the node index, which keeps it from being negative. The trace gets the
    // low 32 bits of the metadata, not this masked value.
    const int node = static_cast<int>(metadata & 0x7FFFFFFF);
    const auto* node_and_registration = variant.interpreter->node_and_registration(node);
    // Custom operators share a single built-in code, so they all appear under one event name.
    const int32_t code =
        node_and_registration != nullptr ? node_and_registration->second.builtin_code : -1;
    uint32_t* slots = buffer->AddSlots(5);
    slots[0] = static_cast<uint32_t>(OperatorWireId(code));
    slots[1] = AdjustProfilingTimebase(event->begin_timestamp_us);
    slots[2] = static_cast<uint32_t>(metadata);
    slots[3] = pelto::EventDefinition::kScopeLeaveWireId;
    slots[4] = AdjustProfilingTimebase(event->end_timestamp_us);
    // Published once all five slots are filled, so a reader does not find a scope that was entered
    // but not yet left.
    buffer->Publish();
  }
}

}  // namespace tflite
}  // namespace driver
}  // namespace inference
}  // namespace device
}  // namespace vantor
