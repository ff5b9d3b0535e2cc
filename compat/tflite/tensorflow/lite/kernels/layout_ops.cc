// Kernels that move elements without arithmetic, for any of bool, uint8,
// int16, int32, int64 and float32: TRANSPOSE, CONCATENATION, SPLIT, GATHER,
// TILE and DYNAMIC_UPDATE_SLICE. Every index read from a tensor (a
// permutation, an axis, a gathered position) is checked before use.
#include <cstdint>
#include <cstring>
#include <vector>

#include "tensorflow/lite/kernels/builtin_op_kernels.h"
#include "tensorflow/lite/kernels/internal/kernel_helpers.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

using kernels::DimsOf;
using kernels::ResizeTo;
using kernels::ValuesKnown;

// Multiplies the dimensions in the half-open range [begin, end). An empty range gives 1, which is
// what the callers rely on for the outer count when the axis is first and the inner count when it
// is last.
int64_t Product(const std::vector<int>& dims, size_t begin, size_t end) {
  int64_t p = 1;
  for (size_t i = begin; i < end && i < dims.size(); ++i) p *= dims[i];
  return p;
}

// --- TRANSPOSE ---

// The permutation, normalised; false when it is not one.
bool ReadPermutation(const TfLiteTensor* perm, int rank, std::vector<int>* out) {
  // The count must match first, because the loop below reads exactly `rank` values from the
  // tensor.
  if (NumElements(perm) != rank) return false;
  out->assign(rank, 0);
  std::vector<bool> seen(rank, false);
  for (int d = 0; d < rank; ++d) {
    int p = perm->data.i32[d];
    if (p < 0) p += rank;
    // With the range test, rejecting repeats is enough to prove a permutation. For rank 3, [0, -1,
    // 2] fails: -1 becomes 2, and the final 2 has then been seen.
    if (p < 0 || p >= rank || seen[p]) return false;
    seen[p] = true;
    (*out)[d] = p;
  }
  return true;
}

// Called from prepare when the permutation is already known and otherwise from eval. Output
// dimension d takes the size of input dimension p[d], so [2, 3, 4] with permutation [2, 0, 1]
// becomes [4, 2, 3].
TfLiteStatus TransposeResize(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* perm = GetInput(context, node, 1);
  std::vector<int> p;
  if (!ReadPermutation(perm, NumDimensions(input), &p)) {
    TF_LITE_KERNEL_LOG(context, "TRANSPOSE: the permutation is not one of %d dimensions.",
                       NumDimensions(input));
    return kTfLiteError;
  }
  std::vector<int> dims(p.size());
  for (size_t d = 0; d < p.size(); ++d) dims[d] = input->dims->data[p[d]];
  return ResizeTo(context, GetOutput(context, node, 0), dims);
}

TfLiteStatus TransposePrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* perm = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && perm != nullptr && output != nullptr);
  TF_LITE_ENSURE(context, kernels::IsMovableType(input->type));
  TF_LITE_ENSURE_TYPES_EQ(context, output->type, input->type);
  TF_LITE_ENSURE_TYPES_EQ(context, perm->type, kTfLiteInt32);
  TF_LITE_ENSURE(context, NumDimensions(perm) == 1);
  TF_LITE_ENSURE(context, NumDimensions(input) <= kernels::kMaxKernelRank);
  // The output shape depends on the permutation's values, so when these come from the running
  // graph the resize is left to TransposeEval.
  if (!ValuesKnown(perm)) {
    SetTensorToDynamic(output);
    return kTfLiteOk;
  }
  return TransposeResize(context, node);
}

// Fills the output in memory order while jumping around the input. For input [2, 3] and
// permutation [1, 0], the input strides are {3, 1}, the output is [3, 2] and its strides in the
// input are {1, 3}. The three rows therefore read elements 0 and 3, 1 and 4, then 2 and 5.
template <class T>
void TransposeTyped(const T* in, const std::vector<int>& in_dims, const std::vector<int>& perm,
                    T* out) {
  const int rank = static_cast<int>(in_dims.size());
  std::vector<int64_t> in_strides(rank);
  int64_t s = 1;
  for (int d = rank - 1; d >= 0; --d) {
    in_strides[d] = s;
    s *= in_dims[d];
  }
  // Here s is the element count. An empty input must leave now, because the loop below writes a
  // row before it tests any outer index.
  if (s == 0) return;
  // A scalar has no last dimension, so the rank - 1 lookups below would be out of bounds.
  if (rank == 0) {
    out[0] = in[0];
    return;
  }
  std::vector<int> out_dims(rank);
  std::vector<int64_t> stride(rank);  // input stride of each output dimension
  for (int d = 0; d < rank; ++d) {
    out_dims[d] = in_dims[perm[d]];
    stride[d] = in_strides[perm[d]];
  }
  std::vector<int> index(rank, 0);
  int64_t offset = 0;
  const int inner = out_dims[rank - 1];
  const int64_t inner_stride = stride[rank - 1];
  while (true) {
    const T* src = in + offset;
    for (int i = 0; i < inner; ++i) *out++ = src[i * inner_stride];
    // Advances the outer dimensions, last one first. A dimension that wraps takes back the whole
    // distance it added to offset and carries into the one before it. When d falls below 0 all of
    // them have wrapped; at rank 1 this happens right after the single row.
    int d = rank - 2;
    for (; d >= 0; --d) {
      offset += stride[d];
      if (++index[d] < out_dims[d]) break;
      offset -= stride[d] * out_dims[d];
      index[d] = 0;
    }
    if (d < 0) return;
  }
}

TfLiteStatus TransposeEval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* perm = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  // This also validates a permutation that prepare could not read, which is why the result of the
  // second ReadPermutation call below needs no test.
  if (IsDynamicTensor(output)) TF_LITE_ENSURE_OK(context, TransposeResize(context, node));
  std::vector<int> p;
  ReadPermutation(perm, NumDimensions(input), &p);
  const std::vector<int> dims = DimsOf(input);
  // Elements are moved as plain values of the same width, so float32 goes through the int32 case
  // and bool through the uint8 case with their bits unchanged.
  switch (TfLiteTypeGetSize(input->type)) {
    case 1: TransposeTyped(input->data.uint8, dims, p, output->data.uint8); break;
    case 2: TransposeTyped(input->data.i16, dims, p, output->data.i16); break;
    case 4: TransposeTyped(input->data.i32, dims, p, output->data.i32); break;
    case 8: TransposeTyped(input->data.i64, dims, p, output->data.i64); break;
    default: return kTfLiteError;
  }
  return kTfLiteOk;
}

// --- CONCATENATION ---

int ConcatAxis(const TfLiteNode* node, int rank) {
  // The axis defaults to 0 without parameters, and a negative one counts from the end. The result
  // can still be out of range; ConcatPrepare tests it, and ConcatEval relies on that.
  int axis = node->builtin_data != nullptr
                 ? static_cast<const TfLiteConcatenationParams*>(node->builtin_data)->axis
                 : 0;
  return axis < 0 ? axis + rank : axis;
}

TfLiteStatus ConcatPrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE(context, NumInputs(node) >= 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* first = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, first != nullptr && output != nullptr);
  TF_LITE_ENSURE(context, kernels::IsMovableType(first->type));
  TF_LITE_ENSURE_TYPES_EQ(context, output->type, first->type);
  if (node->builtin_data != nullptr) {
    // The eval copies bytes and has no step that could apply an activation, so a node that asks
    // for one is refused here.
    TF_LITE_ENSURE_EQ(
        context, static_cast<const TfLiteConcatenationParams*>(node->builtin_data)->activation,
        kTfLiteActNone);
  }
  const int rank = NumDimensions(first);
  const int axis = ConcatAxis(node, rank);
  TF_LITE_ENSURE(context, axis >= 0 && axis < rank);
  std::vector<int> dims = DimsOf(first);
  // The joined dimension starts at 0 and sums over all inputs, the first included. Inputs [2, 3]
  // and [2, 5] on axis 1 give [2, 8].
  dims[axis] = 0;
  for (int i = 0; i < NumInputs(node); ++i) {
    const TfLiteTensor* t = GetInput(context, node, i);
    TF_LITE_ENSURE(context, t != nullptr);
    TF_LITE_ENSURE_TYPES_EQ(context, t->type, first->type);
    TF_LITE_ENSURE_EQ(context, NumDimensions(t), rank);
    for (int d = 0; d < rank; ++d) {
      // ConcatEval takes its outer and inner sizes from the output alone, so a mismatch in another
      // dimension would make it read an input with the wrong layout.
      if (d != axis) TF_LITE_ENSURE_EQ(context, t->dims->data[d], first->dims->data[d]);
    }
    dims[axis] += t->dims->data[axis];
  }
  return ResizeTo(context, output, dims);
}

// Interleaves one chunk per input for each outer position. For int32 inputs [2, 3] and [2, 5] on
// axis 1, outer is 2 and inner is 4 bytes, so each pass appends 12 bytes from the first input and
// 20 from the second.
TfLiteStatus ConcatEval(TfLiteContext* context, TfLiteNode* node) {
  TfLiteTensor* output = GetOutput(context, node, 0);
  const std::vector<int> dims = DimsOf(output);
  const int axis = ConcatAxis(node, static_cast<int>(dims.size()));
  const size_t element = TfLiteTypeGetSize(output->type);
  const int64_t outer = Product(dims, 0, axis);
  const int64_t inner = Product(dims, axis + 1, dims.size()) * element;
  char* out = output->data.raw;
  for (int64_t o = 0; o < outer; ++o) {
    for (int i = 0; i < NumInputs(node); ++i) {
      const TfLiteTensor* t = GetInput(context, node, i);
      const int64_t chunk = t->dims->data[axis] * inner;
      // An input of size 0 along the axis adds nothing, and memcpy demands valid pointers even for
      // a length of zero.
      if (chunk == 0) continue;
      std::memcpy(out, t->data.raw_const + o * chunk, chunk);
      out += chunk;
    }
  }
  return kTfLiteOk;
}

// --- SPLIT ---

TfLiteStatus SplitResize(TfLiteContext* context, TfLiteNode* node) {
  // The axis comes first and the data second in this operator, unlike the other kernels here,
  // whose data is input 0.
  const TfLiteTensor* axis_tensor = GetInput(context, node, 0);
  const TfLiteTensor* input = GetInput(context, node, 1);
  const int rank = NumDimensions(input);
  TF_LITE_ENSURE_EQ(context, NumElements(axis_tensor), 1);
  int axis = axis_tensor->data.i32[0];
  if (axis < 0) axis += rank;
  if (axis < 0 || axis >= rank) {
    TF_LITE_KERNEL_LOG(context, "SPLIT: axis %d is out of range for rank %d.",
                       axis_tensor->data.i32[0], rank);
    return kTfLiteError;
  }
  const int splits = NumOutputs(node);
  // SplitPrepare has ensured at least one output, so the divisor is not zero. Pieces must be
  // equal: [4, 6] on axis 1 with three outputs gives three tensors of [4, 2], while four outputs
  // are an error.
  if (input->dims->data[axis] % splits != 0) {
    TF_LITE_KERNEL_LOG(context, "SPLIT: dimension %d does not split into %d.",
                       input->dims->data[axis], splits);
    return kTfLiteError;
  }
  std::vector<int> dims = DimsOf(input);
  dims[axis] /= splits;
  for (int i = 0; i < splits; ++i) {
    TF_LITE_ENSURE_OK(context, ResizeTo(context, GetOutput(context, node, i), dims));
  }
  return kTfLiteOk;
}

TfLiteStatus SplitPrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  TF_LITE_ENSURE(context, NumOutputs(node) >= 1);
  if (node->builtin_data != nullptr) {
    // The resize and the eval take the number of pieces from the output list, so the parameter has
    // to agree with it.
    TF_LITE_ENSURE_EQ(context, static_cast<const TfLiteSplitParams*>(node->builtin_data)->num_splits,
                      NumOutputs(node));
  }
  const TfLiteTensor* axis = GetInput(context, node, 0);
  const TfLiteTensor* input = GetInput(context, node, 1);
  TF_LITE_ENSURE(context, axis != nullptr && input != nullptr);
  TF_LITE_ENSURE_TYPES_EQ(context, axis->type, kTfLiteInt32);
  TF_LITE_ENSURE(context, kernels::IsMovableType(input->type));
  for (int i = 0; i < NumOutputs(node); ++i) {
    TfLiteTensor* output = GetOutput(context, node, i);
    TF_LITE_ENSURE(context, output != nullptr);
    TF_LITE_ENSURE_TYPES_EQ(context, output->type, input->type);
  }
  if (!ValuesKnown(axis)) {
    // All outputs become dynamic together, which lets SplitEval look at output 0 alone to decide
    // whether to resize.
    for (int i = 0; i < NumOutputs(node); ++i) SetTensorToDynamic(GetOutput(context, node, i));
    return kTfLiteOk;
  }
  return SplitResize(context, node);
}

TfLiteStatus SplitEval(TfLiteContext* context, TfLiteNode* node) {
  if (IsDynamicTensor(GetOutput(context, node, 0))) {
    TF_LITE_ENSURE_OK(context, SplitResize(context, node));
  }
  const TfLiteTensor* input = GetInput(context, node, 1);
  const int rank = NumDimensions(input);
  int axis = GetInput(context, node, 0)->data.i32[0];
  // Only the wrap from the end is repeated here; SplitResize has already checked the range, either
  // in prepare or just above.
  if (axis < 0) axis += rank;
  const std::vector<int> dims = DimsOf(input);
  const size_t element = TfLiteTypeGetSize(input->type);
  const int64_t outer = Product(dims, 0, axis);
  // Bytes that one output receives per outer position. The division comes first and is exact
  // because SplitResize required it. An int16 input [4, 6] on axis 1 with three outputs gives 6 /
  // 3 * 1 * 2 = 4 bytes, copied for 4 outer positions.
  const int64_t chunk =
      dims[axis] / NumOutputs(node) * Product(dims, axis + 1, dims.size()) * element;
  if (chunk == 0) return kTfLiteOk;
  const char* in = input->data.raw_const;
  for (int64_t o = 0; o < outer; ++o) {
    for (int i = 0; i < NumOutputs(node); ++i) {
      // The input is read straight through, while each output is addressed by its own outer
      // position.
      std::memcpy(GetOutput(context, node, i)->data.raw + o * chunk, in, chunk);
      in += chunk;
    }
  }
  return kTfLiteOk;
}

// --- GATHER ---

int GatherAxis(const TfLiteNode* node, int rank) {
  // Follows the same convention as ConcatAxis: 0 without parameters, negative values from the end,
  // and the range test left to GatherPrepare.
  const int axis = node->builtin_data != nullptr
                       ? static_cast<const TfLiteGatherParams*>(node->builtin_data)->axis
                       : 0;
  return axis < 0 ? axis + rank : axis;
}

TfLiteStatus GatherPrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* params = GetInput(context, node, 0);
  const TfLiteTensor* indices = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, params != nullptr && indices != nullptr && output != nullptr);
  TF_LITE_ENSURE(context, kernels::IsMovableType(params->type));
  TF_LITE_ENSURE_TYPES_EQ(context, output->type, params->type);
  TF_LITE_ENSURE(context, indices->type == kTfLiteInt32 || indices->type == kTfLiteInt64);
  if (node->builtin_data != nullptr) {
    // The eval applies the full index list at each outer position, so leading dimensions cannot be
    // paired between params and indices.
    TF_LITE_ENSURE_EQ(context, static_cast<const TfLiteGatherParams*>(node->builtin_data)->batch_dims,
                      0);
  }
  const int rank = NumDimensions(params);
  const int axis = GatherAxis(node, rank);
  if (axis < 0 || axis >= rank) {
    TF_LITE_KERNEL_LOG(context, "GATHER: axis %d is out of range for rank %d.", axis, rank);
    return kTfLiteError;
  }
  // The shape of the indices replaces the gathered dimension: params [5, 4] on axis 0 with indices
  // [2, 3] give [2, 3, 4], and scalar indices drop the dimension. Only shapes matter here, so the
  // output can be sized even when the index values are not known yet.
  std::vector<int> dims(params->dims->data, params->dims->data + axis);
  for (int d = 0; d < NumDimensions(indices); ++d) dims.push_back(indices->dims->data[d]);
  for (int d = axis + 1; d < rank; ++d) dims.push_back(params->dims->data[d]);
  return ResizeTo(context, output, dims);
}

TfLiteStatus GatherEval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* params = GetInput(context, node, 0);
  const TfLiteTensor* indices = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const std::vector<int> dims = DimsOf(params);
  const int axis = GatherAxis(node, static_cast<int>(dims.size()));
  const int64_t axis_size = dims[axis];
  const int64_t count = NumElements(indices);
  // All indices are checked before the first copy, so a bad one fails the node with the output
  // unwritten. Negative indices are errors here and do not count from the end, unlike a negative
  // axis.
  for (int64_t j = 0; j < count; ++j) {
    const int64_t index = kernels::IndexValue(indices, j);
    if (index < 0 || index >= axis_size) {
      TF_LITE_KERNEL_LOG(context, "GATHER: index %lld is out of range [0, %lld).",
                         static_cast<long long>(index), static_cast<long long>(axis_size));
      return kTfLiteError;
    }
  }
  const int64_t outer = Product(dims, 0, axis);
  const int64_t chunk = Product(dims, axis + 1, dims.size()) * TfLiteTypeGetSize(params->type);
  if (chunk == 0) return kTfLiteOk;
  char* out = output->data.raw;
  for (int64_t o = 0; o < outer; ++o) {
    // For float32 params [2, 3, 4] on axis 1 with indices {2, 0}, chunk is 16 bytes and base
    // advances by 48. The reads start at bytes 32 and 0, then at 80 and 48.
    const char* base = params->data.raw_const + o * axis_size * chunk;
    for (int64_t j = 0; j < count; ++j) {
      std::memcpy(out, base + kernels::IndexValue(indices, j) * chunk, chunk);
      out += chunk;
    }
  }
  return kTfLiteOk;
}

// --- TILE ---

TfLiteStatus TileResize(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* multiples = GetInput(context, node, 1);
  const int rank = NumDimensions(input);
  // One multiple is needed per input dimension; the loop below indexes both by d.
  TF_LITE_ENSURE_EQ(context, NumElements(multiples), rank);
  std::vector<int> dims(rank);
  for (int d = 0; d < rank; ++d) {
    const int64_t m = kernels::IndexValue(multiples, d);
    const int64_t size = m * input->dims->data[d];
    // The size is computed in 64 bits and bounded before it is narrowed to int. A multiple of 0 is
    // valid and gives an empty output.
    if (m < 0 || size > INT32_MAX) {
      TF_LITE_KERNEL_LOG(context, "TILE: multiple %lld of dimension %d is invalid.",
                         static_cast<long long>(m), d);
      return kTfLiteError;
    }
    dims[d] = static_cast<int>(size);
  }
  return ResizeTo(context, GetOutput(context, node, 0), dims);
}

TfLiteStatus TilePrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* multiples = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && multiples != nullptr && output != nullptr);
  TF_LITE_ENSURE(context, kernels::IsMovableType(input->type));
  TF_LITE_ENSURE_TYPES_EQ(context, output->type, input->type);
  TF_LITE_ENSURE(context, multiples->type == kTfLiteInt32 || multiples->type == kTfLiteInt64);
  TF_LITE_ENSURE_EQ(context, NumDimensions(multiples), 1);
  // Multiples computed by the graph leave the output shape open until TileEval runs TileResize.
  if (!ValuesKnown(multiples)) {
    SetTensorToDynamic(output);
    return kTfLiteOk;
  }
  return TileResize(context, node);
}

// Copies the tile of dimensions d… of the input at `in` to `out` and
// returns the number of bytes written.
int64_t TileDimension(const char* in, const std::vector<int>& in_dims,
                      const std::vector<int>& multiples, size_t element, int d, char* out) {
  // Recursion goes one dimension deeper per call and the last dimension copies whole rows. Input
  // {1, 2, 3, 4} of shape [2, 2] with multiples {2, 3} first writes 1 2 1 2 1 2 and 3 4 3 4 3 4;
  // the outer call then repeats those 12 elements once, giving [4, 6].
  const int rank = static_cast<int>(in_dims.size());
  int64_t written = 0;
  if (d == rank - 1) {
    const int64_t row = in_dims[d] * static_cast<int64_t>(element);
    for (int m = 0; m < multiples[d]; ++m) {
      std::memcpy(out + written, in, row);
      written += row;
    }
    return written;
  }
  const int64_t in_stride = Product(in_dims, d + 1, rank) * element;
  for (int i = 0; i < in_dims[d]; ++i) {
    written += TileDimension(in + i * in_stride, in_dims, multiples, element, d + 1, out + written);
  }
  // The first copy along d is done; repeat it.
  const int64_t block = written;
  // Starts at 1 because the recursion above has written the first copy, so a multiple of 0 must
  // not reach this point. The source is the finished block at the start of `out`, and the
  // destination begins at or after its end, so the two never overlap.
  for (int m = 1; m < multiples[d]; ++m) {
    std::memcpy(out + written, out, block);
    written += block;
  }
  return written;
}

TfLiteStatus TileEval(TfLiteContext* context, TfLiteNode* node) {
  TfLiteTensor* output = GetOutput(context, node, 0);
  if (IsDynamicTensor(output)) TF_LITE_ENSURE_OK(context, TileResize(context, node));
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* multiples_tensor = GetInput(context, node, 1);
  // Besides saving work, this keeps zero multiples and zero dimensions away from TileDimension,
  // which writes a first copy along its outer dimensions whatever the multiple is.
  if (NumElements(output) == 0) return kTfLiteOk;
  const size_t element = TfLiteTypeGetSize(input->type);
  // TileDimension stops its recursion at rank - 1, which d = 0 would not match for a scalar, so
  // the single element is copied here.
  if (NumDimensions(input) == 0) {
    std::memcpy(output->data.raw, input->data.raw_const, element);
    return kTfLiteOk;
  }
  std::vector<int> multiples(NumDimensions(input));
  for (size_t d = 0; d < multiples.size(); ++d) {
    // The cast loses nothing: the output is not empty, so each input dimension is at least 1 and
    // the multiple is no larger than the size TileResize accepted.
    multiples[d] = static_cast<int>(kernels::IndexValue(multiples_tensor, d));
  }
  TileDimension(input->data.raw_const, DimsOf(input), multiples, element, 0, output->data.raw);
  return kTfLiteOk;
}

// --- DYNAMIC_UPDATE_SLICE ---

TfLiteStatus UpdateSlicePrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 3);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* operand = GetInput(context, node, 0);
  const TfLiteTensor* update = GetInput(context, node, 1);
  const TfLiteTensor* starts = GetInput(context, node, 2);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, operand != nullptr && update != nullptr && starts != nullptr &&
                              output != nullptr);
  TF_LITE_ENSURE(context, kernels::IsMovableType(operand->type));
  TF_LITE_ENSURE_TYPES_EQ(context, update->type, operand->type);
  TF_LITE_ENSURE_TYPES_EQ(context, output->type, operand->type);
  TF_LITE_ENSURE(context, starts->type == kTfLiteInt32 || starts->type == kTfLiteInt64);
  TF_LITE_ENSURE_EQ(context, NumDimensions(starts), 1);
  TF_LITE_ENSURE_EQ(context, NumDimensions(update), NumDimensions(operand));
  TF_LITE_ENSURE_EQ(context, NumElements(starts), NumDimensions(operand));
  for (int d = 0; d < NumDimensions(operand); ++d) {
    // This keeps the upper limit for the start positions in UpdateSliceEval from going negative.
    TF_LITE_ENSURE(context, update->dims->data[d] <= operand->dims->data[d]);
  }
  // The output has the operand's shape whatever the starts are, so it needs no dynamic path. A
  // copy of the dims is passed because ResizeTensor takes ownership of the array it receives.
  return context->ResizeTensor(context, output, TfLiteIntArrayCopy(operand->dims));
}

TfLiteStatus UpdateSliceEval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* operand = GetInput(context, node, 0);
  const TfLiteTensor* update = GetInput(context, node, 1);
  const TfLiteTensor* starts_tensor = GetInput(context, node, 2);
  TfLiteTensor* output = GetOutput(context, node, 0);
  // The output may share the operand's buffer. The data is then already in place, and memcpy must
  // not be given overlapping regions.
  if (output->data.raw != operand->data.raw_const) {
    std::memcpy(output->data.raw, operand->data.raw_const, operand->bytes);
  }
  const int rank = NumDimensions(operand);
  // The output already holds the operand at this point, so an empty update leaves it as the
  // result.
  if (NumElements(update) == 0) return kTfLiteOk;
  const size_t element = TfLiteTypeGetSize(operand->type);
  if (rank == 0) {
    std::memcpy(output->data.raw, update->data.raw_const, element);
    return kTfLiteOk;
  }
  // Starts are clamped so that the update lies inside the operand.
  std::vector<int64_t> start(rank), stride(rank);
  int64_t s = 1;
  for (int d = rank - 1; d >= 0; --d) {
    stride[d] = s;
    s *= operand->dims->data[d];
    const int64_t limit = operand->dims->data[d] - update->dims->data[d];
    // With an operand dimension of 10 and an update of 4 the limit is 6, so a start of 8 becomes 6
    // and a start of -3 becomes 0. Out-of-range starts are thus moved and not reported as errors.
    start[d] = std::min(std::max<int64_t>(kernels::IndexValue(starts_tensor, d), 0), limit);
  }
  std::vector<int> index(rank, 0);
  const int64_t row = update->dims->data[rank - 1] * static_cast<int64_t>(element);
  const char* src = update->data.raw_const;
  // Copies one update row per pass; the last index stays 0 because the row covers that dimension.
  // For an operand [4, 5], an update [2, 3] and starts {1, 2}, the rows land at elements 1 * 5 + 2
  // = 7 and 2 * 5 + 2 = 12.
  while (true) {
    int64_t offset = 0;
    for (int d = 0; d < rank; ++d) offset += (start[d] + index[d]) * stride[d];
    std::memcpy(output->data.raw + offset * element, src, row);
    src += row;
    // Steps to the next row of the update. Offsets are rebuilt from the indices on each pass, so a
    // wrapped index needs no correction beyond its reset.
    int d = rank - 2;
    for (; d >= 0; --d) {
      if (++index[d] < update->dims->data[d]) break;
      index[d] = 0;
    }
    if (d < 0) return kTfLiteOk;
  }
}

}  // namespace

void RegisterLayoutKernels(MutableOpResolver* resolver) {
  // The registrations are static so that the addresses passed to the resolver stay valid after
  // this function returns. The two null entries are the init and free hooks: these kernels keep no
  // state per node, which is why each eval works out its axis, strides and chunk sizes again.
  static const TfLiteRegistration transpose = {nullptr, nullptr, TransposePrepare, TransposeEval};
  static const TfLiteRegistration concat = {nullptr, nullptr, ConcatPrepare, ConcatEval};
  static const TfLiteRegistration split = {nullptr, nullptr, SplitPrepare, SplitEval};
  static const TfLiteRegistration gather = {nullptr, nullptr, GatherPrepare, GatherEval};
  static const TfLiteRegistration tile = {nullptr, nullptr, TilePrepare, TileEval};
  static const TfLiteRegistration update_slice = {nullptr, nullptr, UpdateSlicePrepare,
                                                  UpdateSliceEval};
  AddBuiltinKernel(resolver, BuiltinOperator_TRANSPOSE, &transpose);
  AddBuiltinKernel(resolver, BuiltinOperator_CONCATENATION, &concat);
  AddBuiltinKernel(resolver, BuiltinOperator_SPLIT, &split);
  AddBuiltinKernel(resolver, BuiltinOperator_GATHER, &gather);
  AddBuiltinKernel(resolver, BuiltinOperator_TILE, &tile);
  AddBuiltinKernel(resolver, BuiltinOperator_DYNAMIC_UPDATE_SLICE, &update_slice);
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
