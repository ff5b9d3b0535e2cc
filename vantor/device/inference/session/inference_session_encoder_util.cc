/*
 * Turns each requested pipeline name into a ready session: a name is matched to its ref, the ref's
 * file is opened, and a default session built from that file lands in the caller's slot. Both
 * public overloads share this loop and differ only in the opener they pass, which either maps a
 * file below a directory or wraps bytes already in memory.
 */
#include "vantor/device/inference/session/inference_session_encoder_util.h"

#include <functional>

#include "absl/log/log.h"
#include "file/package_dir.h"
#include "file/unique_fd.h"
#include "util/path.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace vantor {
namespace device {
namespace inference {

namespace {

// Both openers pass this same identifier, so a mapped file and a wrapped buffer are held to one
// format.
constexpr char kPipelineFileIdentifier[] = "VIPE";

using OpenPipelineFn =
    std::function<absl::StatusOr<FlatBufferFile<PipelineDef>::Ptr>(const PipelineRef& ref)>;

// Targets drive the work, so a ref that no target names is never opened, and an empty target list
// returns OK. The pointers in `refs` must not be null, since each is dereferenced during the
// search.
absl::Status CreateSessions(const std::shared_ptr<DeviceManager>& device_manager,
                            absl::Span<const PipelineRef* const> refs,
                            PipelineSessionTargets* targets, const OpenPipelineFn& open) {
  LOG(INFO) << "Creating sessions for " << targets->size() << " pipelines...";
  for (auto& [name, slot] : *targets) {
    LOG(INFO) << "Creating session for pipeline '" << name << "'...";
    const PipelineRef* found = nullptr;
    // The first ref with a matching name wins; a later duplicate is ignored.
    for (const PipelineRef* ref : refs) {
      if (ref->name() == name) {
        found = ref;
        break;
      }
    }
    if (found == nullptr) {
      return util::NotFoundErrorBuilder() << "Unable to find a pipeline ref for '" << name << "'";
    }
    // A pipeline that does not load names its package file.
    ASSIGN_OR_RETURN(FlatBufferFile<PipelineDef>::Ptr file,
                     file::AnnotatePackageFile(open(*found), found->path()));
    // The file is moved into the new session, and the slot is assigned only on success, which also
    // releases a session it held before.
    ASSIGN_OR_RETURN(*slot, file::AnnotatePackageFile(InferenceSessionEncoder::CreateDefaultSession(
                                                          device_manager, std::move(file)),
                                                      found->path()));
  }
  return absl::OkStatus();
}

}  // namespace

absl::Status CreatePipelineSessionEncoders(const std::shared_ptr<DeviceManager>& device_manager,
                                           absl::string_view base_dir,
                                           absl::Span<const PipelineRef* const> refs,
                                           PipelineSessionTargets* targets) {
  return CreateSessions(
      device_manager, refs, targets,
      [base_dir](const PipelineRef& ref) -> absl::StatusOr<FlatBufferFile<PipelineDef>::Ptr> {
        // The name comes from the package's "translation_model.pb".
        ASSIGN_OR_RETURN(const file::PackageDir package, file::PackageDir::Open(base_dir));
        // `fd` stays in scope until the opener returns, so the descriptor is still open during the
        // mapping call.
        ASSIGN_OR_RETURN(const file::UniqueFd fd, package.OpenFile(ref.path()));
        return FlatBufferFile<PipelineDef>::MapDescriptor(
            kPipelineFileIdentifier, fd.get(), file::JoinPath(base_dir, ref.path()));
      });
}

absl::Status CreatePipelineSessionEncoders(
    const std::shared_ptr<DeviceManager>& device_manager,
    const absl::flat_hash_map<std::string, absl::Span<const uint8_t>>& files,
    absl::Span<const PipelineRef* const> refs, PipelineSessionTargets* targets) {
  return CreateSessions(
      device_manager, refs, targets,
      [&files](const PipelineRef& ref) -> absl::StatusOr<FlatBufferFile<PipelineDef>::Ptr> {
        // The key must equal the ref's path exactly; no base directory is joined to it here.
        auto it = files.find(ref.path());
        if (it == files.end()) {
          return util::NotFoundErrorBuilder()
                 << "Unable to find a pipeline ref for '" << ref.name() << "'";
        }
        return FlatBufferFile<PipelineDef>::WrapBuffer(kPipelineFileIdentifier, it->second);
      });
}

}  // namespace inference
}  // namespace device
}  // namespace vantor
