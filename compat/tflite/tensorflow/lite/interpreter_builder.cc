/*
 * Builds a runnable interpreter from a flat-buffer model. The constructor and SetNumThreads only
 * store settings; the call operator makes a fresh Interpreter and hands it to Build, which walks
 * the model in a fixed order: operator codes, tensors, graph inputs and outputs, operators,
 * signatures, then options and threads. Each step relies on tables filled by earlier ones, such as
 * the resolved registrations and the record of which tensors are constant. File values are checked
 * before they are used as indexes or enum values here, and the first failure ends the build with
 * an error status. The caller receives an interpreter only when every step succeeded.
 */
#include "tensorflow/lite/interpreter_builder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tensorflow/lite/c/builtin_op_data.h"

namespace tflite {
namespace {

// Build compares this for equality, so models with an older or a newer version number are both
// refused.
constexpr uint32_t kSchemaVersion = 3;

// Schema tensor types map to TfLiteType by table: the two enumerations
// number their types differently.
bool ConvertTensorType(TensorType type, TfLiteType* out) {
  // There is no default case: a type number read from the file that matches none of these falls
  // through to the return below.
  switch (type) {
    case TensorType_FLOAT32: *out = kTfLiteFloat32; return true;
    case TensorType_INT32: *out = kTfLiteInt32; return true;
    case TensorType_UINT8: *out = kTfLiteUInt8; return true;
    case TensorType_INT64: *out = kTfLiteInt64; return true;
    case TensorType_BOOL: *out = kTfLiteBool; return true;
    case TensorType_INT16: *out = kTfLiteInt16; return true;
  }
  // `*out` has not been written here, so the caller must not read it after a false result.
  return false;
}

// Works like ConvertTensorType: a false result leaves `*out` as it was.
bool ConvertActivation(ActivationFunctionType a, TfLiteFusedActivation* out) {
  switch (a) {
    case ActivationFunctionType_NONE: *out = kTfLiteActNone; return true;
    case ActivationFunctionType_RELU: *out = kTfLiteActRelu; return true;
    case ActivationFunctionType_RELU_N1_TO_1: *out = kTfLiteActReluN1To1; return true;
    case ActivationFunctionType_RELU6: *out = kTfLiteActRelu6; return true;
    case ActivationFunctionType_TANH: *out = kTfLiteActTanh; return true;
    case ActivationFunctionType_SIGN_BIT: *out = kTfLiteActSignBit; return true;
  }
  return false;
}

// calloc, not new, because the interpreter releases the block with free(). The zeroed memory also
// matters: a field that ParseOptions does not set reads as 0 or false, so only defaults other than
// zero need an explicit assignment.
template <class T>
T* NewParams() {
  // Released with free() by the interpreter.
  return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// The operator's options as the struct its kernel reads; an absent options
// table gives the defaults. `*out` stays null for operators without options.
TfLiteStatus ParseOptions(const Operator* op, BuiltinOperator code, ErrorReporter* reporter,
                          void** out) {
  *out = nullptr;
  // The two flags record a bad value instead of returning from inside the switch. Each case can
  // then store its struct in `*out` first, and the checks after the switch free it in one place.
  bool ok = true;
  bool bad_format = false;
  // An unknown activation leaves the field at its zeroed value and only clears `ok`; the operator
  // is refused after the switch.
  auto activation = [&](ActivationFunctionType a, TfLiteFusedActivation* act) {
    if (!ConvertActivation(a, act)) ok = false;
  };
  // The builtin_options_as_ accessors return null when the options table is absent or holds
  // another operator's options, so a mismatched table is treated like a missing one and yields the
  // defaults.
  switch (code) {
    case BuiltinOperator_ADD: {
      auto* p = NewParams<TfLiteAddParams>();
      // Set before the options are read because the default is true, while the zeroed struct would
      // say false. A table that is present overrides it.
      p->pot_scale_int16 = true;
      if (const auto* o = op->builtin_options_as_AddOptions()) {
        activation(o->fused_activation_function(), &p->activation);
        p->pot_scale_int16 = o->pot_scale_int16();
      }
      *out = p;
      break;
    }
    case BuiltinOperator_SUB: {
      auto* p = NewParams<TfLiteSubParams>();
      p->pot_scale_int16 = true;
      if (const auto* o = op->builtin_options_as_SubOptions()) {
        activation(o->fused_activation_function(), &p->activation);
        p->pot_scale_int16 = o->pot_scale_int16();
      }
      *out = p;
      break;
    }
    case BuiltinOperator_MUL: {
      auto* p = NewParams<TfLiteMulParams>();
      if (const auto* o = op->builtin_options_as_MulOptions()) {
        activation(o->fused_activation_function(), &p->activation);
      }
      *out = p;
      break;
    }
    case BuiltinOperator_DIV: {
      auto* p = NewParams<TfLiteDivParams>();
      if (const auto* o = op->builtin_options_as_DivOptions()) {
        activation(o->fused_activation_function(), &p->activation);
      }
      *out = p;
      break;
    }
    case BuiltinOperator_SOFTMAX: {
      auto* p = NewParams<TfLiteSoftmaxParams>();
      // The zeroed struct would give beta 0, which scales every logit to the same value and makes
      // the softmax uniform. 1 leaves the logits unscaled.
      p->beta = 1.0f;
      if (const auto* o = op->builtin_options_as_SoftmaxOptions()) p->beta = o->beta();
      *out = p;
      break;
    }
    // These five reductions share one options table and one parameter struct; keep_dims stays
    // false without a table.
    case BuiltinOperator_MEAN:
    case BuiltinOperator_SUM:
    case BuiltinOperator_REDUCE_MAX:
    case BuiltinOperator_REDUCE_MIN:
    case BuiltinOperator_REDUCE_PROD: {
      auto* p = NewParams<TfLiteReducerParams>();
      if (const auto* o = op->builtin_options_as_ReducerOptions()) p->keep_dims = o->keep_dims();
      *out = p;
      break;
    }
    case BuiltinOperator_FULLY_CONNECTED: {
      auto* p = NewParams<TfLiteFullyConnectedParams>();
      if (const auto* o = op->builtin_options_as_FullyConnectedOptions()) {
        // A table can fail on the activation, on the weights format or on both. When both are bad,
        // only the activation is reported, since `ok` is tested first.
        activation(o->fused_activation_function(), &p->activation);
        // Only the formats the enum names; any other value is no format.
        switch (static_cast<int>(o->weights_format())) {
          case 0: p->weights_format = kTfLiteFullyConnectedWeightsFormatDefault; break;
          case 1: p->weights_format = kTfLiteFullyConnectedWeightsFormatShuffled4x16Int8; break;
          default: bad_format = true; break;
        }
        p->keep_num_dims = o->keep_num_dims();
        p->asymmetric_quantize_inputs = o->asymmetric_quantize_inputs();
      }
      *out = p;
      break;
    }
    case BuiltinOperator_BATCH_MATMUL: {
      auto* p = NewParams<TfLiteBatchMatMulParams>();
      if (const auto* o = op->builtin_options_as_BatchMatMulOptions()) {
        p->adj_x = o->adj_x();
        p->adj_y = o->adj_y();
        p->asymmetric_quantize_inputs = o->asymmetric_quantize_inputs();
      }
      *out = p;
      break;
    }
    case BuiltinOperator_RESHAPE: {
      auto* p = NewParams<TfLiteReshapeParams>();
      if (const auto* o = op->builtin_options_as_ReshapeOptions()) {
        if (const auto* shape = o->new_shape()) {
          // The count comes from the file while p->shape is a fixed array, so this test must come
          // before the copy loop, which would otherwise write past the end of the struct.
          if (shape->size() > TFLITE_RESHAPE_PARAMS_MAX_DIMENSION_COUNT) {
            // `*out` is not assigned yet, so the struct has to be freed here; the shared cleanup
            // after the switch would not see it.
            std::free(p);
            TF_LITE_REPORT_ERROR(reporter, "RESHAPE options name %u dimensions, at most %d.",
                                 shape->size(), TFLITE_RESHAPE_PARAMS_MAX_DIMENSION_COUNT);
            return kTfLiteError;
          }
          p->num_dimensions = static_cast<int>(shape->size());
          // Values are copied unchecked, negative ones included: a new_shape of [2, -1] gives
          // num_dimensions 2, shape[0] 2 and shape[1] -1. Without a new_shape, num_dimensions
          // stays 0.
          for (uint32_t i = 0; i < shape->size(); ++i) p->shape[i] = shape->Get(i);
        }
      }
      *out = p;
      break;
    }
    case BuiltinOperator_CONCATENATION: {
      auto* p = NewParams<TfLiteConcatenationParams>();
      if (const auto* o = op->builtin_options_as_ConcatenationOptions()) {
        p->axis = o->axis();
        activation(o->fused_activation_function(), &p->activation);
      }
      *out = p;
      break;
    }
    case BuiltinOperator_SPLIT: {
      auto* p = NewParams<TfLiteSplitParams>();
      if (const auto* o = op->builtin_options_as_SplitOptions()) p->num_splits = o->num_splits();
      *out = p;
      break;
    }
    case BuiltinOperator_GATHER: {
      auto* p = NewParams<TfLiteGatherParams>();
      if (const auto* o = op->builtin_options_as_GatherOptions()) {
        p->axis = o->axis();
        p->batch_dims = o->batch_dims();
      }
      *out = p;
      break;
    }
    // An operator without a case here is not an error: its node is added with null builtin_data.
    default:
      break;
  }
  // `ok` is cleared only by cases that go on to store their struct, so `*out` holds the block to
  // free. Nulling it keeps the caller from seeing a freed pointer.
  if (!ok) {
    std::free(*out);
    *out = nullptr;
    TF_LITE_REPORT_ERROR(reporter, "Operator %s has an unknown fused activation.",
                         EnumNameBuiltinOperator(code));
    return kTfLiteError;
  }
  if (bad_format) {
    std::free(*out);
    *out = nullptr;
    TF_LITE_REPORT_ERROR(reporter, "Operator %s has an unknown weights format.",
                         EnumNameBuiltinOperator(code));
    return kTfLiteError;
  }
  return kTfLiteOk;
}

// A vector missing from the file becomes an empty one, so a tensor without a shape is handled as
// having no dimensions. Elements are copied as they stand, negative ones included, so range checks
// are left to the callers.
std::vector<int> ToVector(const flatbuffers::Vector<int32_t>* v) {
  std::vector<int> out;
  if (v != nullptr) out.assign(v->begin(), v->end());
  return out;
}

// The alignment the kernels' typed reads of a constant tensor's data need.
size_t ConstantAlignment(TfLiteType type) {
  // The result is used as a divisor in Build, so it must never be 0.
  switch (type) {
    case kTfLiteInt64:
      return alignof(int64_t);
    case kTfLiteFloat32:
    case kTfLiteInt32:
    // A pair of 32-bit floats needs the alignment of one of them, not of the whole pair.
    case kTfLiteComplex64:
    case kTfLiteString:  // an int32 count and offsets first
      return alignof(int32_t);
    case kTfLiteInt16:
    case kTfLiteFloat16:
      return alignof(int16_t);
    // Byte-sized types such as uint8 and bool can start at any address.
    default:
      return 1;
  }
}

}  // namespace

InterpreterBuilder::InterpreterBuilder(const FlatBufferModel& model,
                                       const OpResolver& op_resolver,
                                       const InterpreterOptions* options)
    : model_(model), op_resolver_(op_resolver), error_reporter_(model.error_reporter()) {
  // The options are copied, so the caller's object need not outlive the constructor. The flag lets
  // Build tell options that were given from default ones.
  if (options != nullptr) {
    options_ = *options;
    has_options_ = true;
  }
}

// Takes -1 and anything above it, 0 included. A refused value leaves the earlier setting in place,
// and an accepted one stays for later builds by the same builder.
TfLiteStatus InterpreterBuilder::SetNumThreads(int num_threads) {
  if (num_threads < -1) {
    TF_LITE_REPORT_ERROR(error_reporter_,
                         "num_threads should be >= 0 or just -1 to let the interpreter choose.");
    return kTfLiteError;
  }
  num_threads_ = num_threads;
  return kTfLiteOk;
}

// The count given here replaces any earlier SetNumThreads value; passing -1 therefore clears an
// earlier choice. A bad count returns before `interpreter` is touched.
TfLiteStatus InterpreterBuilder::operator()(std::unique_ptr<Interpreter>* interpreter,
                                            int num_threads) {
  TF_LITE_ENSURE_STATUS(SetNumThreads(num_threads));
  return (*this)(interpreter);
}

TfLiteStatus InterpreterBuilder::operator()(std::unique_ptr<Interpreter>* interpreter) {
  if (interpreter == nullptr) return kTfLiteError;
  // Whatever the caller held is destroyed before the build starts, so a failed build leaves a null
  // pointer and not the old interpreter.
  interpreter->reset();
  // The new interpreter stays in a local until Build succeeds; on failure it is destroyed here
  // together with the tensors and nodes added so far.
  auto built = std::make_unique<Interpreter>(error_reporter_);
  if (Build(built.get()) != kTfLiteOk) return kTfLiteError;
  *interpreter = std::move(built);
  return kTfLiteOk;
}

// Fills an empty interpreter step by step. It does not undo anything on failure, so a caller must
// discard the interpreter when this returns an error.
TfLiteStatus InterpreterBuilder::Build(Interpreter* interpreter) {
  ErrorReporter* reporter = error_reporter_;
  const Model* model = model_.GetModel();
  if (model == nullptr) {
    TF_LITE_REPORT_ERROR(reporter, "No model to build an interpreter from.");
    return kTfLiteError;
  }
  if (model->version() != kSchemaVersion) {
    TF_LITE_REPORT_ERROR(reporter, "Model has schema version %u; version %u is supported.",
                         model->version(), kSchemaVersion);
    return kTfLiteError;
  }
  const auto* subgraphs = model->subgraphs();
  if (subgraphs == nullptr || subgraphs->size() == 0) {
    TF_LITE_REPORT_ERROR(reporter, "The model has no subgraph.");
    return kTfLiteError;
  }
  // Only the first subgraph is read; any others are ignored unless a signature names one, which is
  // refused further down.
  const SubGraph* graph = subgraphs->Get(0);
  const auto* buffers = model->buffers();
  const size_t num_buffers = buffers == nullptr ? 0 : buffers->size();
  const auto* tensors = graph->tensors();
  const int num_tensors = tensors == nullptr ? 0 : static_cast<int>(tensors->size());
  // Buffer offsets further down count from this base, and the byte count bounds them.
  const char* model_base = static_cast<const char*>(model_.allocation()->base());
  const size_t model_bytes = model_.allocation()->bytes();

  // Operator codes, resolved up front: an unknown operator refuses the model.
  const auto* codes = model->operator_codes();
  // A missing list counts as zero codes, so any operator that names a code is refused by the index
  // check further down.
  const size_t num_codes = codes == nullptr ? 0 : codes->size();
  // These two vectors run in parallel, indexed by operator code. The loop returns on any code it
  // cannot resolve, so after it every registration is non-null.
  std::vector<const TfLiteRegistration*> registrations(num_codes, nullptr);
  std::vector<BuiltinOperator> builtin_codes(num_codes, BuiltinOperator_CUSTOM);
  for (size_t i = 0; i < num_codes; ++i) {
    const OperatorCode* code = codes->Get(static_cast<flatbuffers::uoffset_t>(i));
    // The code may sit in either of two fields: the older one is a single byte, and larger codes
    // need the newer one. The larger value wins: 9 and 0 give 9 for a model that fills only the
    // old field, while 127 and 150 give 150.
    const int32_t value =
        std::max<int32_t>(code->deprecated_builtin_code(), static_cast<int32_t>(code->builtin_code()));
    const int version = code->version();
    // Tested as a plain integer before the cast, so that only numbers within the enum's range are
    // cast and looked up.
    if (value < BuiltinOperator_MIN || value > BuiltinOperator_MAX) {
      TF_LITE_REPORT_ERROR(reporter, "Operator code %zu has the unknown builtin code %d.", i,
                           value);
      return kTfLiteError;
    }
    const auto op = static_cast<BuiltinOperator>(value);
    builtin_codes[i] = op;
    if (op == BuiltinOperator_CUSTOM) {
      // Custom operators are found by name, so a code without one cannot be looked up, and the
      // c_str() call below would read through null.
      if (code->custom_code() == nullptr) {
        TF_LITE_REPORT_ERROR(reporter, "Operator code %zu is custom but has no name.", i);
        return kTfLiteError;
      }
      registrations[i] = op_resolver_.FindOp(code->custom_code()->c_str(), version);
      if (registrations[i] == nullptr) {
        TF_LITE_REPORT_ERROR(reporter,
                             "Didn't find custom operator for name '%s' version '%d'.",
                             code->custom_code()->c_str(), version);
        return kTfLiteError;
      }
    } else {
      registrations[i] = op_resolver_.FindOp(op, version);
      if (registrations[i] == nullptr) {
        TF_LITE_REPORT_ERROR(reporter, "Didn't find op for builtin opcode '%s' version '%d'.",
                             EnumNameBuiltinOperator(op), version);
        return kTfLiteError;
      }
    }
  }

  // Tensors.
  TF_LITE_ENSURE_STATUS(interpreter->AddTensors(num_tensors));
  // Remembers which tensors are views of the model's bytes. Graph inputs, operator outputs and
  // signature inputs are checked against it, because writing to such a tensor would write into the
  // model.
  std::vector<bool> constant(num_tensors, false);
  for (int i = 0; i < num_tensors; ++i) {
    const Tensor* t = tensors->Get(i);
    const char* name = t->name() != nullptr ? t->name()->c_str() : "";
    TfLiteType type;
    if (!ConvertTensorType(t->type(), &type)) {
      TF_LITE_REPORT_ERROR(reporter, "Tensor %d (%s) has the unsupported type %d.", i, name,
                           static_cast<int>(t->type()));
      return kTfLiteError;
    }
    std::vector<int> dims = ToVector(t->shape());
    // Zero is accepted and describes an empty tensor.
    for (int d : dims) {
      if (d < 0) {
        TF_LITE_REPORT_ERROR(reporter, "Tensor %d (%s) has a negative dimension.", i, name);
        return kTfLiteError;
      }
    }
    // Only the first scale and zero point are kept, so scales of [0.5, 0.25] give 0.5. A tensor
    // without quantization keeps 0 for both.
    TfLiteQuantizationParams q = {0.0f, 0};
    if (const auto* quant = t->quantization()) {
      if (quant->scale() != nullptr && quant->scale()->size() > 0) q.scale = quant->scale()->Get(0);
      if (quant->zero_point() != nullptr && quant->zero_point()->size() > 0) {
        const int64_t zp = quant->zero_point()->Get(0);
        // The file stores 64 bits but the parameters hold 32. Without this test the cast would
        // change the value, for instance turning 2147483648 into -2147483648.
        if (zp < std::numeric_limits<int32_t>::min() || zp > std::numeric_limits<int32_t>::max()) {
          TF_LITE_REPORT_ERROR(reporter, "Tensor %d (%s) has a zero point out of range.", i, name);
          return kTfLiteError;
        }
        q.zero_point = static_cast<int32_t>(zp);
      }
    }
    // This also covers a model without a buffer list: num_buffers is then 0, every index is
    // refused, and `buffers` is not read through null.
    if (t->buffer() >= num_buffers) {
      TF_LITE_REPORT_ERROR(reporter, "Tensor %d (%s) names buffer %u, but the model has %zu.", i,
                           name, t->buffer(), num_buffers);
      return kTfLiteError;
    }
    // Three outcomes follow. Bytes stored inside the buffer are used first; failing that, an
    // offset above 1 with a nonzero size points to bytes elsewhere in the model; otherwise `data`
    // stays null and the tensor gets no contents from the file.
    const Buffer* buffer = buffers->Get(t->buffer());
    const char* data = nullptr;
    size_t size = 0;
    if (buffer->data() != nullptr && buffer->data()->size() > 0) {
      data = reinterpret_cast<const char*>(buffer->data()->data());
      size = buffer->data()->size();
    } else if (buffer->offset() > 1 && buffer->size() > 0) {
      // Data kept after the flat buffer; it must lie inside the model bytes.
      if (buffer->offset() > model_bytes || buffer->size() > model_bytes - buffer->offset()) {
        // The offset is tested first so that the subtraction cannot wrap. With 1000 model bytes
        // and offset 900, 100 bytes remain: a size of 100 passes and 101 is refused. Comparing
        // offset plus size instead could overflow and let a huge size through.
        TF_LITE_REPORT_ERROR(reporter,
                             "Buffer %u of tensor %d (%s) lies outside the model's %zu bytes.",
                             t->buffer(), i, name, model_bytes);
        return kTfLiteError;
      }
      // This points into the model's own memory and copies nothing, so the model's bytes must stay
      // alive as long as the interpreter uses the tensor.
      data = model_base + buffer->offset();
      size = static_cast<size_t>(buffer->size());
    }
    if (data != nullptr) {
      // Writers align constant data; the verifier checks none of it, and
      // data after the flat buffer may start at any offset.
      if (reinterpret_cast<uintptr_t>(data) % ConstantAlignment(type) != 0) {
        // For example, int64 data at address 20 leaves a remainder of 4 where the alignment is 8
        // and is refused, while int32 data at the same address passes.
        TF_LITE_REPORT_ERROR(reporter,
                             "Buffer %u of tensor %d (%s) is not aligned for its type %s.",
                             t->buffer(), i, name, TfLiteTypeGetName(type));
        return kTfLiteError;
      }
      constant[i] = true;
      // The size is passed as found in the file. The interpreter requires exactly what type and
      // dimensions need, so a float32 tensor of shape [2, 3] must come with 24 bytes or the build
      // fails here.
      if (interpreter->SetTensorParametersReadOnly(i, type, name, dims, q, data, size,
                                                   model_.allocation()) != kTfLiteOk) {
        return kTfLiteError;
      }
    } else if (interpreter->SetTensorParametersReadWrite(i, type, name, dims, q,
                                                         t->is_variable()) != kTfLiteOk) {
      return kTfLiteError;
    }
  }

  // Graph inputs and outputs. Inputs are written by the caller, so none may
  // be a view of the read-only model bytes.
  std::vector<int> inputs = ToVector(graph->inputs());
  std::vector<int> outputs = ToVector(graph->outputs());
  for (int i : inputs) {
    // The range test only protects the lookup in `constant`; an index outside it is passed on
    // unchanged to SetInputs.
    if (i >= 0 && i < num_tensors && constant[i]) {
      TF_LITE_REPORT_ERROR(reporter, "Graph input %d is a constant tensor.", i);
      return kTfLiteError;
    }
  }
  TF_LITE_ENSURE_STATUS(interpreter->SetInputs(std::move(inputs)));
  TF_LITE_ENSURE_STATUS(interpreter->SetOutputs(std::move(outputs)));

  // Operators.
  if (const auto* ops = graph->operators()) {
    // Nodes are added in file order, which is also the order in which the interpreter prepares
    // them.
    for (flatbuffers::uoffset_t k = 0; k < ops->size(); ++k) {
      const Operator* op = ops->Get(k);
      // One test guards both tables, as builtin_codes and registrations have num_codes entries
      // each.
      if (op->opcode_index() >= num_codes) {
        TF_LITE_REPORT_ERROR(reporter, "Operator %u names operator code %u, but the model has %zu.",
                             k, op->opcode_index(), num_codes);
        return kTfLiteError;
      }
      std::vector<int> op_inputs = ToVector(op->inputs());
      std::vector<int> op_outputs = ToVector(op->outputs());
      for (int o : op_outputs) {
        // As with the graph inputs, an index out of range is skipped here and goes on to
        // AddNodeWithParameters.
        if (o >= 0 && o < num_tensors && constant[o]) {
          TF_LITE_REPORT_ERROR(reporter, "Operator %u writes the constant tensor %d.", k, o);
          return kTfLiteError;
        }
      }
      const BuiltinOperator code = builtin_codes[op->opcode_index()];
      const TfLiteRegistration* registration = registrations[op->opcode_index()];
      void* builtin_data = nullptr;
      const char* custom_data = nullptr;
      size_t custom_size = 0;
      // A custom operator gets its options as raw bytes and a null builtin_data; a built-in one
      // gets a parsed struct and no custom bytes. Missing custom options are passed as null with
      // size 0.
      if (code == BuiltinOperator_CUSTOM) {
        if (op->custom_options() != nullptr) {
          custom_data = reinterpret_cast<const char*>(op->custom_options()->data());
          custom_size = op->custom_options()->size();
        }
      } else if (ParseOptions(op, code, reporter, &builtin_data) != kTfLiteOk) {
        // Nothing to free: ParseOptions releases its struct before returning an error.
        return kTfLiteError;
      }
      // builtin_data belongs to the interpreter from this call on, so it is not freed here.
      if (interpreter->AddNodeWithParameters(op_inputs, op_outputs, custom_data, custom_size,
                                             builtin_data, registration) != kTfLiteOk) {
        return kTfLiteError;
      }
    }
  }

  // Signatures; only the first graph runs, so they must name it.
  if (const auto* signatures = model->signature_defs()) {
    for (flatbuffers::uoffset_t s = 0; s < signatures->size(); ++s) {
      const SignatureDef* def = signatures->Get(s);
      // Two types share this name: `def` is the table in the model, while `out` is the
      // interpreter's private struct, reachable because the builder is its friend.
      Interpreter::SignatureDef out;
      out.signature_key = def->signature_key() != nullptr ? def->signature_key()->str() : "";
      if (def->subgraph_index() != 0) {
        TF_LITE_REPORT_ERROR(reporter,
                             "Signature '%s' names subgraph %u; only the first graph runs.",
                             out.signature_key.c_str(), def->subgraph_index());
        return kTfLiteError;
      }
      // Side 0 handles the inputs and side 1 the outputs, so both get the same bounds check. A
      // missing list leaves that map empty.
      for (int side = 0; side < 2; ++side) {
        const auto* maps = side == 0 ? def->inputs() : def->outputs();
        if (maps == nullptr) continue;
        for (const TensorMap* m : *maps) {
          // The index is unsigned, so one comparison covers the whole range, and it must come
          // before the lookup in `constant`.
          if (m->tensor_index() >= static_cast<uint32_t>(num_tensors)) {
            TF_LITE_REPORT_ERROR(reporter,
                                 "Signature '%s' names tensor %u, but the graph has %d.",
                                 out.signature_key.c_str(), m->tensor_index(), num_tensors);
            return kTfLiteError;
          }
          // Only inputs are refused, since callers write to them; a signature output may name a
          // constant tensor.
          if (side == 0 && constant[m->tensor_index()]) {
            TF_LITE_REPORT_ERROR(reporter, "Signature '%s' input %u is a constant tensor.",
                                 out.signature_key.c_str(), m->tensor_index());
            return kTfLiteError;
          }
          // A missing name becomes the empty string. If two entries on one side share a name, the
          // later one replaces the earlier.
          const std::string name = m->name() != nullptr ? m->name()->str() : "";
          (side == 0 ? out.inputs : out.outputs)[name] = m->tensor_index();
        }
      }
      // Added only after both sides passed their checks, so a stored signature holds valid tensor
      // indexes.
      interpreter->signatures_.push_back(std::move(out));
    }
  }

  // The options come first so that a thread count set on the builder has the last word. A count of
  // -1 means none was chosen, and SetNumThreads is then not called, which leaves the result of
  // ApplyOptions in place.
  if (has_options_) TF_LITE_ENSURE_STATUS(interpreter->ApplyOptions(&options_));
  if (num_threads_ != -1) TF_LITE_ENSURE_STATUS(interpreter->SetNumThreads(num_threads_));
  return kTfLiteOk;
}

}  // namespace tflite
