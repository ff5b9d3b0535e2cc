/*
 * Gives a session its tensors and the means to reach them by name. Initialize stores the
 * executable set, picks an allocator, then walks the set's edges twice: once to add up their
 * sizes, once to allocate. The lookups and the two copy calls afterwards work on the resulting
 * feed and fetch lists, where a name is found by linear search.
 */
#include "vantor/device/inference/session/inference_session_state.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "absl/log/log.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "vantor/device/inference/buffers/buffer.h"
#include "vantor/device/inference/types/data_type.h"
#include "vantor/device/inference/types/flatbuffer_util.h"

namespace vantor {
namespace device {
namespace inference {

namespace {

// Used both to choose the allocator and to ask it for each buffer, so the two requests agree.
constexpr MemoryType kDeviceVisibleHostLocal = MemoryType::kDeviceVisible | MemoryType::kHostLocal;

// The element count in 64 bits: edge shapes come from package files, and a
// 32-bit product could wrap to a small allocation.
absl::StatusOr<int32_t> CheckedElementCount(const Shape& shape) {
  // Starting at 1 gives an empty shape one element. The product cannot overflow 64 bits, because
  // `count` is at most 2^31-1 before each multiplication and so is `d`.
  int64_t count = 1;
  for (int d : shape) {
    // A dimension of -1 makes the whole count 0 at once, without looking at the dimensions after
    // it: {2, -1, 8} gives 0. Other negative values are errors when they are reached first.
    if (d == -1) return 0;
    if (d < 0) {
      return util::InvalidArgumentErrorBuilder()
             << "Tensor shape " << shape.DebugString() << " has a negative dimension";
    }
    count *= d;
    // Tested after every factor, not just at the end. For {65536, 65536} the product is 4294967296
    // and is refused, where a 32-bit product would have wrapped to 0.
    if (count > std::numeric_limits<int32_t>::max()) {
      return util::InvalidArgumentErrorBuilder()
             << "Tensor shape " << shape.DebugString()
             << " has more elements than a 32-bit count holds";
    }
  }
  return static_cast<int32_t>(count);
}

// The bytes of a tensor of `attr`, refused above kMaxSessionTensorBytes
// before anything is allocated.
absl::StatusOr<uint64_t> CheckedBytes(const TensorAttr& attr) {
  ASSIGN_OR_RETURN(const int32_t count, CheckedElementCount(attr.shape));
  // Widened before multiplying so that a large count times the element size stays exact. With
  // 4-byte elements, 134217728 of them take 536870912 bytes, which is exactly the limit and
  // passes; one more is refused.
  const uint64_t bytes = static_cast<uint64_t>(count) * DataTypeSize(attr.data_type);
  if (bytes > kMaxSessionTensorBytes) {
    return util::InvalidArgumentErrorBuilder()
           << "Tensor shape " << attr.shape.DebugString() << " of "
           << DataTypeString(attr.data_type) << " takes " << bytes
           << " bytes, more than a session holds (" << kMaxSessionTensorBytes << ")";
  }
  return bytes;
}

}  // namespace

InferenceSessionState::InferenceSessionState(std::shared_ptr<DeviceManager> device_manager,
                                             std::string name,
                                             absl::Span<const DevicePlacement> placements)
    : device_manager_(std::move(device_manager)),
      name_(std::move(name)),
      placements_(placements.begin(), placements.end()) {}

InferenceSessionState::~InferenceSessionState() = default;

// The order matters: PopulateTensors reads `executable_set_`, and AllocateTensor dereferences
// `allocator_`, so both are set before the tensors are made.
absl::Status InferenceSessionState::Initialize(std::shared_ptr<DeviceExecutableSet> set) {
  executable_set_ = std::move(set);
  absl::StatusOr<Allocator*> allocator =
      device_manager_->FindCompatibleAllocator(kDeviceVisibleHostLocal, BufferUsage::kAll,
                                               placements_);
  // Finding no compatible allocator is not an error; the session falls back to host memory and
  // carries on.
  if (allocator.ok()) {
    allocator_ = *allocator;
  } else {
    VLOG(2) << "Unable to find compatible allocator for device-visible buffers; using host-only "
               "memory";
    allocator_ = Allocator::host_local();
  }
  RETURN_IF_ERROR(PopulateTensors(&feeds_, &fetches_));
  return absl::OkStatus();
}

absl::Status InferenceSessionState::PopulateTensors(std::vector<std::unique_ptr<Tensor>>* feeds,
                                                    std::vector<std::unique_ptr<Tensor>>* fetches) {
  // Every size first: a pipeline file's shapes ask for nothing until all of
  // them together fit in a session.
  uint64_t total = 0;
  // Feeds and fetches share one running total, so the limit applies to their sum and not to each
  // list.
  for (const std::vector<ExecutableEdge>* edges :
       {&executable_set_->inputs(), &executable_set_->outputs()}) {
    for (const ExecutableEdge& edge : *edges) {
      absl::StatusOr<uint64_t> bytes = CheckedBytes(edge.attr);
      // Subtracting from the limit avoids overflow in the sum, and cannot underflow because
      // `total` never exceeds the limit. With 300 MiB counted, 212 MiB remain, so an edge of 250
      // MiB is refused although it would fit alone.
      if (bytes.ok() && *bytes > kMaxSessionTensorBytes - total) {
        bytes = util::InvalidArgumentErrorBuilder()
                << "Its feeds and fetches take more than a session holds ("
                << kMaxSessionTensorBytes << " bytes)";
      }
      // Handles a bad shape and an exceeded total alike, so either error names the edge and the
      // pipeline.
      if (!bytes.ok()) {
        return util::StatusBuilder(bytes.status())
               << "Unable to allocate edge '" << StringViewOf(edge.def->name())
               << "' of pipeline " << name_;
      }
      total += *bytes;
    }
  }
  // Appends in edge order, so tensor i matches edge i only if the vector was empty at the start. A
  // failure leaves the tensors made so far in the vector.
  auto populate = [&](const std::vector<ExecutableEdge>& edges,
                      std::vector<std::unique_ptr<Tensor>>* tensors) -> absl::Status {
    for (const ExecutableEdge& edge : edges) {
      const absl::string_view edge_name = StringViewOf(edge.def->name());
      absl::StatusOr<std::unique_ptr<Tensor>> tensor = AllocateTensor(edge.attr);
      if (!tensor.ok()) {
        return util::StatusBuilder(tensor.status())
               << "Unable to allocate edge '" << edge_name << "' of pipeline " << name_;
      }
      (*tensor)->set_name(std::string(edge_name));
      tensors->push_back(*std::move(tensor));
    }
    return absl::OkStatus();
  };
  RETURN_IF_ERROR(populate(executable_set_->inputs(), feeds));
  RETURN_IF_ERROR(populate(executable_set_->outputs(), fetches));
  return absl::OkStatus();
}

absl::StatusOr<std::unique_ptr<Tensor>> InferenceSessionState::AllocateTensor(
    const TensorAttr& attr) const {
  // Checked again here because this method can be called on its own, outside the pass that sums
  // the edges.
  ASSIGN_OR_RETURN(const uint64_t bytes, CheckedBytes(attr));
  // Decided per tensor, by size: the chosen allocator may decline device-visible memory for one
  // buffer, which then becomes host-local while others stay device-visible.
  const MemoryType memory_type =
      allocator_->CanAllocate(kDeviceVisibleHostLocal, BufferUsage::kAll, bytes)
          ? kDeviceVisibleHostLocal
          : MemoryType::kHostLocal;
  ASSIGN_OR_RETURN(std::shared_ptr<Buffer> buffer,
                   allocator_->Allocate(memory_type, BufferUsage::kAll, bytes));
  return Tensor::Wrap(attr, std::move(buffer));
}

// Names are compared exactly, and with duplicates the lowest index is returned. The optional keeps
// a match at index 0 distinct from no match.
std::optional<size_t> InferenceSessionState::FindTensorIndex(
    absl::Span<const std::unique_ptr<Tensor>> tensors, absl::string_view name) const {
  for (size_t i = 0; i < tensors.size(); ++i) {
    if (tensors[i]->name() == name) return i;
  }
  return std::nullopt;
}

Tensor* InferenceSessionState::FindTensor(absl::Span<const std::unique_ptr<Tensor>> tensors,
                                          absl::string_view name) const {
  std::optional<size_t> index = FindTensorIndex(tensors, name);
  // Tests whether an index is present, not its value, so index 0 still yields its tensor. The
  // pointer is borrowed; the list keeps ownership.
  return index ? tensors[*index].get() : nullptr;
}

// Turns a missing name into an error status, so a tensor returned with OK is never null. `kind`
// only affects the message.
absl::StatusOr<const Tensor*> InferenceSessionState::LookupTensor(
    absl::Span<const std::unique_ptr<Tensor>> tensors, absl::string_view kind,
    absl::string_view name) const {
  Tensor* tensor = FindTensor(tensors, name);
  if (tensor == nullptr) {
    return util::NotFoundErrorBuilder()
           << kind << " tensor '" << name << "' not found on pipeline " << name_;
  }
  return tensor;
}

absl::StatusOr<Tensor*> InferenceSessionState::LookupFeed(absl::string_view name) {
  ASSIGN_OR_RETURN(const Tensor* feed, LookupTensor(feeds_, "Feed", name));
  // Casting away const is sound here: the list holds non-const tensors, and this overload needs a
  // non-const session. The fetch lookup below relies on the same.
  return const_cast<Tensor*>(feed);
}

absl::StatusOr<const Tensor*> InferenceSessionState::LookupFeed(absl::string_view name) const {
  return LookupTensor(feeds_, "Feed", name);
}

absl::StatusOr<Tensor*> InferenceSessionState::LookupFetch(absl::string_view name) {
  ASSIGN_OR_RETURN(const Tensor* fetch, LookupTensor(fetches_, "Fetch", name));
  return const_cast<Tensor*>(fetch);
}

absl::StatusOr<const Tensor*> InferenceSessionState::LookupFetch(absl::string_view name) const {
  return LookupTensor(fetches_, "Fetch", name);
}

// Gives a plain yes or no, for callers to whom an absent name is not an error.
bool InferenceSessionState::HasFeed(absl::string_view name) const {
  return FindTensorIndex(feeds_, name).has_value();
}

bool InferenceSessionState::HasFetch(absl::string_view name) const {
  return FindTensorIndex(fetches_, name).has_value();
}

absl::Status InferenceSessionState::WriteFeedTensor(absl::string_view name,
                                                    const Tensor& source) {
  ASSIGN_OR_RETURN(Tensor * feed, LookupFeed(name));
  // The count comes from the source, so the range starts at element 0 on both sides and spans the
  // whole source, whatever the feed's own size.
  return feed->WriteTensorRange(source, 0, 0, source.element_count());
}

absl::Status InferenceSessionState::ReadFetchTensor(absl::string_view name,
                                                    Tensor* destination) const {
  ASSIGN_OR_RETURN(const Tensor* fetch, LookupFetch(name));
  // Here the count comes from the fetch, and the destination is the one written to, so the
  // session's tensor stays unchanged.
  return destination->WriteTensorRange(*fetch, 0, 0, fetch->element_count());
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
