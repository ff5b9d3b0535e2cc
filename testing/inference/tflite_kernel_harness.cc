/*
 * Runs a single TensorFlow Lite kernel without an interpreter, by filling in the context and node
 * structs that a kernel expects. Tensors are added first, then SetNode runs the kernel's init,
 * then Prepare and Invoke call its other entry points; both need a registration set by SetNode.
 * The context's callbacks are static functions that find the harness again through impl_, and they
 * share its tensor table and error text. The free functions at the end give tests their expected
 * values: broadcasting arithmetic, seeded inputs and a float comparison.
 */
#include "testing/inference/tflite_kernel_harness.h"

#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <random>

#include "tensorflow/lite/kernels/cpu_backend_context.h"
#include "tensorflow/lite/kernels/register.h"
#include "testing/inputs/uniform_float.h"

namespace tolva_testing {
namespace {

// The table never grows past this, so tensor pointers stay valid.
constexpr size_t kMaxHarnessTensors = 256;

// A rank of 0 leaves the count at 1, so a scalar takes one element, while any zero dimension gives
// 0 bytes. For float32, {2, 3} gives 6 * 4 = 24. Dimensions must not be negative, since the cast
// would turn -1 into a huge size.
size_t HarnessBytes(TfLiteType type, const TfLiteIntArray* dims) {
  size_t count = 1;
  for (int i = 0; i < dims->size; ++i) count *= static_cast<size_t>(dims->data[i]);
  return count * TfLiteTypeGetSize(type);
}

// The caller owns the array and releases it with TfLiteIntArrayFree.
TfLiteIntArray* HarnessIntArray(const std::vector<int>& v) {
  TfLiteIntArray* a = TfLiteIntArrayCreate(static_cast<int>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a->data[i] = v[i];
  return a;
}

}  // namespace

// A message longer than 2047 characters is cut in the text, but the return value is still
// vsnprintf's full length.
int TfliteErrorCollector::Report(const char* format, va_list args) {
  char line[2048];
  const int n = std::vsnprintf(line, sizeof(line), format, args);
  text_ += line;
  text_ += "\n";
  return n;
}

TfliteKernelHarness::TfliteKernelHarness(int num_threads) {
  tensors_.reserve(kMaxHarnessTensors);
  // Callbacks not assigned below stay null, so only kernels that keep to resizing, error reports
  // and the external context can run here.
  std::memset(&context_, 0, sizeof(context_));
  std::memset(&node_, 0, sizeof(node_));
  context_.impl_ = this;
  context_.ResizeTensor = ResizeTensor;
  context_.ReportError = ReportError;
  context_.GetExternalContext = GetExternalContext;
  context_.recommended_num_threads = num_threads;
  auto backend = std::make_unique<tflite::CpuBackendContext>();
  backend->SetMaxNumThreads(num_threads);
  // cpu_ takes ownership, so the thread limit is set before the move. The backend then lives as
  // long as the harness and serves each node run on it.
  cpu_.set_internal_backend_context(std::move(backend));
}

TfliteKernelHarness::~TfliteKernelHarness() {
  // The kernel's free callback receives the context, so it has to run while the tensors still
  // exist.
  ClearNode();
  for (TfLiteTensor& t : tensors_) {
    TfLiteTensorDataFree(&t);
    TfLiteIntArrayFree(t.dims);
  }
}

// The free callback comes first because it needs user_data, which the memset wipes. Before the
// first SetNode the registration and both arrays are null, and nothing happens. builtin_data is
// dropped without being freed, as it belongs to the caller.
void TfliteKernelHarness::ClearNode() {
  if (registration_ != nullptr && registration_->free != nullptr) {
    registration_->free(&context_, node_.user_data);
  }
  TfLiteIntArrayFree(node_.inputs);
  TfLiteIntArrayFree(node_.outputs);
  std::memset(&node_, 0, sizeof(node_));
  registration_ = nullptr;
}

int TfliteKernelHarness::AddTensor(TfLiteType type, std::vector<int> dims,
                                   TfLiteQuantizationParams q) {
  // Growing past the reserved capacity would move the table and leave pointers from tensor()
  // dangling, so the harness aborts instead.
  if (tensors_.size() == kMaxHarnessTensors) std::abort();
  TfLiteTensor t;
  std::memset(&t, 0, sizeof(t));
  t.type = type;
  t.dims = HarnessIntArray(dims);
  t.params = q;
  // Arena memory tells a kernel that the values are not known until Invoke; MakeConstant changes
  // this for one tensor.
  t.allocation_type = kTfLiteArenaRw;
  t.bytes = HarnessBytes(type, t.dims);
  // At least one byte is requested, because calloc may return null for a size of 0 and an empty
  // tensor would then look unallocated.
  t.data.raw = static_cast<char*>(std::calloc(t.bytes > 0 ? t.bytes : 1, 1));
  t.name = "";
  tensors_.push_back(t);
  context_.tensors = tensors_.data();
  context_.tensors_size = tensors_.size();
  return static_cast<int>(tensors_.size()) - 1;
}

// Copies the current shape, so after a kernel has called ResizeTensor this shows the new one. A
// scalar gives an empty vector.
std::vector<int> TfliteKernelHarness::Dims(int index) const {
  const TfLiteIntArray* d = tensors_[index].dims;
  return std::vector<int>(d->data, d->data + d->size);
}

void TfliteKernelHarness::SetNode(const TfLiteRegistration* registration,
                                  std::vector<int> inputs, std::vector<int> outputs,
                                  void* builtin_data, const std::string& custom_options) {
  // The previous kernel's state must be released through its own registration before that is
  // overwritten. Tensors are kept, so several nodes can run in turn on the same data.
  ClearNode();
  registration_ = registration;
  // Kept in a member because init gets a pointer to these bytes and the argument may be gone after
  // this call.
  custom_options_ = custom_options;
  node_.inputs = HarnessIntArray(inputs);
  node_.outputs = HarnessIntArray(outputs);
  node_.intermediates = nullptr;
  node_.temporaries = nullptr;
  node_.builtin_data = builtin_data;
  if (registration->init != nullptr) {
    // Built-in kernels get their parameter struct with length 0, custom ones their option bytes
    // with the real length. Without an init, user_data stays null from ClearNode.
    node_.user_data =
        builtin_data != nullptr
            ? registration->init(&context_, static_cast<const char*>(builtin_data), 0)
            : registration->init(&context_, custom_options_.data(), custom_options_.size());
  }
}

TfLiteStatus TfliteKernelHarness::Prepare() {
  return registration_->prepare != nullptr ? registration_->prepare(&context_, &node_)
                                           : kTfLiteOk;
}

TfLiteStatus TfliteKernelHarness::Invoke() { return registration_->invoke(&context_, &node_); }

TfLiteStatus TfliteKernelHarness::Run() {
  const TfLiteStatus s = Prepare();
  return s != kTfLiteOk ? s : Invoke();
}

// Takes ownership of new_size either way: it is freed on failure and becomes the tensor's dims on
// success. Dimensions are checked before the tensor is touched, so a refused resize leaves it as
// it was. A successful one gives zeroed memory even when the shape is unchanged, so old values are
// lost.
TfLiteStatus TfliteKernelHarness::ResizeTensor(TfLiteContext* context, TfLiteTensor* tensor,
                                               TfLiteIntArray* new_size) {
  for (int i = 0; i < new_size->size; ++i) {
    if (new_size->data[i] < 0) {
      TfLiteIntArrayFree(new_size);
      return kTfLiteError;
    }
  }
  TfLiteIntArrayFree(tensor->dims);
  tensor->dims = new_size;
  if (tensor->allocation_type == kTfLiteDynamic) tensor->allocation_type = kTfLiteArenaRw;
  TfLiteTensorDataFree(tensor);
  tensor->bytes = HarnessBytes(tensor->type, new_size);
  tensor->data.raw = static_cast<char*>(std::calloc(tensor->bytes > 0 ? tensor->bytes : 1, 1));
  return kTfLiteOk;
}

void TfliteKernelHarness::ReportError(TfLiteContext* context, const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  auto* self = static_cast<TfliteKernelHarness*>(context->impl_);
  self->errors_ += line;
  self->errors_ += "\n";
}

// Other kinds of external context come back null, which tells the kernel that none is installed.
TfLiteExternalContext* TfliteKernelHarness::GetExternalContext(TfLiteContext* context,
                                                               TfLiteExternalContextType type) {
  auto* self = static_cast<TfliteKernelHarness*>(context->impl_);
  return type == kTfLiteCpuBackendContext ? &self->cpu_ : nullptr;
}

// The resolver is built on the first call and never destroyed, so the returned registrations stay
// valid until the process ends. An op without a version 1 kernel gives null.
const TfLiteRegistration* BuiltinKernel(int op) {
  static const tflite::ops::builtin::BuiltinOpResolver* resolver =
      new tflite::ops::builtin::BuiltinOpResolver;
  return resolver->FindOp(static_cast<tflite::BuiltinOperator>(op), 1);
}

std::vector<int> BroadcastShape(const std::vector<int>& a, const std::vector<int>& b) {
  const size_t rank = std::max(a.size(), b.size());
  std::vector<int> out(rank);
  for (size_t i = 0; i < rank; ++i) {
    // Shapes are aligned at their last dimension, and a missing leading one counts as 1. For {4,
    // 1, 3} and {2, 1} the pairs are (4, 1), (1, 2) and (3, 1), giving {4, 2, 3}. Adding before
    // subtracting keeps the unsigned index from wrapping.
    const int da = i + a.size() >= rank ? a[i + a.size() - rank] : 1;
    const int db = i + b.size() >= rank ? b[i + b.size() - rank] : 1;
    // Incompatible sizes are not reported: 3 against 2 yields 3.
    out[i] = da == 1 ? db : da;
  }
  return out;
}

// With out_dims {2, 3} and out_index 5, the coordinates are (1, 2): an input of {2, 1} is read at
// 1, and an input of {3} at 2. The input's rank must not exceed the output's, or `shift` wraps
// around, and no output dimension may be 0.
int64_t BroadcastSourceIndex(int64_t out_index, const std::vector<int>& out_dims,
                             const std::vector<int>& in_dims) {
  // Unravel the output index, then ravel it into the input, reading 0 on
  // every broadcast dimension.
  int64_t index = 0;
  int64_t in_stride = 1;
  int64_t rest = out_index;
  const size_t shift = out_dims.size() - in_dims.size();
  for (size_t d = out_dims.size(); d-- > 0;) {
    const int64_t coordinate = rest % out_dims[d];
    rest /= out_dims[d];
    if (d < shift) continue;
    const int size = in_dims[d - shift];
    if (size != 1) index += coordinate * in_stride;
    in_stride *= size;
  }
  return index;
}

// An empty shape is a scalar and counts as 1; a zero dimension makes the result 0.
int64_t ElementCount(const std::vector<int>& dims) {
  int64_t n = 1;
  for (int d : dims) n *= d;
  return n;
}

std::vector<float> RandomFloats(int64_t n, uint32_t seed, float lo, float hi) {
  std::mt19937 rng(seed);
  std::vector<float> out(n);
  for (float& v : out) v = UniformFloat(rng, lo, hi);
  return out;
}

std::vector<int32_t> RandomInts(int64_t n, uint32_t seed, int32_t lo, int32_t hi) {
  std::mt19937 rng(seed);
  // Both ends are included, so lo 0 and hi 1 give zeros and ones. How the distribution maps the
  // generator's output is left to the standard library, so a seed repeats its values only with the
  // same library.
  std::uniform_int_distribution<int32_t> dist(lo, hi);
  std::vector<int32_t> out(n);
  for (int32_t& v : out) v = dist(rng);
  return out;
}

bool FloatMatches(double expected, float actual) {
  if (std::isnan(expected)) return std::isnan(actual);
  if (std::isinf(expected)) return actual == expected;
  const double diff = std::abs(expected - static_cast<double>(actual));
  // The absolute bound decides below a magnitude of 0.1, where 1e-5 relative equals 1e-6; at 1000
  // the allowance is 0.01. A NaN or infinite result against a finite reference fails both
  // comparisons.
  return diff <= 1e-6 || diff <= 1e-5 * std::abs(expected);
}

}  // namespace tolva_testing
