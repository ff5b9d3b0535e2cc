/*
 * Exercises Tensor on host memory: fills, gathers, range copies, quantized reads and writes,
 * naming and summaries. Make allocates, Floats loads known values through WriteQuantized, and
 * Values reads them back through ReadDequantized, so contents are compared as real numbers.
 * Because these helpers use the same read and write paths that are under test, a break there shows
 * up in several tests at once. Refusals are checked by status code or message, in places followed
 * by a look at the contents.
 */
#include "vantor/device/inference/buffers/tensor.h"

#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vantor/device/inference/buffers/allocator.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::HasSubstr;

std::unique_ptr<Tensor> Make(TensorAttr attr) {
  absl::StatusOr<std::unique_ptr<Tensor>> tensor = Tensor::Allocate(attr);
  EXPECT_TRUE(tensor.ok()) << tensor.status();
  return tensor.ok() ? *std::move(tensor) : nullptr;
}

// The tensor has no quantization, so the values are stored as given; their count must match the
// shape because WriteQuantized without an offset wants exactly the element count.
std::unique_ptr<Tensor> Floats(Shape shape, std::vector<float> values) {
  std::unique_ptr<Tensor> tensor = Make(TensorAttr(DataType::kFloat32, shape));
  EXPECT_TRUE(tensor->WriteQuantized(values).ok());
  return tensor;
}

std::vector<float> Values(const Tensor& tensor) {
  std::vector<float> out;
  EXPECT_TRUE(tensor.ReadDequantized(&out, 0).ok());
  return out;
}

const ScalarValue kSeven(DataType::kFloat32, QuantizationParams(), 7.0f);

TEST(TensorTest, FillChecksTheElementRange) {
  std::unique_ptr<Tensor> tensor = Floats(Shape({10}), std::vector<float>(10, 0));
  // An offset past the end is refused even for zero elements, while offset 10, the end itself, is
  // accepted below with length 0.
  absl::Status status = tensor->Fill(11, 0, kSeven);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "offset 11 out of bounds (10)");
  // Elements 8 to 10 would be needed and the last one is 9; the message names the offset, not the
  // length.
  EXPECT_EQ(tensor->Fill(8, 3, kSeven).message(), "offset 8 out of bounds (10)");
  EXPECT_TRUE(tensor->Fill(10, 0, kSeven).ok());
  EXPECT_EQ(Values(*tensor), std::vector<float>(10, 0));
  ASSERT_TRUE(tensor->Fill(2, kWholeBuffer, kSeven).ok());
  EXPECT_EQ(Values(*tensor), (std::vector<float>{0, 0, 7, 7, 7, 7, 7, 7, 7, 7}));
}

class GatherTest : public ::testing::Test {
 protected:
  // 2x3 holding 0 1 2 / 10 11 12.
  std::unique_ptr<Tensor> source_ = Floats(Shape({2, 3}), {0, 1, 2, 10, 11, 12});
  // The source holds no -1, so a slot that still reads -1 was not written. Two outer rows times
  // two indices fill the four slots exactly.
  std::unique_ptr<Tensor> output_ = Floats(Shape({4}), {-1, -1, -1, -1});
  const std::vector<int> indices_ = {2, 0};
};

TEST_F(GatherTest, CopiesRowsOfEachOuterIndexInOrder) {
  // On a rank 2 shape, -1 means axis 1, so both passes must give the same result.
  for (int axis : {1, -1}) {
    ASSERT_TRUE(source_->Gather(indices_, axis, output_.get()).ok()) << axis;
    EXPECT_EQ(Values(*output_), (std::vector<float>{2, 0, 12, 10})) << axis;
  }
  // Along axis 0 there is no outer dimension and a slice is a whole row of 3; index 1 appears
  // twice and is copied twice, giving 3 * 3 = 9 elements.
  std::unique_ptr<Tensor> rows = Floats(Shape({3, 3}), std::vector<float>(9, -1));
  ASSERT_TRUE(source_->Gather({1, 0, 1}, 0, rows.get()).ok());
  EXPECT_EQ(Values(*rows), (std::vector<float>{10, 11, 12, 0, 1, 2, 10, 11, 12}));
}

TEST_F(GatherTest, RefusesBadArgumentsBeforeCopying) {
  absl::Status status = source_->Gather(indices_, 2, output_.get());
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Axis 2 invalid; must be between 0 and [2,3]");
  EXPECT_EQ(source_->Gather({}, 1, output_.get()).message(), "Input indices are invalid");
  // The gather yields 2 * 2 = 4 elements, one more than this output holds.
  std::unique_ptr<Tensor> small = Floats(Shape({3}), {-1, -1, -1});
  EXPECT_EQ(source_->Gather(indices_, 1, small.get()).message(),
            "Provided output tensor is not large enough to contain the gathered data");
  // In {0, 3} the first index is valid, so an untouched output shows that all indices are checked
  // before the first copy. In {-1, 0} a negative index is refused, unlike a negative axis.
  for (const std::vector<int>& bad : {std::vector<int>{0, 3}, std::vector<int>{-1, 0}}) {
    status = source_->Gather(bad, 1, output_.get());
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << bad[0] << "," << bad[1];
    EXPECT_THAT(status.message(), HasSubstr("out of range"));
    EXPECT_EQ(Values(*output_), (std::vector<float>{-1, -1, -1, -1}));
  }
  // A wrapped buffer shorter than its shape is not read past.
  std::shared_ptr<Buffer> short_buffer =
      Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kAll, 8);
  // Eight bytes hold two floats where the shape promises six. Wrap accepts this, so Gather has to
  // compare with the buffer itself.
  std::unique_ptr<Tensor> lying = *Tensor::Wrap(source_->attributes(), short_buffer);
  EXPECT_EQ(lying->Gather(indices_, 1, output_.get()).code(), absl::StatusCode::kInvalidArgument);
}

TEST(TensorTest, RangeCopiesConvertOrCopyBytes) {
  std::unique_ptr<Tensor> quantized =
      Make(TensorAttr(DataType::kUint8, Shape({4}), QuantizationParams(128, 0.5)));
  // Stored as value / 0.5 + 128: -64 gives 0, 0.25 gives 128.5 and rounds to 129, and 63.5 gives
  // 255.
  ASSERT_TRUE(quantized->WriteQuantized({-64, 0, 0.25f, 63.5f}).ok());
  std::vector<uint8_t> raw;
  ASSERT_TRUE(quantized->ReadBufferUntyped(&raw).ok());
  EXPECT_EQ(raw, (std::vector<uint8_t>{0, 128, 129, 255}));

  std::unique_ptr<Tensor> real = Floats(Shape({4}), {9, 9, 9, 9});
  // Source elements 1 to 3 land in target elements 0 to 2 and the last 9 stays. The 0.25 written
  // above returns as 0.5 because it was stored as 129.
  ASSERT_TRUE(quantized->ReadTensorRange(1, 0, 3, real.get()).ok());
  EXPECT_EQ(Values(*real), (std::vector<float>{0, 0.5f, 63.5f, 9}));
  ASSERT_TRUE(real->WriteTensorRange(*quantized, 0, 3, 1).ok());
  EXPECT_EQ(Values(*real), (std::vector<float>{0, 0.5f, 63.5f, -64}));

  absl::StatusOr<std::unique_ptr<Tensor>> copy = Tensor::AllocateCopy(*quantized);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ((*copy)->name(), "(heap)");
  std::string bytes;
  ASSERT_TRUE((*copy)->ReadString(&bytes).ok());
  // The explicit length is needed because the first byte is zero, which would end a C string at
  // once.
  EXPECT_EQ(bytes, std::string("\x00\x80\x81\xff", 4));

  EXPECT_EQ(quantized->ReadTensorRange(2, 0, 3, real.get()).message(),
            "source_offset+length out of bounds (2+3 not in 4)");
  EXPECT_EQ(quantized->ReadTensorRange(0, 2, 3, real.get()).message(),
            "target_offset+length out of bounds (2+3 not in 4)");
  EXPECT_EQ(quantized->ReadTensorRange(0, 0, SIZE_MAX, real.get()).code(),
            absl::StatusCode::kInvalidArgument);
}

TEST(TensorTest, QuantizedReadsAndWritesCheckCounts) {
  std::unique_ptr<Tensor> tensor = Make(TensorAttr(DataType::kFloat32, Shape({4})));
  absl::Status status = tensor->WriteQuantized({1, 2, 3});
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(),
            "Src/dst mismatch during quantization; source buffer has 3 elements but tensor "
            "(heap) expects 4: float32 [4]");
  // Zeros give element 0 a known value, so the write at offset 1 can be seen to leave it alone.
  ASSERT_TRUE(tensor->WriteQuantized({0, 0, 0, 0}).ok());
  // With an offset, fewer values than elements are fine as long as they end in range: 1 + 3 = 4
  // fits, 2 + 3 = 5 does not.
  ASSERT_TRUE(tensor->WriteQuantized({1, 2, 3}, 1).ok());
  EXPECT_EQ(Values(*tensor), (std::vector<float>{0, 1, 2, 3}));
  EXPECT_THAT(tensor->WriteQuantized({1, 2, 3}, 2).message(),
              HasSubstr("has 3 elements with offset 2 but tensor (heap) has 4"));

  std::vector<float> out;
  // The vector starts empty, yet the message counts 4 target elements, the full count this form
  // reads.
  status = tensor->ReadDequantized(&out, 1);
  EXPECT_EQ(status.message(),
            "Src/dst mismatch during dequantization; target buffer has 4 elements with offset 1 "
            "but tensor (heap) has 4: float32 [4]");
  std::vector<float> two(2);
  ASSERT_TRUE(tensor->ReadDequantized(absl::MakeSpan(two), 2).ok());
  EXPECT_EQ(two, (std::vector<float>{2, 3}));
}

TEST(TensorTest, NamesAllocationAndSummaries) {
  std::unique_ptr<Tensor> tensor = Floats(Shape({2, 3}), {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(tensor->DebugStringShort(), "(heap) float32 [2,3]");
  // The limit runs across rows: three elements go to the first and one to the second, where dots
  // mark the cut.
  EXPECT_EQ(tensor->SummarizeValue(4), "[1 2 3][4...]");
  tensor->set_name("logits");
  EXPECT_EQ(tensor->DebugStringShort(), "logits float32 [2,3]");
  EXPECT_THAT(tensor->buffer()->DebugString(), ::testing::StartsWith("logits[24]"));

  absl::StatusOr<std::unique_ptr<Tensor>> like = Tensor::AllocateLike(*tensor);
  ASSERT_TRUE(like.ok());
  EXPECT_EQ((*like)->name(), "wrapped");
  EXPECT_EQ((*like)->buffer()->byte_length(), 24u);
  EXPECT_EQ((*like)->buffer()->usage(), tensor->buffer()->usage());
  EXPECT_EQ(Values(**like), std::vector<float>(6, 0));

  std::unique_ptr<Tensor> quantized =
      Make(TensorAttr(DataType::kUint8, Shape({2}), QuantizationParams(128, 0.5)));
  // 1 / 0.5 + 128 = 130 and -1 / 0.5 + 128 = 126; the two summaries show stored and real values.
  ASSERT_TRUE(quantized->WriteQuantized({1, -1}).ok());
  EXPECT_EQ(quantized->SummarizeValue(8), "130 126");
  EXPECT_EQ(quantized->SummarizeDequantizedValue(8), "1 -1");
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
