/*
 * Checks which operators BuiltinOpResolver serves, by probing codes through FindOp and comparing
 * the hits with a fixed list. The list must match exactly, so adding or dropping a built-in kernel
 * has to change it too. The XNNPACK resolver is held to the same list. Further checks cover a
 * later operator version and a custom name that nobody has registered.
 */
#include "tensorflow/lite/kernels/register.h"

#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tensorflow/lite/schema/schema_generated.h"

namespace tflite {
namespace {

// Probes every code from 0 to BuiltinOperator_MAX inclusive at version 1. The hits come back in
// ascending order, which is why the expected list must be sorted before it is compared.
std::vector<int> RegisteredCodes(const OpResolver& resolver) {
  std::vector<int> codes;
  for (int code = 0; code <= BuiltinOperator_MAX; ++code) {
    if (resolver.FindOp(static_cast<BuiltinOperator>(code), 1) != nullptr) codes.push_back(code);
  }
  return codes;
}

TEST(BuiltinOpResolverTest, ListsTheBuiltinCodes) {
  const std::vector<int> expected = {
      BuiltinOperator_ADD,         BuiltinOperator_CONCATENATION,  BuiltinOperator_DEQUANTIZE,
      BuiltinOperator_FULLY_CONNECTED, BuiltinOperator_LOGISTIC,   BuiltinOperator_MUL,
      BuiltinOperator_RELU,        BuiltinOperator_RESHAPE,        BuiltinOperator_SOFTMAX,
      BuiltinOperator_TANH,        BuiltinOperator_GATHER,         BuiltinOperator_TRANSPOSE,
      BuiltinOperator_MEAN,        BuiltinOperator_SUB,            BuiltinOperator_DIV,
      BuiltinOperator_EXP,         BuiltinOperator_SPLIT,          BuiltinOperator_LOG_SOFTMAX,
      BuiltinOperator_CAST,        BuiltinOperator_LESS,           BuiltinOperator_GREATER,
      BuiltinOperator_TILE,        BuiltinOperator_RSQRT,          BuiltinOperator_SHAPE,
      BuiltinOperator_FILL,        BuiltinOperator_RANGE,          BuiltinOperator_SQUARED_DIFFERENCE,
      BuiltinOperator_QUANTIZE,    BuiltinOperator_SELECT_V2,      BuiltinOperator_BATCH_MATMUL,
      BuiltinOperator_DYNAMIC_UPDATE_SLICE};
  std::vector<int> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  ops::builtin::BuiltinOpResolver resolver;
  EXPECT_EQ(RegisteredCodes(resolver), sorted);
  ops::builtin::BuiltinOpResolverWithXNNPACK with_xnnpack(false);
  EXPECT_EQ(RegisteredCodes(with_xnnpack), sorted);
  // Later versions of an operator are served by the same kernel.
  EXPECT_EQ(resolver.FindOp(BuiltinOperator_FULLY_CONNECTED, 9),
            resolver.FindOp(BuiltinOperator_FULLY_CONNECTED, 9));
  EXPECT_NE(resolver.FindOp(BuiltinOperator_FULLY_CONNECTED, 9), nullptr);
  // Compares the invoke pointers, since the same function at versions 1 and 9 shows that one
  // kernel runs for both.
  EXPECT_EQ(resolver.FindOp(BuiltinOperator_FULLY_CONNECTED, 9)->invoke,
            resolver.FindOp(BuiltinOperator_FULLY_CONNECTED, 1)->invoke);
  // Custom operators are found by name and only after AddCustom, so a fresh resolver returns null
  // here.
  EXPECT_EQ(resolver.FindOp("RandomUniform", 1), nullptr);
}

}  // namespace
}  // namespace tflite
