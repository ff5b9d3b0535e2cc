// ResourceSet: everything one evaluated block of commands uses (buffers,
// executables, transient buffers, events and fences), kept alive until the
// fence of that work is resolved. The fence owns its sets in a list.
//
//   auto resources = std::make_unique<ResourceSet>();
//   resources->Add(buffer);
//   resources->Add(transient_buffers);   // deferred buffers, unbound on release
//   fence->AttachResourceSet(std::move(resources));
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_SYNC_RESOURCE_SET_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_SYNC_RESOURCE_SET_H_

#include <memory>
#include <vector>

#include "absl/types/span.h"
#include "vantor/device/base/intrusive_list.h"
#include "vantor/device/base/ref_ptr.h"
#include "vantor/device/base/wait_handle.h"
#include "vantor/device/inference/buffers/buffer.h"
#include "vantor/device/inference/buffers/deferred_buffer.h"

namespace vantor {
namespace device {
namespace inference {

class ResourceSet : public IntrusiveListLinks<ResourceSet> {
 public:
  ResourceSet() = default;
  ResourceSet(const ResourceSet&) = delete;
  ResourceSet& operator=(const ResourceSet&) = delete;
  // Unbinds every deferred buffer first, so that one another owner keeps
  // holds no transient memory; then releases the deferred buffers, the
  // resources and the waitables, each last first.
  ~ResourceSet();

  void Add(std::shared_ptr<Resource> resource) { resources_.push_back(std::move(resource)); }
  void Add(std::shared_ptr<DeferredBuffer> buffer) {
    deferred_buffers_.push_back(std::move(buffer));
  }
  void Add(absl::Span<const std::shared_ptr<DeferredBuffer>> buffers);
  void Add(ref_ptr<WaitableObject> waitable) { waitables_.push_back(std::move(waitable)); }

 private:
  std::vector<std::shared_ptr<Resource>> resources_;
  std::vector<std::shared_ptr<DeferredBuffer>> deferred_buffers_;
  std::vector<ref_ptr<WaitableObject>> waitables_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_SYNC_RESOURCE_SET_H_
