// Kernels that make or read shapes: RESHAPE, SHAPE, FILL and RANGE. A shape
// read from a tensor whose values are only known while the graph runs makes
// the output sized then.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tensorflow/lite/kernels/builtin_op_kernels.h"
#include "tensorflow/lite/kernels/internal/kernel_helpers.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

using kernels::ResizeTo;
using kernels::ValuesKnown;

// --- RESHAPE ---

// The shape tensor when the node has one (1-D int32), else null.
const TfLiteTensor* ReshapeShapeTensor(TfLiteContext* context, const TfLiteNode* node) {
  // With one input the shape can only come from the node's options.
  if (NumInputs(node) < 2) return nullptr;
  const TfLiteTensor* shape = GetInput(context, node, 1);
  // A second input of another type or rank counts as no shape tensor, and ReshapeResize then falls
  // back to the options.
  if (shape == nullptr || shape->type != kTfLiteInt32 || NumDimensions(shape) != 1) return nullptr;
  return shape;
}

// Works out the output dimensions and resizes the output. Runs from ReshapePrepare when the shape
// is known early, or from ReshapeEval when it is not, so it may only be called once the shape
// values can be read.
TfLiteStatus ReshapeResize(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* shape = ReshapeShapeTensor(context, node);
  std::vector<int> dims;
  // The tensor takes precedence over the options. With neither, dims stays empty, which means a
  // scalar and fits only an input of one element.
  if (shape != nullptr) {
    dims.assign(shape->data.i32, shape->data.i32 + NumElements(shape));
  } else if (node->builtin_data != nullptr) {
    const auto* params = static_cast<const TfLiteReshapeParams*>(node->builtin_data);
    dims.assign(params->shape, params->shape + params->num_dimensions);
  }
  // One dimension may be -1: whatever keeps the element count.
  int unknown = -1;
  // Product of the dimensions other than -1. It starts at 1 so that an empty shape counts one
  // element.
  int64_t known = 1;
  for (size_t d = 0; d < dims.size(); ++d) {
    // Only the first -1 is accepted. A second one falls through to the negative check and is
    // refused, because two unknown sizes have no single answer.
    if (dims[d] == -1 && unknown < 0) {
      unknown = static_cast<int>(d);
    } else if (dims[d] < 0) {
      TF_LITE_KERNEL_LOG(context, "RESHAPE: dimension %zu is %d.", d, dims[d]);
      return kTfLiteError;
    } else {
      known *= dims[d];
      // Checked after each factor: both factors are at most INT32_MAX, so the 64-bit product
      // cannot overflow before it is tested.
      if (known > INT32_MAX) {
        TF_LITE_KERNEL_LOG(context, "RESHAPE: the shape is too large.");
        return kTfLiteError;
      }
    }
  }
  const int64_t count = NumElements(input);
  if (unknown >= 0) {
    // A known product of 0 must be caught first: the remainder would divide by zero, and any size
    // would fit the -1. For 6 elements, {5, -1} is refused because 6 % 5 is 1.
    if (known == 0 || count % known != 0) {
      TF_LITE_KERNEL_LOG(context, "RESHAPE: %lld elements do not fill the -1 dimension.",
                         static_cast<long long>(count));
      return kTfLiteError;
    }
    // For 24 elements and {4, -1}, known is 4 and the open dimension becomes 6. Setting known to
    // count lets the check below pass.
    dims[unknown] = static_cast<int>(count / known);
    known = count;
  }
  if (known != count) {
    TF_LITE_KERNEL_LOG(context, "RESHAPE: %lld elements cannot take a shape of %lld.",
                       static_cast<long long>(count), static_cast<long long>(known));
    return kTfLiteError;
  }
  return ResizeTo(context, GetOutput(context, node, 0), dims);
}

TfLiteStatus ReshapePrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE(context, NumInputs(node) == 1 || NumInputs(node) == 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && output != nullptr);
  // ReshapeEval copies raw bytes, so only types that can be moved that way are accepted.
  TF_LITE_ENSURE(context, kernels::IsMovableType(input->type));
  TF_LITE_ENSURE_TYPES_EQ(context, output->type, input->type);
  const TfLiteTensor* shape = ReshapeShapeTensor(context, node);
  // The shape is computed by the graph, so its values cannot be read yet. Marking the output
  // dynamic tells ReshapeEval to do the resize.
  if (shape != nullptr && !ValuesKnown(shape)) {
    SetTensorToDynamic(output);
    return kTfLiteOk;
  }
  return ReshapeResize(context, node);
}

TfLiteStatus ReshapeEval(TfLiteContext* context, TfLiteNode* node) {
  TfLiteTensor* output = GetOutput(context, node, 0);
  // The resize must come before output->data is used, since a dynamic output gets its buffer
  // there.
  if (IsDynamicTensor(output)) TF_LITE_ENSURE_OK(context, ReshapeResize(context, node));
  const TfLiteTensor* input = GetInput(context, node, 0);
  // Input and output may share one buffer, in which case the data is already in place and memcpy
  // on overlapping memory must be avoided. Empty tensors skip the copy too, as their pointers need
  // not be valid.
  if (output->data.raw != input->data.raw_const && input->bytes > 0) {
    std::memcpy(output->data.raw, input->data.raw_const, input->bytes);
  }
  return kTfLiteOk;
}

// --- SHAPE ---

TfLiteStatus ShapePrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && output != nullptr);
  TF_LITE_ENSURE(context, output->type == kTfLiteInt32 || output->type == kTfLiteInt64);
  // The output is 1-D with one entry per input dimension: rank 3 gives {3}, and a scalar gives
  // {0}. This needs only the rank, so the size is settled in Prepare.
  return ResizeTo(context, output, {NumDimensions(input)});
}

TfLiteStatus ShapeEval(TfLiteContext* context, TfLiteNode* node) {
  // Only the dimensions are read, never the input's data, so the input may have any type. They are
  // read while the graph runs, so an input resized by an earlier node reports its real shape.
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  for (int d = 0; d < NumDimensions(input); ++d) {
    if (output->type == kTfLiteInt32) {
      output->data.i32[d] = input->dims->data[d];
    } else {
      output->data.i64[d] = input->dims->data[d];
    }
  }
  return kTfLiteOk;
}

// --- FILL ---

TfLiteStatus FillResize(TfLiteContext* context, TfLiteNode* node) {
  // Turns the values of the first input into the output's dimensions. An empty dims tensor gives a
  // scalar output.
  const TfLiteTensor* dims_tensor = GetInput(context, node, 0);
  std::vector<int> dims(NumElements(dims_tensor));
  for (size_t d = 0; d < dims.size(); ++d) {
    const int64_t v = kernels::IndexValue(dims_tensor, d);
    // The tensor may hold int64 values, so the range is checked before narrowing to int. Zero is
    // allowed and makes an empty output.
    if (v < 0 || v > INT32_MAX) {
      TF_LITE_KERNEL_LOG(context, "FILL: dimension %zu is %lld.", d, static_cast<long long>(v));
      return kTfLiteError;
    }
    dims[d] = static_cast<int>(v);
  }
  return ResizeTo(context, GetOutput(context, node, 0), dims);
}

TfLiteStatus FillPrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* dims = GetInput(context, node, 0);
  const TfLiteTensor* value = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, dims != nullptr && value != nullptr && output != nullptr);
  TF_LITE_ENSURE(context, dims->type == kTfLiteInt32 || dims->type == kTfLiteInt64);
  TF_LITE_ENSURE_EQ(context, NumDimensions(dims), 1);
  // The value may have any rank as long as it holds exactly one element, because FillEval reads
  // just the first.
  TF_LITE_ENSURE_EQ(context, NumElements(value), 1);
  TF_LITE_ENSURE(context, kernels::IsMovableType(value->type));
  TF_LITE_ENSURE_TYPES_EQ(context, output->type, value->type);
  // Dimensions computed by the graph are not readable yet, so FillEval sizes the output instead.
  if (!ValuesKnown(dims)) {
    SetTensorToDynamic(output);
    return kTfLiteOk;
  }
  return FillResize(context, node);
}

TfLiteStatus FillEval(TfLiteContext* context, TfLiteNode* node) {
  TfLiteTensor* output = GetOutput(context, node, 0);
  if (IsDynamicTensor(output)) TF_LITE_ENSURE_OK(context, FillResize(context, node));
  const TfLiteTensor* value = GetInput(context, node, 1);
  const size_t element = TfLiteTypeGetSize(value->type);
  for (int64_t i = 0; i < NumElements(output); ++i) {
    // Copying by element size serves each accepted type with one loop and keeps the bit pattern
    // unchanged.
    std::memcpy(output->data.raw + i * element, value->data.raw_const, element);
  }
  return kTfLiteOk;
}

// --- RANGE ---

template <class T>
bool RangeSize(const TfLiteTensor* start, const TfLiteTensor* limit, const TfLiteTensor* delta,
               int64_t* size) {
  // A double holds every int32 and float exactly, and the int32 difference l - s cannot overflow
  // in it.
  const double s = reinterpret_cast<const T*>(start->data.raw_const)[0];
  const double l = reinterpret_cast<const T*>(limit->data.raw_const)[0];
  const double d = reinterpret_cast<const T*>(delta->data.raw_const)[0];
  // A start equal to the limit passes both direction checks and yields size 0.
  if (!(d != 0) || (d > 0 && s > l) || (d < 0 && s < l)) return false;
  // The limit is exclusive, so a partial last step still adds an element: 1 to 10 by 4 gives
  // ceil(2.25) = 3, the values 1, 5 and 9. From 10 to 2 by -2, abs turns the quotient into 4
  // elements.
  const double n = std::ceil(std::abs((l - s) / d));
  // Written as a negated comparison so that NaN fails as well as infinity and oversized counts;
  // casting any of those to an integer would be undefined or too large for a dimension.
  if (!(n <= INT32_MAX)) return false;
  *size = static_cast<int64_t>(n);
  return true;
}

TfLiteStatus RangeResize(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* start = GetInput(context, node, 0);
  const TfLiteTensor* limit = GetInput(context, node, 1);
  const TfLiteTensor* delta = GetInput(context, node, 2);
  int64_t size = 0;
  // RangePrepare lets through only int32 and float32, so anything that is not int32 is float here.
  const bool ok = start->type == kTfLiteInt32 ? RangeSize<int32_t>(start, limit, delta, &size)
                                              : RangeSize<float>(start, limit, delta, &size);
  if (!ok) {
    TF_LITE_KERNEL_LOG(context, "RANGE: the delta is zero or points away from the limit.");
    return kTfLiteError;
  }
  return ResizeTo(context, GetOutput(context, node, 0), {static_cast<int>(size)});
}

TfLiteStatus RangePrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 3);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);
  TF_LITE_ENSURE(context, output->type == kTfLiteInt32 || output->type == kTfLiteFloat32);
  bool known = true;
  for (int i = 0; i < 3; ++i) {
    const TfLiteTensor* t = GetInput(context, node, i);
    TF_LITE_ENSURE(context, t != nullptr);
    TF_LITE_ENSURE_TYPES_EQ(context, t->type, output->type);
    TF_LITE_ENSURE_EQ(context, NumElements(t), 1);
    // All three inputs must be known to size the output in Prepare; a single run-time value
    // postpones it to RangeEval.
    known = known && ValuesKnown(t);
  }
  if (!known) {
    SetTensorToDynamic(output);
    return kTfLiteOk;
  }
  return RangeResize(context, node);
}

TfLiteStatus RangeEval(TfLiteContext* context, TfLiteNode* node) {
  TfLiteTensor* output = GetOutput(context, node, 0);
  if (IsDynamicTensor(output)) TF_LITE_ENSURE_OK(context, RangeResize(context, node));
  const TfLiteTensor* start = GetInput(context, node, 0);
  const TfLiteTensor* delta = GetInput(context, node, 2);
  const int64_t n = NumElements(output);
  if (output->type == kTfLiteInt32) {
    // Computed in 64 bits. RangeSize keeps each value between start and limit, so narrowing back
    // to int32 loses nothing.
    const int64_t s = start->data.i32[0];
    const int64_t d = delta->data.i32[0];
    for (int64_t i = 0; i < n; ++i) output->data.i32[i] = static_cast<int32_t>(s + i * d);
  } else {
    const float s = start->data.f[0];
    const float d = delta->data.f[0];
    // Multiplying by the index, rather than adding delta repeatedly, keeps rounding errors from
    // building up along the output.
    for (int64_t i = 0; i < n; ++i) output->data.f[i] = s + static_cast<float>(i) * d;
  }
  return kTfLiteOk;
}

}  // namespace

void RegisterShapeKernels(MutableOpResolver* resolver) {
  // The two null entries are init and free: these kernels keep no state per node. The
  // registrations are static because their addresses are handed to the resolver and must stay
  // valid after this function returns.
  static const TfLiteRegistration reshape = {nullptr, nullptr, ReshapePrepare, ReshapeEval};
  static const TfLiteRegistration shape = {nullptr, nullptr, ShapePrepare, ShapeEval};
  static const TfLiteRegistration fill = {nullptr, nullptr, FillPrepare, FillEval};
  static const TfLiteRegistration range = {nullptr, nullptr, RangePrepare, RangeEval};
  AddBuiltinKernel(resolver, BuiltinOperator_RESHAPE, &reshape);
  AddBuiltinKernel(resolver, BuiltinOperator_SHAPE, &shape);
  AddBuiltinKernel(resolver, BuiltinOperator_FILL, &fill);
  AddBuiltinKernel(resolver, BuiltinOperator_RANGE, &range);
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
