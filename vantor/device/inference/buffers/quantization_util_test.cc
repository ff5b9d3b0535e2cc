/*
 * Checks the kernels, and ConvertType without quantization, against a slow reference that works on
 * one element at a time. ForEachType, nested, yields the type pairs; for each pair Check runs a
 * conversion over the edge values of the source type and compares each result bit for bit with the
 * matching Ref function. The Ref functions are built from small steps, a difference, a scaling and
 * a store, so each rule of rounding, wrapping or saturating is written in one place. A death test
 * covers spans of unequal size.
 */
#include "vantor/device/inference/buffers/quantization_util.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"
#include "vantor/device/inference/types/data_type.h"
#include "vantor/device/inference/types/tensor_attr.h"
#include "vantor/device/inference/buffers/tensor_util.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Edge values of each element type: bounds, signs, zeros and halves.
template <typename T>
std::vector<T> EdgeValues() {
  if constexpr (std::is_same_v<T, bool>) {
    return {false, true};
  } else if constexpr (std::is_same_v<T, uint8_t>) {
    return {0, 1, 2, 3, 127, 128, 129, 200, 254, 255};
  } else if constexpr (std::is_same_v<T, int16_t>) {
    return {-32768, -32767, -257, -129, -128, -1, 0, 1, 3, 127, 128, 255, 256, 257, 32767};
  } else if constexpr (std::is_same_v<T, int32_t>) {
    // 16777217 is 2^24 + 1, the first positive integer a float cannot hold, so float targets show
    // how the value is rounded. The values around 256 and 65536 show which low bits are kept.
    return {INT32_MIN, INT32_MIN + 1, -16777217, -65537, -32769, -1, 0,
            1,         3,             255,       256,    257,    32768, 65535,
            65536,     16777217,      INT32_MAX - 1, INT32_MAX};
  } else {
    // 0.49999997f is the largest float below one half. Adding 0.5 to it in float arithmetic gives
    // 1, so a kernel that rounds that way would fail here.
    return {kNaN,        -kNaN,          0.0f,          -0.0f,         kInf,
            -kInf,       0.5f,           -0.5f,         1.5f,          -1.5f,
            2.5f,        -2.5f,          0.25f,         0.49999997f,   -0.49999997f,
            3.9f,        -3.9f,          127.5f,        128.5f,        255.4f,
            255.5f,      256.0f,         -1.0f,         257.0f,        32767.5f,
            -32768.5f,   32768.0f,       40000.0f,      -40000.0f,     65535.0f,
            2147483520.0f, 2147483648.0f, -2147483648.0f, -2147483904.0f, 1e-45f,
            -1e-45f,     3.4e38f,        -3.4e38f,      0.1f,          1e10f};
  }
}

// Quantizations the kernels are run with (scale 0 never reaches them).
const QuantizationParams kParams[] = {
    {0, 1.0}, {128, 0.5}, {-3, 0.1}, {0, 2.0}, {7, 1.5}, {-128, 0.0078125}, {100000, 3e-5},
};

// ---- The reference, written from the conversion tables ----

// An element as a double (bool and uint8 unsigned, the rest signed).
template <typename T>
double Real(T x) {
  if constexpr (std::is_same_v<T, bool>) return x ? 1 : 0;
  return static_cast<double>(x);
}

// T: toward zero, saturating at the int32 bounds, NaN giving 0.
int64_t TruncateRef(double v) {
  if (std::isnan(v)) return 0;
  // The bounds are tested before the cast because converting a double outside the int64_t range is
  // undefined. Saturation is at int32 even for narrower targets: 1e10 becomes 2147483647, whose
  // low 8 bits then give 255.
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483648LL;
  return static_cast<int64_t>(std::trunc(v));
}

// Half away from zero, on the float value.
double RoundRef(float f) {
  // The float is widened first so that adding 0.5 does not round 0.49999997 up to 1. Negative
  // values are mirrored: -2.5 gives -floor(3.0) = -3.
  const double d = f;
  return d >= 0 ? std::floor(d + 0.5) : -std::floor(-d + 0.5);
}

// The two's-complement low bits of `v` as a To.
template <typename To>
To LowBits(int64_t v) {
  if constexpr (std::is_same_v<To, uint8_t>) return static_cast<uint8_t>(v & 0xff);
  if constexpr (std::is_same_v<To, int16_t>) {
    // Rebuilds the sign by hand: 40000 is above 0x8000, so it becomes 40000 - 65536 = -25536.
    const int64_t low = v & 0xffff;
    return static_cast<int16_t>(low >= 0x8000 ? low - 0x10000 : low);
  }
  return static_cast<To>(v);
}

// The column "from v" (dequantize).
template <typename To>
To StoreV(double v) {
  if constexpr (std::is_same_v<To, bool>) return v != 0;
  if constexpr (std::is_same_v<To, float>) return static_cast<float>(v);
  // The condition repeats the two cases above because code after an `if constexpr` without `else`
  // is still compiled; this keeps LowBits from being instantiated for bool and float.
  if constexpr (!std::is_same_v<To, bool> && !std::is_same_v<To, float>) {
    return LowBits<To>(TruncateRef(v));
  }
}

// The column "from f" (requantize, quantize).
template <typename To>
To StoreF(float f) {
  // Written as a negated equality so that NaN, which equals nothing, plainly gives true.
  if constexpr (std::is_same_v<To, bool>) return !(f == 0);
  if constexpr (std::is_same_v<To, float>) return f;
  if constexpr (!std::is_same_v<To, bool> && !std::is_same_v<To, float>) {
    // NaN has to leave first: it would fail both bound tests below and reach the integer cast,
    // which is undefined for it.
    if (std::isnan(f)) return 0;
    const double r = RoundRef(f);
    // The bounds are compared as doubles, which hold every int32_t exactly. As a float, 2147483647
    // would round up to 2147483648 and that value would slip past the upper test.
    const double low = static_cast<double>(std::numeric_limits<To>::min());
    const double high = static_cast<double>(std::numeric_limits<To>::max());
    if (r > high) return std::numeric_limits<To>::max();
    if (r < low) return std::numeric_limits<To>::min();
    return static_cast<To>(r);
  }
}

// x - q: 32-bit wrapping arithmetic for integer sources, float for floats.
template <typename From>
double DifferenceRef(From x, int32_t q) {
  if constexpr (std::is_same_v<From, float>) {
    return static_cast<float>(x - static_cast<float>(q));
  } else {
    // The difference is exact in 64 bits and is then cut to 32, so it wraps without signed
    // overflow: INT32_MIN - 7 becomes 2147483641.
    const int64_t d = static_cast<int64_t>(Real(x)) - q;
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(d & 0xffffffff)));
  }
}

// The double goes straight to the store, so integer targets truncate. The two functions below
// narrow to float first and round.
template <typename From, typename To>
To DequantizeRef(const QuantizationParams& p, From x) {
  return StoreV<To>(p.scale * DifferenceRef(x, p.zero_point));
}

template <typename From, typename To>
To RequantizeRef(const QuantizationParams& s, From x, const QuantizationParams& t) {
  // Has to multiply, divide and add in the same order as the kernel, or the bit-exact comparison
  // could fail on the last bit.
  return StoreF<To>(
      static_cast<float>(s.scale * DifferenceRef(x, s.zero_point) / t.scale + t.zero_point));
}

template <typename From, typename To>
To QuantizeRef(From x, const QuantizationParams& t) {
  // Takes the reciprocal first, like the kernel; dividing x by the scale could round differently.
  return StoreF<To>(static_cast<float>(std::fma(1.0 / t.scale, Real(x), t.zero_point)));
}

// Without quantization a float source truncates: 3.9 gives 3 and -3.9 gives -3. Integer sources
// never saturate, so an int16_t 256 stored as uint8_t is 0.
template <typename From, typename To>
To PlainRef(From x) {
  if constexpr (std::is_same_v<From, To>) {
    return x;
  } else if constexpr (std::is_same_v<To, bool>) {
    return !(Real(x) == 0);  // NaN gives 1
  } else if constexpr (std::is_same_v<To, float>) {
    return static_cast<float>(Real(x));
  } else if constexpr (std::is_same_v<From, float>) {
    return LowBits<To>(TruncateRef(x));
  } else {
    return LowBits<To>(static_cast<int64_t>(Real(x)));
  }
}

// Bit-exact comparison (NaN matches NaN, -0 does not match +0).
template <typename T>
bool Same(T a, T b) {
  if constexpr (std::is_same_v<T, float>) {
    // The memcmp tells -0 from +0, which == would not; NaNs are matched first because their
    // payload bits may differ.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(T)) == 0;
  } else {
    return a == b;
  }
}

// Integers are widened so that small element types print as numbers in failure messages.
template <typename T>
std::string Text(T v) {
  if constexpr (std::is_same_v<T, float>) return absl::StrCat(v);
  return absl::StrCat(static_cast<int64_t>(v));
}

// Each call passes an empty tag object, from whose type a generic lambda recovers the element
// type.
template <typename Fn>
void ForEachType(Fn&& fn) {
  fn(std::type_identity<bool>());
  fn(std::type_identity<uint8_t>());
  fn(std::type_identity<int16_t>());
  fn(std::type_identity<int32_t>());
  fn(std::type_identity<float>());
}

template <typename T>
DataType TypeOf() {
  if constexpr (std::is_same_v<T, bool>) return DataType::kBool;
  if constexpr (std::is_same_v<T, uint8_t>) return DataType::kUint8;
  if constexpr (std::is_same_v<T, int16_t>) return DataType::kInt16;
  if constexpr (std::is_same_v<T, int32_t>) return DataType::kInt32;
  return DataType::kFloat32;
}

// Runs `kernel` over the edge values of From and compares every element
// with `reference`.
template <typename From, typename To, typename Kernel, typename Reference>
void Check(const std::string& what, Kernel kernel, Reference reference) {
  const std::vector<From> values = EdgeValues<From>();
  const size_t n = values.size();
  // Arrays, since std::vector<bool> has no contiguous elements.
  std::unique_ptr<From[]> src(new From[n]);
  // The trailing parentheses zero the output, so an element the kernel skipped compares as 0 and
  // not as an indeterminate value.
  std::unique_ptr<To[]> dst(new To[n]());
  for (size_t i = 0; i < n; ++i) src[i] = values[i];
  kernel(absl::Span<const From>(src.get(), n), absl::Span<To>(dst.get(), n));
  for (size_t i = 0; i < n; ++i) {
    const To expected = reference(src[i]);
    EXPECT_TRUE(Same(dst[i], expected))
        << what << " " << DataTypeString(TypeOf<From>()) << "->" << DataTypeString(TypeOf<To>())
        << " of " << Text(src[i]) << ": got " << Text(dst[i]) << ", want " << Text(expected);
  }
}

// With 7 quantizations, each type pair gets 7 dequantize, 7 quantize, 49 requantize and 1 plain
// check: 64, or 1600 over the 25 pairs.
TEST(QuantizationKernelsTest, AllTypePairsOverEdgeValuesMatchTheTables) {
  ForEachType([](auto from) {
    using From = typename decltype(from)::type;
    ForEachType([](auto to) {
      using To = typename decltype(to)::type;
      for (const QuantizationParams& p : kParams) {
        const std::string params = p.DebugString();
        Check<From, To>(
            "dequantize " + params,
            [&](auto src, auto dst) { DequantizeBuffer<From, To>(p, src, dst); },
            [&](From x) { return DequantizeRef<From, To>(p, x); });
        Check<From, To>(
            "quantize " + params, [&](auto src, auto dst) { QuantizeBuffer<From, To>(src, p, dst); },
            [&](From x) { return QuantizeRef<From, To>(x, p); });
        for (const QuantizationParams& t : kParams) {
          Check<From, To>(
              "requantize " + params + " to " + t.DebugString(),
              [&](auto src, auto dst) { RequantizeBuffer<From, To>(p, src, t, dst); },
              [&](From x) { return RequantizeRef<From, To>(p, x, t); });
        }
      }
      // The plain conversion goes through ConvertType with no quantization.
      const TensorAttr src_attr(TypeOf<From>(), Shape({1}));
      // The shapes name one element while the spans carry the real count, and Check still expects
      // every element to be converted.
      const TensorAttr dst_attr(TypeOf<To>(), Shape({1}));
      Check<From, To>(
          "plain",
          [&](auto src, auto dst) {
            // The extra parentheses keep the preprocessor from splitting the macro argument at the
            // comma between the template arguments.
            EXPECT_TRUE((ConvertType<From, To>(src_attr, src, dst_attr, dst)).ok());
          },
          [](From x) { return PlainRef<From, To>(x); });
    });
  });
}

TEST(QuantizationKernelsDeathTest, SpansOfDifferentSizesStopTheProcess) {
  uint8_t src[2] = {};
  float dst[3] = {};
  // The statement runs in a child process, so the fatal check does not end the test run. The
  // pattern is matched against that process's error output, which ties it to the message text in
  // the kernel.
  EXPECT_DEATH((DequantizeBuffer<uint8_t, float>(QuantizationParams(0, 1), src, dst)),
               "src_data.size\\(\\) == dst_data.size\\(\\)");
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
