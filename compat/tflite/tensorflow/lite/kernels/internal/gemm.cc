#include "tensorflow/lite/kernels/internal/gemm.h"

#include <cpuid.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "tensorflow/lite/kernels/cpu_backend_context.h"
#include "tensorflow/lite/kernels/internal/gemm_shapes.h"

namespace tflite {
namespace gemm {
namespace tflite_gemm_generic {
void Run(const GemmParams& p, const Tuning& t);
void RowSums(const float* x, int64_t rows, int64_t cols, float* sums);
}
namespace tflite_gemm_avx2 {
void Run(const GemmParams& p, const Tuning& t);
void RowSums(const float* x, int64_t rows, int64_t cols, float* sums);
}
namespace tflite_gemm_avx512 {
void Run(const GemmParams& p, const Tuning& t);
void RowSums(const float* x, int64_t rows, int64_t cols, float* sums);
}

namespace {

Isa DetectIsa() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("fma")) {
    return Isa::kAvx512;
  }
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return Isa::kAvx2Fma;
  return Isa::kGeneric;
}

// The caches of the deterministic cache-parameters leaf (4 on Intel,
// 0x8000001D on AMD): a data or unified cache per sub-leaf until a null
// one. The L3 is the whole cache, however many cores share it.
void ReadCacheLeaf(unsigned leaf, Processor& cpu) {
  for (unsigned sub = 0; sub < 16; ++sub) {
    unsigned a, b, c, d;
    __cpuid_count(leaf, sub, a, b, c, d);
    const unsigned type = a & 31;
    if (type == 0) break;
    if (type == 2) continue;  // instructions
    const int64_t bytes = int64_t{(b >> 22) + 1} * (((b >> 12) & 1023) + 1) * ((b & 4095) + 1) *
                          (int64_t{c} + 1);
    switch ((a >> 5) & 7) {
      case 1: cpu.l1d_bytes = bytes; break;
      case 2: cpu.l2_bytes = bytes; break;
      case 3: cpu.l3_bytes = bytes; break;
      default: break;
    }
  }
}

Processor ReadProcessor() {
  Processor cpu;
  cpu.isa = SelectedIsa();
  unsigned a, b, c, d;
  if (__get_cpuid(0, &a, &b, &c, &d) == 0) return cpu;
  const unsigned max_leaf = a;
  char vendor[12];
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  cpu.vendor.assign(vendor, sizeof(vendor));
  if (__get_cpuid(1, &a, &b, &c, &d) != 0) {
    cpu.family = static_cast<int>((a >> 8) & 15);
    cpu.model = static_cast<int>((a >> 4) & 15);
    if (cpu.family == 15) cpu.family += static_cast<int>((a >> 20) & 255);
    if (cpu.family == 6 || cpu.family >= 15) cpu.model += static_cast<int>((a >> 16) & 15) << 4;
  }
  const bool amd = cpu.vendor == "AuthenticAMD" || cpu.vendor == "HygonGenuine";
  const unsigned max_extended = __get_cpuid_max(0x80000000, nullptr);
  if (!amd && max_leaf >= 4) ReadCacheLeaf(4, cpu);
  if (amd && max_extended >= 0x8000001D) ReadCacheLeaf(0x8000001D, cpu);
  // The older extended leaves where the cache leaf says nothing (as under
  // some hypervisors): L1d in KiB, L2 in KiB, L3 in 512 KiB units.
  if (cpu.l1d_bytes == 0 && amd && max_extended >= 0x80000005) {
    __get_cpuid(0x80000005, &a, &b, &c, &d);
    cpu.l1d_bytes = int64_t{c >> 24} << 10;
  }
  if (cpu.l2_bytes == 0 && max_extended >= 0x80000006) {
    __get_cpuid(0x80000006, &a, &b, &c, &d);
    cpu.l2_bytes = int64_t{c >> 16} << 10;
    if (amd && cpu.l3_bytes == 0) cpu.l3_bytes = int64_t{d >> 18} << 19;
  }
  return cpu;
}

int64_t FloorPowerOfTwo(int64_t x) {
  int64_t p = 1;
  while (p * 2 <= x) p *= 2;
  return p;
}

// Below this many multiply-adds per thread a split costs more than it saves.
constexpr int64_t kMinWorkPerThread = int64_t{1} << 17;
// Columns of C per task are kept a multiple of this, for whole SIMD tiles.
constexpr int kColumnGrain = 16;

}  // namespace

Isa SelectedIsa() {
  static const Isa isa = DetectIsa();
  return isa;
}

const char* IsaName(Isa isa) {
  switch (isa) {
    case Isa::kGeneric: return "x86-64";
    case Isa::kAvx2Fma: return "AVX2+FMA";
    case Isa::kAvx512: return "AVX-512";
  }
  return "?";
}

bool IsaSupported(Isa isa) {
  switch (SelectedIsa()) {
    case Isa::kAvx512: return true;
    case Isa::kAvx2Fma: return isa != Isa::kAvx512;
    case Isa::kGeneric: return isa == Isa::kGeneric;
  }
  return false;
}

const Processor& HostProcessor() {
  static const Processor cpu = ReadProcessor();
  return cpu;
}

std::string DescribeProcessor(const Processor& cpu) {
  auto kib = [](int64_t bytes) { return bytes > 0 ? std::to_string(bytes >> 10) + " KiB" : "?"; };
  return (cpu.vendor.empty() ? std::string("unknown") : cpu.vendor) + " family " +
         std::to_string(cpu.family) + " model " + std::to_string(cpu.model) + ", L1d " +
         kib(cpu.l1d_bytes) + ", L2 " + kib(cpu.l2_bytes) + ", L3 " + kib(cpu.l3_bytes) + ", " +
         IsaName(cpu.isa);
}

Tuning TuningFor(const Processor& cpu) {
  Tuning t;
  t.small_batch_isa = cpu.isa;
  const bool intel = cpu.vendor == "GenuineIntel";
  // The L2 bounds what stays near: weights of its size or more are
  // prefetched, and a group of four rows reads a quarter of it at a time.
  // Sizes outside what any core has are taken as unknown.
  if (cpu.l2_bytes >= (int64_t{256} << 10) && cpu.l2_bytes <= (int64_t{8} << 20)) {
    t.cached_weight_bytes = cpu.l2_bytes;
    t.weight_block_bytes = cpu.l2_bytes / 4;
    // Eight input rows' block of depth in a quarter of L2 (1 MiB: 8192
    // floats, past any layer's depth). Blocks that fit L1 cost more
    // (gathering C, weight rows read in pieces) than the L2 loads they save.
    t.depth_block = static_cast<int>(
        std::clamp<int64_t>(FloorPowerOfTwo(cpu.l2_bytes / 4 / (8 * sizeof(float))), 512, 8192));
  }
  // Zen 3 (family 25 below model 0x10 and from 0x20 to 0x5f): its own
  // prefetchers stream a single row's weights at the speed of a plain read,
  // and prefetches of ours ahead of them only slow it (model 1: 12.0
  // against 14.8 GB/s).
  if (cpu.vendor == "AuthenticAMD" && cpu.family == 25 &&
      (cpu.model < 0x10 || (cpu.model >= 0x20 && cpu.model < 0x60))) {
    t.one_row_ahead_bytes = 0;
  }
  if (intel && cpu.family == 6) {
    // Skylake-SP, Cascade Lake and Cooper Lake (and their workstation
    // parts) lower the core's clock for a while after 512-bit multiplies;
    // small batches, bound by reading weights, lose nothing on 256-bit
    // vectors and keep the clock for the code around them.
    if (cpu.isa == Isa::kAvx512 && cpu.model == 0x55) t.small_batch_isa = Isa::kAvx2Fma;
    // The server parts from Skylake-SP on have their L3 slices across a
    // mesh, which answers later than a ring or a chiplet's L3: the weights
    // of two passes ahead are on their way.
    static constexpr int kMeshModels[] = {0x55, 0x6A, 0x6C, 0x8F, 0xCF, 0xAD, 0xAE};
    if (std::find(std::begin(kMeshModels), std::end(kMeshModels), cpu.model) !=
        std::end(kMeshModels)) {
      t.prefetch_passes = 2;
    }
    // Four-row groups read each block of weights twice, and there other
    // cores' memory traffic slows them where a library reading each weight
    // once keeps its speed: five to eight rows read each weight once. Not
    // on 256-bit vectors, whose 16 registers hold too few accumulators to
    // keep up, nor on AMD's cores, whose L2 serves the second read faster
    // than the all-rows kernel runs (measured on a family 26 part).
    if (t.small_batch_isa == Isa::kAvx512) t.rows_once_from = 5;
  }
  return t;
}

const Tuning& HostTuning() {
  static const Tuning tuning = TuningFor(HostProcessor());
  return tuning;
}

void GemmWithTuning(Isa isa, const Tuning& tuning, const GemmParams& p) {
  if (p.m <= 0 || p.n <= 0) return;
  switch (isa) {
    case Isa::kAvx512: tflite_gemm_avx512::Run(p, tuning); return;
    case Isa::kAvx2Fma: tflite_gemm_avx2::Run(p, tuning); return;
    case Isa::kGeneric: tflite_gemm_generic::Run(p, tuning); return;
  }
}

void GemmWithIsa(Isa isa, const GemmParams& p) { GemmWithTuning(isa, HostTuning(), p); }

bool WeightsLayout(const KernelShape& shape, const GemmParams& p) {
  return !p.transpose_a && p.transpose_b && p.k >= shape.lanes;
}

bool WeightsFromMemory(const GemmParams& p, const Tuning& t) {
  return int64_t{p.n} * p.ldb * static_cast<int64_t>(sizeof(float)) >= t.cached_weight_bytes;
}

int TailPanelRows(const KernelShape& shape, int m) {
  const int rest = m % shape.panel;
  if (shape.tail_panel == 0 || m < shape.panel || rest == 0) return 0;
  return shape.panel + rest <= shape.tail_panel ? shape.panel + rest : 0;
}

bool TakesRowsOnce(const GemmParams& p, const Tuning& t) {
  return p.m >= 5 && p.m <= 8 && p.m >= t.rows_once_from;
}

namespace {

Isa IsaFor(const GemmParams& p) {
  return p.m <= kSmallBatchRows ? HostTuning().small_batch_isa : SelectedIsa();
}

// The kernel Run takes for p on `shape`'s vectors, in the order Run
// chooses.
std::string KernelOf(const KernelShape& shape, const GemmParams& p, const Tuning& t) {
  using std::to_string;
  if (p.k == 0) return "zero";
  if (!WeightsLayout(shape, p)) return "Eigen";
  if (!shape.own_kernels) {
    if (p.m > kSmallBatchRows) return "Eigen";
    return "portable dot rows by " + to_string(std::min(p.m, 4));
  }
  const bool from_memory = WeightsFromMemory(p, t);
  const std::string from = from_memory ? ", prefetched" : ", in cache";
  if (p.m > kSmallBatchRows) {
    const int tail = TailPanelRows(shape, p.m);
    std::string panels;
    if (p.m > tail) panels = to_string(shape.panel) + "x" + to_string(shape.tile_rows);
    if (tail > 0) {
      panels += (panels.empty() ? "" : " and ") + to_string(shape.tail_panel) + "x" +
                to_string(shape.tail_tile_rows);
    }
    return "panels " + panels + " depth " + to_string(shape.depth_block);
  }
  if (TakesRowsOnce(p, t)) {
    const std::string ahead =
        from_memory ? " " + to_string(t.prefetch_passes) + " passes ahead" : "";
    return "rows-once " + to_string(p.m) + "x" + to_string(shape.once_rows) + " depth " +
           to_string(std::max(shape.lanes, t.depth_block / shape.lanes * shape.lanes)) + from +
           ahead;
  }
  if (p.m == 1 && p.k >= shape.one_row_min_depth && (from_memory || shape.one_row_in_cache)) {
    const std::string ahead = t.one_row_ahead_bytes > 0
                                  ? " " + to_string(t.one_row_ahead_bytes) + " B ahead"
                                  : " by the processor";
    return "one-row " + to_string(shape.one_row_rows) + "x" + to_string(shape.one_row_unroll) +
           from + ahead;
  }
  std::string name = "dot rows by " + to_string(std::min(p.m, 4));
  if (p.m > 4) name += " over " + to_string(t.weight_block_bytes >> 10) + " KiB blocks";
  return name + from;
}

}  // namespace

void Gemm(const GemmParams& p) { GemmWithIsa(IsaFor(p), p); }

std::string KernelName(Isa isa, const Tuning& tuning, const GemmParams& p) {
  constexpr KernelShape kGeneric = KernelShapeFor(16);
  constexpr KernelShape kAvx2 = KernelShapeFor(32);
  constexpr KernelShape kAvx512 = KernelShapeFor(64);
  const KernelShape& shape =
      isa == Isa::kAvx512 ? kAvx512 : isa == Isa::kAvx2Fma ? kAvx2 : kGeneric;
  return std::string(IsaName(isa)) + " " + KernelOf(shape, p, tuning);
}

std::string KernelName(const GemmParams& p) { return KernelName(IsaFor(p), HostTuning(), p); }

void RowSums(const float* x, int64_t rows, int64_t cols, float* sums) {
  switch (SelectedIsa()) {
    case Isa::kAvx512: tflite_gemm_avx512::RowSums(x, rows, cols, sums); return;
    case Isa::kAvx2Fma: tflite_gemm_avx2::RowSums(x, rows, cols, sums); return;
    case Isa::kGeneric: tflite_gemm_generic::RowSums(x, rows, cols, sums); return;
  }
}

void Gemm(const GemmParams& p, CpuBackendContext* cpu) {
  const int64_t work = int64_t{p.m} * p.n * p.k;
  int threads = cpu == nullptr ? 1 : cpu->max_num_threads();
  threads = static_cast<int>(std::min<int64_t>(threads, work / kMinWorkPerThread));
  threads = std::min(threads, (p.n + kColumnGrain - 1) / kColumnGrain);
  if (threads <= 1) {
    Gemm(p);
    return;
  }
  const int grains = (p.n + kColumnGrain - 1) / kColumnGrain;
  cpu->ParallelFor(threads, [&](int t) {
    const int begin = std::min(p.n, grains * t / threads * kColumnGrain);
    const int end = std::min(p.n, grains * (t + 1) / threads * kColumnGrain);
    if (begin >= end) return;
    GemmParams part = p;
    part.n = end - begin;
    part.b = p.transpose_b ? p.b + static_cast<int64_t>(begin) * p.ldb : p.b + begin;
    part.c = p.c + begin;
    Gemm(part);
  });
}

}  // namespace gemm
}  // namespace tflite
