// A package's model specification ("translation_model.pb") from outside.
// Its inference parameters come out with sorted size lists however often
// they are processed, and the model files it names open only inside the
// package directory: a name that would leave it opens nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/match.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "testing/fuzz/fuzz_support.h"
#include "translating/offline/translator/hybrid/model_files.h"
#include "translating/offline/translator/hybrid/process_inference_params.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

namespace {

namespace fs = std::filesystem;
namespace hybrid = translating::offline::translator::hybrid;

// The package directory of the seeds, and a file beside it that no model
// file name may reach.
const fs::path& PackageDir() {
  static const fs::path* dir = [] {
    const fs::path root = tolva_fuzz::ScratchDir();
    fs::create_directories(root / "pkg" / "sub");
    auto* pkg = new fs::path(fs::canonical(root / "pkg"));
    tolva_fuzz::WriteFileOrDie((*pkg / "encoder.tflite").string(), "encoder");
    tolva_fuzz::WriteFileOrDie((*pkg / "sub" / "decoder.tflite").string(), "decoder");
    tolva_fuzz::WriteFileOrDie((root / "secret").string(), "secret");
    return pkg;
  }();
  return *dir;
}

bool LeavesPackage(absl::string_view name) {
  if (absl::StartsWith(name, "/")) return true;
  for (absl::string_view component : absl::StrSplit(name, '/')) {
    if (component == "..") return true;
  }
  return false;
}

void CheckProcessed(const hybrid::InferenceParams& params) {
  FUZZ_CHECK(std::is_sorted(params.batch_sizes().begin(), params.batch_sizes().end()));
  FUZZ_CHECK(std::is_sorted(params.sequence_lengths().begin(), params.sequence_lengths().end()));
  FUZZ_CHECK(params.release_dynamic_tensors());
}

}  // namespace

TOLVA_FUZZ_TARGET(model_spec_fuzzer) {
  tolva_fuzz::QuietLogs();
  vantor::device::mt::embedded::TranslationModelSpec spec;
  if (!spec.ParseFromArray(data, static_cast<int>(size))) return 0;
  if (!spec.has_hybrid_model_params()) return 0;
  const hybrid::HybridModelParams& params = spec.hybrid_model_params();

  hybrid::InferenceParams once = params.inference_params();
  hybrid::ProcessInferenceParams(&once);
  CheckProcessed(once);
  const hybrid::InferenceParams& given = params.inference_params();
  if (!given.dynamic_size() && given.batch_sizes().empty() && given.sequence_lengths().empty()) {
    FUZZ_CHECK(once.batch_sizes_size() == 1 && once.sequence_lengths_size() == 1)
        << "fixed sizes without lists";
  }
  hybrid::InferenceParams twice = once;
  hybrid::ProcessInferenceParams(&twice);
  FUZZ_CHECK(twice.SerializeAsString() == once.SerializeAsString()) << "not idempotent";

  bool leaves = false;
  for (const auto& [signature, name] : params.model_files()) leaves |= LeavesPackage(name);
  const fs::path& pkg = PackageDir();
  const absl::StatusOr<vantor::device::mt::embedded::FileHandleMap> files =
      hybrid::OpenModelFiles(pkg.string(), params);
  if (leaves) {
    FUZZ_CHECK(files.status().code() == absl::StatusCode::kInvalidArgument)
        << "a name leaving the package gave " << files.status();
    return 0;
  }
  if (!files.ok()) return 0;
  for (const auto& [name, handle] : *files) {
    FUZZ_CHECK(handle != nullptr) << name;
    // The path as the system call reads it: up to a NUL.
    const std::string path = (pkg / name).string();
    std::error_code error;
    const fs::path opened = fs::weakly_canonical(path.substr(0, path.find('\0')), error);
    FUZZ_CHECK(!error && absl::StartsWith(opened.string(), pkg.string() + "/"))
        << name << " opened " << opened;
  }
  return 0;
}
