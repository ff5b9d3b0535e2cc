#include "translating/offline/translator/hybrid/model_files.h"

#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "file/path.h"
#include "translating/offline/mobstore/file_handle.h"
#include "util/status/status_macros.h"

namespace translating::offline::translator::hybrid {

absl::StatusOr<vantor::device::mt::embedded::FileHandleMap> OpenModelFiles(
    absl::string_view model_dir, const HybridModelParams& params) {
  // Check every name first, so that a bad one opens nothing.
  for (const auto& [signature, file_name] : params.model_files()) {
    if (!file::IsPackageRelative(file_name)) {
      return absl::InvalidArgumentError(absl::StrCat("Model file name of ", signature,
                                                     " leaves the model directory: ",
                                                     file_name));
    }
  }
  vantor::device::mt::embedded::FileHandleMap files;
  for (const auto& [signature, file_name] : params.model_files()) {
    ASSIGN_OR_RETURN(files[file_name],
                     mobstore::FileHandle::Create(file::JoinPath(model_dir, file_name)));
  }
  return files;
}

}  // namespace translating::offline::translator::hybrid
