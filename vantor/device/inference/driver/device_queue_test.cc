/*
 * Exercises placement parsing, the resolving of placements to queues, host memory allocation, and
 * the checks a queue makes before it touches memory. The queue tests share a fixture that builds a
 * new driver for each test, so no buffer or fence carries over from one to the next. Refusals are
 * matched by status code and often by the whole message, so rewording an error means changing the
 * test with it. Successful operations are mostly confirmed by reading bytes back or by waits that
 * cannot block.
 */
#include "vantor/device/inference/driver/device_queue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inference/host_test_driver.h"
#include "testing/inference/pipeline_file_writer.h"
#include "vantor/device/base/ref_ptr.h"
#include "vantor/device/base/wait_handle.h"
#include "vantor/device/inference/driver/device_placement.h"
#include "vantor/device/inference/driver/host_local_allocator.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::HasSubstr;
using tolva_testing::HostTestDriver;

// In the parsed form, -1 means that no queue was given and -2 means the transfer queue, written
// "t". Numbers from 0 up are plain queue indices.
TEST(DevicePlacementTest, TextRoundTrips) {
  const struct {
    const char* text;
    const char* device_type;
    int32_t queue;
  } kCases[] = {
      {"tflite", "tflite", -1}, {"tflite:t", "tflite", -2}, {"tflite:3", "tflite", 3},
      {"tflite:", "tflite", -1}, {"", "", -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    DevicePlacement placement = DevicePlacement::FromString(c.text);
    EXPECT_EQ(placement.device_type, c.device_type);
    EXPECT_EQ(placement.queue, c.queue);
    // An empty queue piece prints as no piece.
    EXPECT_EQ(placement.ToString(), std::string(c.text) == "tflite:" ? "tflite" : c.text);
  }
  // Only the first two pieces count.
  EXPECT_EQ(DevicePlacement::FromString("a:2:x").queue, 2);
  // Queue 0 prints as an explicit "b:0", which keeps it apart from -1, where no queue is printed.
  // The -2 of the first placement goes back to "t".
  std::vector<DevicePlacement> placements = {DevicePlacement::FromString("a:t"), {"b", 0}};
  EXPECT_EQ(absl::StrJoin(placements, ", ", DevicePlacementFormatter()), "a:t, b:0");
}

// Bit 1 is kTransfer and bit 2 is kDispatch, so 3 prints both names. In 5 = 1 + 4 the 1 has a
// name, and the 4 left over is printed in hex as "4h".
TEST(DeviceQueueCapsStringTest, NamesThenLeftoverHex) {
  EXPECT_EQ(DeviceQueueCapsString(DeviceQueueCaps(3)), "kTransfer|kDispatch");
  EXPECT_EQ(DeviceQueueCapsString(DeviceQueueCaps(2)), "kDispatch");
  EXPECT_EQ(DeviceQueueCapsString(DeviceQueueCaps(0)), "");
  EXPECT_EQ(DeviceQueueCapsString(DeviceQueueCaps(5)), "kTransfer|4h");
}

TEST(DeviceDriverTest, ResolvesPlacementsToQueues) {
  // This driver has one dispatch queue and no transfer queue, so each placement it accepts ends at
  // queue 0.
  HostTestDriver one("tflite");
  EXPECT_EQ(*one.ResolvePlacement(DevicePlacement::FromString("tflite")), one.queue(0));
  // Without a transfer queue, the transfer placement takes the first queue.
  EXPECT_EQ(*one.ResolvePlacement(DevicePlacement::FromString("tflite:t")), one.queue(0));
  // A default placement names no device type, and the driver takes it as its own instead of
  // refusing it as meant for another.
  EXPECT_EQ(*one.ResolvePlacement(DevicePlacement{}), one.queue(0));
  absl::StatusOr<DeviceQueue*> out = one.ResolvePlacement(DevicePlacement::FromString("tflite:3"));
  EXPECT_EQ(out.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(out.status().message(),
            "Placement queue out of bounds, only 1 queues are available; placement: tflite:3");
  // Index 0 would be in range here, so the refusal can only come from the device type.
  out = one.ResolvePlacement(DevicePlacement::FromString("other:0"));
  EXPECT_EQ(out.status().message(),
            "Driver 'tflite' unable to resolve placement meant for another driver: other:0");

  // With two dispatch queues and a separate transfer queue, the names tell which one was picked:
  // the driver's name followed by the index or by "t".
  HostTestDriver two("cpu", 2, /*transfer_queue=*/true);
  EXPECT_EQ((*two.ResolvePlacement(DevicePlacement::FromString("cpu:1")))->name(), "cpu1");
  EXPECT_EQ((*two.ResolvePlacement(DevicePlacement::FromString("cpu:t")))->name(), "cput");
  // A queue below the two negative values that carry a meaning must give an error and never be
  // used as an index.
  EXPECT_FALSE(two.ResolvePlacement(DevicePlacement::FromString("cpu:-3")).ok());
}

TEST(HostLocalAllocatorTest, AllocatesOnlyDeviceVisibleMemory) {
  HostLocalAllocator allocator;
  // The allocator does not look at the size when it decides, so a request for zero bytes yields a
  // real buffer of length 0, not an error or a null pointer.
  absl::StatusOr<std::shared_ptr<Buffer>> empty =
      allocator.Allocate(MemoryType::kDeviceVisible, BufferUsage::kDispatch, 0);
  ASSERT_TRUE(empty.ok()) << empty.status();
  EXPECT_EQ((*empty)->byte_length(), 0u);
  // The request named only kDeviceVisible and kDispatch. The other flags were added on the way,
  // and the buffer reports the widened set.
  EXPECT_EQ((*empty)->memory_type(), MemoryType::kDeviceVisible | MemoryType::kHostVisible);
  EXPECT_EQ((*empty)->usage(),
            BufferUsage::kDispatch | BufferUsage::kTransfer | BufferUsage::kMapping);
  EXPECT_EQ((*empty)->allocator(), &allocator);

  absl::StatusOr<std::shared_ptr<Buffer>> host =
      allocator.Allocate(MemoryType::kHostLocal, BufferUsage::kDispatch, 8);
  EXPECT_EQ(host.status().code(), absl::StatusCode::kFailedPrecondition);
  // The message shows the flags as they were requested, without the added ones, because the
  // refusal comes before they are widened.
  EXPECT_EQ(host.status().message(),
            "Allocation not supported; memory_type=kHostLocal, buffer_usage=kDispatch, "
            "allocation_size=8");
}

TEST(HostLocalAllocatorTest, UsesBuffersByMemoryAndUsage) {
  HostLocalAllocator allocator;
  const MemoryType kDevice = MemoryType::kDeviceVisible;
  const MemoryType kMappable = MemoryType::kDeviceVisible | MemoryType::kHostVisible;
  EXPECT_TRUE(allocator.CanUseBufferLike(nullptr, kDevice, BufferUsage::kAll, BufferUsage::kTransfer));
  // The same call with kTransfer passes just above. Mapping also needs memory the host can see,
  // which kDevice alone does not promise.
  EXPECT_FALSE(allocator.CanUseBufferLike(nullptr, kDevice, BufferUsage::kAll, BufferUsage::kMapping));
  EXPECT_TRUE(allocator.CanUseBufferLike(nullptr, kMappable, BufferUsage::kAll, BufferUsage::kMapping));
  // The memory would do, but the buffer's allowed usage lacks kDispatch, and that is enough to
  // refuse it.
  EXPECT_FALSE(allocator.CanUseBufferLike(nullptr, kMappable, BufferUsage::kTransfer,
                                          BufferUsage::kDispatch));
  // Being a transfer does not help here: the allocator insists on device-visible memory, while the
  // queue's own CanUseBuffer accepts any memory for transfers.
  EXPECT_FALSE(allocator.CanUseBufferLike(nullptr, MemoryType::kHostLocal, BufferUsage::kAll,
                                          BufferUsage::kTransfer));
}

class HostQueueTest : public ::testing::Test {
 protected:
  std::shared_ptr<Buffer> Device(size_t size) {
    return *driver_.allocator()->Allocate(MemoryType::kDeviceLocal, BufferUsage::kAll, size);
  }
  // Calls Buffer::Allocate directly, since a HostLocalAllocator refuses kHostLocal memory. The
  // result serves as a buffer that the device cannot see.
  std::shared_ptr<Buffer> HostOnly(size_t size) {
    return Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kAll, size);
  }

  HostTestDriver driver_{"cpu"};
  // Must stay declared after driver_: members are initialized in declaration order, and this
  // pointer is taken from the driver.
  DeviceQueue* queue_ = driver_.queue(0);
};

TEST_F(HostQueueTest, FillChecksValueSizeAndAlignment) {
  std::shared_ptr<Buffer> buffer = Device(8);
  const ScalarValue kTwoBytes(DataType::kInt16, QuantizationParams(), 7.0f);
  // Offset 3 is not a multiple of the 2-byte value. The range 3 to 4 lies within the 8 bytes, so
  // alignment is the only thing wrong.
  absl::Status status = queue_->FillBuffer(buffer.get(), 3, 2, kTwoBytes);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(),
            "Fill offset and/or length do not match the natural alignment of the fill value "
            "(target_offset=3, length=2, value_length=2)");
  // A zero length at the very end passes the range check.
  EXPECT_TRUE(queue_->FillBuffer(buffer.get(), 8, 0, kTwoBytes).ok());
  // Offset 9 is both past the end and odd. The kOutOfRange code shows that the range is checked
  // before the alignment.
  status = queue_->FillBuffer(buffer.get(), 9, 0, kTwoBytes);
  EXPECT_EQ(status.code(), absl::StatusCode::kOutOfRange);
  // Offset 4 and length 6 are both multiples of 2, but the last byte would be 4 + 6 - 1 = 9 in a
  // buffer that ends at byte 7.
  status = queue_->FillBuffer(buffer.get(), 4, 6, kTwoBytes);
  EXPECT_EQ(status.message(),
            "Attempted to access an address outside of the valid buffer range (offset=4, "
            "length=6, end(inc)=9, buffer byte_length=8)");
  // A value of no known type is refused, never asked for its size.
  status = queue_->FillBuffer(buffer.get(), 0, 4, ScalarValue());
  EXPECT_EQ(status.message(),
            "Fill value length is not one of the supported values (value_length=0)");

  // Four bytes from offset 2 hold two int16 values of 7, each stored as 7, 0 with the low byte
  // first. The zeros around them show that nothing outside bytes 2 to 5 was written.
  ASSERT_TRUE(queue_->FillBuffer(buffer.get(), 2, 4, kTwoBytes).ok());
  uint8_t bytes[8];
  ASSERT_TRUE(queue_->ReadBuffer(buffer.get(), 0, bytes, 0, 8).ok());
  EXPECT_THAT(bytes, ::testing::ElementsAre(0, 0, 7, 0, 7, 0, 0, 0));
}

TEST_F(HostQueueTest, CopyNeedsADeviceVisibleBufferFirst) {
  std::shared_ptr<Buffer> a = HostOnly(4), b = HostOnly(4);
  absl::Status status = queue_->CopyBuffer(a.get(), 0, b.get(), 0, 4);
  EXPECT_EQ(status.code(), absl::StatusCode::kPermissionDenied);
  EXPECT_EQ(status.message(),
            "At least one buffer must be device-visible for a copy; source_buffer=kHostLocal, "
            "target_buffer=kHostLocal");

  std::shared_ptr<Buffer> device = Device(8);
  const uint8_t kBytes[] = {1, 2, 3, 4};
  ASSERT_TRUE(queue_->WriteBuffer(kBytes, 0, device.get(), 0, 4).ok());
  // Bytes 0 to 3 and 2 to 5 share bytes 2 and 3. The next copy, from 0 to 3 into 4 to 7, only
  // touches at the border and is accepted.
  EXPECT_EQ(queue_->CopyBuffer(device.get(), 0, device.get(), 2, 4).message(),
            "Source and target ranges overlap within the same buffer");
  ASSERT_TRUE(queue_->CopyBuffer(device.get(), 0, device.get(), 4, 4).ok());
  // One device-visible side is enough, so the host-only buffer that was refused above can be a
  // target here.
  ASSERT_TRUE(queue_->CopyBuffer(device.get(), 4, a.get(), 0, 4).ok());
  uint8_t out[4];
  ASSERT_TRUE(a->ReadData(0, out, 4).ok());
  EXPECT_THAT(out, ::testing::ElementsAre(1, 2, 3, 4));
}

TEST_F(HostQueueTest, TransfersNeedTheTransferCap) {
  HostTestDriver driver("gpu", 1, /*transfer_queue=*/true);
  DeviceQueue* transfer = driver.transfer_queue();
  // Left empty on purpose: the missing kDispatch cap is reported before the absent executable
  // matters.
  DeviceQueue::DispatchRequest request;
  absl::Status status = transfer->Dispatch(request);
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(status.message(), "Operation requires caps kDispatch but queue only supports kTransfer");
}

TEST_F(HostQueueTest, DispatchChecksTheDriverBeforeAnyBuffer) {
  tolva_testing::HostTestDriver other("other");
  tolva_testing::PipelineFile file = tolva_testing::AccumulatePipeline("step");
  std::string bytes = tolva_testing::WriteExecutableFile((*file.executables)[0]);
  auto executable_file = *FlatBufferFile<ExecutableDef>::FromString(std::nullopt, bytes);
  auto executable = *other.LoadExecutable(std::move(executable_file), {});
  // Unusable bindings, never looked at.
  std::shared_ptr<Buffer> host_buffer = HostOnly(4);
  BufferBinding host_only{host_buffer.get(), {}};
  DeviceQueue::DispatchRequest request;
  request.executable = executable.get();
  // The span views host_only in place without copying it, so the binding must outlive each
  // Dispatch that uses the request.
  request.input_buffers = absl::MakeConstSpan(&host_only, 1);
  absl::Status status = queue_->Dispatch(request);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(),
            "Using a device executable on a driver different than the one it was registered on");

  // On the driver that loaded the executable, the same request gets as far as the bindings, where
  // kHostLocal memory is refused for dispatch.
  status = other.queue(0)->Dispatch(request);
  EXPECT_EQ(status.code(), absl::StatusCode::kPermissionDenied);
  EXPECT_THAT(status.message(), HasSubstr("; input buffer: "));

  std::shared_ptr<Buffer> shared = Device(8);
  BufferBinding in{shared.get(), {}};
  // The tail covers bytes 4 to 7 of the 8 that the input binding spans. It is a separate Buffer
  // object, so the overlap has to be found from the memory ranges, not by comparing pointers.
  auto tail = *Buffer::Subspan(shared, 4, 4);
  BufferBinding out{tail.get(), {}};
  request.input_buffers = absl::MakeConstSpan(&in, 1);
  request.output_buffers = absl::MakeConstSpan(&out, 1);
  EXPECT_EQ(other.queue(0)->Dispatch(request).message(),
            "Input and output buffer ranges overlap; I/O buffers must not overlap");
}

TEST_F(HostQueueTest, PredicationByteZeroSkipsTheDispatch) {
  HostLocalDeviceQueue* queue = driver_.queue(0);
  // A binding without a buffer means there is no predicate, and the dispatch goes ahead.
  EXPECT_TRUE(*queue->CheckPredicationResult(BufferBinding{}));
  std::shared_ptr<Buffer> predicate = Device(1);
  // Relies on new buffers being zeroed: nothing has been written yet, so the byte read is 0.
  EXPECT_FALSE(*queue->CheckPredicationResult(BufferBinding{predicate.get(), {}}));
  const uint8_t kOne = 1;
  ASSERT_TRUE(predicate->WriteData(0, &kOne, 1).ok());
  EXPECT_TRUE(*queue->CheckPredicationResult(BufferBinding{predicate.get(), {}}));
}

TEST_F(HostQueueTest, FencesAndEventsCompleteAtOnce) {
  ref_ptr<Fence> fence = make_ref<Fence>("done");
  ASSERT_TRUE(queue_->NotifyFence(fence.get()).ok());
  // A fence can be notified once; the second attempt is refused during validation.
  EXPECT_EQ(queue_->NotifyFence(fence.get()).message(),
            "Attempting to notify a fence already issued for notification");
  // Notified before the call returned.
  WaitHandle notified = fence->OnNotify();
  WaitHandle* handles[] = {&notified};
  // A deadline in the infinite past leaves no time to wait, so success means that the handle was
  // already signalled.
  EXPECT_TRUE(WaitHandle::WaitAll(handles, absl::InfinitePast()).ok());

  ref_ptr<Event> event = make_ref<Event>("copied");
  EXPECT_EQ(queue_->WaitEvent(event.get(), absl::InfinitePast()).message(),
            "Attempting to wait on an event that has not been queued for signaling");
  // Marks the event as queued for signaling. Without this step a wait is refused, as the check
  // above shows.
  event->set_live();
  ASSERT_TRUE(queue_->SignalEvent(event.get()).ok());
  EXPECT_TRUE(queue_->WaitEvent(event.get(), absl::InfinitePast()).ok());
  EXPECT_TRUE(queue_->Synchronize("test").ok());
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
