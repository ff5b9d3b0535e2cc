/*
 * Checks how a ResourceSet lets go of what it holds. One test keeps a deferred buffer beyond the
 * set and watches its allocation through a weak_ptr. The other fills a set with recording
 * subclasses, whose destructors append their names to a shared Released, and compares the
 * resulting order.
 */
#include "vantor/device/inference/sync/resource_set.h"

#include <memory>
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

using ::testing::ElementsAre;

// Each kind of member records its release.
struct Released {
  std::vector<std::string> order;
};

class RecordingResource : public Resource {
 public:
  RecordingResource(std::string name, Released* released) : name_(name), released_(released) {}
  ~RecordingResource() override { released_->order.push_back(name_); }

 private:
  std::string name_;
  // Not owned; it must outlive this object, whose destructor writes through it.
  Released* released_;
};

class RecordingDeferredBuffer : public DeferredBuffer {
 public:
  // Nothing binds an allocation to it, so in the order test the set calls ResetAllocation on an
  // unbound buffer.
  RecordingDeferredBuffer(std::string name, Released* released)
      : DeferredBuffer(Allocator::host_local(), MemoryType::kHostLocal, MemoryAccess::kAll,
                       BufferUsage::kAll, 8),
        name_(name),
        released_(released) {}
  ~RecordingDeferredBuffer() override { released_->order.push_back(name_); }

 private:
  std::string name_;
  Released* released_;
};

class RecordingWaitable : public WaitableObject {
 public:
  RecordingWaitable(std::string name, Released* released) : name_(name), released_(released) {}
  ~RecordingWaitable() override { released_->order.push_back(name_); }
  std::string DebugString() const override { return name_; }
  absl::StatusOr<std::pair<FdType, int>> AcquireFdForWait(absl::Time) override {
    return std::make_pair(FdType::kNone, kSignaledFd);
  }
  absl::StatusOr<bool> TryResolveWakeOnFd(int) override { return true; }

 private:
  std::string name_;
  Released* released_;
};

std::shared_ptr<DeferredBuffer> BoundDeferredBuffer(std::shared_ptr<Buffer> allocation) {
  auto buffer = std::make_shared<DeferredBuffer>(Allocator::host_local(), MemoryType::kHostLocal,
                                                 MemoryAccess::kAll, BufferUsage::kAll, 16);
  // Passes the caller's reference on, so that the deferred buffer and not the test keeps the
  // allocation alive.
  EXPECT_TRUE(buffer->BindAllocation(std::move(allocation), 0, 16).ok());
  return buffer;
}

TEST(ResourceSetTest, ReleasingTheSetUnbindsDeferredBuffersOthersStillHold) {
  std::shared_ptr<Buffer> allocation =
      Buffer::Allocate(MemoryType::kHostLocal, BufferUsage::kAll, 64);
  std::weak_ptr<Buffer> watch = allocation;
  std::shared_ptr<DeferredBuffer> transient = BoundDeferredBuffer(std::move(allocation));
  {
    ResourceSet resources;
    resources.Add(transient);
    // Proves the buffer was still bound while the set lived, so the failure after the block is the
    // work of the set's destructor.
    ASSERT_TRUE(transient->ResolveAllocation().ok());
  }
  EXPECT_EQ(transient->ResolveAllocation().status().code(), absl::StatusCode::kFailedPrecondition);
  // transient still exists at this point, so the allocation went because it was unbound, not
  // because the buffer was freed.
  EXPECT_TRUE(watch.expired()) << "the transient memory outlived the set";
}

TEST(ResourceSetTest, ReleasesEachKindLastFirst) {
  // Declared outside the block because the recorders write to it while the set is destroyed at the
  // closing brace.
  Released released;
  {
    ResourceSet resources;
    resources.Add(ref_ptr<WaitableObject>(make_ref<RecordingWaitable>("event1", &released)));
    resources.Add(std::make_shared<RecordingResource>("buffer1", &released));
    resources.Add(std::shared_ptr<DeferredBuffer>(
        std::make_shared<RecordingDeferredBuffer>("transient1", &released)));
    resources.Add(ref_ptr<WaitableObject>(make_ref<RecordingWaitable>("event2", &released)));
    std::vector<std::shared_ptr<DeferredBuffer>> transients = {
        std::make_shared<RecordingDeferredBuffer>("transient2", &released),
        std::make_shared<RecordingDeferredBuffer>("transient3", &released)};
    resources.Add(transients);  // copies: the set keeps them after the vector goes
    resources.Add(std::make_shared<RecordingResource>("buffer2", &released));
    EXPECT_TRUE(released.order.empty());
  }
  // Order of adding counts only within a kind. event1 was added first yet leaves last, as
  // waitables go after deferred buffers and resources; transient1, then 2 and 3 added as a span,
  // leave as 3, 2, 1.
  EXPECT_THAT(released.order, ElementsAre("transient3", "transient2", "transient1", "buffer2",
                                          "buffer1", "event2", "event1"));
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
