// The register shapes of the GEMM's kernels for each vector width, and the
// choices between kernels that depend only on the product and the tuning.
// The kernels (gemm_kernel.inc, compiled once per instruction set) take
// their shapes from here and call the choices in gemm.cc, so that gemm.cc
// can name any instruction set's kernel without running code built for an
// instruction set the processor may lack.
//
//   constexpr KernelShape kShape = KernelShapeFor(32);   // AVX2
//   if (TakesRowsOnce(p, tuning)) { ... kShape.once_rows ... }
//
// Nothing here is emitted into an object file: the shapes are evaluated at
// compile time and the choices are ordinary functions of gemm.cc. Code built
// for AVX2 or AVX-512 must define no function the linker could merge with
// plain x86-64 code (compat_tflite_isa_objects_test checks their objects).
#ifndef TENSORFLOW_LITE_KERNELS_INTERNAL_GEMM_SHAPES_H_
#define TENSORFLOW_LITE_KERNELS_INTERNAL_GEMM_SHAPES_H_

#include "tensorflow/lite/kernels/internal/gemm.h"

namespace tflite {
namespace gemm {

// Up to this many rows of A the product takes the small-batch kernels: the
// streaming kernel beats packing for the blocked product.
constexpr int kSmallBatchRows = 8;

struct KernelShape {
  int vector_bytes;
  int lanes;
  // Whether the width has kernels of its own; the plain x86-64 build keeps
  // the Eigen product as the portable reference.
  bool own_kernels;
  // A single input row: weight rows per pass and accumulators per row, the
  // least depth it takes, and whether it also runs on weights in cache.
  int one_row_rows;
  int one_row_unroll;
  int one_row_min_depth;
  bool one_row_in_cache;
  // Five to eight rows against each weight read once: weight rows per pass.
  int once_rows;
  // Larger batches: panel rows of A, weight rows per tile, block of depth.
  int panel;
  int tile_rows;
  int depth_block;
  // A last panel of up to tail_panel rows, in tiles of tail_tile_rows, that
  // takes a short remainder with the full panel before it (0: none).
  int tail_panel;
  int tail_tile_rows;
};

consteval KernelShape KernelShapeFor(int vector_bytes) {
  const int lanes = vector_bytes / static_cast<int>(sizeof(float));
  const bool wide = vector_bytes == 64;
  KernelShape s{};
  s.vector_bytes = vector_bytes;
  s.lanes = lanes;
  s.own_kernels = vector_bytes >= 32;
  s.one_row_rows = wide ? 2 : 1;  // AVX2: eight accumulators of sixteen registers
  s.one_row_unroll = 8;
  s.one_row_min_depth = 2 * s.one_row_unroll * lanes;
  s.one_row_in_cache = wide;
  s.once_rows = wide ? 2 : 1;  // 16 accumulators of 32 registers, or 8 of 16
  s.panel = (wide ? 3 : 2) * lanes;
  s.tile_rows = wide ? 8 : 6;  // 24 accumulators of 32 registers, or 12 of 16
  s.depth_block = 512;
  // AVX2 only: 20 rows run as one panel of three vectors (twelve
  // accumulators, each weight broadcast against 24 rows) rather than 16 rows
  // and then 4 on a vector whose six accumulators wait on each other.
  const bool avx2 = vector_bytes == 32;
  s.tail_panel = avx2 ? 3 * lanes : 0;
  s.tail_tile_rows = avx2 ? 4 : 0;
  return s;
}

// Whether B is stored n x k and A is not transposed, with a depth of at
// least one vector: the layout of a fully connected layer's weights.
bool WeightsLayout(const KernelShape& shape, const GemmParams& p);
// Weights of t.cached_weight_bytes or more are taken to come from beyond
// L2: a layer of exactly the L2's size shares it with its inputs and
// outputs, and is read from farther away on the next call.
bool WeightsFromMemory(const GemmParams& p, const Tuning& t);
// The rows of the tail panel for m rows of A, or 0 when every panel has
// shape.panel rows.
int TailPanelRows(const KernelShape& shape, int m);
// Whether five to eight rows read each weight once rather than in groups.
bool TakesRowsOnce(const GemmParams& p, const Tuning& t);

}  // namespace gemm
}  // namespace tflite

#endif  // TENSORFLOW_LITE_KERNELS_INTERNAL_GEMM_SHAPES_H_
