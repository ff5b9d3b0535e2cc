// Float32 kernels over one tensor: TANH, LOGISTIC, EXP, RSQRT, RELU,
// SOFTMAX and LOG_SOFTMAX (over the last dimension) and MEAN (over given
// axes).
#include <cmath>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "tensorflow/lite/kernels/builtin_op_kernels.h"
#include "tensorflow/lite/kernels/internal/gemm.h"
#include "tensorflow/lite/kernels/internal/kernel_helpers.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

using FloatArray = Eigen::Map<Eigen::ArrayXf>;
using ConstFloatArray = Eigen::Map<const Eigen::ArrayXf>;

// Used as a template argument, so each operator gets its own UnaryEval and the switch there is
// settled at compile time.
enum class UnaryOp { kTanh, kLogistic, kExp, kRsqrt, kRelu };

TfLiteStatus FloatSameShapePrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && output != nullptr);
  TF_LITE_ENSURE_TYPES_EQ(context, input->type, kTfLiteFloat32);
  TF_LITE_ENSURE_TYPES_EQ(context, output->type, kTfLiteFloat32);
  // ResizeTensor takes ownership of the array it is given, hence the copy: the input must keep its
  // own dims.
  return context->ResizeTensor(context, output, TfLiteIntArrayCopy(input->dims));
}

template <UnaryOp op>
TfLiteStatus UnaryEval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  // The maps below are views on the tensors' own buffers, so assigning to y writes the output
  // directly. FloatSameShapePrepare gave both tensors the same element count.
  const Eigen::Index n = NumElements(input);
  ConstFloatArray x(input->data.f, n);
  FloatArray y(output->data.f, n);
  switch (op) {
    case UnaryOp::kTanh: y = x.tanh(); break;
    case UnaryOp::kLogistic: y = x.logistic(); break;
    case UnaryOp::kExp: y = x.exp(); break;
    case UnaryOp::kRsqrt: y = x.rsqrt(); break;
    case UnaryOp::kRelu: y = x.max(0.0f); break;
  }
  return kTfLiteOk;
}

TfLiteStatus SoftmaxPrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_OK(context, FloatSameShapePrepare(context, node));
  // SoftmaxEval reads the size of the last dimension, which a scalar does not have.
  TF_LITE_ENSURE(context, NumDimensions(GetInput(context, node, 0)) >= 1);
  return kTfLiteOk;
}

// One body for both operators: log selects LOG_SOFTMAX. Each row along the last dimension is
// normalised on its own.
template <bool log>
TfLiteStatus SoftmaxEval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  // LOG_SOFTMAX has no beta and must not read the options as softmax parameters. A SOFTMAX node
  // without options also uses 1.
  const float beta =
      log || node->builtin_data == nullptr
          ? 1.0f
          : static_cast<const TfLiteSoftmaxParams*>(node->builtin_data)->beta;
  const int depth = input->dims->data[input->dims->size - 1];
  // An empty last dimension leaves nothing to write and would make the division below divide by
  // zero.
  if (depth == 0) return kTfLiteOk;
  // All leading dimensions are folded together: {2, 3, 4} is handled as 6 rows of 4.
  const int64_t rows = NumElements(input) / depth;
  for (int64_t r = 0; r < rows; ++r) {
    ConstFloatArray x(input->data.f + r * depth, depth);
    FloatArray y(output->data.f + r * depth, depth);
    if (log) {
      // Subtracting the maximum first keeps exp from overflowing, and staying in logs keeps small
      // results finite: {0, -200} gives about {0, -200}, whereas the log of a softmax that
      // underflowed to 0 would be minus infinity.
      y = x - x.maxCoeff();
      const float log_sum = std::log(y.exp().sum());
      y -= log_sum;
    } else {
      // The largest scaled logit becomes 0, so no exponent overflows.
      y = x * beta;
      // maxCoeff() and the sum() below return plain numbers before y is overwritten, so reading
      // and writing y in one statement is well defined. After the shift the largest term is exp(0)
      // = 1, so for finite input the sum cannot be 0.
      y = (y - y.maxCoeff()).exp();
      y /= y.sum();
    }
  }
  return kTfLiteOk;
}

// MEAN's axes, normalised and checked; false when one is out of range.
bool MeanAxes(const TfLiteTensor* axes, int rank, std::vector<bool>* reduced) {
  // One flag per input dimension, so an axis listed twice, or once as -1 and once as its positive
  // index, is reduced only once.
  reduced->assign(rank, false);
  for (int64_t i = 0; i < NumElements(axes); ++i) {
    int axis = axes->data.i32[i];
    // Negative axes count from the end: -1 at rank 3 becomes 2. One still negative after this,
    // such as -4, is refused.
    if (axis < 0) axis += rank;
    if (axis < 0 || axis >= rank) return false;
    (*reduced)[axis] = true;
  }
  return true;
}

TfLiteStatus MeanResize(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* axes = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const bool keep_dims = node->builtin_data != nullptr &&
                         static_cast<const TfLiteReducerParams*>(node->builtin_data)->keep_dims;
  std::vector<bool> reduced;
  if (!MeanAxes(axes, NumDimensions(input), &reduced)) {
    TF_LITE_KERNEL_LOG(context, "MEAN: an axis is out of range for rank %d.",
                       NumDimensions(input));
    return kTfLiteError;
  }
  // For {2, 3, 4} reduced over axis 1 this gives {2, 4}, or {2, 1, 4} with keep_dims. Reducing
  // every axis without keep_dims gives a scalar.
  std::vector<int> dims;
  for (int d = 0; d < NumDimensions(input); ++d) {
    if (!reduced[d]) {
      dims.push_back(input->dims->data[d]);
    } else if (keep_dims) {
      dims.push_back(1);
    }
  }
  return kernels::ResizeTo(context, output, dims);
}

TfLiteStatus MeanPrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* axes = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && axes != nullptr && output != nullptr);
  TF_LITE_ENSURE_TYPES_EQ(context, input->type, kTfLiteFloat32);
  TF_LITE_ENSURE_TYPES_EQ(context, output->type, kTfLiteFloat32);
  TF_LITE_ENSURE_TYPES_EQ(context, axes->type, kTfLiteInt32);
  // The axes may be a scalar or a 1-D list, as MeanAxes just walks the elements.
  TF_LITE_ENSURE(context, NumDimensions(axes) <= 1);
  TF_LITE_ENSURE(context, NumDimensions(input) <= kernels::kMaxKernelRank);
  // Axes computed by the graph cannot be read yet, so MeanEval checks them and sizes the output.
  if (!kernels::ValuesKnown(axes)) {
    SetTensorToDynamic(output);
    return kTfLiteOk;
  }
  return MeanResize(context, node);
}

TfLiteStatus MeanEval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* axes = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  if (IsDynamicTensor(output)) TF_LITE_ENSURE_OK(context, MeanResize(context, node));
  std::vector<bool> reduced;
  // The result needs no check: MeanResize has already refused axes out of range, either in Prepare
  // or just above.
  MeanAxes(axes, NumDimensions(input), &reduced);
  // The output as a shape of the input's rank, reduced axes of size 1, so
  // that broadcasting maps every input element to its output element.
  std::vector<int> kept = kernels::DimsOf(input);
  // The number of input elements averaged into each output element. For {2, 3, 4} over axis 1,
  // group is 3 and kept becomes {2, 1, 4}; with no axes it stays 1.
  int64_t group = 1;
  for (size_t d = 0; d < kept.size(); ++d) {
    if (reduced[d]) {
      group *= kept[d];
      kept[d] = 1;
    }
  }
  // The same with and without keep_dims, because the extra dimensions have size 1.
  const int64_t n = NumElements(output);
  // Reducing the last axes (layer normalisation): rows of contiguous
  // elements, summed in float on vector accumulators.
  int first_reduced = static_cast<int>(kept.size());
  while (first_reduced > 0 && reduced[first_reduced - 1]) --first_reduced;
  // True when the reduced axes are exactly the last ones. For rank 3, axes {1, 2} give
  // first_reduced 1 and qualify; axes {0, 2} give 2, and the reduced axis 0 before it rules them
  // out.
  bool trailing = true;
  for (int d = 0; d < first_reduced; ++d) trailing = trailing && !reduced[d];
  // A group of 0, from a reduced axis of size 0, goes to the general path instead of being divided
  // by here.
  if (trailing && group > 0) {
    float* out = output->data.f;
    gemm::RowSums(input->data.f, n, group, out);
    for (int64_t i = 0; i < n; ++i) out[i] /= static_cast<float>(group);
    return kTfLiteOk;
  }
  TfLiteIntArray* kept_dims = kernels::IntArrayFrom(kept);
  // Sums are kept in double because each one may gather many elements one at a time, where float
  // would lose low digits.
  std::vector<double> sums(static_cast<size_t>(n), 0.0);
  const float* x = input->data.f;
  const TfLiteIntArray* dims[1] = {kept_dims};
  // i is the flat index of the input element and o[0] that of the output element it belongs to;
  // all positions along a reduced axis map to the same o[0].
  kernels::ForEachBroadcast<1>(kernels::DimsOf(input), dims,
                               [&](int64_t i, const int64_t* o) { sums[o[0]] += x[i]; });
  // kept_dims belongs to this function and is needed until the walk above has finished.
  TfLiteIntArrayFree(kept_dims);
  for (int64_t i = 0; i < n; ++i) {
    // If a reduced axis is empty this is 0.0 / 0.0, so the outputs are NaN.
    output->data.f[i] = static_cast<float>(sums[i] / static_cast<double>(group));
  }
  return kTfLiteOk;
}

template <UnaryOp op>
const TfLiteRegistration* UnaryRegistration() {
  // Each instantiation has its own static registration, so the returned pointers differ per
  // operator and stay valid for the whole program.
  static const TfLiteRegistration r = {nullptr, nullptr, FloatSameShapePrepare, UnaryEval<op>};
  return &r;
}

}  // namespace

void RegisterUnaryKernels(MutableOpResolver* resolver) {
  AddBuiltinKernel(resolver, BuiltinOperator_TANH, UnaryRegistration<UnaryOp::kTanh>());
  AddBuiltinKernel(resolver, BuiltinOperator_LOGISTIC, UnaryRegistration<UnaryOp::kLogistic>());
  AddBuiltinKernel(resolver, BuiltinOperator_EXP, UnaryRegistration<UnaryOp::kExp>());
  AddBuiltinKernel(resolver, BuiltinOperator_RSQRT, UnaryRegistration<UnaryOp::kRsqrt>());
  AddBuiltinKernel(resolver, BuiltinOperator_RELU, UnaryRegistration<UnaryOp::kRelu>());
  // Both share SoftmaxPrepare and differ only in the template flag of their Eval.
  static const TfLiteRegistration softmax = {nullptr, nullptr, SoftmaxPrepare,
                                             SoftmaxEval<false>};
  static const TfLiteRegistration log_softmax = {nullptr, nullptr, SoftmaxPrepare,
                                                 SoftmaxEval<true>};
  static const TfLiteRegistration mean = {nullptr, nullptr, MeanPrepare, MeanEval};
  AddBuiltinKernel(resolver, BuiltinOperator_SOFTMAX, &softmax);
  AddBuiltinKernel(resolver, BuiltinOperator_LOG_SOFTMAX, &log_softmax);
  AddBuiltinKernel(resolver, BuiltinOperator_MEAN, &mean);
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
