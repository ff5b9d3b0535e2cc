/*
 * Releases a set's members in a fixed order, written out with pop_back because a vector's own
 * destructor promises none, and appends spans of deferred buffers.
 */
#include "vantor/device/inference/sync/resource_set.h"

namespace vantor {
namespace device {
namespace inference {

ResourceSet::~ResourceSet() {
  for (const std::shared_ptr<DeferredBuffer>& buffer : deferred_buffers_) {
    // The Add overloads store pointers unchecked, so an entry may be null.
    if (buffer != nullptr) buffer->ResetAllocation();
  }
  while (!deferred_buffers_.empty()) deferred_buffers_.pop_back();
  while (!resources_.empty()) resources_.pop_back();
  while (!waitables_.empty()) waitables_.pop_back();
}

void ResourceSet::Add(absl::Span<const std::shared_ptr<DeferredBuffer>> buffers) {
  deferred_buffers_.reserve(deferred_buffers_.size() + buffers.size());
  deferred_buffers_.insert(deferred_buffers_.end(), buffers.begin(), buffers.end());
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
