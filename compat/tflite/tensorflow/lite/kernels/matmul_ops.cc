// FULLY_CONNECTED and BATCH_MATMUL on float32, through the GEMM of
// internal/gemm.h over the tensors' own memory, on the interpreter's worker
// pool.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "tensorflow/lite/kernels/builtin_op_kernels.h"
#include "tensorflow/lite/kernels/cpu_backend_context.h"
#include "tensorflow/lite/kernels/internal/gemm.h"
#include "tensorflow/lite/kernels/internal/kernel_helpers.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace {

// Stands in when a node carries no parameters: no activation, the default weights format and
// keep_num_dims off. It is static, so the reference returned below stays valid.
const TfLiteFullyConnectedParams kDefaultFullyConnectedParams = {};

const TfLiteFullyConnectedParams& FullyConnectedParams(const TfLiteNode* node) {
  return node->builtin_data != nullptr
             ? *static_cast<const TfLiteFullyConnectedParams*>(node->builtin_data)
             : kDefaultFullyConnectedParams;
}

// Checks types and shapes once and sizes the output; FullyConnectedEval relies on these checks and
// repeats none of them.
TfLiteStatus FullyConnectedPrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE(context, NumInputs(node) == 2 || NumInputs(node) == 3);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* weights = GetInput(context, node, 1);
  // Null when the node has two inputs or marks the third as absent, so it is left out of the null
  // check below.
  const TfLiteTensor* bias = GetOptionalInputTensor(context, node, 2);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, input != nullptr && weights != nullptr && output != nullptr);
  const TfLiteFullyConnectedParams& params = FullyConnectedParams(node);
  TF_LITE_ENSURE_TYPES_EQ(context, input->type, kTfLiteFloat32);
  TF_LITE_ENSURE_TYPES_EQ(context, weights->type, kTfLiteFloat32);
  TF_LITE_ENSURE_TYPES_EQ(context, output->type, kTfLiteFloat32);
  TF_LITE_ENSURE_EQ(context, params.weights_format, kTfLiteFullyConnectedWeightsFormatDefault);
  TF_LITE_ENSURE(context, kernels::IsSupportedActivation(params.activation, true));
  TF_LITE_ENSURE_EQ(context, NumDimensions(weights), 2);
  TF_LITE_ENSURE(context, NumDimensions(input) >= 1);
  // The weights are stored [units, depth], one row per output unit.
  const int units = weights->dims->data[0];
  const int depth = weights->dims->data[1];
  if (bias != nullptr) {
    TF_LITE_ENSURE_TYPES_EQ(context, bias->type, kTfLiteFloat32);
    TF_LITE_ENSURE_EQ(context, NumElements(bias), units);
  }
  std::vector<int> dims;
  if (params.keep_num_dims) {
    // Only the last dimension changes: {2, 3, 512} with weights of {8192, 512} gives {2, 3, 8192}.
    TF_LITE_ENSURE_EQ(context, input->dims->data[input->dims->size - 1], depth);
    dims = kernels::DimsOf(input);
    dims.back() = units;
  } else {
    // Rows are the input's elements in groups of depth; with depth 0, the
    // input's leading dimensions.
    const int64_t size = NumElements(input);
    // Testing depth first keeps the remainder from dividing by zero.
    TF_LITE_ENSURE(context, depth == 0 || size % depth == 0);
    int64_t rows = 1;
    // This product stands only when depth is 0: {2, 3, 0} gives 6 rows. Otherwise it is replaced
    // by size / depth, which may regroup dimensions, so {2, 3, 4} with a depth of 12 gives 2 rows.
    for (int d = 0; d + 1 < NumDimensions(input); ++d) rows *= input->dims->data[d];
    if (depth > 0) rows = size / depth;
    dims = {static_cast<int>(rows), units};
  }
  return kernels::ResizeTo(context, output, dims);
}

TfLiteStatus FullyConnectedEval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  const TfLiteTensor* weights = GetInput(context, node, 1);
  const TfLiteTensor* bias = GetOptionalInputTensor(context, node, 2);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const int units = weights->dims->data[0];
  const int depth = weights->dims->data[1];
  // Counting rows from the output serves both shapes Prepare can choose: {2, 3, units} is simply 6
  // rows. The test of units avoids a division by zero.
  const int batch = units > 0 ? static_cast<int>(NumElements(output) / units) : 0;
  if (batch == 0 || units == 0) return kTfLiteOk;
  // The weights go in as a transposed B with rows of depth floats, so they are used where they
  // lie, without a transposed copy.
  gemm::Gemm({batch, units, depth, input->data.f, depth, false, weights->data.f, depth, true,
              output->data.f, units},
             CpuBackendContext::GetFromContext(context));
  if (bias != nullptr) {
    Eigen::Map<Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> out(
        output->data.f, batch, units);
    // Adds the one bias row to each output row in place.
    out.rowwise() += Eigen::Map<const Eigen::RowVectorXf>(bias->data.f, units);
  }
  // The activation has to come last, since it applies to the sum of product and bias.
  kernels::ApplyActivation(FullyConnectedParams(node).activation, output->data.f,
                           NumElements(output));
  return kTfLiteOk;
}

struct BatchMatMulShape {
  int m, n, k;
  std::vector<int> batch;  // broadcast batch dimensions of the output
};

// Without parameters on the node, neither operand is transposed.
const TfLiteBatchMatMulParams kDefaultBatchMatMulParams = {};

const TfLiteBatchMatMulParams& BatchMatMulParams(const TfLiteNode* node) {
  return node->builtin_data != nullptr
             ? *static_cast<const TfLiteBatchMatMulParams*>(node->builtin_data)
             : kDefaultBatchMatMulParams;
}

// Checks the operands and sets the output to the broadcast batch dimensions followed by m and n,
// from which BatchMatMulEval later reads its sizes.
TfLiteStatus BatchMatMulPrepare(TfLiteContext* context, TfLiteNode* node) {
  TF_LITE_ENSURE_EQ(context, NumInputs(node), 2);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  const TfLiteTensor* x = GetInput(context, node, 0);
  const TfLiteTensor* y = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, x != nullptr && y != nullptr && output != nullptr);
  TF_LITE_ENSURE_TYPES_EQ(context, x->type, kTfLiteFloat32);
  TF_LITE_ENSURE_TYPES_EQ(context, y->type, kTfLiteFloat32);
  TF_LITE_ENSURE_TYPES_EQ(context, output->type, kTfLiteFloat32);
  const int rx = NumDimensions(x);
  const int ry = NumDimensions(y);
  TF_LITE_ENSURE(context, rx >= 2 && ry >= 2);
  TF_LITE_ENSURE(context, rx <= kernels::kMaxKernelRank && ry <= kernels::kMaxKernelRank);
  const TfLiteBatchMatMulParams& params = BatchMatMulParams(node);
  // An adjoint flag swaps which of the last two dimensions is the outer one. For x of {32, 64, 1}
  // with adj_x, m is 1 and kx is 64.
  const int m = x->dims->data[rx - (params.adj_x ? 1 : 2)];
  const int kx = x->dims->data[rx - (params.adj_x ? 2 : 1)];
  const int ky = y->dims->data[ry - (params.adj_y ? 1 : 2)];
  const int n = y->dims->data[ry - (params.adj_y ? 2 : 1)];
  TF_LITE_ENSURE_EQ(context, kx, ky);
  // Batch dimensions broadcast like element-wise operands.
  const int rank = std::max(rx, ry);
  std::vector<int> dims(rank);
  for (int d = 0; d < rank - 2; ++d) {
    // Shapes are aligned at their last dimensions, and missing leading ones count as 1. For x of
    // {5, 2, 3, 4} and y of {2, 4, 6}, d = 0 gives jy = -1, so by is 1, and the output is {5, 2,
    // 3, 6}.
    const int jx = d - (rank - rx);
    const int jy = d - (rank - ry);
    const int bx = jx >= 0 ? x->dims->data[jx] : 1;
    const int by = jy >= 0 ? y->dims->data[jy] : 1;
    if (bx != by && bx != 1 && by != 1) {
      TF_LITE_KERNEL_LOG(context, "BATCH_MATMUL: batch dimensions %d and %d do not broadcast.",
                         bx, by);
      return kTfLiteError;
    }
    // Picking the side that is not 1 also handles zero: 1 against 0 gives 0, where the larger of
    // the two would give 1.
    dims[d] = bx == 1 ? by : bx;
  }
  dims[rank - 2] = m;
  dims[rank - 1] = n;
  return kernels::ResizeTo(context, output, dims);
}

// Finds which matrix of x and of y belongs to each output matrix, then runs the products, sharing
// out either the batch or the inside of each product among the threads.
TfLiteStatus BatchMatMulEval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* x = GetInput(context, node, 0);
  const TfLiteTensor* y = GetInput(context, node, 1);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const TfLiteBatchMatMulParams& params = BatchMatMulParams(node);
  const int rank = NumDimensions(output);
  const int m = output->dims->data[rank - 2];
  const int n = output->dims->data[rank - 1];
  const int rx = NumDimensions(x);
  // The shared dimension k does not appear in the output, so it is read from x.
  const int k = x->dims->data[rx - (params.adj_x ? 2 : 1)];
  const int64_t x_matrix = int64_t{m} * k;
  const int64_t y_matrix = int64_t{k} * n;
  // Offsets of each operand's matrices over the broadcast batch dimensions,
  // counted in whole matrices.
  const std::vector<int> batch(output->dims->data, output->dims->data + rank - 2);
  int64_t batches = 1;
  for (int b : batch) batches *= b;
  // An empty output needs no work. A zero k does not return here, because the output then still
  // has elements.
  if (batches == 0 || m == 0 || n == 0) return kTfLiteOk;
  std::vector<int64_t> x_offsets(batches), y_offsets(batches);
  // Two plain matrices have no batch dimensions; the empty product above left batches at 1, and
  // the only offsets are 0.
  if (batch.empty()) {
    x_offsets[0] = y_offsets[0] = 0;
  } else {
    std::vector<int> xb(x->dims->data, x->dims->data + rx - 2);
    std::vector<int> yb(y->dims->data, y->dims->data + NumDimensions(y) - 2);
    TfLiteIntArray* xd = kernels::IntArrayFrom(xb);
    TfLiteIntArray* yd = kernels::IntArrayFrom(yb);
    const TfLiteIntArray* dims[2] = {xd, yd};
    // A broadcast dimension keeps its operand on the same matrix. With batches of {2, 1} for x and
    // {3} for y, output matrix 4 is at {1, 1} and uses matrix 1 of each.
    kernels::ForEachBroadcast<2>(batch, dims, [&](int64_t i, const int64_t* o) {
      x_offsets[i] = o[0];
      y_offsets[i] = o[1];
    });
    // The arrays were made here and are freed only after the walk that reads them.
    TfLiteIntArrayFree(xd);
    TfLiteIntArrayFree(yd);
  }
  const float* xs = x->data.f;
  const float* ys = y->data.f;
  float* out = output->data.f;
  // Computes output matrix i. The leading dimensions are widths as stored, so an adjoint operand
  // swaps them: x has rows of k floats, or of m with adj_x, and y rows of n, or of k with adj_y.
  auto one = [&](int64_t i, CpuBackendContext* cpu) {
    gemm::Gemm({m, n, k, xs + x_offsets[i] * x_matrix, params.adj_x ? m : k, params.adj_x,
                ys + y_offsets[i] * y_matrix, params.adj_y ? k : n, params.adj_y,
                out + i * int64_t{m} * n, n},
               cpu);
  };
  CpuBackendContext* cpu = CpuBackendContext::GetFromContext(context);
  const int threads = cpu == nullptr ? 1 : cpu->max_num_threads();
  // Counts multiply-adds; batches is 64-bit, so the whole product is computed in 64 bits.
  const int64_t work = batches * m * n * int64_t{k};
  // Needs at least one matrix per thread and enough work to pay for the hand-over: 64 products of
  // 1 x 64 by 64 x 64 just reach the limit of 262,144. Each call then passes a null context, so a
  // product does not use the pool from inside a pool task, and the calls write to separate output
  // matrices.
  if (threads > 1 && batches >= threads && work >= (int64_t{1} << 18)) {
    // Many small products: whole batches per thread.
    cpu->ParallelFor(static_cast<int>(batches), [&](int i) { one(i, nullptr); });
  } else {
    // With few or small products they run in order, and each is given the pool to divide its own
    // work.
    for (int64_t i = 0; i < batches; ++i) one(i, cpu);
  }
  return kTfLiteOk;
}

}  // namespace

// The registrations are static because the resolver is handed pointers to them, which must stay
// valid after this returns. Their first two entries, init and free, are null: the kernels keep no
// state per node, and Eval reads what it needs again from the tensors and parameters.
void RegisterMatMulKernels(MutableOpResolver* resolver) {
  static const TfLiteRegistration fully_connected = {nullptr, nullptr, FullyConnectedPrepare,
                                                     FullyConnectedEval};
  static const TfLiteRegistration batch_matmul = {nullptr, nullptr, BatchMatMulPrepare,
                                                  BatchMatMulEval};
  AddBuiltinKernel(resolver, BuiltinOperator_FULLY_CONNECTED, &fully_connected);
  AddBuiltinKernel(resolver, BuiltinOperator_BATCH_MATMUL, &batch_matmul);
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
