/*
 * Turns the signature-to-file-name map of the parameters into open handles in two passes: the
 * first checks the names, the second opens each file through one PackageDir.
 */
#include "translating/offline/translator/hybrid/model_files.h"

#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "file/package_dir.h"
#include "translating/offline/mobstore/file_handle.h"
#include "util/status/status.h"
#include "util/status/status_macros.h"

namespace translating::offline::translator::hybrid {

absl::StatusOr<vantor::device::mt::embedded::FileHandleMap> OpenModelFiles(
    absl::string_view model_dir, const HybridModelParams& params) {
  // Check every name first, so that a bad one opens nothing.
  for (const auto& [signature, file_name] : params.model_files()) {
    if (absl::Status named = file::CheckPackageName(file_name); !named.ok()) {
      // The added signature, as in "model file of encoder_0", tells which entry holds the bad
      // name.
      return util::Annotate(named, absl::StrCat("model file of ", signature));
    }
  }
  ASSIGN_OR_RETURN(const file::PackageDir package, file::PackageDir::Open(model_dir));
  vantor::device::mt::embedded::FileHandleMap files;
  for (const auto& [signature, file_name] : params.model_files()) {
    // The key is the file name, not the signature, so a second signature with the same name lands
    // on the same entry.
    ASSIGN_OR_RETURN(files[file_name], mobstore::FileHandle::Create(package, file_name));
  }
  return files;
}

}  // namespace translating::offline::translator::hybrid
