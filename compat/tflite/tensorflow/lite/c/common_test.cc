/*
 * Pins down behaviour the rest of the runtime leans on: enumerator numbers, integer array helpers,
 * who frees tensor data, and operator names. The cases share no state, and each one builds and
 * releases its own arrays and tensors.
 */
#include "tensorflow/lite/c/common.h"

#include <set>
#include <string>

#include "gtest/gtest.h"
#include "tensorflow/lite/schema/schema_generated.h"

namespace {

// Stored type numbers keep their meaning only while these stay fixed, so inserting an enumerator
// in the middle fails here.
TEST(TfLiteCommonTest, TypesKeepPublicValues) {
  EXPECT_EQ(kTfLiteNoType, 0);
  EXPECT_EQ(kTfLiteFloat32, 1);
  EXPECT_EQ(kTfLiteInt32, 2);
  EXPECT_EQ(kTfLiteUInt8, 3);
  EXPECT_EQ(kTfLiteInt64, 4);
  EXPECT_EQ(kTfLiteString, 5);
  EXPECT_EQ(kTfLiteBool, 6);
  EXPECT_EQ(kTfLiteInt16, 7);
  EXPECT_EQ(kTfLiteComplex64, 8);
  EXPECT_EQ(kTfLiteInt8, 9);
  EXPECT_EQ(kTfLiteFloat16, 10);
  EXPECT_EQ(kTfLiteCpuBackendContext, 3);
  EXPECT_STREQ(TfLiteTypeGetName(kTfLiteInt16), "INT16");
}

TEST(TfLiteCommonTest, IntArrays) {
  TfLiteIntArray* a = TfLiteIntArrayCreate(3);
  ASSERT_NE(a, nullptr);
  a->data[0] = 2;
  a->data[1] = 0;
  a->data[2] = 7;
  TfLiteIntArray* b = TfLiteIntArrayCopy(a);
  const int same[] = {2, 0, 7};
  const int other[] = {2, 0, 8};
  EXPECT_TRUE(TfLiteIntArrayEqualsArray(b, 3, same));
  EXPECT_FALSE(TfLiteIntArrayEqualsArray(b, 3, other));
  // The first two values match, but the array holds three, so a length difference alone must make
  // the comparison false.
  EXPECT_FALSE(TfLiteIntArrayEqualsArray(b, 2, same));
  EXPECT_TRUE(TfLiteIntArrayEqual(a, b));
  EXPECT_EQ(TfLiteIntArrayCreate(-1), nullptr);
  EXPECT_EQ(TfLiteIntArrayCopy(nullptr), nullptr);
  TfLiteIntArray* empty = TfLiteIntArrayCreate(0);
  // A null pointer is acceptable for the values when the count is zero.
  EXPECT_TRUE(TfLiteIntArrayEqualsArray(empty, 0, nullptr));
  TfLiteIntArrayFree(empty);
  TfLiteIntArrayFree(a);
  TfLiteIntArrayFree(b);
}

TEST(TfLiteCommonTest, DataFreeReleasesOnlyOwnedMemory) {
  char caller[16];
  TfLiteTensor t = {};
  t.allocation_type = kTfLiteCustom;
  t.data.raw = caller;
  TfLiteTensorDataFree(&t);  // must not free the caller's bytes
  EXPECT_EQ(t.data.raw, nullptr);
  // The same tensor now owns a heap block, so the call has to release it as well as clear the
  // pointer.
  t.allocation_type = kTfLiteDynamic;
  t.data.raw = static_cast<char*>(malloc(8));
  TfLiteTensorDataFree(&t);
  EXPECT_EQ(t.data.raw, nullptr);
}

TEST(TfLiteCommonTest, EveryBuiltinOperatorHasItsName) {
  std::set<std::string> names;
  // Codes 0 to 208 make 209 names; collecting them in a set shows that no two codes share one.
  for (int code = 0; code <= 208; ++code) {
    const std::string name = tflite::EnumNameBuiltinOperator(static_cast<tflite::BuiltinOperator>(code));
    EXPECT_FALSE(name.empty()) << code;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 209u);
  EXPECT_STREQ(tflite::EnumNameBuiltinOperator(tflite::BuiltinOperator_ADD), "ADD");
  EXPECT_STREQ(tflite::EnumNameBuiltinOperator(static_cast<tflite::BuiltinOperator>(9)),
               "FULLY_CONNECTED");
  EXPECT_STREQ(tflite::EnumNameBuiltinOperator(static_cast<tflite::BuiltinOperator>(126)),
               "BATCH_MATMUL");
  EXPECT_STREQ(tflite::EnumNameBuiltinOperator(static_cast<tflite::BuiltinOperator>(151)),
               "DYNAMIC_UPDATE_SLICE");
  EXPECT_STREQ(tflite::EnumNameBuiltinOperator(static_cast<tflite::BuiltinOperator>(208)),
               "STABLEHLO_CBRT");
  // One past the last code yields an empty string rather than null, which lets callers test the
  // first character.
  EXPECT_STREQ(tflite::EnumNameBuiltinOperator(static_cast<tflite::BuiltinOperator>(209)), "");
}

}  // namespace
