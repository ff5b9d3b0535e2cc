/*
 * Converts spans of elements between quantized and real values, each element independently of its
 * neighbours. A public template checks the sizes, copies scale and zero point into locals and
 * passes raw pointers to a loop through VANTOR_KERNEL_RUN, which picks the AVX2 and FMA copy or
 * the baseline one. Dequantizing stores straight from the double; requantizing and quantizing fill
 * a block of floats first and leave rounding and narrowing to StoreRounded. The cached processor
 * test is the only state kept between calls. The templates are defined here and not in the header,
 * so the instantiations at the end decide which type pairs a caller can link against.
 */
#include "vantor/device/inference/buffers/quantization_util.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "absl/log/check.h"
#include "vantor/device/inference/buffers/element_cast.h"

// Each kernel's loop is compiled twice on x86-64: for the baseline and for
// processors with AVX2 and FMA, where the double fused multiply-add is one
// instruction instead of a library call and the loops vectorize. Both give
// the same bits; the choice is made once per process.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VANTOR_KERNEL_INLINE __attribute__((always_inline)) inline
// A function marked this way may hold AVX2 and FMA instructions anywhere in its body, so it must
// be called only after UseWideLoops() has returned true; elsewhere it would stop on an illegal
// instruction.
#define VANTOR_KERNEL_WIDE __attribute__((target("avx2,fma")))
#define VANTOR_KERNEL_HAS_WIDE 1
#else
#define VANTOR_KERNEL_INLINE inline
#define VANTOR_KERNEL_HAS_WIDE 0
#endif

// The loops need the vectorizer's full cost model: the cheapest one, used at
// -O2, gives up on loops that mix element widths.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace vantor {
namespace device {
namespace inference {
namespace {

#if VANTOR_KERNEL_HAS_WIDE
// The static is set on the first call, which C++ makes thread-safe, and is only read after that.
// Both features are needed because the wide copies are compiled for both together.
bool UseWideLoops() {
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return wide;
}
#endif

// `__restrict` promises the compiler that the spans do not overlap, so no kernel here may be run
// in place, not even when From and To are the same type.
template <typename From, typename To>
VANTOR_KERNEL_INLINE void DequantizeLoop(const From* __restrict src, To* __restrict dst,
                                         size_t n, double scale, int32_t zero_point) {
  for (size_t i = 0; i < n; ++i) {
    const auto d = element_cast::Difference(element_cast::Load(src, i), zero_point);
    dst[i] = element_cast::FromReal<To>(scale * static_cast<double>(d));
  }
}

// The value f of requantizing and quantizing goes through a block on the
// stack: the vectorizer handles the double arithmetic and the narrowing
// store as two loops, not as one.
constexpr size_t kBlock = 256;

// `n` must not exceed kBlock, the size of `rounded`; both callers pass a block length already cut
// to that.
template <typename To>
VANTOR_KERNEL_INLINE void StoreRounded(const float* __restrict f, To* __restrict dst, size_t n) {
  if constexpr (std::is_same_v<To, uint8_t> || std::is_same_v<To, int16_t>) {
    // Rounding at float width, then narrowing, again as two loops.
    int32_t rounded[kBlock];
    // Saturation has to be done in this step, because the cast in the next loop only keeps low
    // bits: a 300 that got through would be stored in a uint8_t as 44.
    for (size_t i = 0; i < n; ++i) rounded[i] = element_cast::RoundedSmallInt<To>(f[i]);
    for (size_t i = 0; i < n; ++i) dst[i] = static_cast<To>(rounded[i]);
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = element_cast::FromRounded<To>(f[i]);
  }
}

// Works block by block: 600 elements go as 256, 256 and 88. With source (zero 128, scale 0.5) and
// target (zero 7, scale 1.5), x = 200 gives d = 72, then 36 / 1.5 + 7 = 31.
template <typename From, typename To>
VANTOR_KERNEL_INLINE void RequantizeLoop(const From* __restrict src, To* __restrict dst,
                                         size_t n, double src_scale, int32_t src_zero,
                                         double dst_scale, double dst_zero) {
  float f[kBlock];
  for (size_t start = 0; start < n; start += kBlock) {
    const size_t m = std::min(kBlock, n - start);
    for (size_t i = 0; i < m; ++i) {
      const auto d = element_cast::Difference(element_cast::Load(src, start + i), src_zero);
      // The order of multiply, divide and add fixes the rounding, so folding the two scales into
      // one factor could change results. The add follows a division, which leaves no multiply-add
      // to fuse in the wide copy.
      f[i] = static_cast<float>(src_scale * static_cast<double>(d) / dst_scale + dst_zero);
    }
    StoreRounded(f, dst + start, m);
  }
}

// Same blocks as RequantizeLoop, but the source has no parameters of its own and is taken as plain
// real values. With scale 1/64 and zero point 128, x = 0.5 gives 64 * 0.5 + 128 = 160.
template <typename From, typename To>
VANTOR_KERNEL_INLINE void QuantizeLoop(const From* __restrict src, To* __restrict dst, size_t n,
                                       double reciprocal, double zero_point) {
  float f[kBlock];
  for (size_t start = 0; start < n; start += kBlock) {
    const size_t m = std::min(kBlock, n - start);
    for (size_t i = 0; i < m; ++i) {
      const double x = static_cast<double>(element_cast::Load(src, start + i));
      // An explicit fma rounds the product and sum once on either path; a separate multiply and
      // add would round twice and could differ in the last bit.
      f[i] = static_cast<float>(std::fma(reciprocal, x, zero_point));
    }
    StoreRounded(f, dst + start, m);
  }
}

#if VANTOR_KERNEL_HAS_WIDE
// The wide copies only call the plain loops. Forced inlining is what makes this work: the body is
// compiled again inside this function, with its target, and not called as baseline code.
template <typename From, typename To, typename... Args>
VANTOR_KERNEL_WIDE void DequantizeLoopWide(const From* __restrict src, To* __restrict dst, size_t n, Args... args) {
  DequantizeLoop(src, dst, n, args...);
}
template <typename From, typename To, typename... Args>
VANTOR_KERNEL_WIDE void RequantizeLoopWide(const From* __restrict src, To* __restrict dst, size_t n, Args... args) {
  RequantizeLoop(src, dst, n, args...);
}
template <typename From, typename To, typename... Args>
VANTOR_KERNEL_WIDE void QuantizeLoopWide(const From* __restrict src, To* __restrict dst, size_t n, Args... args) {
  QuantizeLoop(src, dst, n, args...);
}
// The `##` pastes Wide onto the loop's name, so a loop run through this macro needs a wrapper of
// that exact name. The expansion is a complete statement, hence no semicolon where it is used.
#define VANTOR_KERNEL_RUN(loop, ...)  \
  if (UseWideLoops()) {               \
    loop##Wide(__VA_ARGS__);          \
  } else {                            \
    loop(__VA_ARGS__);                \
  }
#else
#define VANTOR_KERNEL_RUN(loop, ...) loop(__VA_ARGS__);
#endif

}  // namespace

template <typename From, typename To>
void DequantizeBuffer(const QuantizationParams& params, absl::Span<const From> src_data,
                      absl::Span<To> dst_data) {
  // The loop gets one length, the source's, so this check is what keeps it from writing past a
  // shorter destination.
  CHECK(src_data.size() == dst_data.size()) << "src_data.size() == dst_data.size()";
  const double scale = params.scale;
  const int32_t zero_point = params.zero_point;
  VANTOR_KERNEL_RUN(DequantizeLoop, src_data.data(), dst_data.data(), src_data.size(), scale,
                    zero_point)
}

template <typename From, typename To>
void RequantizeBuffer(const QuantizationParams& src_params, absl::Span<const From> src_data,
                      const QuantizationParams& dst_params, absl::Span<To> dst_data) {
  CHECK(src_data.size() == dst_data.size()) << "src_data.size() == dst_data.size()";
  const double src_scale = src_params.scale;
  // The source zero point stays an integer because it is subtracted from the raw element; the
  // target's becomes a double because it is added to a real value. Every int32_t converts to
  // double exactly.
  const int32_t src_zero = src_params.zero_point;
  const double dst_scale = dst_params.scale;
  const double dst_zero = dst_params.zero_point;
  VANTOR_KERNEL_RUN(RequantizeLoop, src_data.data(), dst_data.data(), src_data.size(), src_scale,
                    src_zero, dst_scale, dst_zero)
}

// The target scale must not be 0: the reciprocal would be infinite and the results meaningless.
template <typename From, typename To>
void QuantizeBuffer(absl::Span<const From> src_data, const QuantizationParams& params,
                    absl::Span<To> dst_data) {
  CHECK(src_data.size() == dst_data.size()) << "src_data.size() == dst_data.size()";
  // Once per call, as the arithmetic is defined.
  const double reciprocal = 1.0 / params.scale;
  const double zero_point = params.zero_point;
  VANTOR_KERNEL_RUN(QuantizeLoop, src_data.data(), dst_data.data(), src_data.size(), reciprocal,
                    zero_point)
}

// Explicit instantiation makes the linker symbols for one type pair, three functions at a time. A
// new element type needs a line in both the target list and the source list below.
#define VANTOR_QUANTIZATION_KERNELS(From, To)                                         \
  template void DequantizeBuffer<From, To>(const QuantizationParams&,                 \
                                           absl::Span<const From>, absl::Span<To>);   \
  template void RequantizeBuffer<From, To>(const QuantizationParams&,                 \
                                           absl::Span<const From>,                    \
                                           const QuantizationParams&, absl::Span<To>); \
  template void QuantizeBuffer<From, To>(absl::Span<const From>,                      \
                                         const QuantizationParams&, absl::Span<To>);
#define VANTOR_QUANTIZATION_KERNELS_FROM(From)  \
  VANTOR_QUANTIZATION_KERNELS(From, bool)       \
  VANTOR_QUANTIZATION_KERNELS(From, uint8_t)    \
  VANTOR_QUANTIZATION_KERNELS(From, int16_t)    \
  VANTOR_QUANTIZATION_KERNELS(From, int32_t)    \
  VANTOR_QUANTIZATION_KERNELS(From, float)
VANTOR_QUANTIZATION_KERNELS_FROM(bool)
VANTOR_QUANTIZATION_KERNELS_FROM(uint8_t)
VANTOR_QUANTIZATION_KERNELS_FROM(int16_t)
VANTOR_QUANTIZATION_KERNELS_FROM(int32_t)
VANTOR_QUANTIZATION_KERNELS_FROM(float)
#undef VANTOR_QUANTIZATION_KERNELS_FROM
#undef VANTOR_QUANTIZATION_KERNELS
#undef VANTOR_KERNEL_RUN

}  // namespace inference
}  // namespace device
}  // namespace vantor

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
