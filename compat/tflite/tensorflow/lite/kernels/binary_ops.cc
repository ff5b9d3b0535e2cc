// Element-wise kernels with numpy broadcasting: ADD, SUB, MUL, DIV (float32
// and int32, with fused activation), SQUARED_DIFFERENCE (float32), LESS and
// GREATER (float32 and int32, to bool) and SELECT_V2.
#include <cstdint>
#include <cstring>

#include "tensorflow/lite/kernels/builtin_op_kernels.h"
#include "tensorflow/lite/kernels/internal/kernel_helpers.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

using kernels::ForEachBroadcast;

// Passed as a template argument, so each operator gets its own instance of the kernel and the
// switch on `op` in the inner loops can be settled at compile time.
enum class ArithOp { kAdd, kSub, kMul, kDiv, kSquaredDifference };
enum class CompareOp { kLess, kGreater };

// Each operator has its own parameter struct, so the cast must follow `op`. Missing parameters
// mean no activation, and so does SQUARED_DIFFERENCE, which takes the default branch.
template <ArithOp op>
TfLiteFusedActivation ArithActivation(const TfLiteNode* node) {
  if (node->builtin_data == nullptr) return kTfLiteActNone;
  switch (op) {
    case ArithOp::kAdd: return static_cast<const TfLiteAddParams*>(node->builtin_data)->activation;
    case ArithOp::kSub: return static_cast<const TfLiteSubParams*>(node->builtin_data)->activation;
    case ArithOp::kMul: return static_cast<const TfLiteMulParams*>(node->builtin_data)->activation;
    case ArithOp::kDiv: return static_cast<const TfLiteDivParams*>(node->builtin_data)->activation;
    default: return kTfLiteActNone;
  }
}

// Shared end of the prepare functions: checks counts, ranks and output type, then sizes the output
// to the broadcast shape. `num_inputs` must be 2 or 3, as `in` has three slots and any value but 2
// takes the three-input path. Shapes {2, 1, 4} and {3, 1}, for example, give {2, 3, 4}.
TfLiteStatus BroadcastPrepare(TfLiteContext* context, TfLiteNode* node, int num_inputs,
                              TfLiteType output_type) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), num_inputs);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* in[3] = {};
  for (int i = 0; i < num_inputs; ++i) {
    in[i] = GetInput(context, node, i);
    TF_LITE_ENSURE(context, in[i] != nullptr);
    // The eval functions do not check the rank again, so the limit has to be enforced here.
    TF_LITE_ENSURE(context, NumDimensions(in[i]) <= kernels::kMaxKernelRank);
  }
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);
  TF_LITE_ENSURE_TYPES_EQ(context, output->type, output_type);
  TfLiteIntArray* dims = nullptr;
  if (num_inputs == 2) {
    TF_LITE_ENSURE_OK(context, CalculateShapeForBroadcast(context, in[0], in[1], &dims));
  } else {
    TF_LITE_ENSURE_OK(context, CalculateShapeForBroadcast(context, in[0], in[1], in[2], &dims));
  }
  // ResizeTensor takes ownership of `dims`, so it is not freed here.
  return context->ResizeTensor(context, output, dims);
}

// Settles the types that ArithEval depends on: it tests only for float32 and reads everything else
// as int32. Admitting another type here means adding a branch there.
template <ArithOp op>
TfLiteStatus ArithPrepare(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* a = GetInput(context, node, 0);
  const TfLiteTensor* b = GetInput(context, node, 1);
  TF_LITE_ENSURE(context, a != nullptr && b != nullptr);
  TF_LITE_ENSURE_TYPES_EQ(context, a->type, b->type);
  if (op == ArithOp::kSquaredDifference) {
    TF_LITE_ENSURE_TYPES_EQ(context, a->type, kTfLiteFloat32);
  } else {
    TF_LITE_ENSURE(context, a->type == kTfLiteFloat32 || a->type == kTfLiteInt32);
  }
  // Which activations are allowed depends on the element type; the second argument is true for
  // float32 and false for int32.
  TF_LITE_ENSURE(context, kernels::IsSupportedActivation(ArithActivation<op>(node),
                                                         a->type == kTfLiteFloat32));
  return BroadcastPrepare(context, node, 2, a->type);
}

// Division by zero is not an error for floats: with IEEE arithmetic it gives an infinity or NaN,
// while the int32 path refuses it.
template <ArithOp op>
inline float ArithFloat(float x, float y) {
  switch (op) {
    case ArithOp::kAdd: return x + y;
    case ArithOp::kSub: return x - y;
    case ArithOp::kMul: return x * y;
    case ArithOp::kDiv: return x / y;
    case ArithOp::kSquaredDifference: return (x - y) * (x - y);
  }
  return 0;
}

// Integer arithmetic wraps instead of overflowing; division by zero is
// caught before.
template <ArithOp op>
inline int32_t ArithInt(int32_t x, int32_t y) {
  // Signed overflow is undefined in C++, but unsigned arithmetic wraps modulo 2^32. INT32_MAX + 1
  // thus comes out as INT32_MIN.
  const uint32_t ux = static_cast<uint32_t>(x);
  const uint32_t uy = static_cast<uint32_t>(y);
  switch (op) {
    case ArithOp::kAdd: return static_cast<int32_t>(ux + uy);
    case ArithOp::kSub: return static_cast<int32_t>(ux - uy);
    case ArithOp::kMul: return static_cast<int32_t>(ux * uy);
    case ArithOp::kDiv:
      // INT32_MIN / -1 does not fit in an int32 and can trap, so a divisor of -1 is handled as an
      // unsigned negation: 7 gives -7, and INT32_MIN gives itself.
      return y == -1 ? static_cast<int32_t>(0u - ux) : x / y;
    default: return 0;
  }
}

enum RowBroadcastKind { kNotRowBroadcast, kPerRow, kPerColumn };

// Whether `dims` broadcast against `out` as one value per row of out's
// last axis ({..., 1}) or one per column ({1, ..., inner}).
RowBroadcastKind RowBroadcast(const TfLiteIntArray* dims, const std::vector<int>& out) {
  const int rank = static_cast<int>(out.size());
  // An output of rank below 2 has no separate rows, and dims longer than the output cannot line up
  // with it. Refusing a last axis of 0 also protects ArithEval, which divides by that length.
  if (rank < 2 || dims->size > rank || out.back() == 0) return kNotRowBroadcast;
  bool per_row = true, per_column = true;
  for (int d = 0; d < rank; ++d) {
    // Shapes are aligned at the last axis, and leading axes that `dims` lacks count as 1. For dims
    // {4} and out {3, 4} the sizes seen are 1 and then 4, which makes it per column.
    const int offset = d - (rank - dims->size);
    const int size = offset < 0 ? 1 : dims->data[offset];
    const bool last = d == rank - 1;
    // Both flags start true and are cleared by the first axis that does not fit. Dims {3, 1}
    // against out {3, 4} keep per_row, while {3, 4} loses both: the last axis is not 1 and the
    // first is not 1.
    per_row = per_row && size == (last ? 1 : out[d]);
    per_column = per_column && size == (last ? out[d] : 1);
  }
  // Both can hold, as when every size is 1; either loop would then give the same result.
  return per_row ? kPerRow : per_column ? kPerColumn : kNotRowBroadcast;
}

// Float inputs take the first loop that fits: equal sizes, a single value for b, one value of b
// per row or column, then the general broadcast. The shortcuts other than equal sizes look only at
// b, so a scalar or row-shaped a goes through the general loop. Int32 always uses the general one.
template <ArithOp op>
TfLiteStatus ArithEval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* a = GetInput(context, node, 0);
  const TfLiteTensor* b = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const std::vector<int> out_dims = kernels::DimsOf(output);
  const TfLiteIntArray* dims[2] = {a->dims, b->dims};
  const TfLiteFusedActivation activation = ArithActivation<op>(node);
  const int64_t n = NumElements(output);
  if (a->type == kTfLiteFloat32) {
    const float* x = a->data.f;
    const float* y = b->data.f;
    float* out = output->data.f;
    // An input that broadcasts to the output and has the same number of elements is not stretched
    // along any axis, so the flat index i serves all three arrays.
    if (NumElements(a) == n && NumElements(b) == n) {
      for (int64_t i = 0; i < n; ++i) out[i] = ArithFloat<op>(x[i], y[i]);
    } else if (NumElements(b) == 1 && NumElements(a) == n) {
      const float s = y[0];
      for (int64_t i = 0; i < n; ++i) out[i] = ArithFloat<op>(x[i], s);
    } else if (NumElements(a) == n && RowBroadcast(b->dims, out_dims) != kNotRowBroadcast) {
      // One value per row or one per column (layer normalisation): plain
      // loops over each row.
      const int64_t inner = out_dims.back();
      const bool per_row = RowBroadcast(b->dims, out_dims) == kPerRow;
      for (int64_t r = 0; r < n / inner; ++r) {
        const float* xr = x + r * inner;
        float* out_r = out + r * inner;
        if (per_row) {
          // Here b holds n / inner values, one for each row, so r indexes it directly. In the
          // other branch b holds `inner` values, used again from the start for every row.
          const float s = y[r];
          for (int64_t j = 0; j < inner; ++j) out_r[j] = ArithFloat<op>(xr[j], s);
        } else {
          for (int64_t j = 0; j < inner; ++j) out_r[j] = ArithFloat<op>(xr[j], y[j]);
        }
      }
    } else {
      // The callback gets the flat output index and, in `o`, the matching flat index into each
      // input, in the order of `dims`.
      ForEachBroadcast<2>(out_dims, dims, [&](int64_t i, const int64_t* o) {
        out[i] = ArithFloat<op>(x[o[0]], y[o[1]]);
      });
    }
    // Runs once over the finished output, whichever loop filled it.
    kernels::ApplyActivation(activation, out, n);
    return kTfLiteOk;
  }
  const int32_t* x = a->data.i32;
  const int32_t* y = b->data.i32;
  int32_t* out = output->data.i32;
  // The divisor is scanned before anything is written, so a refused division leaves the output as
  // it was. A zero does no harm when the output is empty, because nothing is divided; hence the
  // test on n.
  if (op == ArithOp::kDiv) {
    for (int64_t i = 0; i < NumElements(b); ++i) {
      if (y[i] == 0 && n > 0) {
        TF_LITE_KERNEL_LOG(context, "DIV: integer division by zero.");
        return kTfLiteError;
      }
    }
  }
  ForEachBroadcast<2>(out_dims, dims, [&](int64_t i, const int64_t* o) {
    out[i] = ArithInt<op>(x[o[0]], y[o[1]]);
  });
  float lo, hi;
  kernels::ActivationRange(activation, &lo, &hi);
  if (activation != kTfLiteActNone) {
    // The bounds come as floats, and converting one outside the int32 range is undefined. The
    // lower limit, -2^31, is exact as a float, so raising `lo` to it makes the cast valid.
    const int32_t ilo = static_cast<int32_t>(std::max(lo, -2147483648.0f));
    // 2147483520 is the largest float below 2^31, so anything above it would overflow the cast and
    // becomes INT32_MAX. With a range of 0 to 6, -3 ends as 0 and 9 as 6.
    const int32_t ihi = hi > 2147483520.0f ? INT32_MAX : static_cast<int32_t>(hi);
    for (int64_t i = 0; i < n; ++i) out[i] = std::min(std::max(out[i], ilo), ihi);
  }
  return kTfLiteOk;
}

// Both inputs share one type but the output is always bool, so the type passed on is not that of
// the inputs. As in ArithPrepare, CompareEval treats whatever is not float32 as int32.
template <CompareOp op>
TfLiteStatus ComparePrepare(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* a = GetInput(context, node, 0);
  const TfLiteTensor* b = GetInput(context, node, 1);
  TF_LITE_ENSURE(context, a != nullptr && b != nullptr);
  TF_LITE_ENSURE_TYPES_EQ(context, a->type, b->type);
  TF_LITE_ENSURE(context, a->type == kTfLiteFloat32 || a->type == kTfLiteInt32);
  return BroadcastPrepare(context, node, 2, kTfLiteBool);
}

// T must match the type of both tensors, as the raw bytes are read as T without a check. With
// float NaN on either side both LESS and GREATER give false.
template <CompareOp op, class T>
void CompareTyped(const TfLiteTensor* a, const TfLiteTensor* b, TfLiteTensor* output) {
  const T* x = reinterpret_cast<const T*>(a->data.raw_const);
  const T* y = reinterpret_cast<const T*>(b->data.raw_const);
  bool* out = output->data.b;
  const TfLiteIntArray* dims[2] = {a->dims, b->dims};
  ForEachBroadcast<2>(kernels::DimsOf(output), dims, [&](int64_t i, const int64_t* o) {
    out[i] = op == CompareOp::kLess ? x[o[0]] < y[o[1]] : x[o[0]] > y[o[1]];
  });
}

template <CompareOp op>
TfLiteStatus CompareEval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* a = GetInput(context, node, 0);
  const TfLiteTensor* b = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  if (a->type == kTfLiteFloat32) {
    CompareTyped<op, float>(a, b, output);
  } else {
    CompareTyped<op, int32_t>(a, b, output);
  }
  return kTfLiteOk;
}

// The condition must be bool, and the two value inputs must share a type, which the output takes
// as well. All three shapes broadcast together, so a condition of {2, 1} can pick whole rows of a
// {2, 3} output.
TfLiteStatus SelectPrepare(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* cond = GetInput(context, node, 0);
  const TfLiteTensor* x = GetInput(context, node, 1);
  const TfLiteTensor* y = GetInput(context, node, 2);
  TF_LITE_ENSURE(context, cond != nullptr && x != nullptr && y != nullptr);
  TF_LITE_ENSURE_TYPES_EQ(context, cond->type, kTfLiteBool);
  TF_LITE_ENSURE_TYPES_EQ(context, x->type, y->type);
  TF_LITE_ENSURE(context, kernels::IsMovableType(x->type));
  return BroadcastPrepare(context, node, 3, x->type);
}

// T stands only for the element's width. Values are copied and not computed with, so a float32
// moved as uint32_t keeps its exact bits, NaN included.
template <class T>
void SelectTyped(const TfLiteTensor* cond, const TfLiteTensor* x, const TfLiteTensor* y,
                 TfLiteTensor* output) {
  const bool* c = cond->data.b;
  const T* a = reinterpret_cast<const T*>(x->data.raw_const);
  const T* b = reinterpret_cast<const T*>(y->data.raw_const);
  T* out = reinterpret_cast<T*>(output->data.raw);
  const TfLiteIntArray* dims[3] = {cond->dims, x->dims, y->dims};
  ForEachBroadcast<3>(kernels::DimsOf(output), dims, [&](int64_t i, const int64_t* o) {
    out[i] = c[o[0]] ? a[o[1]] : b[o[2]];
  });
}

TfLiteStatus SelectEval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* cond = GetInput(context, node, 0);
  const TfLiteTensor* x = GetInput(context, node, 1);
  const TfLiteTensor* y = GetInput(context, node, 2);
  TfLiteTensor* output = GetOutput(context, node, 0);
  // Dispatches on the size in bytes, so types of equal width, such as float32 and int32, share one
  // instance. Any other size is an error at run time.
  switch (TfLiteTypeGetSize(x->type)) {
    case 1: SelectTyped<uint8_t>(cond, x, y, output); break;
    case 2: SelectTyped<uint16_t>(cond, x, y, output); break;
    case 4: SelectTyped<uint32_t>(cond, x, y, output); break;
    case 8: SelectTyped<uint64_t>(cond, x, y, output); break;
    default: return kTfLiteError;
  }
  return kTfLiteOk;
}

// Each operator has its own static registration, so the returned pointer stays valid for the whole
// program. Init and free are null because the kernels keep nothing between prepare and eval.
template <ArithOp op>
const TfLiteRegistration* ArithRegistration() {
  static const TfLiteRegistration r = {nullptr, nullptr, ArithPrepare<op>, ArithEval<op>};
  return &r;
}

template <CompareOp op>
const TfLiteRegistration* CompareRegistration() {
  static const TfLiteRegistration r = {nullptr, nullptr, ComparePrepare<op>, CompareEval<op>};
  return &r;
}

}  // namespace

// The template argument must agree with the builtin code beside it, since ArithActivation casts
// the node's parameters according to `op`. A mismatched pair would read the wrong struct.
void RegisterBinaryKernels(MutableOpResolver* resolver) {
  AddBuiltinKernel(resolver, BuiltinOperator_ADD, ArithRegistration<ArithOp::kAdd>());
  AddBuiltinKernel(resolver, BuiltinOperator_SUB, ArithRegistration<ArithOp::kSub>());
  AddBuiltinKernel(resolver, BuiltinOperator_MUL, ArithRegistration<ArithOp::kMul>());
  AddBuiltinKernel(resolver, BuiltinOperator_DIV, ArithRegistration<ArithOp::kDiv>());
  AddBuiltinKernel(resolver, BuiltinOperator_SQUARED_DIFFERENCE,
                   ArithRegistration<ArithOp::kSquaredDifference>());
  AddBuiltinKernel(resolver, BuiltinOperator_LESS, CompareRegistration<CompareOp::kLess>());
  AddBuiltinKernel(resolver, BuiltinOperator_GREATER,
                   CompareRegistration<CompareOp::kGreater>());
  // Static for the same reason as the registrations above: the resolver is given its address.
  static const TfLiteRegistration select = {nullptr, nullptr, SelectPrepare, SelectEval};
  AddBuiltinKernel(resolver, BuiltinOperator_SELECT_V2, &select);
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
