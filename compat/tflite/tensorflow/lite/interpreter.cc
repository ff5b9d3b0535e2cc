/*
 * Builds a graph of tensors and kernel nodes, gives the tensors memory and runs the nodes in the
 * order they were added. Tensors must exist before the nodes that name them; AllocateTensors then
 * prepares kernels and sets invokable_, which Invoke demands and which adding tensors or nodes
 * clears. Kernels reach back through context_, whose callbacks find the interpreter in impl_. The
 * vectors capacity_, last_reader_ and writer_ run parallel to tensors_ and are indexed by tensor
 * number. A node with a dynamic output halts preparation, and Invoke resumes it once that node has
 * run.
 */
#include "tensorflow/lite/interpreter.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "tensorflow/lite/kernels/cpu_backend_context.h"
#include "tensorflow/lite/profiling/time.h"
#include "tensorflow/lite/schema/schema_generated.h"

namespace tflite {
namespace {

// Kernels count elements in int.
constexpr int64_t kMaxTensorElements = INT32_MAX;

// For these four kinds the interpreter may allocate, replace and free the memory. Read-only model
// data and caller buffers fall outside, so EnsureTensorData skips them and ResizeTensorImpl will
// not let them grow.
bool OwnsData(const TfLiteTensor& t) {
  return t.allocation_type == kTfLiteArenaRw || t.allocation_type == kTfLiteArenaRwPersistent ||
         t.allocation_type == kTfLiteDynamic || t.allocation_type == kTfLitePersistentRo;
}

// Byte size of `dims` elements of `type`, or -1 when a dimension is negative
// or the tensor would be too large.
int64_t BytesFor(TfLiteType type, const int* dims, int rank) {
  // Checking after each factor keeps the 64-bit product from overflowing: both operands are at
  // most 2^31 - 1, so the result stays below 2^62. Dimensions {65536, 32768} give 2^31 and are
  // refused, {0, 5} gives 0, and an empty list gives 1, a scalar.
  int64_t count = 1;
  for (int i = 0; i < rank; ++i) {
    if (dims[i] < 0) return -1;
    count *= dims[i];
    if (count > kMaxTensorElements) return -1;
  }
  return count * static_cast<int64_t>(TfLiteTypeGetSize(type));
}

const char* OpName(const TfLiteRegistration& r) {
  // A custom name wins over the code. Codes outside the schema give an empty name, replaced by a
  // placeholder so that error messages and profiler events still have a label.
  if (r.custom_name != nullptr) return r.custom_name;
  const char* name = EnumNameBuiltinOperator(static_cast<BuiltinOperator>(r.builtin_code));
  return name[0] != '\0' ? name : "UNKNOWN";
}

// The caller owns the result, which is null if allocation fails. The copy is skipped for an empty
// vector because its data pointer may be null.
TfLiteIntArray* ToIntArray(const std::vector<int>& v) {
  TfLiteIntArray* a = TfLiteIntArrayCreate(static_cast<int>(v.size()));
  if (a != nullptr && !v.empty()) std::memcpy(a->data, v.data(), v.size() * sizeof(int));
  return a;
}

}  // namespace

Interpreter::Interpreter(ErrorReporter* error_reporter)
    : error_reporter_(error_reporter != nullptr ? error_reporter : DefaultErrorReporter()) {
  // Zeroing leaves the tensor table empty until AddTensors fills it in. The callbacks are static
  // functions, so impl_ is their only way back to this object.
  std::memset(&context_, 0, sizeof(context_));
  context_.impl_ = this;
  context_.ResizeTensor = ResizeTensorCallback;
  context_.ReportError = ReportErrorCallback;
  context_.GetExternalContext = GetExternalContextCallback;
  context_.SetExternalContext = SetExternalContextCallback;
  context_.recommended_num_threads = -1;
  // The private back end exists from the start, so the CPU slot is filled before a kernel's init
  // can ask for it.
  EnsureCpuBackend(&own_cpu_context_);
  external_contexts_[kTfLiteCpuBackendContext] = &own_cpu_context_;
}

// Nodes go before tensors, so a kernel's free callback still sees a context with live tensors.
// Parsed options are released with std::free and must therefore come from the malloc family.
Interpreter::~Interpreter() {
  for (auto& [node, registration] : nodes_) {
    if (registration.free != nullptr) registration.free(&context_, node.user_data);
    std::free(node.builtin_data);
    TfLiteIntArrayFree(node.inputs);
    TfLiteIntArrayFree(node.outputs);
    TfLiteIntArrayFree(node.intermediates);
    TfLiteIntArrayFree(node.temporaries);
  }
  for (TfLiteTensor& t : tensors_) {
    TfLiteTensorDataFree(&t);
    TfLiteIntArrayFree(t.dims);
  }
}

void Interpreter::EnsureCpuBackend(ExternalCpuBackendContext* context) {
  // A context that already has a back end keeps it and its thread count, which is what lets
  // several interpreters share one. The thread count is applied only to a newly created back end,
  // and only when it is positive.
  if (context->internal_backend_context() == nullptr) {
    auto backend = std::make_unique<CpuBackendContext>();
    if (num_threads_ > 0) backend->SetMaxNumThreads(num_threads_);
    context->set_internal_backend_context(std::move(backend));
  }
}

// Tensors keep the returned pointer, so names_ must not move its strings when it grows. Renaming a
// tensor adds another entry and leaves the old one in place. A null name is stored as an empty
// string.
const char* Interpreter::StoreName(const char* name) {
  names_.emplace_back(name != nullptr ? name : "");
  return names_.back().c_str();
}

TfLiteStatus Interpreter::AddTensors(int tensors_to_add, int* first_new_tensor_index) {
  if (tensors_to_add < 0) return kTfLiteError;
  if (!nodes_.empty()) {
    // Kernels hold pointers into the tensor table.
    TF_LITE_REPORT_ERROR(error_reporter_, "Tensors cannot be added after nodes.");
    return kTfLiteError;
  }
  // The new tensors take consecutive indices from here: with 4 tensors present, adding 3 reports 4
  // and creates 4, 5 and 6.
  if (first_new_tensor_index != nullptr) *first_new_tensor_index = static_cast<int>(tensors_.size());
  for (int i = 0; i < tensors_to_add; ++i) {
    TfLiteTensor t;
    std::memset(&t, 0, sizeof(t));
    t.type = kTfLiteNoType;
    t.dims = TfLiteIntArrayCreate(0);
    t.allocation_type = kTfLiteArenaRw;
    t.name = StoreName("");
    tensors_.push_back(t);
    capacity_.push_back(0);
    // -1 means that no node reads or writes the tensor yet; AddNodeWithParameters replaces it with
    // a node index.
    last_reader_.push_back(-1);
    writer_.push_back(-1);
  }
  // Appending may have moved the table, so the pointer and size that kernels see are refreshed.
  // Tensor pointers obtained before this call may no longer be valid.
  context_.tensors = tensors_.data();
  context_.tensors_size = tensors_.size();
  invokable_ = false;
  return kTfLiteOk;
}

// The whole list is checked before it is stored, so a refused call leaves the previous inputs in
// force.
TfLiteStatus Interpreter::SetInputs(std::vector<int> inputs) {
  for (int i : inputs) {
    if (i < 0 || i >= static_cast<int>(tensors_.size())) {
      TF_LITE_REPORT_ERROR(error_reporter_, "Input tensor %d is out of range.", i);
      return kTfLiteError;
    }
  }
  inputs_ = std::move(inputs);
  return kTfLiteOk;
}

TfLiteStatus Interpreter::SetOutputs(std::vector<int> outputs) {
  for (int i : outputs) {
    if (i < 0 || i >= static_cast<int>(tensors_.size())) {
      TF_LITE_REPORT_ERROR(error_reporter_, "Output tensor %d is out of range.", i);
      return kTfLiteError;
    }
  }
  outputs_ = std::move(outputs);
  return kTfLiteOk;
}

// Takes ownership of builtin_data at once: each refusal below frees it, and a successful call
// leaves that to the destructor. The checks come before init and before any table changes, so a
// refused node leaves no trace in the graph.
TfLiteStatus Interpreter::AddNodeWithParameters(const std::vector<int>& inputs,
                                                const std::vector<int>& outputs,
                                                const char* init_data, size_t init_data_size,
                                                void* builtin_data,
                                                const TfLiteRegistration* registration,
                                                int* node_index) {
  const int n = static_cast<int>(tensors_.size());
  auto refuse = [&](const char* what, int index) {
    TF_LITE_REPORT_ERROR(error_reporter_, "Node %zu: %s tensor %d is out of range (%d tensors).",
                         nodes_.size(), what, index, n);
    std::free(builtin_data);
    return kTfLiteError;
  };
  if (registration == nullptr) {
    std::free(builtin_data);
    return kTfLiteError;
  }
  for (int i : inputs) {
    // An input of -1 stands for an optional input that was left out. Outputs have no such form, so
    // theirs must be real indices.
    if (i < -1 || i >= n) return refuse("input", i);
  }
  for (int i : outputs) {
    if (i < 0 || i >= n) return refuse("output", i);
  }
  const int index = static_cast<int>(nodes_.size());
  // Kernels size their outputs from their inputs and read the inputs while
  // they write: a node's output that is also its input, or a tensor that two
  // nodes write, would be read with a shape and memory it no longer has.
  for (size_t k = 0; k < outputs.size(); ++k) {
    // Two kinds of double write are caught: writer_ knows about earlier nodes, and the search
    // covers earlier slots of this same list. For outputs {5, 5}, the second slot finds the first
    // and is refused.
    const int o = outputs[k];
    const auto earlier = outputs.begin() + k;
    const bool written_before =
        writer_[o] >= 0 || std::find(outputs.begin(), earlier, o) != earlier;
    if (written_before || std::find(inputs.begin(), inputs.end(), o) != inputs.end()) {
      TF_LITE_REPORT_ERROR(error_reporter_,
                           written_before ? "Node %d: tensor %d is written twice."
                                          : "Node %d: tensor %d is both an input and an output.",
                           index, o);
      std::free(builtin_data);
      return kTfLiteError;
    }
  }
  TfLiteNode node;
  std::memset(&node, 0, sizeof(node));
  node.inputs = ToIntArray(inputs);
  node.outputs = ToIntArray(outputs);
  node.intermediates = TfLiteIntArrayCreate(0);
  node.temporaries = TfLiteIntArrayCreate(0);
  node.builtin_data = builtin_data;
  if (registration->builtin_code == BuiltinOperator_CUSTOM) {
    // Only the pointer is kept, not a copy, so the custom options must stay valid for as long as
    // the kernel may read them from the node.
    node.custom_initial_data = init_data;
    node.custom_initial_data_size = static_cast<int>(init_data_size);
  }
  if (registration->init != nullptr) {
    if (registration->builtin_code == BuiltinOperator_CUSTOM) {
      node.user_data = registration->init(&context_, init_data, init_data_size);
    } else {
      node.user_data =
          registration->init(&context_, reinterpret_cast<const char*>(builtin_data), 0);
    }
  }
  // The node is stored after init so that the copy includes user_data. The registration is copied
  // too, so the caller's struct is not needed afterwards.
  nodes_.emplace_back(node, *registration);
  execution_plan_.push_back(index);
  // Node indices only grow, so overwriting leaves the last reader in place: a tensor read by nodes
  // 2 and 5 ends with 5. ReleaseDynamicTensorsAfter depends on this.
  for (int i : inputs) {
    if (i >= 0) last_reader_[i] = index;
  }
  for (int o : outputs) writer_[o] = index;
  if (node_index != nullptr) *node_index = index;
  invokable_ = false;
  return kTfLiteOk;
}

// Binds a tensor to constant bytes without copying them, so the buffer must outlive its use by the
// interpreter. All checks precede the first change, and a refusal leaves the tensor as it was.
TfLiteStatus Interpreter::SetTensorParametersReadOnly(int tensor_index, TfLiteType type,
                                                      const char* name,
                                                      const std::vector<int>& dims,
                                                      TfLiteQuantizationParams quantization,
                                                      const char* buffer, size_t bytes,
                                                      const Allocation* allocation) {
  TfLiteTensor* t = tensor(tensor_index);
  if (t == nullptr) {
    TF_LITE_REPORT_ERROR(error_reporter_, "Tensor %d is out of range.", tensor_index);
    return kTfLiteError;
  }
  const int64_t required = BytesFor(type, dims.data(), static_cast<int>(dims.size()));
  // The size must match exactly, not just suffice: a float32 tensor of shape {2, 3} needs 24
  // bytes. Types without a fixed size are refused, since their byte count cannot be checked
  // against the shape.
  if (required < 0 || TfLiteTypeGetSize(type) == 0 || static_cast<uint64_t>(required) != bytes ||
      (buffer == nullptr && bytes > 0)) {
    TF_LITE_REPORT_ERROR(error_reporter_,
                         "Tensor %d (%s): %zu bytes of data do not fit its type and shape.",
                         tensor_index, name != nullptr ? name : "", bytes);
    return kTfLiteError;
  }
  // Kernels write their outputs; a read-only view must never be one.
  for (size_t n = 0; n < nodes_.size(); ++n) {
    const TfLiteIntArray* outputs = nodes_[n].first.outputs;
    for (int k = 0; k < outputs->size; ++k) {
      if (outputs->data[k] == tensor_index) {
        TF_LITE_REPORT_ERROR(error_reporter_,
                             "Tensor %d is written by node %zu and cannot be read-only.",
                             tensor_index, n);
        return kTfLiteError;
      }
    }
  }
  // The old data must go while allocation_type still describes it. Once the type says read-only,
  // an owned block would no longer be recognised as one to free.
  TfLiteTensorDataFree(t);
  capacity_[tensor_index] = 0;
  TfLiteIntArrayFree(t->dims);
  t->dims = ToIntArray(dims);
  t->type = type;
  t->name = StoreName(name);
  t->params = quantization;
  t->data.raw_const = buffer;
  t->bytes = bytes;
  t->allocation_type = kTfLiteMmapRo;
  t->allocation = allocation;
  t->is_variable = false;
  invokable_ = false;
  return kTfLiteOk;
}

TfLiteStatus Interpreter::SetTensorParametersReadWrite(int tensor_index, TfLiteType type,
                                                       const char* name,
                                                       const std::vector<int>& dims,
                                                       TfLiteQuantizationParams quantization,
                                                       bool is_variable) {
  TfLiteTensor* t = tensor(tensor_index);
  if (t == nullptr) {
    TF_LITE_REPORT_ERROR(error_reporter_, "Tensor %d is out of range.", tensor_index);
    return kTfLiteError;
  }
  const int64_t required = BytesFor(type, dims.data(), static_cast<int>(dims.size()));
  // Only the shape is checked here. A type without a fixed size is accepted with a byte count of
  // 0, unlike in the read-only variant.
  if (required < 0) {
    TF_LITE_REPORT_ERROR(error_reporter_, "Tensor %d (%s) has an invalid shape.", tensor_index,
                         name != nullptr ? name : "");
    return kTfLiteError;
  }
  // This memory belongs to someone else, so the pointer is dropped, not freed. Owned memory stays
  // attached with its capacity, and EnsureTensorData later decides whether it is large enough to
  // reuse.
  if (t->allocation_type == kTfLiteMmapRo || t->allocation_type == kTfLiteCustom) {
    t->data.raw = nullptr;
  }
  t->allocation_type = kTfLiteArenaRw;
  TfLiteIntArrayFree(t->dims);
  t->dims = ToIntArray(dims);
  t->type = type;
  t->name = StoreName(name);
  t->params = quantization;
  t->bytes = static_cast<size_t>(required);
  t->allocation = nullptr;
  t->is_variable = is_variable;
  invokable_ = false;
  return kTfLiteOk;
}

TfLiteTensor* Interpreter::tensor(int tensor_index) {
  // Null for a bad index lets the setters and signature lookups use this as their range check. The
  // pointer is into the table and lasts only until tensors are added.
  if (tensor_index < 0 || tensor_index >= static_cast<int>(tensors_.size())) return nullptr;
  return &tensors_[tensor_index];
}

const TfLiteTensor* Interpreter::tensor(int tensor_index) const {
  if (tensor_index < 0 || tensor_index >= static_cast<int>(tensors_.size())) return nullptr;
  return &tensors_[tensor_index];
}

// The index counts positions in the input list, not tensors: with inputs {7, 3}, index 1 gives
// tensor 3.
TfLiteTensor* Interpreter::input_tensor(size_t index) {
  return index < inputs_.size() ? tensor(inputs_[index]) : nullptr;
}

TfLiteTensor* Interpreter::output_tensor(size_t index) {
  return index < outputs_.size() ? tensor(outputs_[index]) : nullptr;
}

const char* Interpreter::GetInputName(int index) const {
  if (index < 0 || index >= static_cast<int>(inputs_.size())) return nullptr;
  // The stored index needs no second check, because SetInputs refused bad ones and AddTensors only
  // appends.
  return tensors_[inputs_[index]].name;
}

const char* Interpreter::GetOutputName(int index) const {
  if (index < 0 || index >= static_cast<int>(outputs_.size())) return nullptr;
  return tensors_[outputs_[index]].name;
}

const std::pair<TfLiteNode, TfLiteRegistration>* Interpreter::node_and_registration(
    int node_index) const {
  if (node_index < 0 || node_index >= static_cast<int>(nodes_.size())) return nullptr;
  return &nodes_[node_index];
}

std::vector<const std::string*> Interpreter::signature_keys() const {
  std::vector<const std::string*> keys;
  // The pointers lead into signatures_, so they hold only while that list is unchanged.
  for (const SignatureDef& s : signatures_) keys.push_back(&s.signature_key);
  return keys;
}

// The first signature with a matching key wins. Null covers both a null key and an unknown one, so
// callers need a single test.
const Interpreter::SignatureDef* Interpreter::FindSignature(const char* signature_key) const {
  if (signature_key == nullptr) return nullptr;
  for (const SignatureDef& s : signatures_) {
    if (s.signature_key == signature_key) return &s;
  }
  return nullptr;
}

const std::map<std::string, uint32_t>& Interpreter::signature_inputs(
    const char* signature_key) const {
  // The function returns a reference, so an unknown key needs a map that outlives the call. It is
  // created once and never destroyed, which keeps it usable during program exit.
  static const std::map<std::string, uint32_t>* const kEmpty =
      new std::map<std::string, uint32_t>();
  const SignatureDef* s = FindSignature(signature_key);
  return s == nullptr ? *kEmpty : s->inputs;
}

const std::map<std::string, uint32_t>& Interpreter::signature_outputs(
    const char* signature_key) const {
  static const std::map<std::string, uint32_t>* const kEmpty =
      new std::map<std::string, uint32_t>();
  const SignatureDef* s = FindSignature(signature_key);
  return s == nullptr ? *kEmpty : s->outputs;
}

TfLiteTensor* Interpreter::input_tensor_by_signature(const char* signature_input_name,
                                                     const char* signature_key) {
  const SignatureDef* s = FindSignature(signature_key);
  if (s == nullptr || signature_input_name == nullptr) return nullptr;
  auto it = s->inputs.find(signature_input_name);
  // A name that is not in the signature gives null, as does a stored index outside the tensor
  // table, through tensor().
  return it == s->inputs.end() ? nullptr : tensor(static_cast<int>(it->second));
}

const TfLiteTensor* Interpreter::output_tensor_by_signature(const char* signature_output_name,
                                                            const char* signature_key) const {
  const SignatureDef* s = FindSignature(signature_key);
  if (s == nullptr || signature_output_name == nullptr) return nullptr;
  auto it = s->outputs.find(signature_output_name);
  return it == s->outputs.end() ? nullptr : tensor(static_cast<int>(it->second));
}

TfLiteStatus Interpreter::ResizeTensorCallback(TfLiteContext* context, TfLiteTensor* tensor,
                                               TfLiteIntArray* new_size) {
  return static_cast<Interpreter*>(context->impl_)->ResizeTensorImpl(tensor, new_size);
}

// The variable arguments are packed into a va_list because they cannot be passed on directly; that
// also selects the reporter's virtual overload.
void Interpreter::ReportErrorCallback(TfLiteContext* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  static_cast<Interpreter*>(context->impl_)->error_reporter_->Report(format, args);
  va_end(args);
}

TfLiteExternalContext* Interpreter::GetExternalContextCallback(TfLiteContext* context,
                                                               TfLiteExternalContextType type) {
  // The type indexes a fixed set of slots, so values outside it are answered with null before the
  // lookup.
  if (type < 0 || type >= kTfLiteMaxExternalContexts) return nullptr;
  return static_cast<Interpreter*>(context->impl_)->external_contexts_[type];
}

void Interpreter::SetExternalContextCallback(TfLiteContext* context,
                                             TfLiteExternalContextType type,
                                             TfLiteExternalContext* ctx) {
  static_cast<Interpreter*>(context->impl_)->SetExternalContext(type, ctx);
}

void Interpreter::SetExternalContext(TfLiteExternalContextType type, TfLiteExternalContext* ctx) {
  if (type < 0 || type >= kTfLiteMaxExternalContexts) return;
  if (type == kTfLiteCpuBackendContext) {
    // Null restores the interpreter's own context instead of emptying the slot. SetNumThreads
    // relies on this, as it uses the CPU slot without a null check.
    if (ctx == nullptr) ctx = &own_cpu_context_;
    EnsureCpuBackend(static_cast<ExternalCpuBackendContext*>(ctx));
  }
  external_contexts_[type] = ctx;
}

TfLiteStatus Interpreter::SetNumThreads(int num_threads) {
  if (num_threads < -1) {
    TF_LITE_REPORT_ERROR(error_reporter_,
                         "num_threads should be >= 0 or just -1 to let the interpreter choose.");
    return kTfLiteError;
  }
  // The count is remembered so that a back end created later, for a context installed afterwards,
  // starts with it too.
  num_threads_ = num_threads;
  context_.recommended_num_threads = num_threads;
  auto* cpu = static_cast<ExternalCpuBackendContext*>(external_contexts_[kTfLiteCpuBackendContext]);
  if (cpu->internal_backend_context() != nullptr) {
    // Both 0 and -1 become a single worker here, while kernels still see the raw value in
    // recommended_num_threads.
    cpu->internal_backend_context()->SetMaxNumThreads(num_threads > 0 ? num_threads : 1);
  }
  return kTfLiteOk;
}

TfLiteStatus Interpreter::ApplyOptions(InterpreterOptions* options) {
  if (options == nullptr) return kTfLiteOk;
  // Only the release of dynamic tensors is taken from the options; Invoke consults the flag after
  // each node.
  release_dynamic_tensors_ = options->GetEnsureDynamicTensorsAreReleased();
  return kTfLiteOk;
}

// Owns new_size from the start: it is either freed on a refusal or becomes the tensor's dims, so
// callers must not touch it afterwards.
TfLiteStatus Interpreter::ResizeTensorImpl(TfLiteTensor* t, TfLiteIntArray* new_size) {
  if (new_size == nullptr) return kTfLiteError;
  // The tensor's index comes from its position in the table, so a pointer to a copy of a tensor,
  // or into a table that has since moved, cannot be used.
  if (t < tensors_.data() || t >= tensors_.data() + tensors_.size()) {
    TfLiteIntArrayFree(new_size);
    TF_LITE_REPORT_ERROR(error_reporter_, "ResizeTensor was given a foreign tensor.");
    return kTfLiteError;
  }
  const int index = static_cast<int>(t - tensors_.data());
  const int64_t bytes = BytesFor(t->type, new_size->data, new_size->size);
  if (bytes < 0) {
    TfLiteIntArrayFree(new_size);
    TF_LITE_REPORT_ERROR(error_reporter_,
                         "Tensor %d (%s) cannot take a shape with a negative dimension or more "
                         "than %lld elements.",
                         index, t->name, static_cast<long long>(kMaxTensorElements));
    return kTfLiteError;
  }
  if (t->allocation_type == kTfLiteMmapRo || t->allocation_type == kTfLiteCustom) {
    // Memory the interpreter does not own cannot grow.
    const bool same = TfLiteIntArrayEqual(t->dims, new_size);
    // Reshaping within the existing bytes is allowed. A 24-byte float32 tensor of shape {2, 3} may
    // become {3, 2} or {1, 3}, but {4, 3} needs 48 bytes and is refused.
    if (!same && static_cast<size_t>(bytes) > t->bytes) {
      TfLiteIntArrayFree(new_size);
      TF_LITE_REPORT_ERROR(error_reporter_,
                           "Tensor %d (%s) is bound to memory the interpreter does not own and "
                           "cannot grow from %zu to %lld bytes.",
                           index, t->name, t->bytes, static_cast<long long>(bytes));
      return kTfLiteError;
    }
  }
  TfLiteIntArrayFree(t->dims);
  t->dims = new_size;
  t->bytes = static_cast<size_t>(bytes);
  // During AllocateTensors invokable_ is still false, so for non-dynamic outputs only the shape is
  // recorded and memory follows after prepare. Once the graph is ready, a kernel may write right
  // after resizing, so memory must be there on return. Dynamic tensors get theirs at once in both
  // cases.
  if (t->allocation_type == kTfLiteDynamic || (invokable_ && OwnsData(*t))) {
    return EnsureTensorData(index);
  }
  return kTfLiteOk;
}

TfLiteStatus Interpreter::EnsureTensorData(int tensor_index) {
  TfLiteTensor& t = tensors_[tensor_index];
  if (!OwnsData(t)) return kTfLiteOk;
  // A block that is large enough is kept, old contents included, so shrinking and growing back
  // costs nothing. With a capacity of 64, a resize to 32 keeps the block and one to 128 replaces
  // it; the old bytes are not carried over.
  if (t.data.raw != nullptr && capacity_[tensor_index] >= t.bytes) return kTfLiteOk;
  TfLiteTensorDataFree(&t);
  capacity_[tensor_index] = 0;
  // Never null, also for empty tensors; zeroed so a read before the first
  // write sees no stale bytes.
  const size_t size = t.bytes > 0 ? t.bytes : 1;
  void* data = std::calloc(size, 1);
  if (data == nullptr) {
    TF_LITE_REPORT_ERROR(error_reporter_, "Could not allocate %zu bytes for tensor %d (%s).",
                         t.bytes, tensor_index, t.name);
    return kTfLiteError;
  }
  t.data.raw = static_cast<char*>(data);
  // Records the allocated size, which is 1 for an empty tensor, so the next call finds the block
  // sufficient.
  capacity_[tensor_index] = size;
  return kTfLiteOk;
}

// Prepares nodes from `first` on and stores in `next` the node where preparation must resume, or
// the node count if none is left. On failure `next` is not written.
TfLiteStatus Interpreter::PrepareOpsStartingAt(int first, int* next) {
  const int n = static_cast<int>(nodes_.size());
  for (int i = first; i < n; ++i) {
    auto& [node, registration] = nodes_[i];
    if (registration.prepare != nullptr && registration.prepare(&context_, &node) != kTfLiteOk) {
      TF_LITE_REPORT_ERROR(error_reporter_, "Node number %d (%s) failed to prepare.", i,
                           OpName(registration));
      return kTfLiteError;
    }
    bool dynamic = false;
    for (int k = 0; k < node.outputs->size; ++k) {
      const int o = node.outputs->data[k];
      // Checked after prepare, because that is where a kernel may mark its output as dynamic. The
      // other outputs have their final shape by now and get memory here.
      if (tensors_[o].allocation_type == kTfLiteDynamic) {
        dynamic = true;
      } else {
        TF_LITE_ENSURE_STATUS(EnsureTensorData(o));
      }
    }
    // Later nodes may size themselves from this output, whose shape is known only after the node
    // has run. If node 2 of 5 is dynamic, nodes 0 to 2 are prepared and `next` becomes 3.
    if (dynamic) {
      *next = i + 1;
      return kTfLiteOk;
    }
  }
  *next = n;
  return kTfLiteOk;
}

TfLiteStatus Interpreter::AllocateTensors() {
  // Repeated calls are free until something clears invokable_, so prepare does not run again for
  // an unchanged graph.
  if (invokable_) return kTfLiteOk;
  for (int i = 0; i < static_cast<int>(tensors_.size()); ++i) {
    // Inputs and other fixed tensors get memory before any prepare runs, so kernels can look at
    // their data there. Dynamic tensors wait for the kernel that sizes them.
    if (tensors_[i].allocation_type != kTfLiteDynamic) TF_LITE_ENSURE_STATUS(EnsureTensorData(i));
  }
  TF_LITE_ENSURE_STATUS(PrepareOpsStartingAt(0, &next_node_to_prepare_));
  // Set only after preparation succeeds, so a failed call leaves Invoke refusing to run.
  invokable_ = true;
  return kTfLiteOk;
}

// Frees dynamic inputs that no later node reads, which lowers peak memory. The next run allocates
// them again when their producer resizes them.
void Interpreter::ReleaseDynamicTensorsAfter(int node_index) {
  const TfLiteNode& node = nodes_[node_index].first;
  for (int k = 0; k < node.inputs->size; ++k) {
    const int i = node.inputs->data[k];
    // The sign test must come first, since an omitted input of -1 is no valid index into
    // last_reader_.
    if (i < 0 || last_reader_[i] != node_index) continue;
    TfLiteTensor& t = tensors_[i];
    if (t.allocation_type != kTfLiteDynamic) continue;
    bool is_output = false;
    // Graph outputs are read by the caller after the run, so they survive even when their last
    // reader is done.
    for (int o : outputs_) is_output |= o == i;
    if (is_output) continue;
    TfLiteTensorDataFree(&t);
    capacity_[i] = 0;
  }
}

TfLiteStatus Interpreter::Invoke() {
  if (!invokable_) {
    TF_LITE_REPORT_ERROR(error_reporter_, "Invoke called on model that is not ready.");
    return kTfLiteError;
  }
  const int n = static_cast<int>(nodes_.size());
  // Works on a copy, so each run starts again from the boundary AllocateTensors found. Nodes past
  // a dynamic output are prepared anew every time, because its shape may differ between runs.
  int next_to_prepare = next_node_to_prepare_;
  for (int i = 0; i < n; ++i) {
    // By now the dynamic node before this one has run, so its output shape is known. Preparation
    // may stop again at a further dynamic node, moving the boundary on. Without dynamic outputs
    // the boundary equals n and this never fires.
    if (i == next_to_prepare) TF_LITE_ENSURE_STATUS(PrepareOpsStartingAt(i, &next_to_prepare));
    auto& [node, registration] = nodes_[i];
    // Tensors rebound by the caller may have lost their memory; a kernel
    // must never see a sized tensor without data. Dynamic outputs get theirs
    // from the kernel, but a dynamic input without data is read before any
    // node wrote it (a model may list a node before its producer).
    for (const TfLiteIntArray* list : {node.inputs, node.outputs}) {
      for (int k = 0; k < list->size; ++k) {
        const int t = list->data[k];
        // Omitted optional inputs have nothing to check.
        if (t < 0) continue;
        if (list == node.outputs && tensors_[t].allocation_type == kTfLiteDynamic) continue;
        if (tensors_[t].data.raw == nullptr && tensors_[t].bytes > 0) {
          TF_LITE_REPORT_ERROR(error_reporter_, "Node number %d (%s): tensor %d (%s) has no data.",
                               i, OpName(registration), t, tensors_[t].name);
          return kTfLiteError;
        }
      }
    }
    uint32_t event = 0;
    if (profiler_ != nullptr) {
      event = profiler_->BeginEvent(OpName(registration),
                                    Profiler::EventType::OPERATOR_INVOKE_EVENT, i, 0);
    }
    const TfLiteStatus status =
        registration.invoke != nullptr ? registration.invoke(&context_, &node) : kTfLiteOk;
    // The event is closed before the status is examined, so a failing kernel still leaves begin
    // and end calls paired.
    if (profiler_ != nullptr) profiler_->EndEvent(event);
    if (status != kTfLiteOk) {
      TF_LITE_REPORT_ERROR(error_reporter_, "Node number %d (%s) failed to invoke.", i,
                           OpName(registration));
      return status;
    }
    if (release_dynamic_tensors_) ReleaseDynamicTensorsAfter(i);
  }
  return kTfLiteOk;
}

TfLiteStatus Interpreter::ResizeInputTensor(int tensor_index, const std::vector<int>& dims) {
  TfLiteTensor* t = tensor(tensor_index);
  if (t == nullptr) {
    TF_LITE_REPORT_ERROR(error_reporter_, "ResizeInputTensor: tensor %d is out of range.",
                         tensor_index);
    return kTfLiteError;
  }
  if (t->allocation_type == kTfLiteMmapRo) {
    TF_LITE_REPORT_ERROR(error_reporter_, "ResizeInputTensor: tensor %d (%s) is constant.",
                         tensor_index, t->name);
    return kTfLiteError;
  }
  // An unchanged shape keeps the graph ready, which makes it cheap to call this before each run. A
  // tensor without data goes on to the full path, unless the caller provides its memory.
  if (TfLiteIntArrayEqualsArray(t->dims, static_cast<int>(dims.size()), dims.data()) &&
      (t->data.raw != nullptr || t->allocation_type == kTfLiteCustom)) {
    return kTfLiteOk;
  }
  TF_LITE_ENSURE_STATUS(ResizeTensorImpl(t, ToIntArray(dims)));
  // Shapes downstream may depend on this one, so AllocateTensors has to prepare the nodes again
  // before the next Invoke.
  invokable_ = false;
  return kTfLiteOk;
}

}  // namespace tflite
