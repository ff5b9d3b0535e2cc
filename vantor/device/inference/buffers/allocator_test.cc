/*
 * Checks the host allocator and the behaviour that the Allocator base class gives to its
 * subclasses. Buffers are made through the allocator or the static Buffer helpers, then read back
 * or probed with operations that ought to be refused. Many checks compare whole status messages,
 * so a change of wording or of flag order in the code breaks them. A small allocator that refuses
 * every allocation stands in where the base class behaviour itself is the subject.
 */
#include "vantor/device/inference/buffers/allocator.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "absl/status/status.h"
#include "gtest/gtest.h"
#include "vantor/device/inference/buffers/host_buffer.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

// Needs a host-visible buffer with read access and transfer usage. A failed read is recorded as a
// test failure, but the vector is still returned, so a mismatch in the caller may just be a
// consequence.
std::vector<uint8_t> HostBytes(Buffer* buffer) {
  std::vector<uint8_t> bytes(buffer->byte_length());
  EXPECT_TRUE(buffer->ReadData(0, bytes.data(), bytes.size()).ok());
  return bytes;
}

TEST(HostAllocatorTest, AllocatesHostCoherentMemoryWithoutDeviceBits) {
  Allocator* host = Allocator::host_local();
  // Type 6 is host-local, 7 adds the transient bit and 14 the cached bit; none of them touches the
  // device bits 16 and 32.
  for (uint32_t type : {6, 7, 14}) {
    EXPECT_TRUE(host->CanAllocate(MemoryType(type), BufferUsage::kAll, 8)) << type;
  }
  // Type 2 is visible but not coherent, 22 is 6 plus the device-visible bit 16, and 50 is 48 plus
  // 2.
  for (uint32_t type : {2, 22, 50}) {
    EXPECT_FALSE(host->CanAllocate(MemoryType(type), BufferUsage::kAll, 8)) << type;
  }
  EXPECT_EQ(host->Allocate(MemoryType(50), BufferUsage::kConstant | BufferUsage::kTransfer, 8)
                .status(),
            absl::FailedPreconditionError(
                "Allocation not supported; memory_type=kDeviceLocal|kHostVisible, "
                "buffer_usage=kConstant|kTransfer, allocation_size=8"));
  // The host allocator does not judge the size beforehand, so the request gets as far as malloc
  // and fails there. The number in the message is the largest 64-bit size_t.
  EXPECT_EQ(host->Allocate(MemoryType::kHostLocal, BufferUsage::kAll,
                           std::numeric_limits<size_t>::max())
                .status(),
            absl::ResourceExhaustedError("Failed to malloc 18446744073709551615 bytes"));
}

TEST(HostAllocatorTest, MadeOnceUnderConcurrentFirstCalls) {
  std::vector<Allocator*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes a slot of its own and is joined before the slots are read, so the vector
  // needs no lock.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = Allocator::host_local(); });
  for (std::thread& t : threads) t.join();
  for (Allocator* a : seen) EXPECT_EQ(a, Allocator::host_local());
}

TEST(HostAllocatorTest, ZeroByteAllocationIsAnEmptyBuffer) {
  absl::StatusOr<std::shared_ptr<Buffer>> buffer =
      Allocator::host_local()->Allocate(MemoryType::kHostLocal, BufferUsage::kAll, 0);
  ASSERT_TRUE(buffer.ok());
  EXPECT_EQ((*buffer)->byte_length(), 0u);
  // The whole range resolves to 0 bytes, which is a multiple of the 4-byte element, and Fill
  // returns before it reaches the memory.
  EXPECT_TRUE((*buffer)->Fill(0, kWholeBuffer, ScalarValue(DataType::kInt32, {}, 1)).ok());
}

TEST(HostAllocatorTest, CopiesTakeTheirAccessAfterFilling) {
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  absl::StatusOr<std::shared_ptr<Buffer>> copy = Allocator::host_local()->AllocateCopy(
      MemoryType::kHostLocal, BufferUsage::kMapping, MemoryAccess::kRead, bytes, 8);
  ASSERT_TRUE(copy.ok()) << copy.status();
  // AllocateCopy added kTransfer for its own write, and the flag stays on the finished buffer.
  EXPECT_EQ((*copy)->usage(), BufferUsage::kTransfer | BufferUsage::kMapping);
  EXPECT_EQ(HostBytes(copy->get()), std::vector<uint8_t>(bytes, bytes + 8));
  // The same write succeeded inside AllocateCopy, because the limit to kRead was set afterwards.
  EXPECT_EQ((*copy)->WriteData(0, bytes, 1),
            absl::PermissionDeniedError("The buffer does not support the requested access type; "
                                        "buffer allows kRead, operation requires kWrite"));

  // A read-only buffer is good enough as a source. It also has transfer usage, left over from its
  // own creation, which CopyData demands of the source.
  absl::StatusOr<std::shared_ptr<Buffer>> second = Allocator::host_local()->AllocateCopy(
      MemoryType::kHostLocal, BufferUsage::kMapping, MemoryAccess::kAll, copy->get());
  ASSERT_TRUE(second.ok()) << second.status();
  EXPECT_EQ(HostBytes(second->get()), std::vector<uint8_t>(bytes, bytes + 8));
  EXPECT_EQ((*second)->allowed_access(), MemoryAccess::kAll);

  // The shortcut asks for device-local memory, which the host refuses.
  EXPECT_EQ(Allocator::host_local()->AllocateCopy(BufferUsage::kAll, bytes, 8).status().code(),
            absl::StatusCode::kFailedPrecondition);
}

TEST(HostAllocatorTest, ConstantsAreReusedOnlyWhenMarkedConstant) {
  const uint8_t bytes[4] = {9, 8, 7, 6};
  Allocator* host = Allocator::host_local();
  std::shared_ptr<Buffer> constant = Buffer::AllocateCopy(
      BufferUsage::kConstant | BufferUsage::kMapping, MemoryAccess::kRead, bytes, 4);
  // The source was not made for dispatch, yet it is reused, because the host allocator ignores the
  // requested usage.
  absl::StatusOr<std::shared_ptr<Buffer>> same =
      host->AllocateConstant(BufferUsage::kDispatch, constant);
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(*same, constant);

  // Without the constant mark a new buffer is requested, with memory type 50. The host refuses
  // that before the source is even mapped.
  std::shared_ptr<Buffer> plain = Buffer::AllocateCopy(BufferUsage::kMapping, bytes, 4);
  EXPECT_EQ(host->AllocateConstant(BufferUsage::kDispatch, plain).status(),
            absl::FailedPreconditionError(
                "Allocation not supported; memory_type=kDeviceLocal|kHostVisible, "
                "buffer_usage=kConstant|kTransfer|kDispatch, allocation_size=4"));
}

TEST(HostAllocatorTest, WrappedMemoryIsNotFreedAndWrapIsReadOnly) {
  std::vector<uint8_t> memory = {1, 2, 3, 4, 5, 6};
  {
    std::shared_ptr<Buffer> wrapped =
        Buffer::Wrap(MemoryType::kHostLocal, BufferUsage::kAll, memory.data(), memory.size());
    // The limit belongs to the buffer and not to the memory: the second wrapper below writes to
    // the same bytes.
    EXPECT_EQ(wrapped->allowed_access(), MemoryAccess::kRead);
    std::shared_ptr<Buffer> writable =
        Buffer::WrapMutable(MemoryType::kHostLocal, MemoryAccess::kAll, BufferUsage::kAll,
                            memory.data(), memory.size());
    // The 2-byte pattern fits three times into 6 bytes. The expected bytes start with 0x34 because
    // the low byte comes first on a little-endian machine.
    ASSERT_TRUE(writable->Fill(0, 6, ScalarValue(DataType::kInt16, {}, 0x1234)).ok());
    absl::StatusOr<void*> data = static_cast<HostBuffer*>(writable.get())->GetDataPtr();
    ASSERT_TRUE(data.ok());
    // The same address shows that wrapping made no copy.
    EXPECT_EQ(*data, memory.data());
  }
  // Both wrappers are gone by now, and the vector must still own intact memory.
  EXPECT_EQ(memory, std::vector<uint8_t>({0x34, 0x12, 0x34, 0x12, 0x34, 0x12}));
}

// The checks in CopyData ask for transfer usage, which both buffers have. The refusal names
// kMapping, so it arises in the copy step beneath them, when the source has to be mapped.
TEST(HostAllocatorTest, CopyNeedsAMappableSource) {
  std::shared_ptr<Buffer> source = Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kTransfer, 4);
  std::shared_ptr<Buffer> target = Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kAll, 4);
  EXPECT_EQ(target->CopyData(0, source.get(), 0, 4),
            absl::PermissionDeniedError("Requested usage was not specified when the buffer was "
                                        "allocated; buffer allows kTransfer, operation requires "
                                        "kMapping"));
}

TEST(HostAllocatorTest, MakeCompatibleWidensToMappableHostMemory) {
  MemoryType type = MemoryType::kTransient;
  BufferUsage usage = BufferUsage::kDispatch;
  ASSERT_TRUE(Allocator::host_local()->MakeCompatible(&type, &usage).ok());
  // The transient bit 1 is kept and the visible bit 2 added. For the usage, 8 | 2 | 4 makes 14,
  // which is kAll.
  EXPECT_EQ(type, MemoryType::kTransient | MemoryType::kHostVisible);
  EXPECT_EQ(usage, BufferUsage::kAll);
  // A null source allocator is accepted because the host decides by memory type and usage alone.
  EXPECT_TRUE(Allocator::host_local()->CanUseBufferLike(nullptr, MemoryType::kHostVisible,
                                                        BufferUsage::kMapping,
                                                        BufferUsage::kDispatch));
  EXPECT_FALSE(Allocator::host_local()->CanUseBufferLike(nullptr, MemoryType::kDeviceLocal,
                                                         BufferUsage::kAll, BufferUsage::kAll));
}

// An allocator that uses the base's wrapping and compatibility.
class RefusingAllocator : public Allocator {
 public:
  // These three overrides are the pure virtual methods; everything else in the tests below runs
  // the base class code.
  bool CanUseBufferLike(Allocator*, MemoryType, BufferUsage, BufferUsage) const override {
    return false;
  }
  bool CanAllocate(MemoryType, BufferUsage, size_t) const override { return false; }
  absl::StatusOr<std::shared_ptr<Buffer>> Allocate(MemoryType, BufferUsage, size_t) override {
    return absl::FailedPreconditionError("no memory here");
  }
};

TEST(AllocatorTest, BaseCannotWrapAndChangesNothing) {
  RefusingAllocator allocator;
  uint8_t memory[4];
  // Wrap hands over to the virtual WrapMutable, which this class leaves to the base, so the
  // message comes from there.
  EXPECT_EQ(allocator.Wrap(MemoryType::kHostLocal, BufferUsage::kAll, memory, 4).status(),
            absl::UnimplementedError("Allocator does not support wrapping host memory"));
  MemoryType type = MemoryType::kDeviceLocal;
  BufferUsage usage = BufferUsage::kDispatch;
  EXPECT_TRUE(allocator.MakeCompatible(&type, &usage).ok());
  EXPECT_EQ(type, MemoryType::kDeviceLocal);
  EXPECT_EQ(usage, BufferUsage::kDispatch);
  // A failed allocation of a copy is returned as it is.
  EXPECT_EQ(allocator.AllocateCopy(MemoryType::kHostLocal, BufferUsage::kAll, MemoryAccess::kAll,
                                   memory, 4)
                .status(),
            absl::FailedPreconditionError("no memory here"));
}

TEST(ArrayValueTest, ByteLengthOfEachAlternative) {
  // The expected lengths are counted in bytes: 3 * 2 = 6 for the shorts, 2 * 4 = 8 for the floats
  // and 5 * 1 = 5 for the bools.
  const int16_t shorts[3] = {1, 2, 3};
  const float floats[2] = {1, 2};
  const bool bools[5] = {};
  const struct {
    ArrayValue value;
    const void* data;
    size_t length;
  } cases[] = {
      {absl::Span<const int16_t>(shorts), shorts, 6},
      {absl::Span<const float>(floats), floats, 8},
      {absl::Span<const bool>(bools), bools, 5},
  };
  for (const auto& c : cases) {
    const uint8_t* data = nullptr;
    size_t length = 0;
    GetArrayValue(c.value, &data, &length);
    // The address must be that of the array itself, since the function passes on the span's
    // pointer without copying.
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(length, c.length);
  }
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
