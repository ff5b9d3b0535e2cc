/*
 * Runs the element-wise two-input kernels and the three-input select on a small harness and
 * compares each output element with a value worked out here in plain C++. The broadcasting tests
 * share one pattern: fill the operands from a seeded generator, add the tensors, set the node, run
 * it, then walk the output. BroadcastShape gives the expected output shape, and
 * BroadcastSourceIndex turns a flat output index into the flat index of the operand element behind
 * it. Two further tests cover refusals: bad operands in Prepare, and a zero integer divisor during
 * a run.
 */
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/c/builtin_op_data.h"
#include "tensorflow/lite/schema/schema_generated.h"
#include "testing/inference/tflite_kernel_harness.h"

namespace tflite {
namespace {

using ::testing::HasSubstr;
using tolva_testing::BroadcastShape;
using tolva_testing::BroadcastSourceIndex;
using tolva_testing::BuiltinKernel;
using tolva_testing::ElementCount;
using tolva_testing::FloatMatches;
using tolva_testing::TfliteKernelHarness;

// Dimensions of the two operands, outermost first. An empty list is a scalar with one element,
// while a 0 inside the list makes a tensor with no elements.
struct BinaryShapes {
  std::vector<int> a;
  std::vector<int> b;
};

// Broadcasting in every direction, size-1, scalar and empty dimensions.
const std::vector<BinaryShapes>& BinaryShapeTable() {
  // Built on first use and never deleted, so no destructor runs at exit. As an example, {4, 1, 3}
  // with {1, 5, 1} broadcasts to {4, 5, 3}, which is 60 elements. {1} with {0, 3} gives {0, 3}, so
  // the element loops do nothing and only the run itself and any shape check count.
  static const auto* table = new std::vector<BinaryShapes>{
      {{2, 3}, {2, 3}},       {{2, 3}, {3}},          {{2, 3}, {}},
      {{}, {4}},              {{4, 1, 3}, {1, 5, 1}}, {{3, 1, 2, 1}, {4, 1, 3}},
      {{1}, {0, 3}},          {{2, 0}, {1, 1}},       {{1, 1}, {1, 1}},
      {{5, 1, 1, 2}, {1, 3, 2}}, {{7}, {7}},
      // One value per row or per column of the last axis, and a value per
      // row of only the inner rows.
      {{2, 3, 5}, {2, 3, 1}}, {{4, 6}, {1, 6}}, {{2, 3, 4}, {3, 1}},
  };
  return *table;
}

// Works in double so that the reference carries much less rounding than the float kernel it
// judges. An operator without a case gives NaN instead of a plausible number.
double ReferenceArith(BuiltinOperator op, double x, double y) {
  switch (op) {
    case BuiltinOperator_ADD: return x + y;
    case BuiltinOperator_SUB: return x - y;
    case BuiltinOperator_MUL: return x * y;
    case BuiltinOperator_DIV: return x / y;
    case BuiltinOperator_SQUARED_DIFFERENCE: return (x - y) * (x - y);
    default: return NAN;
  }
}

// Applied to the result of ReferenceArith, never to the operands: 3.5 + 4 = 7.5 becomes 6 under
// Relu6. kTfLiteActNone takes the default branch and leaves the value alone.
double ReferenceActivation(TfLiteFusedActivation a, double v) {
  switch (a) {
    case kTfLiteActRelu: return std::max(v, 0.0);
    case kTfLiteActRelu6: return std::min(std::max(v, 0.0), 6.0);
    case kTfLiteActReluN1To1: return std::min(std::max(v, -1.0), 1.0);
    case kTfLiteActTanh: return std::tanh(v);
    default: return v;
  }
}

TEST(BinaryOpsTest, FloatArithmeticMatchesReference) {
  const BuiltinOperator ops[] = {BuiltinOperator_ADD, BuiltinOperator_SUB, BuiltinOperator_MUL,
                                 BuiltinOperator_DIV, BuiltinOperator_SQUARED_DIFFERENCE};
  const TfLiteFusedActivation activations[] = {kTfLiteActNone, kTfLiteActRelu, kTfLiteActRelu6,
                                               kTfLiteActTanh};
  // Goes up twice per case, so x and y come from different seeds and each run repeats the same
  // data. The trace below prints the seed used for x; y uses the next one.
  uint32_t seed = 1;
  for (BuiltinOperator op : ops) {
    for (TfLiteFusedActivation act : activations) {
      // SQUARED_DIFFERENCE has no activation field in its schema options, so it runs only with
      // kTfLiteActNone.
      if (op == BuiltinOperator_SQUARED_DIFFERENCE && act != kTfLiteActNone) continue;
      for (const BinaryShapes& s : BinaryShapeTable()) {
        SCOPED_TRACE(std::string(EnumNameBuiltinOperator(op)) + " act " +
                     std::to_string(act) + " case " + std::to_string(seed));
        const std::vector<float> x = tolva_testing::RandomFloats(ElementCount(s.a), seed++, -4, 4);
        // A magnitude of at least 0.5 keeps quotients within 4 / 0.5 = 8. That still goes past 6,
        // so the upper bound of Relu6 can come into play for DIV as well.
        std::vector<float> y = tolva_testing::RandomFloats(ElementCount(s.b), seed++, 0.5f, 4);
        for (size_t i = 0; i < y.size(); i += 2) y[i] = -y[i];  // both signs, never 0
        TfliteKernelHarness h;
        const int a = h.AddTensor(kTfLiteFloat32, s.a, x);
        const int b = h.AddTensor(kTfLiteFloat32, s.b, y);
        // Added without dimensions, because the kernel has to resize it. The Dims check below
        // therefore tests the kernel's own shape computation.
        const int out = h.AddTensor(kTfLiteFloat32, {});
        TfLiteAddParams params = {act, true};  // same layout as the other ops' first field
        h.SetNode(BuiltinKernel(op), {a, b}, {out}, &params);
        ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
        const std::vector<int> dims = BroadcastShape(s.a, s.b);
        ASSERT_EQ(h.Dims(out), dims);
        const std::vector<float> got = h.Values<float>(out);
        // Must hold before the loop, which indexes got by the expected element count.
        ASSERT_EQ(static_cast<int64_t>(got.size()), ElementCount(dims));
        for (int64_t i = 0; i < ElementCount(dims); ++i) {
          // With shapes {2, 3} and {3}, output index 4 is row 1, column 1, so it pairs x[4] with
          // y[1].
          const double want = ReferenceActivation(
              act, ReferenceArith(op, x[BroadcastSourceIndex(i, dims, s.a)],
                                  y[BroadcastSourceIndex(i, dims, s.b)]));
          ASSERT_TRUE(FloatMatches(want, got[i])) << i << ": " << want << " vs " << got[i];
        }
      }
    }
  }
}

TEST(BinaryOpsTest, IntArithmeticIsExact) {
  // SQUARED_DIFFERENCE is left out because its kernel refuses int32, as PrepareRefusesBadOperands
  // checks.
  const BuiltinOperator ops[] = {BuiltinOperator_ADD, BuiltinOperator_SUB, BuiltinOperator_MUL,
                                 BuiltinOperator_DIV};
  uint32_t seed = 100;
  for (BuiltinOperator op : ops) {
    for (TfLiteFusedActivation act : {kTfLiteActNone, kTfLiteActRelu, kTfLiteActRelu6}) {
      for (const BinaryShapes& s : BinaryShapeTable()) {
        SCOPED_TRACE(EnumNameBuiltinOperator(op));
        // With x within 50 and y within 9 in magnitude, products stay within 450, so nothing
        // overflows here. Overflow has its own test below.
        const std::vector<int32_t> x = tolva_testing::RandomInts(ElementCount(s.a), seed++, -50, 50);
        std::vector<int32_t> y = tolva_testing::RandomInts(ElementCount(s.b), seed++, 1, 9);
        // Negating every second divisor gives quotients of mixed sign, where truncating and
        // flooring differ: -7 / 2 is -3 when truncated and -4 when floored.
        for (size_t i = 0; i < y.size(); i += 2) y[i] = -y[i];
        TfliteKernelHarness h;
        const int a = h.AddTensor(kTfLiteInt32, s.a, x);
        const int b = h.AddTensor(kTfLiteInt32, s.b, y);
        const int out = h.AddTensor(kTfLiteInt32, {});
        TfLiteAddParams params = {act, true};
        h.SetNode(BuiltinKernel(op), {a, b}, {out}, &params);
        ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
        const std::vector<int> dims = BroadcastShape(s.a, s.b);
        const std::vector<int32_t> got = h.Values<int32_t>(out);
        for (int64_t i = 0; i < ElementCount(dims); ++i) {
          // Widened to 64 bits so that the reference arithmetic cannot overflow.
          const int64_t p = x[BroadcastSourceIndex(i, dims, s.a)];
          const int64_t q = y[BroadcastSourceIndex(i, dims, s.b)];
          int64_t want = op == BuiltinOperator_ADD   ? p + q
                         : op == BuiltinOperator_SUB ? p - q
                         : op == BuiltinOperator_MUL ? p * q
                                                     : p / q;  // truncates, as C++ does
          // The clamp follows the arithmetic, as in the float test: 50 * 9 = 450 becomes 6 under
          // Relu6, and -3 becomes 0 under either activation.
          if (act == kTfLiteActRelu) want = std::max<int64_t>(want, 0);
          if (act == kTfLiteActRelu6) want = std::min<int64_t>(std::max<int64_t>(want, 0), 6);
          ASSERT_EQ(got[i], want) << i;
        }
      }
    }
  }
}

// Uses one harness for two nodes in turn, both dividing the same tensor a. The first must fail on
// its zero divisor, and the second must then succeed.
TEST(BinaryOpsTest, IntDivisionByZeroFailsAndOverflowWraps) {
  TfliteKernelHarness h;
  const int a = h.AddTensor<int32_t>(kTfLiteInt32, {2}, {7, INT32_MIN});
  // Only the second divisor is 0, so a single bad element has to fail the whole run.
  const int zero = h.AddTensor<int32_t>(kTfLiteInt32, {2}, {1, 0});
  const int minus_one = h.AddTensor<int32_t>(kTfLiteInt32, {1}, {-1});
  const int out = h.AddTensor(kTfLiteInt32, {});
  TfLiteDivParams params = {kTfLiteActNone};
  h.SetNode(BuiltinKernel(BuiltinOperator_DIV), {a, zero}, {out}, &params);
  EXPECT_EQ(h.Run(), kTfLiteError);
  EXPECT_THAT(h.errors(), HasSubstr("division by zero"));
  // INT32_MIN / -1 would be 2147483648, one more than INT32_MAX, and is undefined as a plain C++
  // division. The kernel is expected to wrap it back to INT32_MIN.
  h.SetNode(BuiltinKernel(BuiltinOperator_DIV), {a, minus_one}, {out}, &params);
  ASSERT_EQ(h.Run(), kTfLiteOk);
  EXPECT_EQ(h.Values<int32_t>(out), (std::vector<int32_t>{-7, INT32_MIN}));
}

TEST(BinaryOpsTest, PrepareRefusesBadOperands) {
  // One refused combination. The message is a fragment of the error text; apart from the broadcast
  // case, these fragments come from the checks' own wording, so renaming a variable or helper in a
  // kernel check can break this test.
  struct Case {
    BuiltinOperator op;
    TfLiteType a_type, b_type;
    std::vector<int> a_dims, b_dims;
    TfLiteFusedActivation act;
    const char* message;
  };
  // Each row is meant to trip one check. In the first, the trailing dimensions 3 and 4 differ and
  // neither is 1, so the shapes cannot broadcast. The last two show that the allowed activations
  // depend on the type: Tanh is refused for int32 here but accepted for float32 above.
  const std::vector<Case> cases = {
      {BuiltinOperator_ADD, kTfLiteFloat32, kTfLiteFloat32, {2, 3}, {4}, kTfLiteActNone,
       "not broadcastable"},
      {BuiltinOperator_MUL, kTfLiteFloat32, kTfLiteInt32, {2}, {2}, kTfLiteActNone,
       "a->type != b->type"},
      {BuiltinOperator_ADD, kTfLiteUInt8, kTfLiteUInt8, {2}, {2}, kTfLiteActNone, "was not true"},
      {BuiltinOperator_SQUARED_DIFFERENCE, kTfLiteInt32, kTfLiteInt32, {2}, {2}, kTfLiteActNone,
       "a->type != kTfLiteFloat32"},
      {BuiltinOperator_ADD, kTfLiteInt32, kTfLiteInt32, {2}, {2}, kTfLiteActTanh,
       "IsSupportedActivation"},
      {BuiltinOperator_ADD, kTfLiteFloat32, kTfLiteFloat32, {2}, {2}, kTfLiteActSignBit,
       "IsSupportedActivation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TfliteKernelHarness h;
    const int a = h.AddTensor(c.a_type, c.a_dims);
    const int b = h.AddTensor(c.b_type, c.b_dims);
    // The output takes the type of a, so that a mismatch between a and the output is not what
    // causes the refusal.
    const int out = h.AddTensor(c.a_type, {});
    TfLiteAddParams params = {c.act, true};
    h.SetNode(BuiltinKernel(c.op), {a, b}, {out}, &params);
    // Only Prepare is called, so the operands need no values.
    EXPECT_EQ(h.Prepare(), kTfLiteError);
    EXPECT_THAT(h.errors(), HasSubstr(c.message));
  }
}

TEST(BinaryOpsTest, ComparisonsGiveBools) {
  uint32_t seed = 300;
  for (BuiltinOperator op : {BuiltinOperator_LESS, BuiltinOperator_GREATER}) {
    // The same small integers serve both types. They are exact in float32, so one integer
    // comparison is the reference for either.
    for (TfLiteType type : {kTfLiteFloat32, kTfLiteInt32}) {
      for (const BinaryShapes& s : BinaryShapeTable()) {
        // Few distinct values, so that equal pairs occur.
        const std::vector<int32_t> x = tolva_testing::RandomInts(ElementCount(s.a), seed++, -3, 3);
        const std::vector<int32_t> y = tolva_testing::RandomInts(ElementCount(s.b), seed++, -3, 3);
        TfliteKernelHarness h;
        int a, b;
        if (type == kTfLiteFloat32) {
          a = h.AddTensor(type, s.a, std::vector<float>(x.begin(), x.end()));
          b = h.AddTensor(type, s.b, std::vector<float>(y.begin(), y.end()));
        } else {
          a = h.AddTensor(type, s.a, x);
          b = h.AddTensor(type, s.b, y);
        }
        const int out = h.AddTensor(kTfLiteBool, {});
        h.SetNode(BuiltinKernel(op), {a, b}, {out});
        ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
        const std::vector<int> dims = BroadcastShape(s.a, s.b);
        ASSERT_EQ(h.Dims(out), dims);
        // Reads the bool output as bytes and turns each nonzero byte into true, so the check is on
        // truth and not on the exact byte.
        const std::vector<bool> got = [&] {
          std::vector<uint8_t> raw = h.Values<uint8_t>(out);
          return std::vector<bool>(raw.begin(), raw.end());
        }();
        for (int64_t i = 0; i < ElementCount(dims); ++i) {
          const int32_t p = x[BroadcastSourceIndex(i, dims, s.a)];
          const int32_t q = y[BroadcastSourceIndex(i, dims, s.b)];
          // Equal pairs must give false for both operators, which would expose a kernel that used
          // <= or >=.
          ASSERT_EQ(got[i], op == BuiltinOperator_LESS ? p < q : p > q) << i;
        }
      }
    }
  }
}

TEST(BinaryOpsTest, SelectV2BroadcastsAllThree) {
  // The shapes of the condition and of the two sources; the values are drawn below.
  struct Case {
    std::vector<int> cond, x, y;
  };
  const std::vector<Case> cases = {{{2, 3}, {2, 3}, {2, 3}}, {{3}, {2, 1}, {}},
                                   {{4, 1, 1}, {1, 2, 1}, {1, 1, 5}}, {{}, {3}, {3}},
                                   {{0, 2}, {2}, {1}}};
  uint32_t seed = 500;
  for (TfLiteType type : {kTfLiteFloat32, kTfLiteInt32, kTfLiteUInt8, kTfLiteInt16, kTfLiteBool}) {
    for (const Case& c : cases) {
      const std::vector<int32_t> cv = tolva_testing::RandomInts(ElementCount(c.cond), seed++, 0, 1);
      const std::vector<int32_t> xv = tolva_testing::RandomInts(ElementCount(c.x), seed++, 0, 1);
      const std::vector<int32_t> yv = tolva_testing::RandomInts(ElementCount(c.y), seed++, 0, 1);
      TfliteKernelHarness h;
      const int cond = h.AddTensor(kTfLiteBool, c.cond, std::vector<uint8_t>(cv.begin(), cv.end()));
      // Values as bytes: 0/1 read the same in every type's lowest byte.
      const int x = h.AddTensor(type, c.x);
      const int y = h.AddTensor(type, c.y);
      const size_t size = TfLiteTypeGetSize(type);
      // Marks each source in the first byte of its elements: x holds 2 or 3 and y holds 4 or 5.
      // Taking an element from the wrong source is then always visible. The other bytes are not
      // compared.
      for (size_t i = 0; i < xv.size(); ++i) h.tensor(x)->data.raw[i * size] = static_cast<char>(xv[i] + 2);
      for (size_t i = 0; i < yv.size(); ++i) h.tensor(y)->data.raw[i * size] = static_cast<char>(yv[i] + 4);
      // A bool may hold only 0 or 1, so the markers are replaced by the plain drawn values. The
      // element size is 1 here, so i needs no scaling.
      if (type == kTfLiteBool) {
        for (size_t i = 0; i < xv.size(); ++i) h.tensor(x)->data.raw[i] = static_cast<char>(xv[i]);
        for (size_t i = 0; i < yv.size(); ++i) h.tensor(y)->data.raw[i] = static_cast<char>(yv[i]);
      }
      const int out = h.AddTensor(type, {});
      h.SetNode(BuiltinKernel(BuiltinOperator_SELECT_V2), {cond, x, y}, {out});
      ASSERT_EQ(h.Run(), kTfLiteOk) << h.errors();
      // Broadcasting two at a time is enough for three shapes: {4, 1, 1} with {1, 2, 1} gives {4,
      // 2, 1}, and that with {1, 1, 5} gives {4, 2, 5}.
      const std::vector<int> dims = BroadcastShape(BroadcastShape(c.cond, c.x), c.y);
      ASSERT_EQ(h.Dims(out), dims);
      for (int64_t i = 0; i < ElementCount(dims); ++i) {
        // The condition broadcasts too, so it gets its own source index, separate from those of x
        // and y.
        const bool pick_x = cv[BroadcastSourceIndex(i, dims, c.cond)] != 0;
        const char want = pick_x ? h.tensor(x)->data.raw[BroadcastSourceIndex(i, dims, c.x) * size]
                                 : h.tensor(y)->data.raw[BroadcastSourceIndex(i, dims, c.y) * size];
        ASSERT_EQ(h.tensor(out)->data.raw[i * size], want) << i;
      }
    }
  }
}

}  // namespace
}  // namespace tflite
