// Single-precision matrix products for FULLY_CONNECTED and BATCH_MATMUL, on
// the fastest code the running processor supports: the same Eigen product
// is compiled for plain x86-64, for AVX2 with FMA and for AVX-512, and the
// first call picks one. The small-batch kernels' block sizes, prefetch
// distances and vector width are chosen for the processor found at run time
// (its maker, family, model and cache sizes).
//
//   // C (m x n) = A (m x k) * B^T, B stored n x k: a fully connected layer.
//   tflite::gemm::Gemm({m, n, k, a, k, false, b, k, true, c, n});
//
// All matrices are row-major with the given leading dimensions; a
// transposed operand is stored as its transpose (B above is n x k).
#ifndef TENSORFLOW_LITE_KERNELS_INTERNAL_GEMM_H_
#define TENSORFLOW_LITE_KERNELS_INTERNAL_GEMM_H_

#include <cstdint>
#include <string>

namespace tflite {

class CpuBackendContext;

namespace gemm {

struct GemmParams {
  int m;
  int n;
  int k;
  const float* a;
  int lda;
  bool transpose_a;
  const float* b;
  int ldb;
  bool transpose_b;
  float* c;
  int ldc;
};

enum class Isa { kGeneric, kAvx2Fma, kAvx512 };

// What the kernels are chosen by: the processor's maker ("GenuineIntel",
// "AuthenticAMD", ...), family and model as the processor numbers them
// (extended fields folded in), the sizes of a core's L1 data cache and L2
// and of the whole L3 as the processor reports them (0 where it does not),
// and the widest instruction set it runs.
struct Processor {
  std::string vendor;
  int family = 0;
  int model = 0;
  int64_t l1d_bytes = 0;
  int64_t l2_bytes = 0;
  int64_t l3_bytes = 0;
  Isa isa = Isa::kGeneric;
};

// How the small-batch kernels (up to eight input rows on weights stored
// n x k) block, prefetch and which vectors they use.
struct Tuning {
  // The instruction set of the small-batch kernels: AVX2's 256-bit vectors
  // on an AVX-512 processor whose clock drops while 512-bit ones run.
  Isa small_batch_isa = Isa::kGeneric;
  // From this many input rows up to eight, each weight is read once against
  // all rows held in registers; below it in groups of four rows over blocks
  // of weight_block_bytes (9: always in groups).
  int rows_once_from = 9;
  // Floats of each input row per block of depth in the all-rows kernel: the
  // rows' block stays in L2 beside the weights.
  int depth_block = 2048;
  // Passes of weight rows the all-rows kernel prefetches ahead (0: none).
  int prefetch_passes = 1;
  // Bytes of weights one group of four rows reads before the next group.
  int64_t weight_block_bytes = int64_t{256} << 10;
  // Weights of at least this many bytes are taken to come from beyond L2
  // and are prefetched.
  int64_t cached_weight_bytes = int64_t{1} << 20;
  // Bytes ahead a single input row prefetches each weight row (0: none,
  // the processor's own prefetchers keep up).
  int one_row_ahead_bytes = 2048;
};

// The processor this runs on, read once.
const Processor& HostProcessor();
// "AuthenticAMD family 26 model 2, L1d 48 KiB, L2 1024 KiB, L3 32768 KiB,
// AVX-512": for benchmark tables compared across machines.
std::string DescribeProcessor(const Processor& cpu);
// The tuning for a processor, and the one Gemm uses on this one.
Tuning TuningFor(const Processor& cpu);
const Tuning& HostTuning();

// C = op(A) * op(B), overwriting C.
void Gemm(const GemmParams& p);

// The same on up to the context's thread count, splitting the columns of C
// when the product is large enough to pay for it; null runs on the caller.
void Gemm(const GemmParams& p, CpuBackendContext* cpu);

// sums[r] = the sum of row r of x, `rows` rows of `cols` contiguous floats,
// on the same code path as Gemm (a reduction over a tensor's last axes).
void RowSums(const float* x, int64_t rows, int64_t cols, float* sums);

// The code path Gemm takes on this processor.
Isa SelectedIsa();
const char* IsaName(Isa isa);
// Whether this processor can run `isa`, and the product on that path (for
// tests that compare the paths).
bool IsaSupported(Isa isa);
void GemmWithIsa(Isa isa, const GemmParams& p);
// The product on `isa` with a given tuning (its small_batch_isa is
// ignored), so that tests can hold every variant to the portable kernel.
void GemmWithTuning(Isa isa, const Tuning& tuning, const GemmParams& p);

// The kernel Gemm runs for this shape on this processor, such as
// "AVX-512 rows-once 8x2 depth 512": for benchmark labels.
std::string KernelName(const GemmParams& p);
std::string KernelName(Isa isa, const Tuning& tuning, const GemmParams& p);

}  // namespace gemm
}  // namespace tflite

#endif  // TENSORFLOW_LITE_KERNELS_INTERNAL_GEMM_H_
