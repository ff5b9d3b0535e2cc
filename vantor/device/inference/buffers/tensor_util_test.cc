/*
 * Checks conversion and summaries with small hand-computed cases. Convert wraps ConvertBufferData
 * for cases that must succeed, while refusals call it directly to inspect the status and the
 * untouched output. Bytes, FloatBytes and HostBytes turn typed values into the byte spans and
 * buffers that the functions take. The buffer tests repeat a few conversions through ConvertBuffer
 * and add the failures that only mapping can cause.
 */
#include "vantor/device/inference/buffers/tensor_util.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "gtest/gtest.h"
#include "vantor/device/inference/buffers/allocator.h"

namespace vantor {
namespace device {
namespace inference {
namespace {


// The span is a view and is valid only while the vector keeps its storage. Bool data are held in
// uint8_t vectors in these tests, because std::vector<bool> has no byte array to view.
template <typename T>
absl::Span<const uint8_t> Bytes(const std::vector<T>& v) {
  return absl::MakeConstSpan(reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(T));
}
// Chosen for vectors that are not const, which gives the writable span a conversion target needs.
template <typename T>
absl::Span<uint8_t> Bytes(std::vector<T>& v) {
  return absl::MakeSpan(reinterpret_cast<uint8_t*>(v.data()), v.size() * sizeof(T));
}

// Converts `in` of attributes `from` into a vector of Out of attributes `to`.
template <typename Out, typename In>
std::vector<Out> Convert(const TensorAttr& from, const std::vector<In>& in, const TensorAttr& to) {
  // One output element per input element, so the count check passes whatever the two element sizes
  // are.
  std::vector<Out> out(in.size());
  const absl::Status status = ConvertBufferData(from, Bytes(in), to, Bytes(out));
  EXPECT_TRUE(status.ok()) << status;
  return out;
}

// The -1 dimension does no harm in conversions: counts come from the byte lengths, and the shape
// appears only in messages.
TensorAttr Attr(DataType type, QuantizationParams params = {}) {
  return TensorAttr(type, Shape({-1}), params);
}

TEST(ConvertBufferDataTest, QuantizationCases) {
  const TensorAttr u8 = Attr(DataType::kUint8, QuantizationParams(128, 0.5));
  const TensorAttr f32 = Attr(DataType::kFloat32);
  // (0 - 128) * 0.5 = -64 and (255 - 128) * 0.5 = 63.5, the two ends of the range.
  EXPECT_EQ(Convert<float>(u8, std::vector<uint8_t>{0, 255}, f32), (std::vector<float>{-64, 63.5}));
  // 0.25 / 0.5 + 128 = 128.5 rounds to 129, -100 gives -72 and is clamped to 0, 1000 gives 2128
  // and is clamped to 255, and NaN becomes 0.
  EXPECT_EQ(Convert<uint8_t>(f32, std::vector<float>{0.25f, -100, 1000, std::numeric_limits<float>::quiet_NaN()}, u8),
            (std::vector<uint8_t>{129, 0, 255, 0}));
  // 40000 is clamped to the largest int16_t, and -2.5 rounds away from zero to -3.
  EXPECT_EQ(Convert<int16_t>(f32, std::vector<float>{40000, -2.5f},
                             Attr(DataType::kInt16, QuantizationParams(0, 1))),
            (std::vector<int16_t>{32767, -3}));
  // Dequantizing into integers truncates and keeps the low bits.
  const TensorAttr u8_scaled = Attr(DataType::kUint8, QuantizationParams(0, 1.5));
  // 3 * 1.5 = 4.5 is cut to 4, where quantizing would have rounded it to 5.
  EXPECT_EQ(Convert<int16_t>(u8_scaled, std::vector<uint8_t>{3}, Attr(DataType::kInt16)),
            (std::vector<int16_t>{4}));
  // 200 * 1.5 = 300 does not fit a byte and wraps to 300 - 256 = 44; there is no clamping without
  // a target scale.
  EXPECT_EQ(Convert<uint8_t>(u8_scaled, std::vector<uint8_t>{200}, Attr(DataType::kUint8)),
            (std::vector<uint8_t>{44}));
  // Requantizing rounds half away from zero.
  EXPECT_EQ(Convert<uint8_t>(Attr(DataType::kUint8, QuantizationParams(0, 1)),
                             std::vector<uint8_t>{3, 1},
                             Attr(DataType::kUint8, QuantizationParams(0, 2))),
            (std::vector<uint8_t>{2, 1}));
  // A float source with a scale counts as quantized.
  EXPECT_EQ(Convert<float>(Attr(DataType::kFloat32, QuantizationParams(1, 2)),
                           std::vector<float>{3}, f32),
            (std::vector<float>{4}));
}

TEST(ConvertBufferDataTest, PlainCases) {
  const TensorAttr f32 = Attr(DataType::kFloat32);
  EXPECT_EQ(Convert<int32_t>(f32, std::vector<float>{3.9f}, Attr(DataType::kInt32)),
            (std::vector<int32_t>{3}));
  // -0.0 compares equal to 0 and gives 0, while NaN compares unequal to 0 and so gives 1.
  EXPECT_EQ(Convert<uint8_t>(f32, std::vector<float>{-0.0f, std::numeric_limits<float>::quiet_NaN(), -1.5f}, Attr(DataType::kBool)),
            (std::vector<uint8_t>{0, 1, 1}));
  EXPECT_EQ(Convert<uint8_t>(Attr(DataType::kInt16), std::vector<int16_t>{-1},
                             Attr(DataType::kUint8)),
            (std::vector<uint8_t>{255}));
  // 257 is 256 + 1, so its low byte is 1; -1 has all bits set, so its low byte is 255.
  EXPECT_EQ(Convert<uint8_t>(Attr(DataType::kInt32), std::vector<int32_t>{257, -1},
                             Attr(DataType::kUint8)),
            (std::vector<uint8_t>{1, 255}));
  // -1.5 is cut to -1, whose low byte is 255. A direct cast of a negative float like this to an
  // unsigned type is undefined in C++, so the result has to be pinned down.
  EXPECT_EQ(Convert<uint8_t>(f32, std::vector<float>{-1.5f}, Attr(DataType::kUint8)),
            (std::vector<uint8_t>{255}));
}

TEST(ConvertBufferDataTest, RefusalsWriteNothing) {
  const std::vector<uint8_t> bools = {1, 0, 1, 1};
  std::vector<int32_t> ints = {7, 7, 7};
  // Four one-byte bools against 12 / 4 = 3 ints.
  absl::Status status = ConvertBufferData(Attr(DataType::kBool), Bytes(bools),
                                          Attr(DataType::kInt32), Bytes(ints));
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Src/dst element count mismatch: 4 != 3");
  EXPECT_EQ(ints, (std::vector<int32_t>{7, 7, 7}));

  std::vector<uint8_t> out(4, 7);
  // DataType(2) is none of the five supported types and prints as "invalid" in the message.
  status = ConvertBufferData(TensorAttr(DataType(2), Shape({4})), Bytes(bools),
                             Attr(DataType::kUint8), Bytes(out));
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Unsupported conversion: invalid [4] => uint8 [-1]");
  EXPECT_EQ(out, std::vector<uint8_t>(4, 7));

  // Misaligned bytes are refused rather than read as whole elements.
  std::vector<float> floats(3);
  // One byte past the start of a float array is not a float boundary. The lengths make one element
  // on each side, so alignment is the only thing left to refuse.
  status = ConvertBufferData(Attr(DataType::kFloat32), Bytes(floats).subspan(1, 4),
                             Attr(DataType::kUint8), Bytes(out).subspan(0, 1));
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
}

// The usage argument lets a test ask for a buffer that cannot be mapped, by passing kTransfer
// alone.
std::shared_ptr<Buffer> HostBytes(const void* data, size_t size, BufferUsage usage = BufferUsage::kAll) {
  return Buffer::AllocateCopy(usage, data, size);
}

TEST(ConvertBufferTest, EqualAttributesCopyAndOthersConvert) {
  const std::vector<uint8_t> q = {130, 126};
  std::shared_ptr<Buffer> source = HostBytes(q.data(), q.size());
  const TensorAttr u8 = Attr(DataType::kUint8, QuantizationParams(128, 0.5));

  std::shared_ptr<Buffer> same = Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kAll, 2);
  // Equal attributes take the byte copy, so the codes 130 and 126 must arrive unchanged.
  ASSERT_TRUE(ConvertBuffer(u8, source.get(), u8, same.get()).ok());
  std::vector<uint8_t> copied(2);
  ASSERT_TRUE(same->ReadData(0, copied.data(), 2).ok());
  EXPECT_EQ(copied, q);

  // Eight bytes are two floats, matching the two source elements; another size would fail the
  // count check.
  std::shared_ptr<Buffer> floats = Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kAll, 8);
  ASSERT_TRUE(ConvertBuffer(u8, source.get(), Attr(DataType::kFloat32), floats.get()).ok());
  std::vector<float> real(2);
  ASSERT_TRUE(floats->ReadData(0, real.data(), 8).ok());
  EXPECT_EQ(real, (std::vector<float>{1, -1}));

  // Converting needs mapping; its refusal comes back unchanged.
  std::shared_ptr<Buffer> unmappable =
      Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kTransfer, 8);
  EXPECT_EQ(ConvertBuffer(u8, source.get(), Attr(DataType::kFloat32), unmappable.get()).code(),
            absl::StatusCode::kPermissionDenied);
}

// Returns owned bytes so that a call can be written inline as an argument. Their alignment does
// not matter, since SummarizeSpan copies misaligned data first.
std::vector<uint8_t> FloatBytes(std::vector<float> v) {
  std::vector<uint8_t> bytes(v.size() * 4);
  std::memcpy(bytes.data(), v.data(), bytes.size());
  return bytes;
}

TEST(SummaryTest, ShapesAndLimits) {
  const std::vector<uint8_t> six = FloatBytes({1, 2, 3, 4, 5, 6});
  const Shape two_by_three({2, 3});
  // At limit 3 the first row uses up everything without dots and the second shows only dots; at 2
  // the cut falls inside the first row; at 0 just the row brackets remain.
  const struct {
    size_t limit;
    std::string text;
  } cases[] = {{32, "[1 2 3][4 5 6]"}, {6, "[1 2 3][4 5 6]"}, {4, "[1 2 3][4...]"},
               {3, "[1 2 3][...]"},    {2, "[1 2...][...]"}, {0, "[...][...]"}};
  for (const auto& c : cases) {
    EXPECT_EQ(SummarizeSpan(DataType::kFloat32, two_by_three, six, c.limit), c.text) << c.limit;
  }
  const std::vector<int32_t> ints = {5, -7};
  EXPECT_EQ(SummarizeSpan(DataType::kInt32, Shape({2}), Bytes(ints), 32), "5 -7");
  const std::vector<uint8_t> yes = {1};
  // Shape() has no dimensions and stands for one element, printed without brackets.
  EXPECT_EQ(SummarizeSpan(DataType::kBool, Shape(), yes, 32), "1");
  EXPECT_EQ(SummarizeSpan(DataType::kFloat32, Shape({1}), FloatBytes({0.1f}), 32), "0.1");
  // 1234567 has seven digits, so six significant ones force the exponent form, rounded to
  // 1.23457e+06.
  EXPECT_EQ(SummarizeSpan(DataType::kFloat32, Shape({3}),
                          FloatBytes({1234567.0f, 1e-5f, -2.5f}), 32),
            "1.23457e+06 1e-05 -2.5");
  const std::vector<int16_t> shorts = {-32768, 300};
  EXPECT_EQ(SummarizeSpan(DataType::kInt16, Shape({2}), Bytes(shorts), 32), "-32768 300");
  // A shape larger than the data prints what the data hold.
  EXPECT_EQ(SummarizeSpan(DataType::kFloat32, Shape({2, 3}), FloatBytes({1, 2, 3, 4}), 32),
            "[1 2 3][4]");
  EXPECT_EQ(SummarizeSpan(DataType(2), Shape({1}), yes, 32), "[not yet implemented]");
}

TEST(SummaryTest, BuffersAndDequantizedBuffers) {
  const std::vector<uint8_t> q = {130, 126, 128};
  std::shared_ptr<Buffer> buffer = HostBytes(q.data(), q.size());
  const TensorAttr attr(DataType::kUint8, Shape({3}), QuantizationParams(128, 0.5));
  EXPECT_EQ(SummarizeBuffer(DataType::kUint8, attr.shape, buffer.get(), 32), "130 126 128");
  EXPECT_EQ(SummarizeDequantizedBuffer(attr, buffer.get(), 32), "1 -1 0");
  // Without a scale there is nothing to dequantize, so the stored values are printed, two of three
  // before the dots.
  EXPECT_EQ(SummarizeDequantizedBuffer(TensorAttr(DataType::kUint8, Shape({3})), buffer.get(), 2),
            "130 126...");
  std::shared_ptr<Buffer> unmappable = HostBytes(q.data(), q.size(), BufferUsage::kTransfer);
  EXPECT_EQ(SummarizeBuffer(DataType::kUint8, attr.shape, unmappable.get(), 32),
            "(mapping failed)");
  // The cause is the same failed mapping as above, but it surfaces through ConvertBuffer and so
  // gets the other placeholder.
  EXPECT_EQ(SummarizeDequantizedBuffer(attr, unmappable.get(), 32), "(unable to dequantize)");
  // Attributes promising more elements than the buffer holds.
  EXPECT_EQ(SummarizeDequantizedBuffer(TensorAttr(DataType::kUint8, Shape({4}),
                                                  QuantizationParams(128, 0.5)),
                                       buffer.get(), 32),
            "(unable to dequantize)");
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
