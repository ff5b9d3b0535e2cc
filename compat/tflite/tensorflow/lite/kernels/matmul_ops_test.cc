#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/c/builtin_op_data.h"
#include "tensorflow/lite/kernels/cpu_backend_context.h"
#include "tensorflow/lite/kernels/internal/gemm.h"
#include "tensorflow/lite/kernels/internal/gemm_avx2_wide.h"
#include "tensorflow/lite/schema/schema_generated.h"
#include "testing/inference/tflite_kernel_harness.h"

namespace tflite {
namespace {

using ::testing::HasSubstr;
using tolva_testing::BuiltinKernel;
using tolva_testing::ElementCount;
using tolva_testing::FloatMatches;
using tolva_testing::TfliteKernelHarness;

// A sum of products matches when it is within 1e-5 of the magnitude of its
// terms (the sum of their absolute values): a sum that cancels to near zero
// cannot be held to 1e-5 of its own small value by any float product. An
// infinite sum is matched only by the same infinity, a NaN only by a NaN.
bool ProductMatches(double want, float got, double abs_sum) {
  if (!std::isfinite(want)) return FloatMatches(want, got);
  return FloatMatches(want, got) || std::abs(want - got) <= 1e-5 * abs_sum;
}

// The product of p's operands summed in doubles, row-major m x n, and the
// sums of its terms' magnitudes.
struct ReferenceProduct {
  std::vector<double> want;
  std::vector<double> abs_sum;
};

ReferenceProduct ReferenceOf(const gemm::GemmParams& p) {
  const int64_t size = int64_t{p.m} * p.n;
  ReferenceProduct r{std::vector<double>(size), std::vector<double>(size)};
  for (int i = 0; i < p.m; ++i) {
    for (int j = 0; j < p.n; ++j) {
      double want = 0, abs_sum = 0;
      for (int k = 0; k < p.k; ++k) {
        const double x = p.transpose_a ? p.a[k * p.lda + i] : p.a[i * p.lda + k];
        const double y = p.transpose_b ? p.b[j * p.ldb + k] : p.b[k * p.ldb + j];
        want += x * y;
        abs_sum += std::abs(x * y);
      }
      r.want[i * p.n + j] = want;
      r.abs_sum[i * p.n + j] = abs_sum;
    }
  }
  return r;
}

// C of a product that filled its padding with 99 beforehand: every element
// matches the reference, and the padding is untouched.
::testing::AssertionResult GemmMatches(const gemm::GemmParams& p, const ReferenceProduct& r) {
  for (int i = 0; i < p.m; ++i) {
    for (int j = 0; j < p.n; ++j) {
      const float got = p.c[i * p.ldc + j];
      if (!ProductMatches(r.want[i * p.n + j], got, r.abs_sum[i * p.n + j])) {
        return ::testing::AssertionFailure() << "at " << i << "," << j << ": " << got << " for "
                                             << r.want[i * p.n + j];
      }
    }
    for (int j = p.n; j < p.ldc; ++j) {
      if (p.c[i * p.ldc + j] != 99.0f) return ::testing::AssertionFailure() << "padding written at " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult GemmMatchesReference(const gemm::GemmParams& p) {
  return GemmMatches(p, ReferenceOf(p));
}

TEST(GemmTest, ProductMatchesHoldsInfinitiesAndNaNsToTheirKind) {
  const double inf = std::numeric_limits<double>::infinity();
  const float finf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    double want;
    float got;
    double abs_sum;
    bool matches;
  };
  const Case cases[] = {{inf, finf, inf, true},      {-inf, -finf, inf, true},
                        {inf, -finf, inf, false},    {inf, 5.0f, inf, false},
                        {inf, nan, inf, false},      {nan, nan, nan, true},
                        {nan, finf, nan, false},     {1.0, finf, 10.0, false},
                        {1.0, nan, 10.0, false},     {1.0, 1.00001f, 10.0, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(ProductMatches(c.want, c.got, c.abs_sum), c.matches) << c.want << " " << c.got;
  }
}

// Each instruction set the processor runs, the AVX-512 kernels' shapes on
// AVX2 wherever AVX2 runs, so that a processor without AVX-512 still checks
// them, and the product split over two, three and five threads (its columns
// in runs of whole tiles that the threads share unevenly), which runs the
// processor's own kernels and tuning on each run.
struct GemmPath {
  std::string name;
  gemm::Isa kernels;  // whose kernel shapes it runs
  bool tuned;         // whether it takes the tuning it is given
  std::function<void(const gemm::Tuning&, const gemm::GemmParams&)> run;
};

std::vector<GemmPath> EveryGemmPath() {
  std::vector<GemmPath> paths;
  for (gemm::Isa isa : {gemm::Isa::kGeneric, gemm::Isa::kAvx2Fma, gemm::Isa::kAvx512}) {
    if (!gemm::IsaSupported(isa)) continue;
    paths.push_back({gemm::IsaName(isa), isa, true,
                     [isa](const gemm::Tuning& t, const gemm::GemmParams& p) {
                       gemm::GemmWithTuning(isa, t, p);
                     }});
  }
  if (gemm::IsaSupported(gemm::Isa::kAvx2Fma)) {
    paths.push_back({"AVX-512 kernels on AVX2", gemm::Isa::kAvx512, true,
                     [](const gemm::Tuning& t, const gemm::GemmParams& p) {
                       gemm::tflite_gemm_avx2_wide::Run(p, t);
                     }});
  }
  for (int threads : {2, 3, 5}) {
    auto cpu = std::make_shared<CpuBackendContext>();
    cpu->SetMaxNumThreads(threads);
    paths.push_back({std::to_string(threads) + " threads", gemm::SelectedIsa(), false,
                     [cpu](const gemm::Tuning&, const gemm::GemmParams& p) {
                       gemm::Gemm(p, cpu.get());
                     }});
  }
  return paths;
}

TEST(GemmTest, EveryInstructionSetMatchesReference) {
  struct Case {
    int m, n, k;
    bool ta, tb;
    int pad;  // extra leading-dimension elements
  };
  const std::vector<Case> cases = {{1, 1, 1, false, false, 0},  {4, 33, 17, false, true, 0},
                                   {17, 5, 64, true, false, 3}, {31, 47, 29, true, true, 1},
                                   {64, 64, 64, false, false, 0}, {3, 130, 0, false, true, 0},
                                   {1, 700, 300, false, true, 0},
                                   // Weights layout on each kernel: small batches of one to
                                   // eight rows (weights past the cache size prefetched,
                                   // the size itself at one row), panels of rows with
                                   // part-filled panels and tiles, tail panels alone and
                                   // after full ones, and depths past one block with a
                                   // ragged tail.
                                   {2, 530, 520, false, true, 0}, {1, 530, 520, false, true, 1},
                                   {1, 512, 512, false, true, 0},
                                   {3, 37, 40, false, true, 2},
                                   {5, 19, 33, false, true, 0},   {8, 16, 16, false, true, 1},
                                   // Five to eight rows over several blocks of weight
                                   // rows, the last one ragged, prefetched or not.
                                   {6, 300, 1040, false, true, 1}, {7, 100, 2050, false, true, 0},
                                   {9, 13, 64, false, true, 0},   {20, 512, 70, false, true, 0},
                                   {33, 25, 1100, false, true, 3}, {70, 7, 31, false, true, 0},
                                   {24, 18, 520, false, true, 1}, {57, 13, 1100, false, true, 0},
                                   {100, 17, 70, false, true, 2},
                                   // Work for every thread count, in column runs that
                                   // part-filled tiles end and the threads split
                                   // unevenly, on each layout.
                                   {1, 2025, 512, false, true, 0}, {4, 531, 300, false, true, 1},
                                   {7, 500, 400, false, true, 0},  {30, 103, 250, false, true, 0},
                                   {12, 71, 800, true, false, 2},  {9, 90, 1000, false, false, 0}};
  for (const GemmPath& path : EveryGemmPath()) {
    SCOPED_TRACE(path.name);
    uint32_t seed = 1;
    for (const Case& c : cases) {
      const int a_rows = c.ta ? c.k : c.m, a_cols = c.ta ? c.m : c.k;
      const int b_rows = c.tb ? c.n : c.k, b_cols = c.tb ? c.k : c.n;
      const int lda = a_cols + c.pad, ldb = b_cols + c.pad, ldc = c.n + c.pad;
      const std::vector<float> a = tolva_testing::RandomFloats(int64_t{a_rows} * lda, seed++);
      const std::vector<float> b = tolva_testing::RandomFloats(int64_t{b_rows} * ldb, seed++);
      std::vector<float> out(int64_t{c.m} * ldc, 99.0f);
      const gemm::GemmParams p = {c.m, c.n, c.k, a.data(), lda, c.ta, b.data(), ldb, c.tb, out.data(), ldc};
      path.run(gemm::HostTuning(), p);
      ASSERT_TRUE(GemmMatchesReference(p)) << c.m << "x" << c.n << "x" << c.k;
    }
  }
}

// A single input row reads long weight rows from their first vector-aligned
// column on: weights at every offset from a cache line (every count of
// columns before the first aligned one, at each vector width), rows a whole
// number of vectors apart or not, as long as the depth or longer, with and
// without a ragged end, an odd row count, fewer rows than one vector of
// sums, short rows and weights past the cache size; on the host's tuning,
// on weights taken to come from memory (prefetched by the kernel or by the
// processor alone) and on weights taken as cached.
TEST(GemmTest, OneRowMatchesReferenceAtEveryWeightAlignment) {
  std::vector<gemm::Tuning> tunings(4, gemm::HostTuning());
  tunings[1].cached_weight_bytes = 0;
  tunings[2].cached_weight_bytes = 0;
  tunings[2].one_row_ahead_bytes = 0;
  tunings[3].cached_weight_bytes = int64_t{1} << 40;
  struct Case {
    int n, k, ldb;
  };
  const std::vector<Case> cases = {
      {37, 16, 16}, {5, 45, 48}, {19, 300, 304}, {3, 17, 32}, {40, 1030, 1040}, {9, 64, 70},
      {521, 520, 528},
      // Rows as long as the depth: whole vectors of both widths or of
      // AVX2's only, in whole unrolled steps or not, or no whole vectors.
      {7, 256, 256}, {5, 272, 272}, {9, 520, 520}, {3, 1024, 1024}, {4, 136, 136}, {6, 300, 300}};
  for (const GemmPath& path : EveryGemmPath()) {
    SCOPED_TRACE(path.name);
    const size_t num_tunings = path.tuned ? tunings.size() : 1;
    uint32_t seed = 1;
    for (const Case& c : cases) {
      const std::vector<float> a = tolva_testing::RandomFloats(c.k, seed++);
      const std::vector<float> weights = tolva_testing::RandomFloats(int64_t{c.n} * c.ldb + 16, seed++);
      for (int offset = 0; offset < 16; ++offset) {
        std::vector<float> out(c.n + 1, 99.0f);
        const gemm::GemmParams p = {1,    c.n,   c.k,        a.data(), c.k, false, weights.data() + offset,
                                    c.ldb, true, out.data(), c.n + 1};
        const ReferenceProduct want = ReferenceOf(p);
        for (size_t t = 0; t < num_tunings; ++t) {
          std::fill(out.begin(), out.end(), 99.0f);
          path.run(tunings[t], p);
          ASSERT_TRUE(GemmMatches(p, want))
              << gemm::KernelName(path.kernels, tunings[t], p) << " (tuning " << t << ") " << c.n
              << "x" << c.k << " ldb " << c.ldb << " offset " << offset;
        }
      }
    }
  }
}

// Every variant of the small-batch kernels (each instruction set, the rows
// read once or in groups of four, blocks of depth and of weights down to a
// single vector, prefetched or not) against the portable kernel, on one to
// nine input rows and shapes with ragged ends of every kind: fewer weight
// rows than a pass, an odd count, depths short of a vector, just past one
// and past several blocks, padded leading dimensions.
TEST(GemmTest, EverySmallBatchVariantMatchesThePortableKernel) {
  std::vector<gemm::Tuning> tunings(5, gemm::HostTuning());
  tunings[1].rows_once_from = 9;
  tunings[1].weight_block_bytes = 4096;
  tunings[2].rows_once_from = 5;
  tunings[2].depth_block = 16;
  tunings[2].prefetch_passes = 2;
  tunings[2].cached_weight_bytes = 0;
  tunings[2].one_row_ahead_bytes = 0;
  tunings[3].rows_once_from = 6;
  tunings[3].depth_block = 64;
  tunings[3].cached_weight_bytes = int64_t{1} << 40;
  tunings[4].rows_once_from = 5;
  tunings[4].depth_block = 100;
  tunings[4].prefetch_passes = 0;
  tunings[4].one_row_ahead_bytes = 256;
  tunings[4].cached_weight_bytes = 0;
  struct Shape {
    int n, k, pad;
  };
  const std::vector<Shape> shapes = {{1, 16, 0},  {3, 17, 1},   {19, 33, 0},
                                     {37, 130, 3}, {64, 1040, 0}, {9, 2050, 1}};
  uint32_t seed = 1;
  for (int m = 1; m <= 9; ++m) {
    for (const Shape& s : shapes) {
      const int lda = s.k + s.pad, ldb = s.k + s.pad, ldc = s.n + s.pad;
      const std::vector<float> a = tolva_testing::RandomFloats(int64_t{m} * lda, seed++);
      const std::vector<float> b = tolva_testing::RandomFloats(int64_t{s.n} * ldb, seed++);
      std::vector<float> want(int64_t{m} * ldc, 99.0f);
      gemm::GemmParams p = {m,   s.n,  s.k,         a.data(), lda, false,
                            b.data(), ldb, true, want.data(), ldc};
      gemm::GemmWithIsa(gemm::Isa::kGeneric, p);
      ASSERT_TRUE(GemmMatchesReference(p)) << "portable " << m << "x" << s.n << "x" << s.k;
      for (gemm::Isa isa : {gemm::Isa::kGeneric, gemm::Isa::kAvx2Fma, gemm::Isa::kAvx512}) {
        if (!gemm::IsaSupported(isa)) continue;
        for (size_t t = 0; t < tunings.size(); ++t) {
          std::vector<float> got(want.size(), 99.0f);
          p.c = got.data();
          gemm::GemmWithTuning(isa, tunings[t], p);
          for (int i = 0; i < m; ++i) {
            for (int j = 0; j < ldc; ++j) {
              double abs_sum = 0;
              for (int k = 0; j < s.n && k < s.k; ++k) {
                abs_sum += std::abs(double{a[i * lda + k]} * b[j * ldb + k]);
              }
              const float w = want[i * ldc + j], g = got[i * ldc + j];
              ASSERT_TRUE(j < s.n ? ProductMatches(w, g, abs_sum) : g == 99.0f)
                  << gemm::KernelName(isa, tunings[t], p) << " (tuning " << t << ") " << m << "x"
                  << s.n << "x" << s.k << " at " << i << "," << j << ": " << g << " for " << w;
            }
          }
        }
      }
    }
  }
}

// Infinities and NaNs in the input rows or in the weights, in the first
// columns, the middle and the last ones, reach C as the sums in doubles have
// them on every kernel: an edge column that a kernel reads beside the
// columns it masks out must never add 0 x inf. Each weight row (or input
// row) holds one such value, at columns that fall in the masked edges of
// every alignment and width, or +inf and -inf together (a NaN or an
// infinity, by the signs of the other operand), or meets a zero of the
// other operand at half of those columns (0 x inf is a NaN). The
// weights start at several offsets from a vector (a single input row, whose
// kernel reads from the first aligned column, at every one), on every
// layout, one to eight input rows under every small-batch tuning, and panels
// with tails.
TEST(GemmTest, InfinitiesAndNaNsMatchReferenceOnEveryKernel) {
  const float inf = std::numeric_limits<float>::infinity();
  const float specials[] = {inf, -inf, std::numeric_limits<float>::quiet_NaN()};
  constexpr int kSpecials = 3;
  struct Placement {
    const char* name;
    bool in_weights;       // else in the input rows
    bool both_infinities;  // +inf and -inf in each such row
    bool against_zeros;    // the other operand zero at every other such column
  };
  const Placement placements[] = {
      {"in weights", true, false, false},
      {"in inputs", false, false, false},
      {"+inf and -inf in weight rows", true, true, false},
      {"+inf and -inf in input rows", false, true, false},
      {"in weights against zero inputs", true, false, true},
      {"in inputs against zero weights", false, false, true}};
  // The host's tuning; four-row groups with each row prefetched (the
  // single row streaming ahead, or on the processor's own prefetchers);
  // every row read once in small blocks of depth; weights taken as cached.
  std::vector<gemm::Tuning> tunings(5, gemm::HostTuning());
  tunings[1].rows_once_from = 9;
  tunings[1].cached_weight_bytes = 0;
  tunings[2].rows_once_from = 9;
  tunings[2].cached_weight_bytes = 0;
  tunings[2].one_row_ahead_bytes = 0;
  tunings[3].rows_once_from = 5;
  tunings[3].depth_block = 64;
  tunings[3].cached_weight_bytes = 0;
  tunings[4].cached_weight_bytes = int64_t{1} << 40;
  const std::vector<GemmPath> paths = EveryGemmPath();
  const int ms[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 25};
  const int depths[] = {33, 256, 300, 1030};
  std::vector<int> every_offset(16);
  std::iota(every_offset.begin(), every_offset.end(), 0);
  const std::vector<int> some_offsets = {0, 1, 9, 15};
  uint32_t seed = 1;
  for (int k : depths) {
    std::vector<int> cols;
    for (int c : {0, 1, 2, 7, 8, 9, 14, 15, 16, 17, k / 2, k - 17, k - 16, k - 15, k - 9, k - 8,
                  k - 2, k - 1}) {
      if (c >= 0 && c < k && std::find(cols.begin(), cols.end(), c) == cols.end()) cols.push_back(c);
    }
    const int num_cols = static_cast<int>(cols.size());
    // Every column with every special value, and an odd count of rows.
    const int n = kSpecials * num_cols + 2 + num_cols % 2;
    for (int m : ms) {
      for (const bool ta : {false, true}) {
        for (const bool tb : {true, false}) {
          const bool weights_layout = !ta && tb;
          const int a_rows = ta ? k : m, a_cols = ta ? m : k;
          const int b_rows = tb ? n : k, b_cols = tb ? k : n;
          // Rows a whole number of vectors apart, so that the one-row
          // kernel reads from the first aligned column on.
          const int lda = a_cols + 1, ldb = (b_cols + 15) / 16 * 16, ldc = n + 1;
          const std::vector<int>& offsets =
              !weights_layout ? std::vector<int>{0} : m == 1 ? every_offset : some_offsets;
          for (int offset : offsets) {
            for (const Placement& place : placements) {
              std::vector<float> a = tolva_testing::RandomFloats(int64_t{a_rows} * lda, seed++);
              std::vector<float> b_store =
                  tolva_testing::RandomFloats(int64_t{b_rows} * ldb + offset, seed++);
              float* b = b_store.data() + offset;
              auto a_at = [&](int i, int c) -> float& {
                return a[ta ? int64_t{c} * lda + i : int64_t{i} * lda + c];
              };
              auto b_at = [&](int j, int c) -> float& {
                return b[tb ? int64_t{j} * ldb + c : int64_t{c} * ldb + j];
              };
              if (place.in_weights) {
                for (int j = 0; j < kSpecials * num_cols; ++j) {
                  const int c = cols[j % num_cols];
                  if (!place.both_infinities) {
                    b_at(j, c) = specials[j / num_cols];
                    continue;
                  }
                  b_at(j, c) = inf;
                  b_at(j, cols[(j + 1 + j / num_cols) % num_cols]) = -inf;
                }
                for (int i = 0; place.against_zeros && i < m; ++i) {
                  for (int q = 0; q < num_cols; q += 2) a_at(i, cols[q]) = 0.0f;
                }
              } else {
                for (int i = 0; i < m; ++i) {
                  const int c = cols[(5 * i) % num_cols];
                  if (!place.both_infinities) {
                    a_at(i, c) = specials[i % kSpecials];
                    continue;
                  }
                  a_at(i, c) = inf;
                  a_at(i, cols[(5 * i + 1 + i % kSpecials) % num_cols]) = -inf;
                }
                for (int j = 0; place.against_zeros && j < n; ++j) {
                  for (int q = 0; q < num_cols; q += 2) b_at(j, cols[q]) = 0.0f;
                }
              }
              std::vector<float> out(int64_t{m} * ldc, 99.0f);
              const gemm::GemmParams p = {m, n, k, a.data(), lda, ta, b, ldb, tb, out.data(), ldc};
              const ReferenceProduct want = ReferenceOf(p);
              const size_t num_tunings = weights_layout && m <= 8 ? tunings.size() : 1;
              for (const GemmPath& path : paths) {
                for (size_t t = 0; t < (path.tuned ? num_tunings : 1); ++t) {
                  std::fill(out.begin(), out.end(), 99.0f);
                  path.run(tunings[t], p);
                  ASSERT_TRUE(GemmMatches(p, want))
                      << path.name << " " << gemm::KernelName(path.kernels, tunings[t], p)
                      << " (tuning " << t << ") " << m << "x" << n << "x" << k << (ta ? " A^T" : "")
                      << (tb ? " B^T" : "") << " offset " << offset << " " << place.name;
                }
              }
            }
          }
        }
      }
    }
  }
}

// The tuning follows the processor: its caches size the blocks and the
// threshold of prefetching, a mesh's far L3 gets prefetches further ahead,
// the Intel cores that lower their clock under 512-bit multiplies keep
// small batches on 256-bit vectors, Zen 3 leaves a single row's streams
// to its own prefetchers, and caches reported out of any real range leave
// the defaults.
TEST(GemmTest, TuningFollowsTheProcessor) {
  struct Case {
    const char* name;
    gemm::Processor cpu;
    gemm::Isa small_batch_isa;
    int rows_once_from;
    int depth_block;
    int prefetch_passes;
    int64_t cached_weight_bytes;
    int one_row_ahead_bytes = 2048;
  };
  const int64_t kib = 1024;
  const gemm::Tuning defaults;
  using gemm::Isa;
  const std::vector<Case> cases = {
      {"Zen 5", {"AuthenticAMD", 26, 2, 48 * kib, 1024 * kib, 32768 * kib, Isa::kAvx512},
       Isa::kAvx512, 9, 8192, 1, 1024 * kib},
      {"Sapphire Rapids",
       {"GenuineIntel", 6, 0x8F, 48 * kib, 2048 * kib, 107520 * kib, Isa::kAvx512},
       Isa::kAvx512, 5, 8192, 2, 2048 * kib},
      {"Cascade Lake", {"GenuineIntel", 6, 0x55, 32 * kib, 1024 * kib, 36608 * kib, Isa::kAvx512},
       Isa::kAvx2Fma, 9, 8192, 2, 1024 * kib},
      {"Skylake desktop", {"GenuineIntel", 6, 0x5E, 32 * kib, 256 * kib, 8192 * kib, Isa::kAvx2Fma},
       Isa::kAvx2Fma, 9, 2048, 1, 256 * kib},
      {"no caches reported", {"", 0, 0, 0, 0, 0, Isa::kGeneric}, Isa::kGeneric,
       defaults.rows_once_from, defaults.depth_block, defaults.prefetch_passes,
       defaults.cached_weight_bytes},
      {"Zen 3", {"AuthenticAMD", 25, 1, 32 * kib, 512 * kib, 32768 * kib, Isa::kAvx2Fma},
       Isa::kAvx2Fma, 9, 4096, 1, 512 * kib, 0},
      {"Zen 3 desktop", {"AuthenticAMD", 25, 0x21, 32 * kib, 512 * kib, 32768 * kib, Isa::kAvx2Fma},
       Isa::kAvx2Fma, 9, 4096, 1, 512 * kib, 0},
      {"Zen 4", {"AuthenticAMD", 25, 0x11, 32 * kib, 1024 * kib, 32768 * kib, Isa::kAvx512},
       Isa::kAvx512, 9, 8192, 1, 1024 * kib},
      {"caches out of range", {"AuthenticAMD", 26, 1, 4 * kib, 64 * 1024 * kib, 0, Isa::kAvx2Fma},
       Isa::kAvx2Fma, defaults.rows_once_from, defaults.depth_block, defaults.prefetch_passes,
       defaults.cached_weight_bytes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const gemm::Tuning t = gemm::TuningFor(c.cpu);
    EXPECT_EQ(t.small_batch_isa, c.small_batch_isa);
    EXPECT_EQ(t.depth_block, c.depth_block);
    EXPECT_EQ(t.prefetch_passes, c.prefetch_passes);
    EXPECT_EQ(t.cached_weight_bytes, c.cached_weight_bytes);
    EXPECT_EQ(t.weight_block_bytes, c.cached_weight_bytes / 4);
    EXPECT_EQ(t.rows_once_from, c.rows_once_from);
    EXPECT_EQ(t.one_row_ahead_bytes, c.one_row_ahead_bytes);
  }
}

// Benchmark tables name the processor and each shape's kernel.
TEST(GemmTest, NamesTheProcessorAndTheKernel) {
  const gemm::Processor cpu = {"GenuineIntel", 6,         0x8F, 48 << 10,
                               2 << 20,        105 << 20, gemm::Isa::kAvx512};
  EXPECT_EQ(gemm::DescribeProcessor(cpu),
            "GenuineIntel family 6 model 143, L1d 48 KiB, L2 2048 KiB, L3 107520 KiB, AVX-512");
  EXPECT_EQ(gemm::HostProcessor().isa, gemm::SelectedIsa());
  const gemm::Tuning t = gemm::TuningFor(cpu);
  const gemm::GemmParams eight = {8,       2048, 512,  nullptr, 512, false,
                                  nullptr, 512,  true, nullptr, 2048};
  EXPECT_THAT(gemm::KernelName(gemm::Isa::kAvx2Fma, t, eight),
              ::testing::StartsWith("AVX2+FMA rows-once 8x1 depth 8192, prefetched 2 passes"));
  EXPECT_THAT(gemm::KernelName(gemm::Isa::kAvx512, t, eight),
              ::testing::StartsWith("AVX-512 rows-once 8x2 depth 8192"));
  gemm::Tuning grouped = t;
  grouped.rows_once_from = 9;
  EXPECT_THAT(gemm::KernelName(gemm::Isa::kAvx512, grouped, eight),
              HasSubstr("by 4 over 512 KiB blocks"));
  gemm::GemmParams one = eight;
  one.m = 1;
  EXPECT_THAT(gemm::KernelName(gemm::Isa::kAvx512, t, one), HasSubstr("one-row"));
  gemm::Tuning own_prefetch = t;
  own_prefetch.one_row_ahead_bytes = 0;
  EXPECT_THAT(gemm::KernelName(gemm::Isa::kAvx2Fma, own_prefetch, one),
              HasSubstr("prefetched by the processor"));
  // Larger batches: a remainder of up to eight rows joins the last full
  // panel of 16 in a tail panel on AVX2; AVX-512 has none.
  const struct {
    gemm::Isa isa;
    int m;
    const char* kernel;
  } panels[] = {{gemm::Isa::kAvx2Fma, 16, "AVX2+FMA panels 16x6 depth 512"},
                {gemm::Isa::kAvx2Fma, 20, "AVX2+FMA panels 24x4 depth 512"},
                {gemm::Isa::kAvx2Fma, 24, "AVX2+FMA panels 24x4 depth 512"},
                {gemm::Isa::kAvx2Fma, 25, "AVX2+FMA panels 16x6 depth 512"},
                {gemm::Isa::kAvx2Fma, 100, "AVX2+FMA panels 16x6 and 24x4 depth 512"},
                {gemm::Isa::kAvx512, 20, "AVX-512 panels 48x8 depth 512"},
                {gemm::Isa::kAvx512, 100, "AVX-512 panels 48x8 depth 512"}};
  for (const auto& c : panels) {
    gemm::GemmParams many = eight;
    many.m = c.m;
    EXPECT_EQ(gemm::KernelName(c.isa, t, many), c.kernel) << c.m;
  }
  EXPECT_THAT(gemm::KernelName(gemm::Isa::kGeneric, t, eight), HasSubstr("portable"));
}

struct FullyConnectedCase {
  std::vector<int> input;
  int units;
  bool bias;
  bool keep_num_dims;
  TfLiteFusedActivation activation;
  std::vector<int> want_dims;
};

TEST(MatMulOpsTest, FullyConnectedMatchesReference) {
  const std::vector<FullyConnectedCase> cases = {
      {{2, 3}, 4, true, false, kTfLiteActNone, {2, 4}},
      {{1, 5}, 1, false, false, kTfLiteActRelu, {1, 1}},
      {{3, 2, 6}, 7, true, true, kTfLiteActTanh, {3, 2, 7}},
      {{3, 2, 6}, 7, true, false, kTfLiteActRelu6, {6, 7}},
      {{0, 4}, 3, true, false, kTfLiteActNone, {0, 3}},
      {{2, 0}, 3, true, false, kTfLiteActNone, {2, 3}},
      {{4, 1}, 0, false, false, kTfLiteActNone, {4, 0}},
      {{17, 300}, 520, true, false, kTfLiteActNone, {17, 520}},
      {{4, 512}, 1000, true, true, kTfLiteActNone, {4, 1000}},
  };
  uint32_t seed = 10;
  for (int threads : {1, 3}) {
    for (const FullyConnectedCase& c : cases) {
      SCOPED_TRACE(std::to_string(threads) + " threads, units " + std::to_string(c.units));
      const int depth = c.input.back();
      const std::vector<float> x = tolva_testing::RandomFloats(ElementCount(c.input), seed++);
      const std::vector<float> w = tolva_testing::RandomFloats(int64_t{c.units} * depth, seed++);
      const std::vector<float> b = tolva_testing::RandomFloats(c.units, seed++);
      TfliteKernelHarness h(threads);
      const int in = h.AddTensor(kTfLiteFloat32, c.input, x);
      const int weights = h.AddTensor(kTfLiteFloat32, {c.units, depth}, w);
      const int bias = c.bias ? h.AddTensor(kTfLiteFloat32, {c.units}, b) : -1;
      const int out = h.AddTensor(kTfLiteFloat32, {});
      TfLiteFullyConnectedParams params = {c.activation, kTfLiteFullyConnectedWeightsFormatDefault,
                                           c.keep_num_dims, false};
      h.SetNode(BuiltinKernel(BuiltinOperator_FULLY_CONNECTED), {in, weights, bias}, {out},
                &params);
      ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
      ASSERT_EQ(h.Dims(out), c.want_dims);
      const std::vector<float> got = h.Values<float>(out);
      const int64_t rows = c.units > 0 ? static_cast<int64_t>(got.size()) / c.units : 0;
      for (int64_t r = 0; r < rows; ++r) {
        for (int u = 0; u < c.units; ++u) {
          double want = c.bias ? b[u] : 0.0;
          double abs_sum = std::abs(want);
          for (int p = 0; p < depth; ++p) {
            want += double{x[r * depth + p]} * w[u * depth + p];
            abs_sum += std::abs(double{x[r * depth + p]} * w[u * depth + p]);
          }
          if (c.activation == kTfLiteActRelu) want = std::max(want, 0.0);
          if (c.activation == kTfLiteActRelu6) want = std::min(std::max(want, 0.0), 6.0);
          if (c.activation == kTfLiteActTanh) want = std::tanh(want);
          ASSERT_TRUE(ProductMatches(want, got[r * c.units + u], abs_sum)) << r << "," << u;
        }
      }
    }
  }
}

TEST(MatMulOpsTest, BatchMatMulBroadcastsBatches) {
  struct Case {
    std::vector<int> x, y;
    bool adj_x, adj_y;
    std::vector<int> want;
  };
  const std::vector<Case> cases = {
      {{2, 3}, {3, 4}, false, false, {2, 4}},
      {{5, 2, 3}, {5, 3, 4}, false, false, {5, 2, 4}},
      {{5, 3, 2}, {5, 4, 3}, true, true, {5, 2, 4}},
      {{2, 1, 2, 3}, {4, 3, 5}, false, false, {2, 4, 2, 5}},
      {{3, 1, 6}, {1, 6, 2}, false, false, {3, 1, 2}},
      {{2, 2, 3}, {2, 4, 3}, false, true, {2, 2, 4}},
      {{0, 2, 3}, {3, 4}, false, false, {0, 2, 4}},
      {{2, 2, 0}, {2, 0, 3}, false, false, {2, 2, 3}},
      {{32, 1, 64}, {32, 64, 64}, false, false, {32, 1, 64}},
      {{4, 3, 40, 64}, {4, 3, 64, 80}, false, false, {4, 3, 40, 80}},
  };
  uint32_t seed = 40;
  for (int threads : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(threads) + " threads, case " + std::to_string(seed));
      const std::vector<float> xv = tolva_testing::RandomFloats(ElementCount(c.x), seed++);
      const std::vector<float> yv = tolva_testing::RandomFloats(ElementCount(c.y), seed++);
      TfliteKernelHarness h(threads);
      const int x = h.AddTensor(kTfLiteFloat32, c.x, xv);
      const int y = h.AddTensor(kTfLiteFloat32, c.y, yv);
      const int out = h.AddTensor(kTfLiteFloat32, {});
      TfLiteBatchMatMulParams params = {c.adj_x, c.adj_y, false};
      h.SetNode(BuiltinKernel(BuiltinOperator_BATCH_MATMUL), {x, y}, {out}, &params);
      ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
      ASSERT_EQ(h.Dims(out), c.want);
      const std::vector<float> got = h.Values<float>(out);
      const int rank = static_cast<int>(c.want.size());
      const int m = c.want[rank - 2], n = c.want[rank - 1];
      const int k = c.x[c.x.size() - (c.adj_x ? 2 : 1)];
      const std::vector<int> batch(c.want.begin(), c.want.end() - 2);
      const std::vector<int> xb(c.x.begin(), c.x.end() - 2), yb(c.y.begin(), c.y.end() - 2);
      for (int64_t bi = 0; bi < ElementCount(batch); ++bi) {
        const int64_t xo = tolva_testing::BroadcastSourceIndex(bi, batch, xb) * m * k;
        const int64_t yo = tolva_testing::BroadcastSourceIndex(bi, batch, yb) * k * n;
        for (int i = 0; i < m; ++i) {
          for (int j = 0; j < n; ++j) {
            double want = 0, abs_sum = 0;
            for (int p = 0; p < k; ++p) {
              const double a = c.adj_x ? xv[xo + p * m + i] : xv[xo + i * k + p];
              const double b = c.adj_y ? yv[yo + j * k + p] : yv[yo + p * n + j];
              want += a * b;
              abs_sum += std::abs(a * b);
            }
            ASSERT_TRUE(ProductMatches(want, got[(bi * m + i) * n + j], abs_sum))
                << bi << "," << i << "," << j;
          }
        }
      }
    }
  }
}

TEST(MatMulOpsTest, PrepareRefusesMismatchedShapes) {
  {
    TfliteKernelHarness h;
    const int x = h.AddTensor(kTfLiteFloat32, {2, 5});
    const int w = h.AddTensor(kTfLiteFloat32, {3, 4});
    const int out = h.AddTensor(kTfLiteFloat32, {});
    TfLiteFullyConnectedParams params = {kTfLiteActNone, kTfLiteFullyConnectedWeightsFormatDefault,
                                         true, false};
    h.SetNode(BuiltinKernel(BuiltinOperator_FULLY_CONNECTED), {x, w}, {out}, &params);
    EXPECT_EQ(h.Prepare(), kTfLiteError);
    EXPECT_THAT(h.errors(), HasSubstr("!= depth (5 != 4)"));
  }
  {
    TfliteKernelHarness h;
    const int x = h.AddTensor(kTfLiteFloat32, {3, 2, 3});
    const int y = h.AddTensor(kTfLiteFloat32, {2, 3, 4});
    const int out = h.AddTensor(kTfLiteFloat32, {});
    h.SetNode(BuiltinKernel(BuiltinOperator_BATCH_MATMUL), {x, y}, {out});
    EXPECT_EQ(h.Prepare(), kTfLiteError);
    EXPECT_THAT(h.errors(), HasSubstr("batch dimensions 3 and 2 do not broadcast"));
  }
}

}  // namespace
}  // namespace tflite
