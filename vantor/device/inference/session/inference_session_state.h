// InferenceSessionState: what an inference session owns besides its
// commands: the loaded executable set of one pipeline and one tensor per
// input edge (the feeds) and output edge (the fetches), allocated once by
// Initialize and reused by every run. Feed i belongs to input edge i, fetch j
// to output edge j, each named after its edge.
//
//   InferenceSessionState state(manager, "decoder_step_0", {DevicePlacement{}});
//   RETURN_IF_ERROR(state.Initialize(std::move(set)));
//   ASSIGN_OR_RETURN(Tensor * ids, state.LookupFeed("ids"));
//   RETURN_IF_ERROR(state.ReadFetchTensor("logits", logits.get()));
//
// No lock: the owner serialises use of a session.
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_SESSION_INFERENCE_SESSION_STATE_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_SESSION_INFERENCE_SESSION_STATE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "vantor/device/inference/buffers/allocator.h"
#include "vantor/device/inference/driver/device_executable_set.h"
#include "vantor/device/inference/driver/device_manager.h"
#include "vantor/device/inference/driver/device_placement.h"
#include "vantor/device/inference/buffers/tensor.h"
#include "vantor/device/inference/types/tensor_attr.h"

namespace vantor {
namespace device {
namespace inference {

// The most bytes of all feeds and fetches of one session together (and so
// of any one of them): far above what the models of a package run on, far
// below what a damaged shape in a pipeline file would ask for.
inline constexpr uint64_t kMaxSessionTensorBytes = uint64_t{512} << 20;

class InferenceSessionState {
 public:
  // Usable only after Initialize.
  InferenceSessionState(std::shared_ptr<DeviceManager> device_manager, std::string name,
                        absl::Span<const DevicePlacement> placements);
  InferenceSessionState(const InferenceSessionState&) = delete;
  InferenceSessionState& operator=(const InferenceSessionState&) = delete;
  virtual ~InferenceSessionState();

  // Chooses the allocator (device-visible memory all placements can use, or
  // host memory) and allocates the feeds and fetches, once their shapes
  // together fit in kMaxSessionTensorBytes. On failure the session is half
  // filled and must be destroyed.
  absl::Status Initialize(std::shared_ptr<DeviceExecutableSet> set);
  absl::Status PopulateTensors(std::vector<std::unique_ptr<Tensor>>* feeds,
                               std::vector<std::unique_ptr<Tensor>>* fetches);
  // A tensor named "wrapped" in the session's memory. An element count
  // beyond 32 bits or more than kMaxSessionTensorBytes is InvalidArgument.
  absl::StatusOr<std::unique_ptr<Tensor>> AllocateTensor(const TensorAttr& attr) const;

  // The first tensor of that name.
  std::optional<size_t> FindTensorIndex(absl::Span<const std::unique_ptr<Tensor>> tensors,
                                        absl::string_view name) const;
  Tensor* FindTensor(absl::Span<const std::unique_ptr<Tensor>> tensors,
                     absl::string_view name) const;
  // NotFound "Feed tensor '<name>' not found on pipeline <session name>".
  absl::StatusOr<Tensor*> LookupFeed(absl::string_view name);
  absl::StatusOr<const Tensor*> LookupFeed(absl::string_view name) const;
  // NotFound "Fetch tensor '<name>' not found on pipeline <session name>".
  absl::StatusOr<Tensor*> LookupFetch(absl::string_view name);
  absl::StatusOr<const Tensor*> LookupFetch(absl::string_view name) const;
  bool HasFeed(absl::string_view name) const;
  bool HasFetch(absl::string_view name) const;

  // Copy every element now, converting types; no recorded work on these
  // tensors may be pending.
  absl::Status WriteFeedTensor(absl::string_view name, const Tensor& source);
  absl::Status ReadFetchTensor(absl::string_view name, Tensor* destination) const;

  const std::shared_ptr<DeviceManager>& device_manager() const { return device_manager_; }
  const std::string& name() const { return name_; }
  const std::vector<DevicePlacement>& placements() const { return placements_; }
  Allocator* allocator() const { return allocator_; }
  const std::shared_ptr<DeviceExecutableSet>& executable_set() const { return executable_set_; }
  const std::vector<std::unique_ptr<Tensor>>& feeds() const { return feeds_; }
  const std::vector<std::unique_ptr<Tensor>>& fetches() const { return fetches_; }

 protected:
  // NotFound "<kind> tensor '<name>' not found on pipeline <session name>".
  absl::StatusOr<const Tensor*> LookupTensor(absl::Span<const std::unique_ptr<Tensor>> tensors,
                                             absl::string_view kind,
                                             absl::string_view name) const;

  // Destroyed last to first: the tensors and the set before the manager
  // whose drivers they use.
  std::shared_ptr<DeviceManager> device_manager_;
  std::string name_;
  std::vector<DevicePlacement> placements_;
  Allocator* allocator_ = nullptr;
  std::shared_ptr<DeviceExecutableSet> executable_set_;
  std::vector<std::unique_ptr<Tensor>> feeds_;
  std::vector<std::unique_ptr<Tensor>> fetches_;
};

}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_SESSION_INFERENCE_SESSION_STATE_H_
