/*
 * Walks DeferredBuffer through its life: use before binding, growth of the minimum size, binding,
 * access through the binding, and release. Make creates an unbound buffer and allocation_ provides
 * 64 index-valued bytes to bind to, so a byte read through a binding tells which offset it came
 * from.
 */
#include "vantor/device/inference/buffers/deferred_buffer.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vantor/device/inference/buffers/allocator.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

class DeferredBufferTest : public ::testing::Test {
 protected:
  // Uses the host allocator and full usage, so bindings to allocation_ are refused for size or
  // range and not for compatibility.
  std::shared_ptr<DeferredBuffer> Make(uint64_t min_size) {
    return std::make_shared<DeferredBuffer>(Allocator::host_local(), MemoryType::kHostLocal,
                                            MemoryAccess::kAll, BufferUsage::kAll, min_size);
  }

  // 64 bytes holding 0, 1, 2, ...
  std::shared_ptr<Buffer> allocation_ = [] {
    // The fixture is built anew for each test, so bytes written in one do not reach another.
    std::vector<uint8_t> bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    return Buffer::AllocateCopy(BufferUsage::kAll, bytes.data(), bytes.size());
  }();
};

TEST_F(DeferredBufferTest, AccessBeforeBindingFails) {
  std::shared_ptr<DeferredBuffer> buffer = Make(16);
  uint8_t data[4] = {};
  // The range fits the minimum size of 16, so the missing binding is what makes this fail.
  absl::Status status = buffer->ReadData(0, data, 4);
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(status.message(),
            "Attempting to use a transient buffer prior to allocation: " + buffer->DebugString());
  EXPECT_EQ(buffer->WriteData(0, data, 4).code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(buffer->MapMemory<uint8_t>(MemoryAccess::kRead).status().code(),
            absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(buffer->ResolveAllocation().status().code(), absl::StatusCode::kFailedPrecondition);
}

// An unknown size may become 8, stay 8 when asked again, but not drop to 4. A binding blocks
// growth, since the bound range was checked against the old minimum; after the reset, 32 is
// accepted.
TEST_F(DeferredBufferTest, GrowsOnlyWhileUnbound) {
  std::shared_ptr<DeferredBuffer> unknown = Make(kWholeBuffer);
  EXPECT_TRUE(unknown->GrowByteLength(8).ok());
  EXPECT_TRUE(unknown->GrowByteLength(8).ok());
  EXPECT_EQ(unknown->GrowByteLength(4).code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(unknown->byte_length(), 8u);

  std::shared_ptr<DeferredBuffer> buffer = Make(16);
  absl::Status status = buffer->GrowByteLength(8);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Attempting to shrink a buffer to 8 when it has a minimum size of 16");
  ASSERT_TRUE(buffer->BindAllocation(allocation_, 0, 16).ok());
  status = buffer->GrowByteLength(32);
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(status.message(), "Attempting to set min allocation size while bound to an allocation");
  buffer->ResetAllocation();
  EXPECT_TRUE(buffer->GrowByteLength(32).ok());
}

TEST_F(DeferredBufferTest, BindsRangesAtLeastTheMinimumSize) {
  std::shared_ptr<DeferredBuffer> buffer = Make(16);
  // One byte short of the minimum: bytes 0 to 14 are 15 bytes.
  absl::Status status = buffer->BindAllocation(allocation_, 0, 15);
  EXPECT_EQ(status.code(), absl::StatusCode::kOutOfRange);
  EXPECT_EQ(status.message(),
            "Allocation range is too small; min_allocation_size=16 but the range of 0-14 (15b) "
            "is too small");
  // The refused binding left the buffer unbound.
  EXPECT_FALSE(buffer->ResolveAllocation().ok());
  // Here the range itself is invalid, since 60 + 16 = 76 runs past the 64 bytes.
  EXPECT_EQ(buffer->BindAllocation(allocation_, 60, 16).code(), absl::StatusCode::kOutOfRange);

  // From 40 to the end there are 24 bytes, more than the 16 required. The buffer still reports 16,
  // and its bytes 0 and 15 are the allocation's 40 and 55.
  ASSERT_TRUE(buffer->BindAllocation(allocation_, 40, kWholeBuffer).ok());
  EXPECT_EQ(*buffer->ResolveAllocation(), allocation_.get());
  EXPECT_EQ(buffer->byte_length(), 16u);
  uint8_t data[16] = {};
  ASSERT_TRUE(buffer->ReadData(0, data, 16).ok());
  EXPECT_EQ(data[0], 40);
  EXPECT_EQ(data[15], 55);
  // The binding covers the minimum size only.
  EXPECT_EQ(buffer->ReadData(0, data, 17).code(), absl::StatusCode::kOutOfRange);
  const uint8_t ones[2] = {1, 1};
  // Offset 2 of the buffer is byte 42 of the allocation, so the two ones land at 42 and 43.
  // Reading byte 43 from the allocation itself shows that the memory is shared and not copied.
  ASSERT_TRUE(buffer->WriteData(2, ones, 2).ok());
  uint8_t written = 0;
  ASSERT_TRUE(allocation_->ReadData(43, &written, 1).ok());
  EXPECT_EQ(written, 1);

  buffer->ResetAllocation();
  EXPECT_EQ(buffer->ReadData(0, data, 1).code(), absl::StatusCode::kFailedPrecondition);
  // A released buffer can be bound again, even to the same allocation at another offset.
  EXPECT_TRUE(buffer->BindAllocation(allocation_, 0, 16).ok());
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
