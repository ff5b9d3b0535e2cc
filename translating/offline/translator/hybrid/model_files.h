// OpenModelFiles: the first step of creating a hybrid or transformer runner
// from a package directory. Every file that the parameters' `model_files`
// names is mapped and put in a map keyed by that file name, the form in which
// runners are also created from files the caller opened.
//
//   ASSIGN_OR_RETURN(FileHandleMap files, OpenModelFiles(model_dir, params));
//   return Create(params, files);
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_MODEL_FILES_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_MODEL_FILES_H_

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/mt/embedded/hybrid_model_params.pb.h"

namespace translating::offline::translator::hybrid {

// Joins each file name to `model_dir` and maps it; a name given by two
// signatures is one entry. File names are package data: an absolute name or
// one with a ".." component is refused (INVALID_ARGUMENT) before anything is
// opened. The first file that cannot be mapped fails with the storage's
// error; no map is returned then.
absl::StatusOr<vantor::device::mt::embedded::FileHandleMap> OpenModelFiles(
    absl::string_view model_dir, const HybridModelParams& params);

}  // namespace translating::offline::translator::hybrid

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_HYBRID_MODEL_FILES_H_
