/*
 * Turns a model spec's pipeline references into inference sessions, and checks that batches and
 * session tensors have the sizes and types the caller expects. The constructor chosen fixes where
 * model bytes come from: a base directory, or file handles picked out of a map. LoadSessions later
 * branches on that choice and fills the caller's targets through the scheduler's device manager.
 * The free CheckEdge functions work on an encoder that already exists, so they belong after
 * loading; each looks up a tensor by name and reports a mismatch as an invalid-argument error.
 */
#include "vantor/device/mt/embedded/pipeline_part.h"

#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/match.h"
#include "absl/types/span.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

using inference::DataType;
using inference::InferenceSessionEncoder;
using inference::Shape;
using inference::Tensor;

PipelinePart::PipelinePart(std::shared_ptr<inference::Scheduler> scheduler,
                           TranslationModelSpec spec, absl::string_view base_dir)
    : scheduler_(std::move(scheduler)),
      spec_(std::move(spec)),
      base_dir_(base_dir),
      from_files_(false) {}

PipelinePart::PipelinePart(std::shared_ptr<inference::Scheduler> scheduler,
                           TranslationModelSpec spec, const FileHandleMap& files,
                           absl::string_view prefix)
    : scheduler_(std::move(scheduler)), spec_(std::move(spec)), from_files_(true) {
  // The prefix is matched against the reference's name, while the map is searched by its path. A
  // path absent from the map is skipped without an error here, and references sharing one path
  // leave a single entry.
  for (const inference::PipelineRef& ref : spec_.pipeline_refs()) {
    if (!absl::StartsWith(ref.name(), prefix)) continue;
    auto it = files.find(ref.path());
    if (it != files.end()) files_.emplace(it->first, it->second);
  }
}

PipelinePart::~PipelinePart() = default;

absl::Status PipelinePart::LoadSessions(inference::PipelineSessionTargets* targets) {
  std::vector<const inference::PipelineRef*> refs;
  for (const inference::PipelineRef& ref : spec_.pipeline_refs()) refs.push_back(&ref);
  const std::shared_ptr<inference::DeviceManager>& manager = scheduler_->device_manager();
  if (!from_files_) {
    RETURN_IF_ERROR(inference::CreatePipelineSessionEncoders(manager, base_dir_, refs, targets));
    return absl::OkStatus();
  }
  // These spans only borrow the memory behind the handles in files_, so the handles must stay
  // alive while the encoders are being created from them.
  absl::flat_hash_map<std::string, absl::Span<const uint8_t>> bytes;
  for (const auto& [path, handle] : files_) {
    bytes.emplace(path, absl::Span<const uint8_t>(static_cast<const uint8_t*>(handle->data()),
                                                  handle->length()));
  }
  RETURN_IF_ERROR(inference::CreatePipelineSessionEncoders(manager, bytes, refs, targets));
  return absl::OkStatus();
}

absl::Status PipelinePart::CheckBatchSize(const Batch& batch) const {
  // The sizes must be equal, not merely fit: a batch bound of 4 is rejected by a model with a
  // maximum of 8.
  if (batch.batch_size_ub() != max_batch_size()) {
    return util::InvalidArgumentErrorBuilder()
           << "Max batch size does not match: " << batch.batch_size_ub() << " in batch but "
           << max_batch_size() << " in model.";
  }
  return absl::OkStatus();
}

namespace {

absl::StatusOr<const Tensor*> LookupEdge(const InferenceSessionEncoder& session, EdgeKind kind,
                                         absl::string_view name) {
  // Any kind other than kFeed is looked up as a fetch.
  return kind == EdgeKind::kFeed ? session.LookupFeed(name) : session.LookupFetch(name);
}

// Returns an open builder so that each check can append its own detail after the shared session
// and edge prefix.
util::StatusBuilder EdgeError(const InferenceSessionEncoder& session, absl::string_view name) {
  return util::InvalidArgumentErrorBuilder()
         << "Pipeline '" << session.name() << "' edge '" << name << "' ";
}

}  // namespace

absl::Status CheckEdge(const InferenceSessionEncoder& session, EdgeKind kind,
                       absl::string_view name, DataType type, const Shape& shape) {
  // A failed lookup returns its own status here, before any attribute is read.
  ASSIGN_OR_RETURN(const Tensor* tensor, LookupEdge(session, kind, name));
  const inference::TensorAttr& attr = tensor->attributes();
  if (attr.data_type != type || attr.shape != shape) {
    return EdgeError(session, name) << "must be " << inference::DataTypeString(type) << " "
                                    << shape.DebugString() << ", not "
                                    << inference::DataTypeString(attr.data_type) << " "
                                    << attr.shape.DebugString();
  }
  return absl::OkStatus();
}

absl::Status CheckEdgeValues(const InferenceSessionEncoder& session, EdgeKind kind,
                             absl::string_view name, int64_t multiple) {
  ASSIGN_OR_RETURN(const Tensor* tensor, LookupEdge(session, kind, name));
  const int64_t count = static_cast<int64_t>(tensor->element_count());
  // Testing multiple first keeps the remainder from dividing by zero, and the count test rejects
  // empty tensors, whose remainder would be 0. With a multiple of 4, 12 values pass and 10 fail
  // with remainder 2.
  if (multiple < 1 || count < 1 || count % multiple != 0) {
    return EdgeError(session, name) << "holds " << count
                                    << " values, not a positive multiple of " << multiple;
  }
  return absl::OkStatus();
}

absl::Status CheckEdgeCount(const InferenceSessionEncoder& session, EdgeKind kind,
                            absl::string_view name, int64_t count) {
  ASSIGN_OR_RETURN(const Tensor* tensor, LookupEdge(session, kind, name));
  // Compares only the total number of elements, so data type and shape are left to CheckEdge.
  if (static_cast<int64_t>(tensor->element_count()) != count) {
    return EdgeError(session, name) << "holds " << tensor->element_count() << " values, not "
                                    << count;
  }
  return absl::OkStatus();
}

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor
