// FULLY_CONNECTED, BATCH_MATMUL and a transformer decode step beside the
// packaged GEMM baselines: OpenBLAS cblas_sgemm (which picks its kernels by
// processor) and a plain x86-64 Eigen product. Each benchmark runs with one
// and with two threads.
#include <cblas.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "benchmark/benchmark.h"
#include "tensorflow/lite/c/builtin_op_data.h"
#include "tensorflow/lite/external_cpu_backend_context.h"
#include "tensorflow/lite/interpreter.h"
#include "tensorflow/lite/kernels/cpu_backend_context.h"
#include "tensorflow/lite/kernels/internal/gemm.h"
#include "tensorflow/lite/kernels/register.h"
#include "tensorflow/lite/model.h"
#include "tensorflow/lite/schema/schema_generated.h"
#include "testing/inference/decode_step_gemms.h"
#include "testing/inference/tflite_kernel_harness.h"
#include "testing/inference/tflite_translation_graphs.h"

namespace tflite {
namespace {

using RowMajor = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using ConstRowMap = Eigen::Map<const RowMajor, Eigen::Unaligned, Eigen::OuterStride<>>;
using RowMap = Eigen::Map<RowMajor, Eigen::Unaligned, Eigen::OuterStride<>>;

// C [m, n] = A [m, k] * op(B), B stored [n, k] when transposed, [k, n] else.
void OpenBlasGemm(int m, int n, int k, const float* a, const float* b, bool transpose_b, float* c) {
  // Row-major leading dimensions are the stored row widths: k for A, n for C, and for B either k
  // when it is stored [n, k] or n when stored [k, n]. The zero beta makes C overwritten, so its
  // earlier contents do not matter.
  cblas_sgemm(CblasRowMajor, CblasNoTrans, transpose_b ? CblasTrans : CblasNoTrans, m, n, k, 1.0f,
              a, k, b, transpose_b ? k : n, 0.0f, c, n);
}

// Gives one lasting pool per thread count, shared by the Eigen benchmarks so that pool
// construction stays out of their loops. The count is used as an array index: it must be 1 or 2,
// as registered below, because slot 0 is null.
CpuBackendContext* EigenPool(int threads) {
  static CpuBackendContext* pools[3] = {nullptr, new CpuBackendContext, new CpuBackendContext};
  pools[threads]->SetMaxNumThreads(threads);
  return pools[threads];
}

// One product does 4 * 8192 * 512 = 16,777,216 multiply-adds, and the weights alone take 16 MiB as
// floats.
constexpr int kFcBatch = 4, kFcDepth = 512, kFcUnits = 8192;

// Times the whole kernel as a node would run it; tensor setup and Prepare stay outside the loop.
void BM_FullyConnected(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  tolva_testing::TfliteKernelHarness h(threads);
  const int in = h.AddTensor(kTfLiteFloat32, {kFcBatch, kFcDepth},
                             tolva_testing::RandomFloats(kFcBatch * kFcDepth, 1));
  const int w = h.AddTensor(kTfLiteFloat32, {kFcUnits, kFcDepth},
                            tolva_testing::RandomFloats(kFcUnits * kFcDepth, 2));
  const int out = h.AddTensor(kTfLiteFloat32, {});
  // Zeroed parameters mean no activation and the default weights format, so the kernel's work is
  // the product itself, as in the baselines.
  TfLiteFullyConnectedParams params = {};
  // The -1 marks the optional bias as absent, so no addition is timed that the baselines lack.
  h.SetNode(tolva_testing::BuiltinKernel(BuiltinOperator_FULLY_CONNECTED), {in, w, -1}, {out},
            &params);
  // After SkipWithError the benchmark loop runs no iterations, so Invoke is not called on a node
  // that failed to prepare.
  if (h.Prepare() != kTfLiteOk) state.SkipWithError("prepare failed");
  for (auto _ : state) h.Invoke();
  state.SetLabel(gemm::IsaName(gemm::SelectedIsa()));
}

// Uses the same seeds and sizes as BM_FullyConnected, so both multiply the same numbers. The
// OpenBLAS thread count is global to the process and is therefore set anew in each benchmark that
// uses it.
void BM_FullyConnectedOpenBlas(benchmark::State& state) {
  openblas_set_num_threads(static_cast<int>(state.range(0)));
  const std::vector<float> x = tolva_testing::RandomFloats(kFcBatch * kFcDepth, 1);
  const std::vector<float> w = tolva_testing::RandomFloats(kFcUnits * kFcDepth, 2);
  std::vector<float> out(kFcBatch * kFcUnits);
  // The weights are stored [units, depth], hence the transposed form.
  for (auto _ : state) OpenBlasGemm(kFcBatch, kFcUnits, kFcDepth, x.data(), w.data(), true, out.data());
  // The label names the processor core OpenBLAS chose its kernels for, without which the timings
  // are hard to compare between machines.
  state.SetLabel(openblas_get_corename());
}

// Same operands again, with the Eigen product given the shared pool for this thread count.
void BM_FullyConnectedEigen(benchmark::State& state) {
  CpuBackendContext* pool = EigenPool(static_cast<int>(state.range(0)));
  const std::vector<float> x = tolva_testing::RandomFloats(kFcBatch * kFcDepth, 1);
  const std::vector<float> w = tolva_testing::RandomFloats(kFcUnits * kFcDepth, 2);
  std::vector<float> out(kFcBatch * kFcUnits);
  for (auto _ : state) {
    tolva_testing::PooledEigenGemm(kFcBatch, kFcUnits, kFcDepth, x.data(), w.data(), true,
                                   out.data(), pool);
  }
}

// The fully connected product on each code path this processor runs.
void BM_FullyConnectedGemmPath(benchmark::State& state) {
  // The argument here is an instruction set, not a thread count as in the other benchmarks.
  const auto isa = static_cast<gemm::Isa>(state.range(0));
  // The check comes before the matrices are built and before GemmWithIsa is asked for instructions
  // this processor may not have.
  if (!gemm::IsaSupported(isa)) {
    state.SkipWithError("not supported here");
    return;
  }
  const std::vector<float> x = tolva_testing::RandomFloats(kFcBatch * kFcDepth, 1);
  const std::vector<float> w = tolva_testing::RandomFloats(kFcUnits * kFcDepth, 2);
  std::vector<float> out(kFcBatch * kFcUnits);
  for (auto _ : state) {
    // Both inputs have rows of 512 floats, so their leading dimensions are kFcDepth; the output
    // rows hold kFcUnits.
    gemm::GemmWithIsa(isa, {kFcBatch, kFcUnits, kFcDepth, x.data(), kFcDepth, false, w.data(),
                            kFcDepth, true, out.data(), kFcUnits});
  }
  state.SetLabel(gemm::IsaName(isa));
}

// Many small products: 32 times a 1 x 64 row by a 64 x 64 matrix. That is 32 * 64 * 64 = 131,072
// multiply-adds, below the 262,144 at which BatchMatMulEval starts handing whole batches to
// threads, so the kernel goes through its sequential loop here.
constexpr int kBmmBatch = 32, kBmmRows = 1, kBmmDepth = 64, kBmmCols = 64;

void BM_BatchMatMul(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  tolva_testing::TfliteKernelHarness h(threads);
  const int x = h.AddTensor(kTfLiteFloat32, {kBmmBatch, kBmmRows, kBmmDepth},
                            tolva_testing::RandomFloats(kBmmBatch * kBmmRows * kBmmDepth, 3));
  const int y = h.AddTensor(kTfLiteFloat32, {kBmmBatch, kBmmDepth, kBmmCols},
                            tolva_testing::RandomFloats(kBmmBatch * kBmmDepth * kBmmCols, 4));
  const int out = h.AddTensor(kTfLiteFloat32, {});
  // Zeroed parameters leave both operands untransposed, matching the shapes above.
  TfLiteBatchMatMulParams params = {};
  h.SetNode(tolva_testing::BuiltinKernel(BuiltinOperator_BATCH_MATMUL), {x, y}, {out}, &params);
  if (h.Prepare() != kTfLiteOk) state.SkipWithError("prepare failed");
  for (auto _ : state) h.Invoke();
}

// Runs the batch as separate calls one after another, so with two threads any sharing of work
// happens inside a product. For i = 2 the row starts at float 128 and the matrix at float 8192.
void BM_BatchMatMulOpenBlas(benchmark::State& state) {
  openblas_set_num_threads(static_cast<int>(state.range(0)));
  const std::vector<float> x = tolva_testing::RandomFloats(kBmmBatch * kBmmRows * kBmmDepth, 3);
  const std::vector<float> y = tolva_testing::RandomFloats(kBmmBatch * kBmmDepth * kBmmCols, 4);
  std::vector<float> out(kBmmBatch * kBmmRows * kBmmCols);
  for (auto _ : state) {
    for (int i = 0; i < kBmmBatch; ++i) {
      OpenBlasGemm(kBmmRows, kBmmCols, kBmmDepth, x.data() + i * kBmmRows * kBmmDepth,
                   y.data() + i * kBmmDepth * kBmmCols, false, out.data() + i * kBmmRows * kBmmCols);
    }
  }
}

// Splits the work the other way from the OpenBLAS version: each call of the lambda computes one
// whole product of the batch.
void BM_BatchMatMulEigen(benchmark::State& state) {
  CpuBackendContext* pool = EigenPool(static_cast<int>(state.range(0)));
  const std::vector<float> x = tolva_testing::RandomFloats(kBmmBatch * kBmmRows * kBmmDepth, 3);
  const std::vector<float> y = tolva_testing::RandomFloats(kBmmBatch * kBmmDepth * kBmmCols, 4);
  std::vector<float> out(kBmmBatch * kBmmRows * kBmmCols);
  for (auto _ : state) {
    // The calls may run at the same time; each writes only its own 64 floats of out and reads x
    // and y, so they need no locking.
    pool->ParallelFor(kBmmBatch, [&](int i) {
      const ConstRowMap a(x.data() + i * kBmmRows * kBmmDepth, kBmmRows, kBmmDepth,
                          Eigen::OuterStride<>(kBmmDepth));
      const ConstRowMap b(y.data() + i * kBmmDepth * kBmmCols, kBmmDepth, kBmmCols,
                          Eigen::OuterStride<>(kBmmCols));
      RowMap c(out.data() + i * kBmmRows * kBmmCols, kBmmRows, kBmmCols, Eigen::OuterStride<>(kBmmCols));
      // noalias lets Eigen write straight into c without a temporary, which holds because out
      // shares no memory with x or y.
      c.noalias() = a * b;
    });
  }
}

// The transformer decode step: B 4, d 256, V 8192, S 32, T 32, one layer.
constexpr int kStepBatch = 4, kStepDim = 256, kStepVocab = 8192, kStepSource = 32, kStepSteps = 32;

// Times the full decode step through the interpreter, including the work around the matrix
// products that BM_DecodeStepGemms leaves out.
void BM_DecodeStepInvoke(benchmark::State& state) {
  const tolva_testing::TransformerWeights weights =
      tolva_testing::TransformerWeights::Random({kStepVocab, kStepDim, 1}, 5);
  const std::string bytes = tolva_testing::TransformerDecodeStepModel(weights);
  // The model reads the buffer in place without copying it, so bytes must outlive both model and
  // interpreter. The order of the declarations ensures this, since locals are destroyed in
  // reverse.
  auto model = FlatBufferModel::BuildFromBuffer(bytes.data(), bytes.size());
  ops::builtin::BuiltinOpResolver resolver;
  std::unique_ptr<Interpreter> interpreter;
  InterpreterBuilder(*model, resolver)(&interpreter);
  interpreter->SetNumThreads(static_cast<int>(state.range(0)));
  const auto& in = interpreter->signature_inputs("decode_step");
  // The self-attention keys and values have room for all 32 steps, while the cross-attention ones
  // below follow the source length.
  for (const char* name : {"k_0", "v_0"}) {
    interpreter->ResizeInputTensor(in.at(name), {kStepBatch, kStepSteps, kStepDim});
  }
  for (const char* name : {"cross_k_0", "cross_v_0"}) {
    interpreter->ResizeInputTensor(in.at(name), {kStepBatch, kStepSource, kStepDim});
  }
  interpreter->ResizeInputTensor(in.at("inputs"), {kStepBatch});
  interpreter->ResizeInputTensor(in.at("input_paddings"), {kStepBatch, kStepSource});
  // Allocation has to follow the resizes, as it fixes the shapes and memory that the next line
  // writes into.
  if (interpreter->AllocateTensors() != kTfLiteOk) state.SkipWithError("allocation failed");
  // Step 16 of 32 stands for the middle of a decode.
  interpreter->typed_tensor<int32_t>(in.at("time_step"))[0] = kStepSteps / 2;
  for (auto _ : state) interpreter->Invoke();
}

// Runs just the matrix products of a decode step through one of the two baselines. Both get a
// DecodeStepGemms built from the same sizes, so the difference lies in the product alone.
void BM_DecodeStepGemms(benchmark::State& state, bool openblas) {
  const int threads = static_cast<int>(state.range(0));
  openblas_set_num_threads(threads);
  CpuBackendContext* pool = EigenPool(threads);
  tolva_testing::DecodeStepGemms gemms(
      {kStepBatch, kStepDim, kStepVocab, kStepSource, kStepSteps, /*layers=*/1});
  for (auto _ : state) {
    if (openblas) {
      gemms.Run(OpenBlasGemm);
    } else {
      // The lambda captures the pool to fit the same seven-argument form as OpenBlasGemm.
      gemms.Run([pool](int m, int n, int k, const float* a, const float* b, bool tb, float* c) {
        tolva_testing::PooledEigenGemm(m, n, k, a, b, tb, c, pool);
      });
    }
  }
}

// BENCHMARK registers a function that takes only the state, so these wrappers fix the choice of
// baseline.
void BM_DecodeStepGemmsOpenBlas(benchmark::State& state) { BM_DecodeStepGemms(state, true); }
void BM_DecodeStepGemmsEigen(benchmark::State& state) { BM_DecodeStepGemms(state, false); }

// Arg is the thread count. Real time is used because the CPU time of the main thread would miss
// work done on the pool's threads.
BENCHMARK(BM_FullyConnected)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_FullyConnectedOpenBlas)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_FullyConnectedEigen)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_FullyConnectedGemmPath)
    ->Arg(static_cast<int>(gemm::Isa::kGeneric))
    ->Arg(static_cast<int>(gemm::Isa::kAvx2Fma))
    ->Arg(static_cast<int>(gemm::Isa::kAvx512));
BENCHMARK(BM_BatchMatMul)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_BatchMatMulOpenBlas)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_BatchMatMulEigen)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_DecodeStepInvoke)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_DecodeStepGemmsOpenBlas)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_DecodeStepGemmsEigen)->Arg(1)->Arg(2)->UseRealTime();

}  // namespace
}  // namespace tflite
