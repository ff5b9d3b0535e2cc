/*
 * Checks the offsets, lengths and sharing that the two transient allocators produce, using a
 * HostLocalAllocator as the source of memory. The arena tests go through a fixture whose Reserve
 * helper fixes usage and access, so a test varies only length and memory type. Expected offsets
 * are multiples of the 256-byte unit. One test also binds real memory to a finalized buffer and
 * writes through a reservation made earlier.
 */
#include "vantor/device/inference/optimizer/transient_buffer_allocator.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vantor/device/inference/driver/host_local_allocator.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::ElementsAre;

constexpr MemoryType kDeviceTransient = MemoryType::kTransient | MemoryType::kDeviceLocal;
constexpr MemoryType kHostTransient =
    MemoryType::kTransient | MemoryType::kHostLocal | MemoryType::kDeviceVisible;

class ArenaTest : public ::testing::Test {
 protected:
  std::shared_ptr<Buffer> Reserve(uint64_t length, MemoryType type = kDeviceTransient) {
    absl::StatusOr<std::shared_ptr<Buffer>> buffer =
        arena_.Reserve(&allocator_, type, BufferUsage::kDispatch, MemoryAccess::kAll, length);
    EXPECT_TRUE(buffer.ok()) << buffer.status();
    // Dereferencing a failed StatusOr ends the process, so the expectation above prints the status
    // first.
    return *buffer;
  }

  // Members are destroyed in reverse order, so the allocator outlives the arena whose buffers were
  // built with a pointer to it.
  HostLocalAllocator allocator_;
  ArenaBufferAllocator arena_;
};

TEST_F(ArenaTest, ReservationsTakeWholeUnitsFirstFit) {
  std::vector<uint64_t> offsets;
  // Each returned view is dropped at once, yet its units stay taken: only Discard frees them. The
  // lengths need 1, 2 and 1 units, hence offsets 0, 256 and 768 and a total of 1024.
  for (uint64_t length : {100, 300, 256}) offsets.push_back(Reserve(length)->byte_offset());
  EXPECT_THAT(offsets, ElementsAre(0u, 256u, 768u));
  auto deferred = *arena_.Finalize();
  ASSERT_EQ(deferred.size(), 1u);
  EXPECT_EQ(deferred[0]->byte_length(), 1024u);
  // The allocation's memory type is the widened one; every usage.
  EXPECT_EQ(deferred[0]->memory_type(), kDeviceTransient | MemoryType::kHostVisible);
  EXPECT_EQ(deferred[0]->usage(), BufferUsage::kAll);
  EXPECT_TRUE(arena_.Finalize()->empty());
}

TEST_F(ArenaTest, DiscardedUnitsServeLaterReservations) {
  std::shared_ptr<Buffer> a = Reserve(1000);
  std::shared_ptr<Buffer> b = Reserve(500);
  arena_.Discard(a.get());
  std::shared_ptr<Buffer> c = Reserve(600);
  EXPECT_EQ(b->byte_offset(), 1024u);
  EXPECT_EQ(c->byte_offset(), 0u);
  EXPECT_EQ(c->byte_length(), 600u);
  EXPECT_EQ(arena_.allocations()[0]->high_water_size(), 1536u);
  // A gap too small for the request is passed over.
  std::shared_ptr<Buffer> d = Reserve(300);
  // c took units 0 to 2 of the four that a gave back, and b holds 4 and 5. Unit 3 alone cannot
  // hold the two units that 300 bytes need, so d starts at unit 6.
  EXPECT_EQ(d->byte_offset(), 1536u);
}

TEST_F(ArenaTest, EmptyAndLargeRequests) {
  EXPECT_EQ(Reserve(0)->byte_offset(), 0u);
  // The empty reservation before it occupies unit 0.
  EXPECT_EQ(Reserve(1)->byte_offset(), 256u);

  ArenaBufferAllocator fresh;
  auto large = *fresh.Reserve(&allocator_, kDeviceTransient, BufferUsage::kDispatch,
                              MemoryAccess::kAll, 200000);
  EXPECT_EQ(large->byte_offset(), 0u);
  // 200000 bytes need 782 units, more than the initial 512, so the bitmap grows to 512 + 2 * 782 =
  // 2076. The high-water mark counts only the 782 units in use.
  EXPECT_EQ(fresh.allocations()[0]->units().size(), 2076u);
  EXPECT_EQ(fresh.allocations()[0]->high_water_size(), 782u * 256);
}

TEST_F(ArenaTest, DeviceAndHostOnlyMemoryNeverShare) {
  std::shared_ptr<Buffer> device = Reserve(64, kDeviceTransient);
  std::shared_ptr<Buffer> host = Reserve(64, MemoryType::kTransient | MemoryType::kHostLocal);
  // This host type also has kDeviceVisible, which is enough to match the first allocation, while
  // the plain host-local request before it had to open a second one.
  std::shared_ptr<Buffer> again = Reserve(64, kHostTransient);
  EXPECT_NE(device->allocated_buffer(), host->allocated_buffer());
  EXPECT_EQ(device->allocated_buffer(), again->allocated_buffer());
  EXPECT_EQ(arena_.Finalize()->size(), 2u);
}

TEST_F(ArenaTest, ReservationsReachTheMemoryBoundLater) {
  std::shared_ptr<Buffer> first = Reserve(4);
  std::shared_ptr<Buffer> second = Reserve(4);
  EXPECT_FALSE(second->WriteData(0, "abcd", 4).ok());
  auto deferred = *arena_.Finalize();
  // Two 4-byte reservations take one unit each, so 512 bytes cover both and the second one's data
  // lands at byte 256.
  std::shared_ptr<Buffer> memory =
      *allocator_.Allocate(deferred[0]->memory_type(), deferred[0]->usage(), 512);
  ASSERT_TRUE(deferred[0]->BindAllocation(memory, 0, kWholeBuffer).ok());
  ASSERT_TRUE(second->WriteData(0, "abcd", 4).ok());
  char bytes[4] = {};
  ASSERT_TRUE(memory->ReadData(256, bytes, 4).ok());
  EXPECT_EQ(std::string(bytes, 4), "abcd");
  EXPECT_EQ(Buffer::TestOverlap(first.get(), 0, kWholeBuffer, second.get(), 0, kWholeBuffer), 0);
  // The length of a bound allocation is fixed.
  EXPECT_EQ(deferred[0]->GrowByteLength(2048).code(), absl::StatusCode::kFailedPrecondition);
}

TEST(IndividualBufferAllocatorTest, EveryReservationIsItsOwnDeferredBuffer) {
  HostLocalAllocator allocator;
  IndividualBufferAllocator individual;
  std::vector<Buffer*> reserved;
  for (uint64_t length : {16, 0, 300}) {
    auto buffer = *individual.Reserve(&allocator, kDeviceTransient, BufferUsage::kDispatch,
                                      MemoryAccess::kAll, length);
    reserved.push_back(buffer.get());
    // Discard does nothing here. The allocator's list still owns the buffer, so the raw pointers
    // remain valid for the comparison after Finalize.
    individual.Discard(buffer.get());
  }
  auto deferred = *individual.Finalize();
  ASSERT_EQ(deferred.size(), 3u);
  for (size_t i = 0; i < deferred.size(); ++i) EXPECT_EQ(deferred[i].get(), reserved[i]);
  EXPECT_EQ(deferred[2]->byte_length(), 300u);
  // The host allocator widens what it is asked for.
  EXPECT_EQ(deferred[0]->usage(),
            BufferUsage::kDispatch | BufferUsage::kTransfer | BufferUsage::kMapping);
  EXPECT_TRUE(individual.Finalize()->empty());
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
