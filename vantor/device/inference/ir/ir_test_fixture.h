// A block over an arena and a value allocator, with a host queue to place
// commands on and helpers to give values host buffers and read them back.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_IR_IR_TEST_FIXTURE_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_IR_IR_TEST_FIXTURE_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/memory/arena.h"
#include "gtest/gtest.h"
#include "testing/inference/host_test_driver.h"
#include "vantor/device/inference/buffers/buffer.h"
#include "vantor/device/inference/ir/block.h"
#include "vantor/device/inference/ir/value.h"
#include "vantor/device/inference/sync/resource_set.h"

namespace vantor {
namespace device {
namespace inference {

class IrTest : public ::testing::Test {
 protected:
  // Device-visible, host-visible memory of the test driver.
  std::shared_ptr<Buffer> NewBuffer(size_t size) {
    return *driver_.allocator()->Allocate(MemoryType::kDeviceLocal, BufferUsage::kAll, size);
  }
  template <typename T>
  std::shared_ptr<Buffer> BufferOf(const std::vector<T>& data) {
    std::shared_ptr<Buffer> buffer = NewBuffer(data.size() * sizeof(T));
    EXPECT_TRUE(buffer->WriteData(0, data.data(), data.size() * sizeof(T)).ok());
    return buffer;
  }
  template <typename T>
  static std::vector<T> Read(Buffer* buffer) {
    std::vector<T> data(buffer->byte_length() / sizeof(T));
    EXPECT_TRUE(buffer->ReadData(0, data.data(), data.size() * sizeof(T)).ok());
    return data;
  }
  template <typename T>
  static std::vector<T> Read(Value* value) {
    return Read<T>(value->buffer().get());
  }

  Value* NewValue(DataType type, Shape shape) {
    absl::StatusOr<Value*> value = values_.Allocate(TensorAttr(type, shape));
    EXPECT_TRUE(value.ok()) << value.status();
    return *value;
  }
  // A value holding `data` in a buffer of its own.
  template <typename T>
  Value* ValueWith(DataType type, Shape shape, const std::vector<T>& data) {
    Value* value = NewValue(type, shape);
    EXPECT_TRUE(value->MakeBuffer(BufferOf(data)).ok());
    return value;
  }
  // Gives every output without a buffer a zeroed one of its size.
  void GiveOutputsBuffers() {
    for (Command* command : block_.commands()) {
      for (int32_t i = 0; i < command->outputs().size(); ++i) {
        Value* value = command->output(i);
        if (value->buffer() != nullptr) continue;
        const TensorAttr& attr = value->attr();
        std::vector<uint8_t> zeros(DataTypeSize(attr.data_type) * attr.shape.element_count());
        EXPECT_TRUE(value->MakeBuffer(BufferOf(zeros)).ok());
      }
    }
  }
  // Places every command on the host queue and evaluates the block.
  absl::Status Run() {
    for (Command* command : block_.commands()) command->set_device_queue(queue_);
    EvaluationContext context{&resources_};
    return block_.Evaluate(&context);
  }

  UnsafeArena arena_{4096};
  ValueAllocator values_{&arena_};
  Block block_{&arena_, &values_, 0};
  tolva_testing::HostTestDriver driver_{"cpu"};
  DeviceQueue* queue_ = driver_.queue(0);
  ResourceSet resources_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_IR_IR_TEST_FIXTURE_H_
